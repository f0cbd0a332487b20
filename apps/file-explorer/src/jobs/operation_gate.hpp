#pragma once

#include "kavo_services/error.hpp"

#include <atomic>
#include <expected>
#include <memory>
#include <string_view>

namespace files::jobs {

inline constexpr std::string_view k_operation_running = "another file operation is still running";

// The explorer's single operation-running flag: one remote operation or service request at a
// time. try_begin() gives a Hold, and the gate stays closed while the Hold lives; a JobRunner
// that is given the Hold keeps it with the job's outcome, so the gate opens when the UI thread
// takes that outcome, not when the worker finishes. A second operation therefore never starts
// before the first one's result has been applied.
//
// Races it survives: a Hold may be destroyed on a worker thread (the outcome of a superseded
// job is dropped there) while the UI thread calls try_begin(); the flag is atomic and shared by
// the gate and its holds, so either may outlive the other.
class OperationGate {
public:
    class Hold {
    public:
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();

    private:
        friend class OperationGate;
        explicit Hold(std::shared_ptr<std::atomic<bool>> busy) : m_busy(std::move(busy)) { }
        void release();

        std::shared_ptr<std::atomic<bool>> m_busy;
    };

    OperationGate();

    // Closes the gate for one operation, or refuses with k_operation_running while it is closed.
    std::expected<Hold, kavo_services::Error> try_begin();

    bool busy() const;

private:
    std::shared_ptr<std::atomic<bool>> m_busy;
};

}
