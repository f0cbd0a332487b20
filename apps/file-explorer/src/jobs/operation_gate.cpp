/*
 * A single atomic flag shared between the gate and every Hold: try_begin sets it from false to
 * true and returns a Hold, and the flag is cleared only when that Hold is destroyed or moved over.
 */
#include "jobs/operation_gate.hpp"

#include <string>
#include <utility>

namespace files::jobs {

OperationGate::Hold::Hold(Hold&& other) noexcept : m_busy(std::exchange(other.m_busy, nullptr)) { }

OperationGate::Hold& OperationGate::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        // The hold already in this object is released first, so the flag it kept closed is
        // reopened rather than leaked.
        release();
        m_busy = std::exchange(other.m_busy, nullptr);
    }
    return *this;
}

OperationGate::Hold::~Hold() { release(); }

void OperationGate::Hold::release()
{
    // Exchanging the pointer to null makes a second release, such as one after a move, do nothing.
    if (m_busy)
        std::exchange(m_busy, nullptr)->store(false, std::memory_order_release);
}

OperationGate::OperationGate() : m_busy(std::make_shared<std::atomic<bool>>(false)) { }

std::expected<OperationGate::Hold, kavo_services::Error> OperationGate::try_begin()
{
    bool expected = false;
    // Only one caller can win the false-to-true exchange, so two try_begin calls at the same
    // moment never both get a Hold.
    if (!m_busy->compare_exchange_strong(expected, true, std::memory_order_acq_rel))
        return std::unexpected(kavo_services::Error::text_only(std::string(k_operation_running)));
    return Hold(m_busy);
}

bool OperationGate::busy() const { return m_busy->load(std::memory_order_acquire); }

}
