#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kavo_platformd {

// The collaborative record of one file or folder of the workspace, as the platform keeps it.
// Ids are UUID texts, hashes and keys lower-case hexadecimal texts; everything a projection
// publishes is derived from these fields when it is read.

enum class Residency { NotResident, Partial, Resident };
enum class Policy { Automatic, Pinned };
enum class Phase { Idle, Queued, Downloading, Uploading };

struct Actor {
    std::string person;
    std::string device;
};

struct Version {
    std::string id;
    std::vector<std::string> parents;
    Actor actor;
    uint64_t timestamp_ms = 0;
    // "Create", "Edit", "Rename", "Move", "Delete", "Restore" or "ConflictResolution".
    std::string provenance;
    // The version a "Restore" brought back.
    std::string restored_version;
    // Empty for a version without content.
    std::string content_hash;
    std::string metadata_hash;
    // The content as it was recorded, for historical reads and restores; none when the
    // platform kept only its hash.
    std::optional<std::string> content;
};

struct Resolution {
    std::string strategy;
    std::string result;
    Actor actor;
    uint64_t timestamp_ms = 0;
};

// The platform's check of a conflict's proposed merge, published once seeded.
struct MergePreflight {
    bool safe = false;
    std::string explanation;
    std::string diff_summary;
    // What a merge writes; without it the merge keeps the named version's content.
    std::optional<std::string> merged_content;
};

struct Conflict {
    std::string id;
    std::vector<std::string> versions;
    // Present exactly when the conflict is resolved.
    std::optional<Resolution> resolution;
    std::optional<MergePreflight> preflight;
};

struct Grant {
    std::string id;
    // The person's root public key; empty for a bearer link.
    std::string person_key;
    std::string permission;  // "View" or "Edit"
    std::optional<uint64_t> expires_at_ms;
    bool revoked = false;
    uint32_t redemptions = 0;
    std::optional<uint32_t> max_redemptions;
};

struct Replicas {
    bool known = false;
    uint32_t durable = 0;
    uint32_t reachable = 0;
    std::optional<uint64_t> observed_at_ms;
};

struct Transfer {
    Phase phase = Phase::Idle;
    uint64_t completed_bytes = 0;
    uint64_t total_bytes = 0;
    std::optional<std::string> last_error;
    std::optional<uint64_t> last_error_at_ms;
    // How long a queued transfer has waited, and the bytes (in thousandths) it has earned but
    // not yet moved; neither is kept in the store, a restart queues anew.
    uint64_t waited_ms = 0;
    uint64_t credit_millibytes = 0;

    bool active() const { return phase != Phase::Idle; }
    bool failed() const { return last_error.has_value(); }
};

struct Media {
    std::optional<uint32_t> image_width;
    std::optional<uint32_t> image_height;
    std::optional<uint64_t> duration_ms;
    std::optional<uint32_t> page_count;
    std::optional<std::string> codec;
    std::optional<std::string> container;
};

struct Record {
    std::string id;
    bool is_folder = false;
    // Empty for folders.
    std::string content_hash;
    // Oldest first; the last one is the current version.
    std::vector<Version> versions;
    std::vector<Conflict> conflicts;
    std::vector<Grant> grants;
    Replicas replicas;
    Residency residency = Residency::Resident;
    // Only meaningful while partial.
    uint64_t resident_bytes = 0;
    Policy policy = Policy::Automatic;
    std::optional<Transfer> transfer;
    std::optional<Media> media;
    // Raw thumbnail bytes; empty when the record has none.
    std::string thumb;
    uint64_t updated_at_ms = 0;
    std::optional<uint64_t> verified_at_ms;
    // The checked history's outcomes by intent id (CheckedHistoryResponseV1 texts), and the errors
    // scripted for the next restore requests, first one first. Neither is kept in the store.
    std::map<std::string, std::string> history_results;
    std::vector<int> history_faults;
};

struct Person {
    std::string name;
    std::string root_public_key;
};

struct Device {
    std::string name;
    std::string person;
    std::string public_key;
};

struct Workspace {
    std::vector<Person> people;
    std::vector<Device> devices;
    // Who changes made through the mount are recorded as.
    Actor self{"You", "This device"};
};

struct Settings {
    uint64_t download_bytes_per_second = uint64_t(64) << 20;
    uint64_t queue_delay_ms = 20;
};

// Records are keyed by their path relative to the workspace root ("" is the root itself,
// "a/b.txt" a file in a sub-folder), so the records of a folder's descendants are one range.
struct State {
    Workspace workspace;
    Settings settings;
    std::map<std::string, Record> records;
};

}
