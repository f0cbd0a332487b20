/*
 * Tests the collaborative-file sheets (properties, availability and the eviction confirmation) and
 * the storage, sharing and history blocks of the context menu. collaborative_file builds one entry
 * with every collaborative record parsed from fixture JSON, and only its availability varies
 * between calls. labels flattens the menu items into strings so that whole menus compare as
 * vectors, and the slicing helpers cut out one block between labels known to surround it.
 */
#include "../collab/collab_fixtures.hpp"
#include "controllers/availability/availability_sheets.hpp"
#include "model/projection_parsers.hpp"
#include "window/menus.hpp"
#include "window/properties_sheet.hpp"

#include <gtest/gtest.h>

using namespace files;
using namespace collab_fixtures;

namespace {

// Everything apart from availability is fixed: 2500 bytes, two active shares, and a history
// reporting 40 versions with one added conflict.
model::DirectoryEntry collaborative_file(const json& availability_value)
{
    model::DirectoryEntry e;
    e.name = "beach.jpg";
    e.path = "/w/Pictures/beach.jpg";
    e.mime_type = "image/jpeg";
    e.size = 2500;
    e.record_id = kavo_collab::parse_uuid(k_record);
    e.content_hash = std::array<uint8_t, 32>{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xff};
    e.availability = collab::parse_availability(availability_value.dump());
    // 3'599'999 ms is one millisecond short of an hour, so the properties sheet shows "59:59".
    e.metadata = collab::parse_metadata(metadata({{"schema_version", 1}, {"image_width", 4000}, {"image_height", 3000}, {"duration_ms", 3'599'999},
                                                  {"page_count", 3}, {"codec", "jpeg"}, {"container", "jfif"}})
                                            .dump());
    e.share = collab::parse_share(share(2).dump());
    json h = history(3);
    // total_versions is overridden, so the sheet reports 40 rather than the number of versions
    // listed in the fixture.
    h["total_versions"] = 40;
    h["conflicts"].push_back(conflict(2, 3));
    e.history = collab::parse_history(h.dump());
    return e;
}

std::vector<std::string> labels(const app::MenuItems& items)
{
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.separator ? "—" : i.enabled ? i.label : "(" + i.label + ")");
    return out;
}

// This takes the labels after "Compress to ZIP" and up to the entry's own block, then strips the
// separators and the per-entry sheet items, leaving only the storage actions.
std::vector<std::string> storage_block(const std::vector<const model::DirectoryEntry*>& selection)
{
    app::MenuState state;
    state.selection = selection;
    auto all = labels(context_menu_items(state));
    auto from = std::find(all.begin(), all.end(), "Compress to ZIP");
    // The single entry's own block (Properties…, then sharing and history) follows the storage block.
    auto to = std::find(from, all.end(), "Properties…");
    // A selection of several entries has no Properties… item, so the block ends at "Move to Trash"
    // instead.
    if (to == all.end())
        to = std::find(all.begin(), all.end(), "Move to Trash");
    std::vector<std::string> block(from + 1, to);
    std::erase(block, "—");
    std::erase(block, "Properties…");
    std::erase(block, "Availability…");
    std::erase(block, "Sharing & Access…");
    return block;
}

}

