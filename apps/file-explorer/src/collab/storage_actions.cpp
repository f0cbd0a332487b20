#include "collab/storage_actions.hpp"

#include "model/xattr_names.hpp"
#include "i18n/catalog.hpp"

#include "kavo_services/error.hpp"
#include "kavo_services/utf8.hpp"

#include <cerrno>
#include <sys/xattr.h>

namespace files::collab {

namespace {

using State = Residency::State;

bool keep_offline(const model::DirectoryEntry& e) { return e.availability && !e.availability->pinned(); }

bool own_pin(const model::DirectoryEntry& e) { return e.availability && e.availability->pinned() && !e.availability->policy_inherited; }

bool evictable(const model::DirectoryEntry& e)
{
    const auto& a = e.availability;
    return !e.is_folder && a && !a->pinned() && !a->policy_inherited && a->transfer_idle()
        && (a->residency.state == State::Partial || a->residency.state == State::Resident);
}

bool retryable(const model::DirectoryEntry& e)
{
    const auto& a = e.availability;
    return a && a->transfer_idle() && a->residency.state != State::Resident;
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty())
            out += "; ";
        out += part;
    }
    return out;
}

}

bool is_candidate(StorageAction action, const model::DirectoryEntry& entry)
{
    switch (action) {
    case StorageAction::KeepOffline: return keep_offline(entry);
    case StorageAction::UseAutomaticStorage: return own_pin(entry);
    case StorageAction::FreeLocalSpace: return evictable(entry);
    case StorageAction::RetryDownload: return retryable(entry);
    case StorageAction::EvictDestructive: return true;
    }
    return false;
}

ControlWrite control_write(StorageAction action)
{
    switch (action) {
    case StorageAction::KeepOffline: return {k_pin_attr, "pinned"};
    case StorageAction::UseAutomaticStorage: return {k_pin_attr, "automatic"};
    case StorageAction::FreeLocalSpace: return {k_availability_control_attr, "evict"};
    case StorageAction::RetryDownload: return {k_availability_control_attr, "retry"};
    case StorageAction::EvictDestructive: return {k_availability_control_attr, "evict-destructive"};
    }
    return {k_pin_attr, "pinned"};
}

StorageResult perform_storage_action(StorageAction action, const std::vector<std::filesystem::path>& candidates)
{
    StorageResult result;
    result.action = action;
    result.candidates = candidates.size();
    ControlWrite write = control_write(action);
    for (const auto& path : candidates) {
        // The attribute names are literals, so their views end in a NUL.
        if (::lsetxattr(path.c_str(), write.attribute.data(), write.value.data(), write.value.size(), 0) == 0)
            continue;
        int error = errno;
        if (action == StorageAction::FreeLocalSpace && error == EBUSY) {
            result.needs_confirmation.push_back(path);
            continue;
        }
        result.failures.push_back(kavo_services::lossy_utf8(path) + ": " + kavo_services::system_error_text(error));
    }
    return result;
}

std::string storage_result_message(const StorageResult& r)
{
    auto count = i18n::count_arg("count", r.candidates);
    if (!r.failures.empty()) {
        const char* key = r.action == StorageAction::RetryDownload ? "files-retry-failed"
                        : r.action == StorageAction::FreeLocalSpace || r.action == StorageAction::EvictDestructive
                            ? "files-free-local-space-failed"
                            : "files-offline-policy-failed";
        return i18n::t_args(key, {i18n::arg("errors", joined(r.failures))});
    }
    switch (r.action) {
    case StorageAction::KeepOffline: return i18n::t_args("files-keeping-offline", {count});
    case StorageAction::UseAutomaticStorage: return i18n::t_args("files-using-automatic", {count});
    case StorageAction::FreeLocalSpace:
        if (!r.needs_confirmation.empty())
            return i18n::t("files-eviction-needs-confirmation");
        return i18n::t_args("files-freeing-local-space", {count});
    case StorageAction::RetryDownload: return i18n::t_args("files-retrying-transfers", {count});
    case StorageAction::EvictDestructive: return i18n::t_args("files-destructive-eviction-started", {count});
    }
    return {};
}

std::string no_candidate_message(StorageAction action)
{
    switch (action) {
    case StorageAction::KeepOffline: return i18n::t("files-no-pin-needed");
    case StorageAction::UseAutomaticStorage: return i18n::t("files-no-direct-pin");
    case StorageAction::FreeLocalSpace:
    case StorageAction::EvictDestructive: return i18n::t("files-no-local-space-releasable");
    case StorageAction::RetryDownload: return i18n::t("files-no-retryable-transfer");
    }
    return {};
}

}
