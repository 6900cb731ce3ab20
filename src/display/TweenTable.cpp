/*
 * Tweens live in two ordered maps: Register puts a new tween in m_tweens, or in m_added while
 * Update runs, and Update merges m_added in at its end. Stop, Finish and Clear called during an
 * update are queued in m_pending or flagged, then run after the sweep. This way the sweep's
 * iterator is never invalidated.
 */
#include "display/TweenTable.h"

#include <utility>

namespace corvane {

CTweenTable::Key CTweenTable::Register(std::unique_ptr<ITween> tween) {
    // Once the counter wraps past the largest key, 0 is skipped so it is never handed out.
    if (m_next == 0) ++m_next;
    const Key key = m_next++;
    (m_updating ? m_added : m_tweens)[key] = std::move(tween);
    return key;
}

void CTweenTable::Update(std::uint32_t nowMs) {
    m_updating = true;
    // Nothing else erases from m_tweens while this runs: stops and finishes of these keys wait
    // in m_pending, so the iterator stays valid whatever a completion does.
    for (auto it = m_tweens.begin(); it != m_tweens.end();) {
        if (it->second->Update(nowMs)) {
            it = m_tweens.erase(it);
        } else {
            ++it;
        }
    }
    m_updating = false;

    // Swapped out before running. m_updating is false by now, so these calls act at once instead
    // of queuing again, and a key the sweep already dropped finds nothing.
    std::vector<std::pair<Key, bool>> pending;
    pending.swap(m_pending);
    for (const auto& [key, finish] : pending) {
        if (finish) {
            Finish(key);
        } else {
            Stop(key);
        }
    }
    if (m_clearPending) {
        m_clearPending = false;
        Clear();
    }
    // This runs only after the pending ends and any deferred clear, so a tween registered during
    // the update gets its first Update in the next frame.
    for (auto& [key, tween] : m_added) m_tweens[key] = std::move(tween);
    m_added.clear();
}

bool CTweenTable::IsRunning(Key key) const {
    return m_tweens.count(key) != 0 || m_added.count(key) != 0;
}

ITween* CTweenTable::Find(Key key) const {
    for (const auto* map : {&m_tweens, &m_added}) {
        auto it = map->find(key);
        if (it != map->end()) return it->second.get();
    }
    return nullptr;
}

std::unique_ptr<ITween> CTweenTable::Take(Key key) {
    for (auto* map : {&m_tweens, &m_added}) {
        auto it = map->find(key);
        if (it == map->end()) continue;
        std::unique_ptr<ITween> tween = std::move(it->second);
        map->erase(it);
        return tween;
    }
    return nullptr;
}

bool CTweenTable::Defer(Key key, bool finish) {
    // Keys still in m_added are not queued. Take removes them from that map at once, which does
    // not disturb the sweep over m_tweens.
    if (!m_updating || m_tweens.count(key) == 0) return false;
    m_pending.emplace_back(key, finish);
    return true;
}

void CTweenTable::Stop(Key key) {
    if (Defer(key, false)) return;
    // Out of the table first: whatever the tween's end runs sees it gone.
    if (std::unique_ptr<ITween> tween = Take(key)) tween->Stop();
}

void CTweenTable::Finish(Key key) {
    if (Defer(key, true)) return;
    if (std::unique_ptr<ITween> tween = Take(key)) tween->Finish();
}

void CTweenTable::Clear() {
    std::map<Key, std::unique_ptr<ITween>> stopped;
    stopped.swap(m_added);
    // During an update only the waiting registrations are stopped now. The running ones are
    // cleared by the flag at the end of Update.
    if (m_updating) {
        m_clearPending = true;
    } else {
        stopped.merge(m_tweens);
        m_tweens.clear();
        m_pending.clear();
    }
    for (auto& [key, tween] : stopped) tween->Stop();
}

}  // namespace corvane
