/*
 * Checks the record index the daemon publishes as extended attributes on the mount root, in the
 * generations v1, v2 and v3. v1 is one attribute holding every record. v2 and v3 publish a
 * manifest naming a revision; pages are named from the revision plus a key, which is a numeric
 * offset for v2 and an opaque cursor for v3. `walk` follows that chain as a reader would. The
 * fixture seeds 70 files and switches generation or fault injection through the control socket
 * before each check.
 */
#include "kavo_testing/platformd_fixture.hpp"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Any read failure, including values over 64 KiB, becomes an empty optional.
std::optional<std::string> xattr(const fs::path& path, const std::string& name)
{
    std::string value(65536, '\0');
    ssize_t n = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (n < 0)
        return std::nullopt;
    value.resize(size_t(n));
    return value;
}

json document(const fs::path& root, const std::string& name)
{
    auto value = xattr(root, name);
    return value ? json::parse(*value, nullptr, false) : json();
}

// Only index names are kept, so other attributes on the root do not affect the comparisons.
std::vector<std::string> root_names(const fs::path& root)
{
    std::string list(65536, '\0');
    ssize_t n = ::listxattr(root.c_str(), list.data(), list.size());
    std::vector<std::string> names;
    for (size_t start = 0; n > 0 && start < size_t(n);) {
        std::string name(list.data() + start);
        start += name.size() + 1;
        if (name.starts_with("user.kavo.record-index"))
            names.push_back(std::move(name));
    }
    return names;
}

// Every record the root's index lists, walking its pages as a reader would.
std::vector<json> walk(const fs::path& root, const std::string& generation)
{
    std::vector<json> out;
    auto take = [&](const json& page) {
        for (const auto& r : page["records"])
            out.push_back(r);
    };
    // v1 has no manifest; the single attribute is the whole index.
    if (generation == "v1") {
        take(document(root, "user.kavo.record-index"));
        return out;
    }
    json manifest = document(root, "user.kavo.record-index." + generation);
    // A page name is the generation's manifest name, the manifest's revision, then the page key,
    // with dots between.
    std::string prefix = "user.kavo.record-index." + generation + "." + manifest.value("revision", "") + ".";
    // v3 starts from the manifest's cursor; v2 always starts at offset 0.
    std::string key = generation == "v3" ? manifest.value("initial_cursor", "") : "0";
    // The 1000-page cap ends the walk if the links form a cycle. A page without a link to the next
    // ends it as well.
    for (int pages = 0; pages < 1000; ++pages) {
        json page = document(root, prefix + key);
        take(page);
        if (generation == "v3" && page.contains("next_cursor"))
            key = page["next_cursor"];
        else if (generation == "v2" && page.contains("next_offset"))
            key = std::to_string(page["next_offset"].get<uint64_t>());
        else
            break;
    }
    return out;
}

class RecordIndexPublished : public ::testing::Test {
protected:
    void SetUp() override
    {
        json records = json::array();
        // 70 empty files in one folder give 71 records in every generation's index.
        for (int i = 0; i < 70; ++i)
            records.push_back({{"path", "docs/n" + std::to_string(i) + ".txt"}, {"content", ""}});
        auto started = kavo_testing::PlatformDaemon::start({{"records", records}, {"record_index", {{"generation", "v1"}}}});
        ASSERT_TRUE(started) << started.error();
        daemon = std::move(*started);
    }
    void configure(json settings)
    {
        // The settings are sent as a `record_index` control request, so any keys given here reach
        // the daemon unchanged.
        settings["op"] = "record_index";
        daemon->ctl_result(settings);
    }
    std::unique_ptr<kavo_testing::PlatformDaemon> daemon;
};

}

TEST_F(RecordIndexPublished, EveryGenerationListsEveryRecordSortedById)
{
    for (std::string generation : {"v1", "v2", "v3"}) {
        configure({{"generation", generation}});
        // Exactly one index name is published at a time: the generation just configured.
        EXPECT_EQ(root_names(daemon->mount()), std::vector<std::string>{generation == "v1" ? "user.kavo.record-index" : "user.kavo.record-index." + generation});
        auto records = walk(daemon->mount(), generation);
        ASSERT_EQ(records.size(), 71u) << generation << ": the files and their folder";
        // Strictly increasing ids prove both the order and that no record appears twice across
        // pages.
        for (size_t i = 1; i < records.size(); ++i)
            EXPECT_LT(records[i - 1]["record_id"].get<std::string>(), records[i]["record_id"].get<std::string>()) << generation;
        EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const json& r) { return r["path"] == "/docs" && r["is_dir"] == true; })) << generation;
    }
    // "none" removes every index name from the root. The docs folder never carries one.
    configure({{"generation", "none"}});
    EXPECT_TRUE(root_names(daemon->mount()).empty());
    EXPECT_FALSE(xattr(daemon->mount() / "docs", "user.kavo.record-index")) << "only the root carries the index";
}

TEST_F(RecordIndexPublished, AMoveMakesANewRevisionAndTheOldPagesGo)
{
    configure({{"generation", "v3"}});
    json before = document(daemon->mount(), "user.kavo.record-index.v3");
    fs::rename(daemon->at("docs/n1.txt"), daemon->at("docs/renamed.txt"));
    json after = document(daemon->mount(), "user.kavo.record-index.v3");
    EXPECT_NE(before["revision"], after["revision"]);
    // The first page under the old revision is gone once the rename publishes a new revision.
    EXPECT_FALSE(xattr(daemon->mount(), "user.kavo.record-index.v3." + before["revision"].get<std::string>() + "." + before["initial_cursor"].get<std::string>()));
    auto records = walk(daemon->mount(), "v3");
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const json& r) { return r["path"] == "/docs/renamed.txt"; }));
}

TEST_F(RecordIndexPublished, BreaksThePageItIsToldTo)
{
    struct Fault {
        const char* name;
        std::function<bool(const json& manifest, const json& page)> broken;
    };
    // Each fault is judged by a predicate that holds only when the damage is present.
    const Fault faults[] = {
        {"unsorted-ids", [](const json&, const json& page) { return page["records"][0]["record_id"] > page["records"][1]["record_id"]; }},
        {"parent-component", [](const json&, const json& page) { return page["records"][0]["path"].get<std::string>().starts_with("/../"); }},
        {"short-revision", [](const json& manifest, const json&) { return manifest["revision"].get<std::string>().size() == 63; }},
        {"page-entries-31", [](const json& manifest, const json&) { return manifest["page_entries"] == 31; }},
    };
    for (const auto& fault : faults) {
        // `fault_page` 1 targets the second page, the one reached from the first page's
        // `next_cursor`.
        configure({{"generation", "v3"}, {"fault", fault.name}, {"fault_page", 1}});
        json manifest = document(daemon->mount(), "user.kavo.record-index.v3");
        std::string prefix = "user.kavo.record-index.v3." + manifest["revision"].get<std::string>() + ".";
        json first = document(daemon->mount(), prefix + manifest["initial_cursor"].get<std::string>());
        json second = document(daemon->mount(), prefix + first.value("next_cursor", ""));
        EXPECT_TRUE(fault.broken(manifest, second)) << fault.name << ": " << manifest << second.dump().substr(0, 200);
        // Manifest faults are seen only in the manifest. For page faults the first page must also
        // stay intact, which shows the damage stays on the chosen page.
        bool manifest_fault = std::string_view(fault.name) == "short-revision" || std::string_view(fault.name) == "page-entries-31";
        if (!manifest_fault) {
            EXPECT_FALSE(fault.broken(manifest, first)) << fault.name << ": the pages before stay whole";
        }
    }
}
