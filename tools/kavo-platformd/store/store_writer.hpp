#pragma once

#include "store/record_store.hpp"

#include <filesystem>
#include <thread>

namespace kavo_platformd {

// Keeps the store document on disk current: a thread that writes it atomically after every
// change. Changes that arrive while one write is under way are coalesced into the next, so a
// burst of file operations costs a few writes rather than one each. Stopping writes the last
// state before the thread ends.
class StoreWriter {
public:
    StoreWriter(RecordStore& store, std::filesystem::path file);

private:
    void run(std::stop_token stop);
    void write(const nlohmann::ordered_json& document) const;

    RecordStore& m_store;
    std::filesystem::path m_file;
    std::jthread m_thread;
};

}
