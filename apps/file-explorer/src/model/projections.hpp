/*
 * Plain value records, one per reader in projection_readers.hpp, that those readers fill from an
 * item's extended attributes and return only after validation. Most carry a schema_version and the
 * record_id of the item they describe; the merge preflight is keyed by its conflict instead. Every
 * type compares member-wise through a defaulted ==, so an optional field matches only when both
 * sides are absent or both hold equal values. None of them owns anything beyond strings and
 * vectors, so each copies and moves as a plain value.
 */
#pragma once

#include "kavo_collab/file_conflict.hpp"
#include "kavo_collab/file_properties.hpp"
#include "kavo_collab/uuid.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace files::collab {

// Records the platform publishes about a synchronised file. Entries outside workspace roots never
// carry them; the readers that fill them validate every value before it is kept, so a record here
// has passed every check of its reader.
using kavo_collab::Uuid;
using Hash = std::array<uint8_t, 32>;

// Unlike the other enums here, the values are fixed explicitly, so each state keeps its number
// even if the list is reordered.
enum class SyncState : uint8_t { Local = 0, Projected = 1, Downloading = 2 };

struct MetadataProjection {
    uint16_t schema_version = 1;
    Uuid record_id{};
    kavo_collab::FilePropertiesV1 properties;
    bool operator==(const MetadataProjection&) const = default;
};

struct HistoryActor {
    std::string person;
    std::string device;
    bool operator==(const HistoryActor&) const = default;
};

enum class ProvenanceKind : uint8_t { Create, Edit, Rename, Move, Delete, Restore, ConflictResolution };

struct FileProvenance {
    ProvenanceKind kind = ProvenanceKind::Edit;
    std::optional<Uuid> version_id;  // the restored version, for Restore only
    bool operator==(const FileProvenance&) const = default;
};

struct HistoryVersion {
    Uuid id{};
    Uuid record_id{};
    std::vector<Uuid> parents;
    HistoryActor actor;
    uint64_t timestamp_ms = 0;
    std::optional<Hash> content_hash;  // absent for a version without content
    Hash metadata_hash{};
    FileProvenance provenance;
    bool operator==(const HistoryVersion&) const = default;
};

// total_versions is a separate count from versions.size(), and the two truncation flags record
// whether versions and conflicts hold only part of what exists.
struct HistoryProjection {
    uint16_t schema_version = 1;
    Uuid record_id{};
    uint32_t total_versions = 0;
    bool versions_truncated = false;
    std::vector<Uuid> heads;
    std::vector<HistoryVersion> versions;
    bool conflicts_truncated = false;
    std::vector<kavo_collab::FileConflictV1> conflicts;

    size_t open_conflicts() const;
    bool operator==(const HistoryProjection&) const = default;
};

enum class TransferPhase : uint8_t { Idle, Queued, Downloading, Uploading, Verifying };

// Nothing here ties completed_bytes to total_bytes; code that divides them must handle a
// total_bytes of 0.
struct TransferProgress {
    uint64_t completed_bytes = 0;
    uint64_t total_bytes = 0;
    bool operator==(const TransferProgress&) const = default;
};

// error_truncated is kept beside last_error, so a shortened message can be told apart from a whole
// one.
struct ProjectedTransfer {
    TransferPhase phase = TransferPhase::Idle;
    TransferProgress progress;
    std::optional<std::string> last_error;
    std::optional<uint64_t> last_error_at_ms;
    bool error_truncated = false;
    bool operator==(const ProjectedTransfer&) const = default;
};

struct Residency {
    enum class State : uint8_t { NotResident, Partial, Resident };
    State state = State::NotResident;
    uint64_t resident_bytes = 0;  // Partial
    uint64_t bytes = 0;           // Resident
    bool operator==(const Residency&) const = default;
};

// Both counts default to 0, so known is what separates a count of zero from no evidence at all.
struct ReplicaEvidence {
    bool known = false;
    uint32_t durable = 0;
    uint32_t reachable = 0;
    bool operator==(const ReplicaEvidence&) const = default;
};

// Each time is optional on its own, so any one may be present while the others are absent.
struct AvailabilityFreshness {
    std::optional<uint64_t> metadata_observed_at_ms;
    std::optional<uint64_t> local_verified_at_ms;
    std::optional<uint64_t> replicas_observed_at_ms;
    bool operator==(const AvailabilityFreshness&) const = default;
};

enum class StoragePolicy : uint8_t { Automatic, Pinned };

// current_version and transfer may be absent independently; transfer_idle treats an absent
// transfer the same as an idle one.
struct AvailabilityProjection {
    uint16_t schema_version = 1;
    Uuid record_id{};
    std::optional<Uuid> current_version;
    Residency residency;
    std::optional<ProjectedTransfer> transfer;
    StoragePolicy policy = StoragePolicy::Automatic;
    bool policy_inherited = false;
    ReplicaEvidence replicas;
    AvailabilityFreshness freshness;

    // Only Pinned counts; policy_inherited does not change the result.
    bool pinned() const { return policy == StoragePolicy::Pinned; }
    // No transfer, or one that is idle.
    bool transfer_idle() const { return !transfer || transfer->phase == TransferPhase::Idle; }
    bool operator==(const AvailabilityProjection&) const = default;
};

enum class SharePermission : uint8_t { View, Edit };
enum class GrantStatus : uint8_t { Active, Expired, Revoked, Exhausted };

struct ShareSubject {
    // A person's 32-byte root public key; nothing for a bearer link (anyone holding it).
    std::optional<Hash> person;
    bool operator==(const ShareSubject&) const = default;
};

// status is stored alongside the revoked, expired and exhausted flags rather than derived from
// them here, so the two are compared as separate fields by ==.
struct ShareGrantProjection {
    Uuid grant_id{};
    ShareSubject subject;
    SharePermission permission = SharePermission::View;
    std::optional<uint64_t> expires_at_ms;
    bool revoked = false;
    bool expired = false;
    bool used = false;
    bool exhausted = false;
    GrantStatus status = GrantStatus::Active;
    uint32_t redemptions = 0;
    std::optional<uint32_t> max_redemptions;
    bool operator==(const ShareGrantProjection&) const = default;
};

struct ShareProjection {
    uint16_t schema_version = 1;
    Uuid record_id{};
    uint64_t observed_at_ms = 0;
    std::vector<ShareGrantProjection> grants;

    size_t active_grants() const;
    bool operator==(const ShareProjection&) const = default;
};

// Identified by conflict_id rather than a record_id, matching read_merge_preflight, which takes
// the conflict id alongside the path.
struct MergePreflightProjectionV1 {
    uint16_t schema_version = 1;
    Uuid conflict_id{};
    bool safe = false;
    std::string explanation;
    std::string diff_summary;
    bool operator==(const MergePreflightProjectionV1&) const = default;
};

}
