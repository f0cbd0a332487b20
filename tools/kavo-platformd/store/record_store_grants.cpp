// The record store's side of the share service: grants made, revoked and redeemed.
#include "store/record_store.hpp"

#include "store/values.hpp"

namespace kavo_platformd {

namespace {

// An unset expiry or redemption limit never makes a grant inactive. An expiry equal to now already
// counts, e.g. expires_at_ms 1000 at now 1000 is expired; 3 redemptions of a maximum of 3 is used
// up.
bool grant_active(const Grant& grant, uint64_t now)
{
    bool expired = grant.expires_at_ms && *grant.expires_at_ms <= now;
    bool exhausted = grant.max_redemptions && grant.redemptions >= *grant.max_redemptions;
    return !grant.revoked && !expired && !exhausted;
}

}

// The first record with this id decides: a folder ends the search with an error. The id is always
// made here, so any id the caller put in `grant` is replaced.
std::expected<std::string, std::string> RecordStore::add_grant(const std::string& record_id, Grant grant)
{
    Lock lock(m_mutex);
    for (auto& [path, record] : m_state.records) {
        if (record.id != record_id)
            continue;
        if (record.is_folder)
            return std::unexpected("the record is a folder");
        grant.id = new_uuid();
        record.grants.push_back(grant);
        changed();
        return grant.id;
    }
    return std::unexpected("no file has that record id");
}

std::optional<bool> RecordStore::revoke_grant(const std::string& grant_id)
{
    Lock lock(m_mutex);
    for (auto& [path, record] : m_state.records)
        for (Grant& grant : record.grants)
            if (grant.id == grant_id) {
                // Grant ids are searched over every record. Revoking an already revoked, expired
                // or used-up grant still marks it revoked and reports false.
                bool was_active = grant_active(grant, now_ms());
                grant.revoked = true;
                changed();
                return was_active;
            }
    return std::nullopt;
}

std::expected<std::string, std::string> RecordStore::redeem_link(const std::string& record_id, const std::string& grant_id)
{
    Lock lock(m_mutex);
    for (auto& [path, record] : m_state.records) {
        if (record.id != record_id)
            continue;
        for (Grant& grant : record.grants) {
            // Only grants without a person key are links, so a person grant with this id is passed
            // over and the call ends as "no such link".
            if (grant.id != grant_id || !grant.person_key.empty())
                continue;
            if (!grant_active(grant, now_ms()))
                return std::unexpected("the link is no longer active");
            // Counted under the lock, so two redemptions of a link with one use left cannot both
            // pass grant_active.
            ++grant.redemptions;
            changed();
            return path;
        }
    }
    return std::unexpected("no such link");
}

// No changed() here, so setting the share socket is not written to the store document by itself.
void RecordStore::set_share_control(std::string value)
{
    Lock lock(m_mutex);
    m_share_control = std::move(value);
}

}
