/*
 * Keeps the in-memory State of every record, keyed by its path relative to the backing folder
 * (with "" for the root), guarded by m_mutex. Each mutation that should be persisted calls
 * changed(), which bumps m_generation and wakes m_changed. next_snapshot(), the index publisher,
 * wait_for_transfers() and await_content() all key off that generation and that condition
 * variable. Records are created lazily by ensure_record() from what is in the backing folder.
 * Callers report backing-folder events through the item_* and content_changed methods, while
 * advance_transfers() drives queued, downloading and uploading transfers forward over time.
 */
#include "store/record_store.hpp"

#include "store/history_actions.hpp"
#include "store/projections.hpp"
#include "store/record_codec.hpp"
#include "store/record_names.hpp"
#include "store/values.hpp"

#include "kavo_services/error.hpp"
#include "kavo_services/unique_fd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavo_platformd {

using nlohmann::json;

namespace {

constexpr std::string_view k_pin_attr = "user.kavo.pin";
constexpr std::string_view k_availability_control_attr = "user.kavo.availability-control";
// How often a reader waiting for a download looks whether it should give up.
constexpr std::chrono::milliseconds k_wait_slice{100};

// The *at calls resolve paths against m_backing_fd, and the root's key "" must be passed as ".".
const char* at_path(const std::string& path)
{
    return path.empty() ? "." : path.c_str();
}

// For example, "a/b/c" gives "a/b" and "a" gives "", the root. That is why walking upward from any
// path always ends at the root.
std::string parent_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// lstat rather than stat is used, so a symlink, like any other item that is neither a regular file
// nor a folder, gives ENODATA. A file is hashed and has its content recorded in its first "Create"
// version; a folder has neither.
std::expected<Record, int> fresh_record(int backing_fd, const std::string& path, const Actor& self)
{
    struct stat st{};
    if (::fstatat(backing_fd, at_path(path), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(errno);
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
        return std::unexpected(ENODATA);
    Record record;
    record.id = new_uuid();
    record.is_folder = S_ISDIR(st.st_mode);
    if (!record.is_folder) {
        auto hash = sha256_of_file(backing_fd, path);
        if (!hash)
            return std::unexpected(hash.error());
        record.content_hash = std::move(*hash);
    }
    record.updated_at_ms = now_ms();
    record.verified_at_ms = record.updated_at_ms;
    record.versions.push_back(next_version(record, "Create", self, path));
    if (!record.is_folder)
        record.versions.back().content = recorded_content(backing_fd, path);
    return record;
}

// Creates a missing seeded item and the folders above it.
std::expected<void, std::string> create_item(int backing_fd, const std::string& path, const json& value)
{
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (::mkdirat(backing_fd, folder.c_str(), 0755) != 0 && errno != EEXIST)
            return std::unexpected(kavo_services::Error::from_errno(errno, "mkdir " + folder).text);
    }
    auto folder = value.find("folder");
    if (folder != value.end() && folder->is_boolean() && folder->get<bool>()) {
        if (::mkdirat(backing_fd, path.c_str(), 0755) != 0)
            return std::unexpected(kavo_services::Error::from_errno(errno, "mkdir " + path).text);
        return {};
    }
    std::string content = value.contains("content") && value["content"].is_string() ? value["content"].get<std::string>() : "";
    kavo_services::UniqueFd fd(::openat(backing_fd, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd || ::write(fd.get(), content.data(), content.size()) != ssize_t(content.size()))
        return std::unexpected(kavo_services::Error::from_errno(errno, "create " + path).text);
    return {};
}

// The prefix is path + "/", so "ab" is not treated as under "a". Because std::map orders its keys,
// all keys starting with "a/" form one contiguous run from lower_bound onward. The root path ""
// visits every record.
template<typename Map, typename F>
void for_each_under(Map& records, const std::string& path, F f)
{
    if (path.empty()) {
        for (auto& [key, record] : records)
            f(key, record);
        return;
    }
    if (auto it = records.find(path); it != records.end())
        f(it->first, it->second);
    std::string prefix = path + "/";
    for (auto it = records.lower_bound(prefix); it != records.end() && it->first.starts_with(prefix); ++it)
        f(it->first, it->second);
}

using Nodes = std::vector<std::map<std::string, Record>::node_type>;

// Keys are collected before any node is extracted, so the walk in for_each_under never steps from
// a node that has already been removed. The nodes keep their records and can be re-keyed without
// copying them.
Nodes extract_subtree(std::map<std::string, Record>& records, const std::string& path)
{
    std::vector<std::string> keys;
    for_each_under(records, path, [&](const std::string& key, Record&) { keys.push_back(key); });
    Nodes nodes;
    for (const std::string& key : keys)
        nodes.push_back(records.extract(key));
    return nodes;
}

// Rewrites the leading `from` of each key to `to`. With from "a" and to "x/y", the key "a/b"
// becomes "x/y/b". insert_or_assign overwrites any record already at the new key.
void insert_subtree(std::map<std::string, Record>& records, Nodes nodes, const std::string& from, const std::string& to)
{
    for (auto& node : nodes) {
        node.key() = to + node.key().substr(from.size());
        records.insert_or_assign(node.key(), std::move(node.mapped()));
    }
}

Transfer new_transfer(Phase phase, uint64_t total_bytes)
{
    Transfer transfer;
    transfer.phase = phase;
    transfer.total_bytes = total_bytes;
    return transfer;
}

bool any_active(const State& state)
{
    return std::any_of(state.records.begin(), state.records.end(),
                       [](const auto& entry) { return entry.second.transfer && entry.second.transfer->active(); });
}

}

// A fresh workspace id and mount lifetime are drawn for each store instance and feed the history
// context.
RecordStore::RecordStore(std::filesystem::path backing, int backing_fd)
    : m_backing(std::move(backing))
    , m_backing_fd(backing_fd)
    , m_workspace_id(new_uuid())
    , m_mount_lifetime(new_uuid())
{
}

HistoryContext RecordStore::history_context(const std::string& path) const
{
    return {m_backing_fd, path, m_state.workspace.self, m_workspace_id, m_mount_lifetime};
}

// Must be called with m_mutex held. Every waiter on m_changed re-checks its own predicate when
// woken.
void RecordStore::changed()
{
    ++m_generation;
    m_changed.notify_all();
}

Record* RecordStore::find(const std::string& path)
{
    auto it = m_state.records.find(path);
    return it == m_state.records.end() ? nullptr : &it->second;
}

// The lock is dropped while hashing, so another caller may create the same record in the meantime.
// find() is therefore repeated after relocking, and that record wins. Any Record* a caller took
// before this call may no longer be valid afterwards. nullptr means no regular file or folder
// exists at the path.
Record* RecordStore::ensure_record(Lock& lock, const std::string& path)
{
    if (Record* record = find(path))
        return record;
    Actor self = m_state.workspace.self;
    // Hashing a large file must not hold up every other caller.
    lock.unlock();
    auto made = fresh_record(m_backing_fd, path, self);
    lock.lock();
    if (Record* record = find(path))
        return record;
    if (!made)
        return nullptr;
    Record* record = &m_state.records.emplace(path, std::move(*made)).first->second;
    changed();
    return record;
}

std::expected<Record*, std::string> RecordStore::existing_file(Lock& lock, const std::string& path)
{
    Record* record = ensure_record(lock, path);
    if (!record)
        return std::unexpected("no file or folder at \"" + path + "\"");
    if (record->is_folder)
        return std::unexpected("\"" + path + "\" is a folder");
    return record;
}

// Returns 0 when lstat fails, so a missing file reads as empty.
uint64_t RecordStore::backing_size(const std::string& path) const
{
    struct stat st{};
    return ::fstatat(m_backing_fd, at_path(path), &st, AT_SYMLINK_NOFOLLOW) == 0 ? uint64_t(st.st_size) : 0;
}

// The second member is true only when the pin comes from an ancestor. For "a/b/c", the record
// itself is checked first, then "a/b", "a" and the root "".
std::pair<Policy, bool> RecordStore::effective_policy(const std::string& path) const
{
    auto pinned = [&](const std::string& p) {
        auto it = m_state.records.find(p);
        return it != m_state.records.end() && it->second.policy == Policy::Pinned;
    };
    if (pinned(path))
        return {Policy::Pinned, false};
    for (std::string p = path; !p.empty();) {
        p = parent_of(p);
        if (pinned(p))
            return {Policy::Pinned, true};
    }
    return {Policy::Automatic, false};
}

// Settings, workspace and records are applied in that order to a copy, and the copy replaces
// m_state only if everything succeeds. Items that earlier records created in the backing folder
// stay on disk even if a later record fails. The returned count includes records skipped for a
// missing item.
std::expected<size_t, std::string> RecordStore::apply_seed(const json& seed, MissingItems missing)
{
    if (!seed.is_object())
        return std::unexpected("a seed must be a JSON object");
    Lock lock(m_mutex);
    // Applied to a copy, so that a seed failing half-way leaves the records as they were.
    State next = m_state;
    if (auto it = seed.find("settings"); it != seed.end())
        KAVO_TRY(kavo_platformd::apply_settings(next.settings, *it));
    if (auto it = seed.find("workspace"); it != seed.end())
        KAVO_TRY(apply_workspace(next.workspace, *it));
    size_t count = 0;
    if (auto it = seed.find("records"); it != seed.end()) {
        if (!it->is_array())
            return std::unexpected("\"records\" must be a list");
        for (const json& value : *it) {
            if (auto applied = seed_record(next, value, missing); !applied)
                return std::unexpected("record " + std::to_string(count + 1) + ": " + applied.error());
            ++count;
        }
    }
    m_state = std::move(next);
    changed();
    return count;
}

std::expected<void, std::string> RecordStore::seed_record(State& state, const json& value, MissingItems missing)
{
    if (!value.is_object() || !value.contains("path") || !value["path"].is_string())
        return std::unexpected("a record needs a \"path\"");
    std::string path = KAVO_TRY(canonical_record_path(value["path"].get<std::string>()));
    auto it = state.records.find(path);
    // The backing item is inspected only when the path has no record yet. An existing record just
    // has the seed's fields applied over it.
    if (it == state.records.end()) {
        struct stat st{};
        if (::fstatat(m_backing_fd, at_path(path), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return std::unexpected(kavo_services::Error::from_errno(errno, path).text);
            // ENOENT together with Skip leaves no record and still counts as success. Any other
            // lstat error fails the seed.
            if (missing == MissingItems::Skip)
                return {};
            KAVO_TRY(create_item(m_backing_fd, path, value));
        }
        auto made = fresh_record(m_backing_fd, path, state.workspace.self);
        if (!made)
            return std::unexpected(path + ": is neither a file nor a folder");
        it = state.records.emplace(path, std::move(*made)).first;
    }
    if (auto applied = apply_record_fields(it->second, value, state.workspace.self); !applied)
        return std::unexpected(path + ": " + applied.error());
    Record& record = it->second;
    // A seed that starts a transfer without a size gets the file's current size, so progress has a
    // total to reach.
    if (record.transfer && record.transfer->active() && record.transfer->total_bytes == 0)
        record.transfer->total_bytes = backing_size(path);
    return {};
}

void RecordStore::adopt_backing_tree()
{
    // The root "" is listed first, so it always gets a record. Paths are gathered before locking,
    // and any iteration error silently ends the walk with the paths found so far.
    std::vector<std::string> paths{""};
    std::error_code ec;
    using std::filesystem::directory_options;
    for (std::filesystem::recursive_directory_iterator it(m_backing, directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        auto status = it->symlink_status(ec);
        // symlink_status does not follow links, so symlinks, and whatever they point to, are not
        // adopted.
        if (!ec && (std::filesystem::is_regular_file(status) || std::filesystem::is_directory(status)))
            paths.push_back(it->path().lexically_relative(m_backing).native());
    }
    Lock lock(m_mutex);
    for (const std::string& path : paths)
        ensure_record(lock, path);
    changed();
}

std::expected<std::string, int> RecordStore::read_projection(const std::string& path, std::string_view name)
{
    Lock lock(m_mutex);
    // The share control exists only on the root, and an empty value means it is unset.
    if (path.empty() && name == k_share_control_attr)
        return m_share_control.empty() ? std::unexpected(ENODATA) : std::expected<std::string, int>(m_share_control);
    Record* record = ensure_record(lock, path);
    if (!record)
        return std::unexpected(ENODATA);
    // History attributes are tried before projections, so a history name is never looked up as a
    // projection.
    if (auto history = history_value(name, *record, history_context(path)))
        return std::move(*history);
    auto [policy, inherited] = effective_policy(path);
    // Folders are reported with a size of 0 rather than their directory size.
    ProjectionContext context{policy, inherited, record->is_folder ? 0 : backing_size(path), now_ms()};
    auto value = projection_value(name, *record, context);
    if (!value)
        return std::unexpected(ENODATA);
    return std::move(*value);
}

std::vector<std::string> RecordStore::projection_names(const std::string& path)
{
    Lock lock(m_mutex);
    Record* record = ensure_record(lock, path);
    if (!record)
        return {};
    auto names = published_names(*record);
    if (path.empty() && !m_share_control.empty())
        names.push_back(k_share_control_attr);
    return {names.begin(), names.end()};
}

// Returns an errno value: ENOENT when there is no item, EPERM for a name that is not a control.
// History controls call changed() even when they return an error.
int RecordStore::write_control(const std::string& path, std::string_view name, std::string_view value)
{
    Lock lock(m_mutex);
    Record* record = ensure_record(lock, path);
    if (!record)
        return ENOENT;
    if (name == k_pin_attr)
        return pin(path, *record, value);
    if (name == k_availability_control_attr)
        return availability_control(path, *record, value);
    if (is_history_control_name(name)) {
        int error = name == k_history_control_attr ? history_control(*record, value, history_context(path))
                                                   : history_restore(*record, value, history_context(path));
        changed();
        return error;
    }
    return EPERM;
}

// Accepts only "automatic" or "pinned", otherwise EINVAL. Switching to automatic starts or stops
// nothing.
int RecordStore::pin(const std::string& path, Record& record, std::string_view value)
{
    auto policy = value_named(value, k_policy_names);
    if (!policy)
        return EINVAL;
    record.policy = *policy;
    record.updated_at_ms = now_ms();
    if (*policy == Policy::Pinned) {
        // Keeping something offline means having it: fetch what is not local yet, below a
        // folder too. A failed transfer waits for an explicit retry.
        for_each_under(m_state.records, path, [&](const std::string& key, Record& r) {
            // A transfer counts as idle only when it is neither active nor failed. An existing
            // record with no transfer counts as idle too.
            bool idle = !r.transfer || (!r.transfer->active() && !r.transfer->failed());
            if (!r.is_folder && r.residency != Residency::Resident && idle)
                start_download(key, r);
        });
    }
    changed();
    return 0;
}

int RecordStore::availability_control(const std::string& path, Record& record, std::string_view value)
{
    // Checks run in this order: the value, a folder (EISDIR), then a running transfer. A running
    // transfer gives EALREADY for retry and EAGAIN for an eviction.
    bool destructive = value == "evict-destructive";
    if (value != "evict" && !destructive && value != "retry")
        return EINVAL;
    if (record.is_folder)
        return EISDIR;
    if (record.transfer && record.transfer->active())
        return value == "retry" ? EALREADY : EAGAIN;
    if (value == "retry") {
        bool failed = record.transfer && record.transfer->failed();
        if (record.residency != Residency::Resident) {
            start_download(path, record);
        } else if (failed) {
            // Only an upload can fail while the content is local.
            record.transfer = new_transfer(Phase::Uploading, backing_size(path));
            changed();
        } else {
            return EALREADY;
        }
        return 0;
    }
    // Eviction, even the destructive kind, is refused for a record pinned directly or through an
    // ancestor.
    if (effective_policy(path).first == Policy::Pinned)
        return EPERM;
    // Evicting a record that is already not resident succeeds without calling changed().
    if (record.residency == Residency::NotResident)
        return 0;
    // Without a durable copy elsewhere, dropping the local one may lose the only copy.
    if (!destructive && !(record.replicas.known && record.replicas.durable > 0))
        return EBUSY;
    record.residency = Residency::NotResident;
    record.resident_bytes = 0;
    record.updated_at_ms = now_ms();
    changed();
    return 0;
}

// A Partial file resumes from its resident bytes, capped at the current size: 300 resident bytes
// of a file now 200 bytes long start at 200.
void RecordStore::start_download(const std::string& path, Record& record)
{
    uint64_t size = backing_size(path);
    Transfer transfer = new_transfer(Phase::Queued, size);
    if (record.residency == Residency::Partial)
        transfer.completed_bytes = std::min(record.resident_bytes, size);
    record.transfer = transfer;
    record.updated_at_ms = now_ms();
    changed();
}

// record.transfer must be set. A finished upload adds one durable and one reachable replica. A
// finished download marks the file Resident, and resident_bytes is reset because it is only
// meaningful while the file is Partial.
void RecordStore::finish_transfer(Record& record)
{
    Transfer& transfer = *record.transfer;
    uint64_t now = now_ms();
    if (transfer.phase == Phase::Uploading) {
        record.replicas.known = true;
        record.replicas.durable += 1;
        record.replicas.reachable += 1;
        record.replicas.observed_at_ms = now;
    } else {
        record.residency = Residency::Resident;
        record.resident_bytes = 0;
        record.verified_at_ms = now;
    }
    transfer.phase = Phase::Idle;
    transfer.completed_bytes = transfer.total_bytes;
    transfer.waited_ms = 0;
    record.updated_at_ms = now;
}

// Returns whether any transfer is still active after this step. Uploads advance at
// download_bytes_per_second too, and a zero-byte transfer finishes on its first step past the
// queue.
bool RecordStore::advance_transfers(std::chrono::milliseconds elapsed)
{
    Lock lock(m_mutex);
    const Settings& settings = m_state.settings;
    // Bytes per second times milliseconds: thousandths of a byte, carried over between steps so
    // that slow speeds are kept exactly.
    uint64_t earned = settings.download_bytes_per_second * uint64_t(elapsed.count());
    bool phase_changed = false;
    bool active = false;
    for (auto& [path, record] : m_state.records) {
        if (!record.transfer || !record.transfer->active())
            continue;
        Transfer& transfer = *record.transfer;
        if (transfer.phase == Phase::Queued) {
            transfer.waited_ms += uint64_t(elapsed.count());
            // A transfer that leaves the queue starts downloading on the next step; it earns no
            // bytes in the step where it leaves the queue.
            if (transfer.waited_ms >= settings.queue_delay_ms) {
                transfer.phase = Phase::Downloading;
                phase_changed = true;
            }
        } else {
            transfer.credit_millibytes += earned;
            uint64_t step = transfer.credit_millibytes / 1000;
            transfer.credit_millibytes %= 1000;
            transfer.completed_bytes = std::min(transfer.total_bytes, transfer.completed_bytes + step);
            if (transfer.completed_bytes >= transfer.total_bytes) {
                finish_transfer(record);
                phase_changed = true;
            } else if (transfer.phase == Phase::Downloading) {
                record.residency = Residency::Partial;
                record.resident_bytes = transfer.completed_bytes;
            }
        }
        active = active || transfer.active();
    }
    // Progress alone is shown to readers but not written to the store: a restart queues every
    // unfinished transfer anew, so the file would only be rewritten for nothing.
    if (phase_changed)
        changed();
    else
        m_changed.notify_all();
    return active;
}

// Returns once any record has an active transfer, or once stop is requested.
void RecordStore::wait_for_transfers(std::stop_token stop)
{
    Lock lock(m_mutex);
    m_changed.wait(lock, stop, [&] { return any_active(m_state); });
}

// Returns 0 when the content is local, ENOENT when there is no item, EIO when an idle transfer has
// failed, and EINTR when abandoned() reports true after a wait slice. A download is started
// whenever none is running.
int RecordStore::await_content(const std::string& path, const std::function<bool()>& abandoned)
{
    Lock lock(m_mutex);
    for (;;) {
        // The record is looked up again on every pass, because the lock is released while waiting
        // and the record may have been removed or replaced in the meantime.
        Record* record = ensure_record(lock, path);
        if (!record)
            return ENOENT;
        if (record->is_folder || record->residency == Residency::Resident)
            return 0;
        if (record->transfer && !record->transfer->active()) {
            if (record->transfer->failed())
                return EIO;
        }
        if (!record->transfer || !record->transfer->active())
            start_download(path, *record);
        m_changed.wait_for(lock, k_wait_slice);
        if (abandoned())
            return EINTR;
    }
}

// The workspace actor is read under a short lock so the file can be hashed unlocked. Any records
// at or below the path are then dropped and replaced by one fresh record. If that record cannot be
// made, the path is left with no record.
void RecordStore::item_created(const std::string& path)
{
    Actor self;
    {
        Lock lock(m_mutex);
        self = m_state.workspace.self;
    }
    auto made = fresh_record(m_backing_fd, path, self);
    Lock lock(m_mutex);
    extract_subtree(m_state.records, path);
    if (made)
        m_state.records.insert_or_assign(path, std::move(*made));
    changed();
}

void RecordStore::item_removed(const std::string& path)
{
    Lock lock(m_mutex);
    extract_subtree(m_state.records, path);
    changed();
}

// Every record at or below `from` moves with its key rewritten. Only the record at `to` gets a new
// version: "Rename" when the parent stays the same ("a/x" to "a/y"), "Move" otherwise ("a/x" to
// "b/x").
void RecordStore::item_renamed(const std::string& from, const std::string& to, RenameKind kind)
{
    if (from == to)
        return;
    Lock lock(m_mutex);
    Nodes moved = extract_subtree(m_state.records, from);
    Nodes displaced = extract_subtree(m_state.records, to);
    // An exchange swaps the two items, records and all; a move replaces what was at `to`.
    if (kind == RenameKind::Exchange)
        insert_subtree(m_state.records, std::move(displaced), to, from);
    insert_subtree(m_state.records, std::move(moved), from, to);
    if (Record* record = find(to)) {
        const char* provenance = parent_of(from) == parent_of(to) ? "Rename" : "Move";
        record->versions.push_back(next_version(*record, provenance, m_state.workspace.self, to));
        record->updated_at_ms = now_ms();
    }
    changed();
}

// Hashing happens before locking. If the hash fails, nothing changes. For a path with no record,
// ensure_record creates one with a "Create" version instead of an edit.
void RecordStore::content_changed(const std::string& path)
{
    auto hash = sha256_of_file(m_backing_fd, path);
    if (!hash)
        return;
    Lock lock(m_mutex);
    Record* record = find(path);
    if (!record) {
        ensure_record(lock, path);
        return;
    }
    if (record->is_folder)
        return;
    uint64_t now = now_ms();
    // Whatever was written is local now.
    record->residency = Residency::Resident;
    record->resident_bytes = 0;
    record->verified_at_ms = now;
    if (record->content_hash != *hash) {
        record->content_hash = std::move(*hash);
        record->versions.push_back(next_version(*record, "Edit", m_state.workspace.self, path));
        record->versions.back().content = recorded_content(m_backing_fd, path);
        record->updated_at_ms = now;
    }
    changed();
}

std::expected<void, std::string> RecordStore::set_replicas(const std::string& path, const Replicas& replicas)
{
    Lock lock(m_mutex);
    Record* record = ensure_record(lock, path);
    if (!record)
        return std::unexpected("no file or folder at \"" + path + "\"");
    record->replicas = replicas;
    // An observation time of 0 on known replicas is replaced with the current time.
    if (replicas.known && !replicas.observed_at_ms)
        record->replicas.observed_at_ms = now_ms();
    changed();
    return {};
}

// A download is refused for a Resident file, and an upload is allowed only for one. In both
// directions, a transfer already running is refused.
std::expected<void, std::string> RecordStore::start_transfer(const std::string& path, Direction direction)
{
    Lock lock(m_mutex);
    Record* record = KAVO_TRY(existing_file(lock, path));
    if (record->transfer && record->transfer->active())
        return std::unexpected("a transfer of \"" + path + "\" is already running");
    bool resident = record->residency == Residency::Resident;
    if (direction == Direction::Download) {
        if (resident)
            return std::unexpected("\"" + path + "\" is already local");
        start_download(path, *record);
        return {};
    }
    if (!resident)
        return std::unexpected("only local content can be uploaded");
    record->transfer = new_transfer(Phase::Uploading, backing_size(path));
    changed();
    return {};
}

std::expected<void, std::string> RecordStore::fail_transfer(const std::string& path, const std::string& error)
{
    Lock lock(m_mutex);
    Record* record = KAVO_TRY(existing_file(lock, path));
    // Creates the transfer if there was none. The phase is set to Idle, the error text and time
    // are recorded, and the total is filled from the file size when it was 0 and the transfer was
    // not running.
    Transfer& transfer = record->transfer ? *record->transfer : record->transfer.emplace();
    if (!transfer.active() && transfer.total_bytes == 0)
        transfer.total_bytes = backing_size(path);
    transfer.phase = Phase::Idle;
    transfer.waited_ms = 0;
    transfer.last_error = error;
    transfer.last_error_at_ms = now_ms();
    changed();
    return {};
}

std::expected<void, std::string> RecordStore::set_residency(const std::string& path, Residency residency,
                                                            uint64_t resident_bytes)
{
    Lock lock(m_mutex);
    Record* record = KAVO_TRY(existing_file(lock, path));
    record->residency = residency;
    // A resident byte count is kept only for Partial and is zeroed for the other residencies.
    record->resident_bytes = residency == Residency::Partial ? resident_bytes : 0;
    if (residency == Residency::Resident)
        record->verified_at_ms = now_ms();
    changed();
    return {};
}

std::expected<void, std::string> RecordStore::apply_settings(const json& settings)
{
    Lock lock(m_mutex);
    // Settings are parsed into a copy, so a rejected member leaves the current settings as they
    // were.
    Settings next = m_state.settings;
    KAVO_TRY(kavo_platformd::apply_settings(next, settings));
    m_state.settings = next;
    changed();
    return {};
}

std::expected<void, std::string> RecordStore::script_history_faults(const std::string& path, std::vector<int> errors)
{
    Lock lock(m_mutex);
    Record* record = ensure_record(lock, path);
    if (!record)
        return std::unexpected(path + ": no such record");
    // No changed() call follows, so snapshot waiters and the index are not woken by this update.
    record->history_faults = std::move(errors);
    return {};
}

nlohmann::ordered_json RecordStore::dump() const
{
    // Only the JSON is returned; snapshot() pairs it with the generation it was taken at.
    return snapshot().second;
}

std::pair<uint64_t, nlohmann::ordered_json> RecordStore::snapshot() const
{
    Lock lock(m_mutex);
    return {m_generation, state_to_json(m_state)};
}

// Blocks until the generation differs from `written`. If stop is requested first, it returns the
// current state anyway, possibly with the same generation.
std::pair<uint64_t, nlohmann::ordered_json> RecordStore::next_snapshot(uint64_t written, std::stop_token stop)
{
    Lock lock(m_mutex);
    m_changed.wait(lock, stop, [&] { return m_generation != written; });
    return {m_generation, state_to_json(m_state)};
}

}

namespace kavo_platformd {

// The root "" is left out. The generation is read under the same lock, so it matches exactly the
// list returned with it.
std::pair<uint64_t, std::vector<RecordStore::IndexedRecord>> RecordStore::indexed_records() const
{
    Lock lock(m_mutex);
    std::vector<IndexedRecord> out;
    out.reserve(m_state.records.size());
    for (const auto& [path, record] : m_state.records)
        if (!path.empty())
            out.push_back({path, record.id, record.is_folder});
    return {m_generation, std::move(out)};
}

uint64_t RecordStore::generation() const
{
    Lock lock(m_mutex);
    return m_generation;
}

}
