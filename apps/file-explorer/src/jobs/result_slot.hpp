#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace files::jobs {

// One outcome handed from a worker thread to the UI thread: a mutex-guarded optional shared by
// both sides. Copies of a slot are the same slot. The worker fills it and then wakes the window;
// the UI thread takes the outcome out during sync, which leaves the slot empty.
//
// Races it survives:
// - Filling and taking at the same moment: both hold the mutex only to move the value in or out,
//   never while the outcome is computed or applied, so neither side waits on the other's work.
// - Either side letting go first: the slot lives while any copy does, so a worker that outlives
//   the widget that started it fills a slot nobody reads, and the outcome is freed with the last
//   copy instead of being written into freed memory.
// - An outcome that is replaced or refused: it is destroyed after the mutex is released, so its
//   destructor (which may release an operation gate) never runs under the lock.
// T needs only to be move-constructible.
template<typename T>
class ResultSlot {
public:
    ResultSlot() : m_state(std::make_shared<State>()) { }

    // Stores the outcome, replacing one that nobody took.
    void fill(T value)
    {
        fill_unless(std::move(value), [](const T&) { return false; });
    }

    // Stores the outcome unless the slot holds one for which `keep(held)` is true; whether it
    // was stored.
    template<typename Keep>
    bool fill_unless(T value, Keep keep)
    {
        std::optional<T> replaced;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->value && keep(std::as_const(*m_state->value)))
                return false;
            if (m_state->value)
                replaced.emplace(std::move(*m_state->value));
            m_state->value.emplace(std::move(value));
        }
        return true;
    }

    // The outcome, leaving the slot empty; nullopt while there is none.
    std::optional<T> take()
    {
        std::lock_guard lock(m_state->mutex);
        return std::exchange(m_state->value, std::nullopt);
    }

    // Whether an outcome waits to be taken. Any thread may ask; the answer can be outdated by
    // the time it is read, except that only the taker empties the slot.
    bool filled() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->value.has_value();
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::optional<T> value;
    };

    std::shared_ptr<State> m_state;
};

}
