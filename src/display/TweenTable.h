// The engine-wide table of running tweens, keyed by a number that only grows (0 is never a key).
// Update advances every tween in key order once a frame and drops the ended ones. Completions may
// register, stop or finish tweens while the table updates: registrations wait in a second map and
// join after the update, lookups see both maps, and a tween ended during the update is dropped
// after it returns, never while its own Update runs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "display/Tween.h"

namespace corvane {

class CTweenTable {
public:
    using Key = std::uint32_t;

    // Takes ownership; returns the new key.
    Key Register(std::unique_ptr<ITween> tween);
    void Update(std::uint32_t nowMs);
    // Whether the tween of `key` is still in the table (it has not been dropped yet).
    bool IsRunning(Key key) const;
    // The tween of `key`, or null; borrowed, valid until the table drops it.
    ITween* Find(Key key) const;
    // Stop / Finish the tween of `key` and drop it; nothing for an unknown key.
    void Stop(Key key);
    void Finish(Key key);
    // Stops every tween (engine reset).
    void Clear();
    bool Empty() const { return m_tweens.empty() && m_added.empty(); }

private:
    // Removes the tween of `key` from either map; null when there is none.
    std::unique_ptr<ITween> Take(Key key);
    // During an update, queues the stop or finish of a key of m_tweens; true when queued.
    bool Defer(Key key, bool finish);

    std::map<Key, std::unique_ptr<ITween>> m_tweens;
    std::map<Key, std::unique_ptr<ITween>> m_added;
    // Stops (false) and finishes (true) asked for during an update, run after it.
    std::vector<std::pair<Key, bool>> m_pending;
    Key m_next = 1;
    bool m_updating = false;
    bool m_clearPending = false;
};

}  // namespace corvane