TEST(CollabSheets, DurationsSwitchToHoursAtOneHour)
{
    EXPECT_EQ(app::duration_text(0), "0:00");
    // Milliseconds are dropped, so 61'999 is 61 s, which shows as "1:01".
    EXPECT_EQ(app::duration_text(61'999), "1:01");
    EXPECT_EQ(app::duration_text(3'599'999), "59:59");
    // From one hour on the format gains an hour field. 36'061'000 ms is 10 h 1 min 1 s.
    EXPECT_EQ(app::duration_text(3'600'000), "1:00:00");
    EXPECT_EQ(app::duration_text(36'061'000), "10:01:01");
}

TEST(CollabSheets, PropertiesListEveryCollaborativeFactInOrder)
{
    // 1500 resident bytes out of 2500 appear as "partly downloaded" with the size "1.5 kB",
    // written with a non-breaking space.
    auto sheet = app::properties_sheet(collaborative_file(availability({{"state", "partial"}, {"resident_bytes", 1500}})));
    EXPECT_EQ(sheet.title, "Properties: beach.jpg");
    EXPECT_EQ(sheet.summary, "Collaborative file in a shared workspace");
    ASSERT_GE(sheet.details.size(), 4u);
    // The first four details are general ones and are not checked here. From index 4 on come the
    // collaborative facts.
    std::vector<std::string> collaborative(sheet.details.begin() + 4, sheet.details.end());
    EXPECT_EQ(collaborative, (std::vector<std::string>{
                                 "Collaborative record: 622a6097-67ae-4650-93ec-daf308dd154f",
                                 "Content: 0123456789abcdef…",
                                 "Dimensions: 4000 × 3000",
                                 "Duration: 59:59",
                                 "Pages: 3",
                                 "Codec: jpeg",
                                 "Container: jfif",
                                 "On this device: partly downloaded (1.5\u00a0kB)",
                                 "Active shares: 2",
                                 "Versions: 40 · Open conflicts: 1",
                             }));
}

TEST(CollabSheets, AvailabilityTellsStoragePolicyReplicasAndTransfer)
{
    // The fixture's trailing true marks the pin as inherited, which the sheet reports as "Kept
    // offline by a parent folder".
    json a = availability({{"state", "not_resident"}}, "pinned", true);
    a["replicas"] = {{"state", "known"}, {"durable", 1}, {"reachable", 2}};
    a["transfer"] = transfer("queued");
    auto sheet = app::availability_sheet(collaborative_file(a));
    EXPECT_EQ(sheet.title, "Availability: beach.jpg");
    EXPECT_EQ(sheet.details, (std::vector<std::string>{"Not stored on this device", "Kept offline by a parent folder",
                                                       "Replicas: 2 reachable, 1 durable", "Transfer: queued"}));
    // The default availability fixture yields the stored, automatic case with unverified replicas
    // and no transfer line.
    auto plain = app::availability_sheet(collaborative_file(availability()));
    EXPECT_EQ(plain.details, (std::vector<std::string>{"Stored on this device (5\u00a0B)", "Automatic storage", "Replicas not verified"}));
}

TEST(CollabSheets, TheEvictionConfirmationCountsWhatItWouldRemove)
{
    // Both paths are counted in the summary and carried on the confirm action.
    auto sheet = app::destructive_eviction_sheet({"/w/a", "/w/b"});
    EXPECT_EQ(sheet.title, "Remove an unverified local copy?");
    EXPECT_EQ(sheet.summary, "2 items have no verified copy anywhere else.");
    EXPECT_EQ(sheet.details.size(), 3u);
    ASSERT_TRUE(sheet.confirm);
    EXPECT_EQ(sheet.confirm->label, "Remove Local Copy Anyway");
    EXPECT_EQ(sheet.confirm->paths.size(), 2u);
}

TEST(CollabMenus, TheStorageBlockOffersWhatTheSelectionAllows)
{
    auto automatic = collaborative_file(availability());
    auto own_pin = collaborative_file(availability({{"state", "resident"}, {"bytes", 5}}, "pinned"));
    auto parent_pin = collaborative_file(availability({{"state", "not_resident"}}, "pinned", true));
    model::DirectoryEntry plain;
    plain.name = "plain.txt";
    plain.path = "/w/plain.txt";

    // An automatic file offers pinning and eviction. A file pinned only by its parent shows the
    // pin as a disabled item, and a plain file has no storage block at all.
    EXPECT_EQ(storage_block({&automatic}), (std::vector<std::string>{"Keep Offline", "Free Local Space"}));
    // When the selection mixes an own pin and an inherited pin, unpinning and retrying are offered
    // for both together.
    EXPECT_EQ(storage_block({&own_pin, &parent_pin}), (std::vector<std::string>{"Use Automatic Storage", "Retry Download"}));
    EXPECT_EQ(storage_block({&parent_pin}), (std::vector<std::string>{"(Pinned by Parent Folder)", "Retry Download"}));
    EXPECT_EQ(storage_block({&plain}), std::vector<std::string>{});

    app::MenuState one;
    std::vector<const model::DirectoryEntry*> selection{&automatic};
    one.selection = selection;
    auto all = labels(context_menu_items(one));
    auto properties = std::find(all.begin(), all.end(), "Properties…");
    ASSERT_NE(properties, all.end());
    // For a single entry, the sheet items follow Properties… in the order sharing, then
    // availability.
    EXPECT_EQ(*(properties + 1), "Sharing & Access…");
    EXPECT_EQ(*(properties + 2), "Availability…");
}

TEST(CollabMenus, TheSharingBlockFollowsPropertiesAndItsRevocationsTheSheets)
{
    auto file = collaborative_file(availability());
    std::vector<const model::DirectoryEntry*> selection{&file};
    using Item = kavo_ui::ContextMenu::Item;
    // Each offer is a submenu with one action. labels() reads only the top level, so a submenu
    // shows up only as its heading.
    auto offers_of = [](const char* heading) { return Item::sub(heading, {Item::action("offer", "share-offer:1")}); };
    for (bool with_availability : {true, false}) {
        SCOPED_TRACE(with_availability ? "with availability" : "without availability");
        // file is changed in place and selection points at it, so this pass, which runs after the
        // true pass, sees no availability.
        if (!with_availability)
            file.availability.reset();
        app::MenuState state;
        state.selection = selection;
        state.share_offers = {offers_of("Share with Ada"), offers_of("Copy One-Time Share Link")};
        state.share_revokes = {Item::action("Revoke shared link", "share-offer:9")};
        auto all = labels(context_menu_items(state));
        auto properties = std::find(all.begin(), all.end(), "Properties…");
        ASSERT_NE(properties, all.end());
        // The history block, which follows, has its own test.
        std::vector<std::string> block(properties, std::find_if(properties, all.end(), [](const std::string& label) {
            return label == "—" || label == "Version History…";
        }));
        std::vector<std::string> expected{"Properties…", "Share with Ada", "Copy One-Time Share Link", "Sharing & Access…"};
        if (with_availability)
            expected.push_back("Availability…");
        expected.push_back("Revoke shared link");
        EXPECT_EQ(block, expected);
        // The one-time link appears only as a submenu heading, never as a separate item.
        EXPECT_EQ(std::count(all.begin(), all.end(), "Copy One-Time Share Link"), 1) << "the one-time link is the submenu only";
    }
}

TEST(CollabMenus, TheHistoryBlockFollowsTheEntrysHistory)
{
    auto history_block = [](const model::DirectoryEntry& entry) {
        app::MenuState state;
        std::vector<const model::DirectoryEntry*> selection{&entry};
        state.selection = selection;
        auto all = labels(context_menu_items(state));
        // The history block is the items between "Availability…" and "Move to Trash", with
        // separators removed.
        auto from = std::find(all.begin(), all.end(), "Availability…");
        auto to = std::find(from, all.end(), "Move to Trash");
        std::vector<std::string> block(from + 1, to);
        std::erase(block, "—");
        return block;
    };
    auto photo = collaborative_file(availability());
    // The added conflict brings the restore item and both resolve choices.
    EXPECT_EQ(history_block(photo), (std::vector<std::string>{"Version History…", "Restore Previous Version", "Resolve: Keep Current Version",
                                                              "Resolve: Use Other Version"}));
    auto text = photo;
    text.path = "/w/notes.txt";
    // With a .txt path, the last history item is "Review merge".
    EXPECT_EQ(history_block(text).back(), "Review merge");

    // One version only and no conflict: the history, but nothing to restore or resolve.
    auto fresh = photo;
    // A history with one version and no conflict leaves only the history sheet item.
    fresh.history = collab::parse_history(history(1).dump());
    EXPECT_EQ(history_block(fresh), std::vector<std::string>{"Version History…"});
    auto without = photo;
    without.history.reset();
    EXPECT_EQ(history_block(without), std::vector<std::string>{});
}
