#pragma once

#include "store/history_actions.hpp"
#include "store/record.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace kavo_platformd {

// What a seed does with a record whose item is missing from the backing folder.
enum class MissingItems {
    Create,  // make it: a folder, or a file holding the record's "content"
    Skip,    // leave the record out (a reloaded store whose file was deleted meanwhile)
};

enum class RenameKind { Move, Exchange };

enum class Direction { Download, Upload };

class RecordIndexPublisher;

// The platform's record store: every record of the workspace, behind one mutex. The file
// system, the control socket, the transfer engine and the store writer all act through it;
// each call locks for itself, so none of them sees a record half changed. Paths are relative
// to the workspace root, as canonical_record_path makes them.
class RecordStore {
public:
    // `backing_fd` is borrowed and must stay open while the store lives.
    RecordStore(std::filesystem::path backing, int backing_fd);

    // Adds or replaces the records, people, devices and settings a seed document names. A seed
    // that fails changes no record.
    std::expected<size_t, std::string> apply_seed(const nlohmann::json& seed, MissingItems missing);
    // Gives a fresh record to every file and folder of the backing folder that has none.
    void adopt_backing_tree();

    // The value of a projection, or the errno a reader gets (ENODATA when the record does not
    // publish it, ENOENT when the item is gone).
    std::expected<std::string, int> read_projection(const std::string& path, std::string_view name);
    std::vector<std::string> projection_names(const std::string& path);
    // Acts on a control attribute the way the platform would; 0 or an errno.
    int write_control(const std::string& path, std::string_view name, std::string_view value);

    // What the file system reports as it changes the backing folder.
    void item_created(const std::string& path);
    void item_removed(const std::string& path);
    void item_renamed(const std::string& from, const std::string& to, RenameKind kind);
    void content_changed(const std::string& path);
    // Blocks until the file's content is local, downloading it first when it is not; 0, or
    // EIO when the download failed, or EINTR when `abandoned` says to give up.
    int await_content(const std::string& path, const std::function<bool()>& abandoned);

    // Control requests; a text when the request cannot be carried out.
    std::expected<void, std::string> set_replicas(const std::string& path, const Replicas& replicas);
    std::expected<void, std::string> start_transfer(const std::string& path, Direction direction);
    std::expected<void, std::string> fail_transfer(const std::string& path, const std::string& error);
    std::expected<void, std::string> set_residency(const std::string& path, Residency residency, uint64_t resident_bytes);
    std::expected<void, std::string> apply_settings(const nlohmann::json& settings);

    // The share service's changes. A grant is active while it is not revoked, expired or used up.
    // add_grant gives the new grant's id, or a text when no file has that record id.
    std::expected<std::string, std::string> add_grant(const std::string& record_id, Grant grant);
    // Whether the grant was active before it was revoked; nullopt when no record has it.
    std::optional<bool> revoke_grant(const std::string& grant_id);
    // Counts one use of an active link grant of the record; gives the record's path.
    std::expected<std::string, std::string> redeem_link(const std::string& record_id, const std::string& grant_id);
    // The share service's socket, published on the root as user.kavo.share-control.
    void set_share_control(std::string value);
    // Makes the next restore requests of the file answer these errors, one each, in order.
    std::expected<void, std::string> script_history_faults(const std::string& path, std::vector<int> errors);
    nlohmann::ordered_json dump() const;

    // The records below the root as the record index lists them, and the generation of the
    // state they were read from; generation() tells whether that state changed since.
    struct IndexedRecord {
        std::string path;
        std::string id;
        bool is_folder = false;
    };
    std::pair<uint64_t, std::vector<IndexedRecord>> indexed_records() const;
    uint64_t generation() const;
    // The record index published on the root, when one is attached (serve attaches one).
    void attach_record_index(RecordIndexPublisher* index) { m_record_index = index; }
    RecordIndexPublisher* record_index() const { return m_record_index; }

    // For the transfer engine: moves every active transfer on by `elapsed`; whether any is
    // still active afterwards. wait_for_transfers returns once one is active or stop is asked.
    bool advance_transfers(std::chrono::milliseconds elapsed);
    void wait_for_transfers(std::stop_token stop);

    // For the store writer: waits until the state differs from generation `written` (or stop is
    // asked) and returns the document with its generation.
    std::pair<uint64_t, nlohmann::ordered_json> next_snapshot(uint64_t written, std::stop_token stop);
    std::pair<uint64_t, nlohmann::ordered_json> snapshot() const;

private:
    using Lock = std::unique_lock<std::mutex>;

    // The record at `path`, made fresh when the backing folder has a file or folder there and no
    // record exists yet; nullptr for anything else. May unlock while it reads the file.
    Record* ensure_record(Lock& lock, const std::string& path);
    Record* find(const std::string& path);
    std::expected<Record*, std::string> existing_file(Lock& lock, const std::string& path);
    uint64_t backing_size(const std::string& path) const;
    std::pair<Policy, bool> effective_policy(const std::string& path) const;
    int pin(const std::string& path, Record& record, std::string_view value);
    int availability_control(const std::string& path, Record& record, std::string_view value);
    void start_download(const std::string& path, Record& record);
    void finish_transfer(Record& record);
    std::expected<void, std::string> seed_record(State& state, const nlohmann::json& value, MissingItems missing);
    HistoryContext history_context(const std::string& path) const;
    // Call after every change that belongs in the store document.
    void changed();

    std::filesystem::path m_backing;
    int m_backing_fd;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    State m_state;
    uint64_t m_generation = 1;
    RecordIndexPublisher* m_record_index = nullptr;
    std::string m_share_control;
    // The checked history's scope: this workspace, and this run of the mount.
    std::string m_workspace_id;
    std::string m_mount_lifetime;
};

}
