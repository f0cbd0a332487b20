/*
 * Runs a background thread, started in the constructor and stopped and joined by the jthread on
 * destruction. The thread blocks until the store has transfers, then every 10 ms advances them by
 * the measured elapsed time, until the store reports none active.
 */
#include "services/transfer_engine.hpp"

#include <chrono>

namespace kavo_platformd {

namespace {

constexpr std::chrono::milliseconds k_tick{10};

}

TransferEngine::TransferEngine(RecordStore& store)
    : m_store(store)
    , m_thread([this](std::stop_token stop) { run(stop); })
{
}

void TransferEngine::run(std::stop_token stop)
{
    using Clock = std::chrono::steady_clock;
    while (!stop.stop_requested()) {
        m_store.wait_for_transfers(stop);
        auto last = Clock::now();
        bool active = true;
        while (active && !stop.stop_requested()) {
            std::this_thread::sleep_for(k_tick);
            auto now = Clock::now();
            auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last);
            // Whole milliseconds only; the rest carries over to the next step.
            last += elapsed;
            active = m_store.advance_transfers(elapsed);
        }
    }
}

}
