/*
 * Binds numbered roles to key codes and wheel flags, and answers role queries by asking the input
 * state about each bound code. Defaults come from a table applied row by row, and Configure
 * replaces one role from a comma-separated list of decimal codes. A query stops at the first bound
 * code that answers true, trying the wheel up flag, then wheel down, then the key set in ascending
 * order.
 */
#include "input/KeyConfig.h"

#include <initializer_list>

namespace corvane {
namespace {

enum VK : int {
    VK_LBUTTON = 1,
    VK_RBUTTON = 2,
    VK_RETURN = 13,
    VK_SHIFT = 16,
    VK_CONTROL = 17,
    VK_MENU = 18,
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_UP = 38,
    VK_DOWN = 40,
    VK_A = 65,
    VK_WHEEL_UP = CInput::VK_WHEEL_UP,
    VK_WHEEL_DOWN = CInput::VK_WHEEL_DOWN,
};

// Roles 10 and 13 take whatever keys role 4 has at that point of the table.
const struct {
    int role;
    std::initializer_list<int> keys;
    // -1 for none; otherwise the source row must come earlier, since the copy is taken when this
    // row is applied.
    int sameAs = -1;
} DEFAULT_ROLES[] = {
    {CKeyConfig::ROLE_ADVANCE, {VK_LBUTTON, VK_WHEEL_DOWN, VK_RETURN}},
    {CKeyConfig::ROLE_RCLICK, {VK_RBUTTON, VK_ESCAPE}},
    {CKeyConfig::ROLE_RCLICK_LEAVE, {VK_RBUTTON, VK_ESCAPE}},
    {CKeyConfig::ROLE_HIDE, {VK_SPACE}},
    {CKeyConfig::ROLE_ANY_KEY,
     {VK_LBUTTON, VK_WHEEL_DOWN, VK_RETURN, VK_RBUTTON, VK_ESCAPE, VK_SPACE, VK_WHEEL_UP, VK_UP,
      VK_DOWN, VK_A, VK_SHIFT, VK_CONTROL}},
    {CKeyConfig::ROLE_BACKLOG_OPEN, {VK_WHEEL_UP, VK_UP}},
    {CKeyConfig::ROLE_BACKLOG_CLOSE, {VK_RBUTTON, VK_ESCAPE}},
    {CKeyConfig::ROLE_BACKLOG_BACK, {VK_WHEEL_UP, VK_UP}},
    {CKeyConfig::ROLE_BACKLOG_FORWARD, {VK_WHEEL_DOWN, VK_DOWN}},
    {CKeyConfig::ROLE_AUTO_ON, {VK_A}},
    {CKeyConfig::ROLE_AUTO_OFF_BY_ANY_KEY, {}, CKeyConfig::ROLE_ANY_KEY},
    {CKeyConfig::ROLE_AUTO_OFF,
     {VK_RBUTTON, VK_ESCAPE, VK_SPACE, VK_WHEEL_UP, VK_UP, VK_DOWN, VK_A, VK_SHIFT, VK_CONTROL}},
    {CKeyConfig::ROLE_SKIP_ON, {VK_SHIFT}},
    {CKeyConfig::ROLE_SKIP_OFF, {}, CKeyConfig::ROLE_ANY_KEY},
    {CKeyConfig::ROLE_SKIP_HOLD, {VK_CONTROL}},
};

// Skips leading spaces and reads digits up to the first other character, so " 13x" gives 13 and an
// item without digits gives 0; a value passing 0xFFFF returns 0 at once.
int LeadingCode(std::string_view item) {
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    int value = 0;
    for (char c : item) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > 0xFFFF) return 0;
    }
    return value;
}

}  // namespace

void CKeyConfig::Bind(int role, int code) {
    if (code == VK_WHEEL_UP) {
        m_wheelUp[role] = true;
    } else if (code == VK_WHEEL_DOWN) {
        m_wheelDown[role] = true;
    } else {
        m_keys[role].insert(code);
    }
}

void CKeyConfig::Clear(int role) {
    m_keys[role].clear();
    m_wheelUp[role] = false;
    m_wheelDown[role] = false;
}

void CKeyConfig::Configure(int role, std::string_view keys) {
    Clear(role);
    // A trailing comma ends the loop with nothing left, so "13," binds only 13, while an empty
    // item between commas binds 0.
    while (!keys.empty()) {
        const std::size_t comma = keys.find(',');
        Bind(role, LeadingCode(keys.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        keys.remove_prefix(comma + 1);
    }
}

void CKeyConfig::BindDefaults() {
    for (const auto& row : DEFAULT_ROLES) {
        Clear(row.role);
        for (int code : row.keys) Bind(row.role, code);
        if (row.sameAs < 0) continue;
        // The copy overwrites whatever the row's own keys bound, so only the source role's keys
        // and flags remain.
        m_keys[row.role] = m_keys[row.sameAs];
        m_wheelUp[row.role] = m_wheelUp[row.sameAs];
        m_wheelDown[row.role] = m_wheelDown[row.sameAs];
    }
}

const std::set<int>& CKeyConfig::Keys(int role) const {
    // An unbound role gets one shared empty set, so this const lookup never inserts into the map.
    static const std::set<int> none;
    auto it = m_keys.find(role);
    return it == m_keys.end() ? none : it->second;
}

bool CKeyConfig::Any(int role, bool (CInput::*query)(int)) {
    auto up = m_wheelUp.find(role);
    // IsDown and IsDownEdge consume an accepted wheel notch, and the early return means a notch
    // seen by one role is gone for later queries.
    if (up != m_wheelUp.end() && up->second && (m_input.*query)(VK_WHEEL_UP)) return true;
    auto down = m_wheelDown.find(role);
    if (down != m_wheelDown.end() && down->second && (m_input.*query)(VK_WHEEL_DOWN)) return true;
    for (int code : Keys(role)) {
        if ((m_input.*query)(code)) return true;
    }
    return false;
}

bool CKeyConfig::IsDown(int role) {
    return Any(role, &CInput::IsDown);
}

bool CKeyConfig::IsDownEdge(int role) {
    return Any(role, &CInput::IsDownEdge);
}

bool CKeyConfig::IsDecide(int role) {
    // The role's down edge is tested first, so a wheel notch it accepts is consumed even when the
    // Alt+Enter check then answers false.
    if (!IsDownEdge(role)) return false;
    return !(Keys(role).count(VK_RETURN) && m_input.IsDown(VK_MENU) &&
             m_input.IsDownEdge(VK_RETURN));
}

}  // namespace corvane
