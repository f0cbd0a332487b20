/*
 * Runs the store writer's thread: it waits on the record store for each new generation, writes
 * that snapshot atomically, and once stop is asked writes the final state if it differs from the
 * last one written.
 */
#include "store/store_writer.hpp"

#include "kavo_services/atomic_write.hpp"
#include "kavo_services/utf8.hpp"

#include <iostream>

namespace kavo_platformd {

StoreWriter::StoreWriter(RecordStore& store, std::filesystem::path file)
    : m_store(store)
    , m_file(std::move(file))
    , m_thread([this](std::stop_token stop) { run(stop); })
{
}

void StoreWriter::run(std::stop_token stop)
{
    // Starting at 0 makes the first snapshot differ from `written`, so the document is written as
    // soon as the thread starts.
    uint64_t written = 0;
    while (!stop.stop_requested()) {
        auto [generation, document] = m_store.next_snapshot(written, stop);
        // An unchanged generation means next_snapshot returned only because stop was asked, so the
        // loop ends and the final check below runs.
        if (generation == written)
            break;
        write(document);
        written = generation;
    }
    if (auto [generation, document] = m_store.snapshot(); generation != written)
        write(document);
}

void StoreWriter::write(const nlohmann::ordered_json& document) const
{
    // A simulator's state may lose its last change to a power cut; syncing every change would
    // slow every test that writes through the mount.
    kavo_services::AtomicWriteOptions options{.new_file_mode = 0600, .durability = kavo_services::Durability::Unsynced};
    // Invalid UTF-8 in a name or value is replaced instead of making dump throw, so the writer
    // thread keeps running and still writes the document.
    auto text = document.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    if (auto written = kavo_services::write_file_atomically(m_file, text, options); !written)
        std::cerr << "kavo-platformd: cannot write " << kavo_services::lossy_utf8(m_file) << ": " << written.error() << "\n";
}

}
