#pragma once

#include "store/record_store.hpp"

#include <thread>

namespace kavo_platformd {

// Moves queued, downloading and uploading transfers on at the speed the settings give, in
// small steps so that readers of the availability projection see the progress. Idle while no
// transfer is active.
class TransferEngine {
public:
    explicit TransferEngine(RecordStore& store);

private:
    void run(std::stop_token stop);

    RecordStore& m_store;
    std::jthread m_thread;
};

}
