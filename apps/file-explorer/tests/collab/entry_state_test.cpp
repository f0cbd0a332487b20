#include "collab/entry_state.hpp"
#include "model/projection_parsers.hpp"
#include "collab_fixtures.hpp"

#include <gtest/gtest.h>

using namespace files;
using namespace files::collab;
using namespace collab_fixtures;

namespace {

// An entry of 2048 bytes, given projections one by one.
struct Item {
    model::DirectoryEntry e;
    Item()
    {
        e.name = "item";
        e.path = "/w/item";
        e.size = 2048;
    }
    Item& folder() { return e.is_folder = true, *this; }
    Item& availability(const json& v) { return e.availability = parse_availability(v.dump()), *this; }
    Item& sync(SyncState s) { return e.sync_state = s, *this; }
    Item& share(const json& v) { return e.share = parse_share(v.dump()), *this; }
    Item& history(const json& v) { return e.history = parse_history(v.dump()), *this; }
};

EntryBadges badges(StorageState storage, std::optional<uint8_t> percent = std::nullopt, bool shared = false, bool conflict = false)
{
    EntryBadges b;
    b.storage = storage;
    b.percent = percent;
    b.shared = shared;
    b.conflict = conflict;
    return b;
}

json with(json a, const char* key, json value)
{
    a[key] = std::move(value);
    return a;
}

json failed_transfer()
{
    json t = transfer("idle");
    t["last_error"] = "server unreachable";
    t["last_error_at_ms"] = 1;
    return t;
}

json known(int durable) { return {{"state", "known"}, {"durable", durable}, {"reachable", 2}}; }

json online() { return {{"state", "not_resident"}}; }

json conflicted()
{
    json h = history(3);
    h["conflicts"].push_back(conflict(2, 3));
    return h;
}

}

TEST(EntryState, TheAccessibleDescriptionSaysEveryCollaborativeFact)
{
    using S = StorageState;
    struct Case {
        model::DirectoryEntry entry;
        const char* description;
        EntryBadges badges;
    } const cases[] = {
        {Item().e, "File, 2\u00a0kB", badges(S::None)},
        {Item().folder().e, "Folder", badges(S::None)},
        {Item().sync(SyncState::Projected).e, "File, 2\u00a0kB. Online only", badges(S::OnlineOnly)},
        {Item().sync(SyncState::Downloading).e, "File, 2\u00a0kB. Downloading", badges(S::Transferring)},
        {Item().availability(availability()).e, "File, 2\u00a0kB. Available offline. Replication unknown", badges(S::AvailableOffline)},
        {Item().availability(with(availability(online(), "pinned", true), "replicas", known(1))).e,
         "File, 2\u00a0kB. Online only. Kept offline by a parent folder. Durably replicated", badges(S::KeptOfflineByParent)},
        {Item().availability(with(availability({{"state", "partial"}, {"resident_bytes", 1}}, "pinned"), "replicas", known(0))).e,
         "File, 2\u00a0kB. Partly available offline. Kept offline. Not durably replicated", badges(S::KeptOffline)},
        {Item().availability(with(availability(online()), "transfer", transfer("downloading", 1, 4))).e,
         "File, 2\u00a0kB. Downloading. Replication unknown", badges(S::Transferring, 25)},
        {Item().availability(with(availability(online()), "transfer", transfer("queued"))).e,
         "File, 2\u00a0kB. Transfer queued. Replication unknown", badges(S::Transferring)},
        {Item().availability(with(availability(online()), "transfer", failed_transfer())).e,
         "File, 2\u00a0kB. Transfer failed. Replication unknown", badges(S::TransferFailed)},
        {Item().sync(SyncState::Local).share(share(2)).history(conflicted()).e,
         "File, 2\u00a0kB. Available offline. Shared with 2 recipients. Version conflict", badges(S::AvailableOffline, std::nullopt, true, true)},
        {Item().share(share(1, "revoked")).history(history(2)).e, "File, 2\u00a0kB. Shared with 0 recipients", badges(S::None)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(accessible_description(c.entry), c.description);
        EXPECT_EQ(entry_badges(c.entry), c.badges) << c.description;
    }
}
