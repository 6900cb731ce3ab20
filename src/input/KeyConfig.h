// Key roles: numbered actions (advance, cancel, hide, backlog, auto mode, skip ...) each bound to
// a set of key codes and to the wheel directions. Queries go to the input state, which must
// outlive the configuration.
#pragma once

#include <map>
#include <set>
#include <string_view>

#include "input/Input.h"

namespace corvane {

class CKeyConfig {
public:
    enum ROLE : int {
        ROLE_ADVANCE = 0,
        ROLE_RCLICK = 1,
        ROLE_RCLICK_LEAVE = 2,
        ROLE_HIDE = 3,
        ROLE_ANY_KEY = 4,
        ROLE_BACKLOG_OPEN = 5,
        ROLE_BACKLOG_CLOSE = 6,
        ROLE_BACKLOG_BACK = 7,
        ROLE_BACKLOG_FORWARD = 8,
        ROLE_AUTO_ON = 9,
        ROLE_AUTO_OFF_BY_ANY_KEY = 10,
        ROLE_AUTO_OFF = 11,
        ROLE_SKIP_ON = 12,
        ROLE_SKIP_OFF = 13,
        ROLE_SKIP_HOLD = 14,
    };

    explicit CKeyConfig(CInput& input) : m_input(input) {}
    virtual ~CKeyConfig() = default;

    // The wheel codes set the role's wheel flags; any other code joins its key set.
    void Bind(int role, int code);
    // Empties the role's key set and clears both wheel flags.
    void Clear(int role);
    // Clears the role and binds the comma-separated decimal codes of `keys`; an item that is not
    // a number binds key 0, which is never down.
    void Configure(int role, std::string_view keys);
    // Binds every role to its default keys.
    void BindDefaults();

    bool IsDown(int role);
    bool IsDownEdge(int role);
    // A down edge of the role, except for Alt+Enter when the role holds Enter: that combination
    // switches full screen and never counts as a decision.
    bool IsDecide(int role);

    const std::set<int>& Keys(int role) const;

private:
    bool Any(int role, bool (CInput::*query)(int));

    CInput& m_input;
    std::map<int, std::set<int>> m_keys;
    std::map<int, bool> m_wheelUp;
    std::map<int, bool> m_wheelDown;
};

}  // namespace corvane
