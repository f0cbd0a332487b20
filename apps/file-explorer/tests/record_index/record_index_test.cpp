/*
 * Exercises the record index walk, root generation hashing and the catalog publisher. The Walk
 * fixture fills a MemorySource before the index exists. index() then moves those roots into a
 * source owned by the RecordIndex and keeps a raw pointer to it, so tests can still change roots
 * during a walk. Each advance() returns records grouped by root, along with reset, refresh_needed,
 * complete and finished_roots. poll() reports whether a listed root changed. The RecordCatalog
 * test feeds hand-built AdvanceResults to check publishing and withdrawal.
 */
#include "record_index/record_catalog.hpp"
#include "record_index/record_index.hpp"
#include "record_index/root_generation.hpp"
#include "memory_source.hpp"

#include "kavo_actions/actions.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

using namespace files::record_index;
using namespace files::record_index::testing;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A walk over roots held in memory; the source stays reachable to change them meanwhile.
class Walk : public ::testing::Test {
protected:
    // Adds the path to root_list once, in first-use order. The reference stays valid for editing
    // the root both before and after index() exists.
    MemorySource::Root& root(const fs::path& path)
    {
        if (std::find(root_list.begin(), root_list.end(), path) == root_list.end())
            root_list.push_back(path);
        return source->roots[path];
    }
    RecordIndex& index()
    {
        // Built on first use, so earlier root() calls only fill the fixture's source. The roots
        // are then moved into a new source and source is repointed at it, so later root() calls
        // change the source the index reads.
        if (!m_index) {
            auto owned = std::make_unique<MemorySource>();
            owned->roots = std::move(source->roots);
            source = owned.get();
            // The lambda captures this and returns root_list, so a later change such as pop_back
            // can reach the index.
            m_index.emplace(std::move(owned), [this] { return root_list; });
        }
        return *m_index;
    }
    // Steps of `pages` pages until every root is walked; the ids found, in order, by root.
    std::map<fs::path, std::vector<std::string>> walk_all(size_t pages = 3)
    {
        std::map<fs::path, std::vector<std::string>> found;
        // Bounded, so a walk that never completes ends the loop instead of hanging the test.
        for (int steps = 0; steps < 10000; ++steps) {
            auto step = index().advance({pages, std::chrono::hours(1)});
            for (const auto& r : step.records)
                for (const auto& e : r.records)
                    found[r.root].push_back(kavo_collab::uuid_text(e.record_id));
            if (step.complete)
                break;
        }
        return found;
    }
    std::vector<std::string> ids(size_t first, size_t count)
    {
        std::vector<std::string> out;
        for (size_t n = first; n < first + count; ++n)
            out.push_back(record_id(n));
        return out;
    }

    std::unique_ptr<MemorySource> m_owned = std::make_unique<MemorySource>();
    MemorySource* source = m_owned.get();
    std::vector<fs::path> root_list;
    std::optional<RecordIndex> m_index;
};

}

TEST_F(Walk, FollowsEveryGenerationToItsLastPageInBoundedSteps)
{
    publish_v3(root("/v3"), 100);
    auto& v2 = root("/v2");
    v2.attributes[std::string(k_manifest_v2_attr)] = json{{"schema_version", 2}, {"revision", revision()}, {"records", 40}, {"page_entries", 32}}.dump();
    v2.attributes[page_v2_attr(revision(), 0)] = json{{"schema_version", 2}, {"revision", revision()}, {"offset", 0}, {"next_offset", 32}, {"records", records(200, 32)}}.dump();
    v2.attributes[page_v2_attr(revision(), 32)] = json{{"schema_version", 2}, {"revision", revision()}, {"offset", 32}, {"records", records(232, 8)}}.dump();
    root("/v1").attributes[std::string(k_projection_attr)] = json{{"schema_version", 1}, {"truncated", true}, {"records", records(300, 3)}}.dump();

    // A step of two pages takes both from /v3, the first root listed, so there is only one root
    // group, holding 64 records.
    auto first = index().advance({2, std::chrono::hours(1)});
    EXPECT_TRUE(first.reset);
    EXPECT_FALSE(first.refresh_needed) << "nothing was being walked before";
    ASSERT_EQ(first.records.size(), 1u);
    EXPECT_EQ(first.records[0].records.size(), 64u) << "two pages in a step of two";
    EXPECT_FALSE(first.complete);

    // The walk resumes at record 64 of /v3 and adds 36 more to make 100. Then come /v2's pages of
    // 32 and 8 starting at id 200, then the three projection records of /v1.
    auto rest = walk_all(2);
    EXPECT_EQ(rest["/v3"], ids(64, 36));
    EXPECT_EQ(rest["/v2"], ids(200, 40));
    EXPECT_EQ(rest["/v1"], ids(300, 3));
    EXPECT_FALSE(index().has_work());
}

TEST_F(Walk, TheNewestValidGenerationOfARootIsWalked)
{
    auto& r = root("/w");
    r.attributes[std::string(k_projection_attr)] = json{{"schema_version", 1}, {"truncated", false}, {"records", records(1, 1)}}.dump();
    r.attributes[std::string(k_manifest_v2_attr)] = json{{"schema_version", 2}, {"revision", revision()}, {"records", 1}, {"page_entries", 32}}.dump();
    r.attributes[page_v2_attr(revision(), 0)] = json{{"schema_version", 2}, {"revision", revision()}, {"offset", 0}, {"records", records(2, 1)}}.dump();
    // A v3 manifest that fails its checks does not hide the v2 index.
    r.attributes[std::string(k_manifest_v3_attr)] = json{{"schema_version", 3}, {"revision", revision()}, {"initial_cursor", cursor(0)}, {"page_entries", 31}}.dump();
    // Only record 2 is found. The v2 index wins over the projection, and the v3 manifest with 31
    // page entries is rejected.
    EXPECT_EQ(walk_all()["/w"], ids(2, 1));
}

TEST_F(Walk, ABrokenOrMissingPageEndsThatRootsWalkAndTheNextRootIsWalked)
{
    publish_v3(root("/a"), 96);
    // The second page lists its ids out of order: it contributes nothing, nor does the third.
    json broken = json::parse(root("/a").attributes[page_v3_attr(revision(), cursor(1))]);
    std::swap(broken["records"][0], broken["records"][1]);
    root("/a").attributes[page_v3_attr(revision(), cursor(1))] = broken.dump();
    publish_v3(root("/b"), 40);
    // Without its second page, /b's walk ends after the first 32 records, and its remaining 8 are
    // never found.
    root("/b").attributes.erase(page_v3_attr(revision(), cursor(1)));
    auto found = walk_all();
    // Records 0 to 31 come from /a's first page only; the swapped page and the page after it add
    // nothing.
    EXPECT_EQ(found["/a"], ids(0, 32));
    EXPECT_EQ(found["/b"], ids(0, 32));
}

TEST_F(Walk, PagesThatPointBackEndTheWalk)
{
    publish_v3(root("/a"), 64);
    json second = json::parse(root("/a").attributes[page_v3_attr(revision(), cursor(1))]);
    // The second page links back to the first. The walk stops there, and each of the 64 records is
    // found exactly once.
    second["next_cursor"] = cursor(0);
    root("/a").attributes[page_v3_attr(revision(), cursor(1))] = second.dump();
    EXPECT_EQ(walk_all()["/a"], ids(0, 64));
}

TEST_F(Walk, AChangeResetsTheWalkAndAskForARefreshOnlyWhenItCutAWalkShort)
{
    publish_v3(root("/a"), 200);
    // One page into a 200-record walk, so a change at this point cuts the walk short.
    index().advance({1, std::chrono::hours(1)});
    EXPECT_FALSE(index().poll()) << "nothing changed";

    // Republishing with a new revision and one more record changes the root's attributes, which
    // the next poll() reports.
    publish_v3(root("/a"), 201, revision('b'));
    EXPECT_TRUE(index().poll());
    auto after = index().advance({1, std::chrono::hours(1)});
    EXPECT_TRUE(after.reset);
    EXPECT_TRUE(after.refresh_needed);
    EXPECT_EQ(after.records.at(0).records.front().record_id, *kavo_collab::parse_uuid(record_id(0))) << "the walk starts over";

    walk_all();
    publish_v3(root("/a"), 202, revision('c'));
    EXPECT_TRUE(index().poll());
    // This walk had completed before the change, so the reset comes without a refresh request.
    auto again = index().advance();
    EXPECT_TRUE(again.reset);
    EXPECT_FALSE(again.refresh_needed) << "the walk had ended";
}

TEST_F(Walk, AtMostEightRootsArePolledPerCallCyclically)
{
    for (int i = 0; i < 10; ++i)
        root("/r" + std::to_string(i)).attributes[std::string(k_projection_attr)] = "{}";
    walk_all();
    std::set<fs::path> seen;
    // Each poll touches k_roots_per_poll roots, carrying on around the list. Two calls together
    // reach all 10.
    for (int call = 0; call < 2; ++call) {
        source->touched.clear();
        index().poll();
        EXPECT_EQ(source->touched.size(), RecordIndex::k_roots_per_poll);
        seen.insert(source->touched.begin(), source->touched.end());
    }
    EXPECT_EQ(seen.size(), 10u) << "the second call goes on where the first stopped";

    // Root 9 changes; it is hashed again within two calls, which notice it.
    root("/r9").attributes[std::string(k_projection_attr)] = "{ }";
    // Whether the first or the second poll reaches root 9 depends on where the cycle stands.
    EXPECT_TRUE(index().poll() || index().poll());
}

TEST_F(Walk, ARootLeavingTheListResetsTheWalk)
{
    publish_v3(root("/a"), 3);
    publish_v3(root("/b"), 3);
    walk_all();
    // Drops /b, so the next poll sees the root list shrink.
    root_list.pop_back();
    EXPECT_TRUE(index().poll());
    auto step = index().advance();
    EXPECT_TRUE(step.reset);
    EXPECT_TRUE(step.complete);
    // /a is the only root left. It fits in one step, so the reset step also finishes it and
    // completes the walk.
    EXPECT_EQ(step.finished_roots, std::vector<fs::path>{"/a"});
}

TEST(RootGeneration, HashesTheRootsIndexByteForByte)
{
    MemorySource source;
    // Without a status, the root counts as missing.
    source.roots["/w"].status.reset();
    // The expected digests are fixed strings. Any change to which bytes are hashed, or their
    // order, changes them.
    EXPECT_EQ(root_generation(source, "/w"), "ea43fdaf9ed2eef46420e43981db311a78c79f847dc75bd85a9c868ca79d5a15") << "missing";
    source.roots["/w"].status = RootSource::Status{4096, 5, 7};
    source.roots["/w"].attributes[std::string(k_projection_attr)] = "{}";
    EXPECT_EQ(root_generation(source, "/w"), "5e9515a28a7a36361ba71bb17a491366641d24e828f095cc032fac93f3ea2fc3") << "metadata";
    // A v3 manifest that the parser would reject still changes the digest, because its bytes are
    // hashed as they are.
    source.roots["/w"].attributes[std::string(k_manifest_v3_attr)] = R"({"schema_version":3})";
    EXPECT_EQ(root_generation(source, "/w"), "5038ab7598e9dae7599ab404c1025d4c86a83515e4f823e6722c9c6cd885e348") << "opaque v3";
}

TEST(RootGeneration, FollowsTheModificationTimeOnlyWithoutAV3Manifest)
{
    kavo_testing::TempTree tree;
    fs::path root = tree.path();
    // Reads the real directory's times and extended attributes.
    auto source = file_system_source();
    auto touch = [&](long seconds) {
        // Access and modification times are both set to the given second.
        timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, root.c_str(), times, 0), 0);
    };
    auto set = [&](std::string_view name, std::string_view value) {
        ASSERT_EQ(::setxattr(root.c_str(), std::string(name).c_str(), value.data(), value.size(), 0), 0) << std::strerror(errno);
    };
    touch(1000);
    std::string before = root_generation(*source, root);
    touch(2000);
    EXPECT_NE(root_generation(*source, root), before) << "without a v3 manifest the root's time counts";

    set(k_manifest_v3_attr, "{\"v\":1}");
    before = root_generation(*source, root);
    // With a v3 manifest present, a new modification time leaves the generation unchanged; only a
    // new manifest value changes it.
    touch(3000);
    EXPECT_EQ(root_generation(*source, root), before) << "with one, only its value counts";
    set(k_manifest_v3_attr, "{\"v\":2}");
    EXPECT_NE(root_generation(*source, root), before);
}

TEST(RecordCatalog, PublishesEachRecordOnceAndWithdrawsWhatAWalkNoLongerFinds)
{
    kavo_ui::SearchCatalog catalog;
    RecordCatalog published(catalog, "so.kavo.file-explorer", {"Collaborative files", "Collaborative record"});
    auto entry = [](size_t n, std::string path, bool dir = false) {
        return RecordIndexEntry{*kavo_collab::parse_uuid(record_id(n)), std::move(path), dir};
    };
    AdvanceResult first;
    first.reset = true;
    // One completed walk of root /w: a file, a folder, and /old.txt, which the later walk drops.
    first.records = {{"/w", {entry(1, "/Plans/roadmap.md"), entry(2, "/Plans", true), entry(3, "/old.txt")}}};
    first.finished_roots = {"/w"};
    first.complete = true;
    published.publish(first);

    auto page = catalog.query_page("roadmap", 10);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->entries.size(), 1u);
    const auto& found = page->entries[0];
    EXPECT_EQ(found.provider, "files-search-collaborative-records");
    EXPECT_EQ(found.title, "roadmap.md");
    // detail is the record path joined to its root.
    EXPECT_EQ(found.detail, "/w/Plans/roadmap.md");
    EXPECT_EQ(found.provenance, "Collaborative record");
    EXPECT_EQ(found.icon, kavo_ui::icon_for_path("/w/Plans/roadmap.md", false, "text/markdown"));
    auto address = kavo_actions::ActionAddress::decode(found.action_address);
    ASSERT_TRUE(address);
    EXPECT_EQ(*address, (kavo_actions::ActionAddress{"so.kavo.file-explorer", "files.record", "files.record:" + record_id(1),
                                                     "files.reveal-record", kavo_actions::Json(record_id(1))}));
    EXPECT_EQ(catalog.provider_title("files-search-collaborative-records"), "Collaborative files");
    // "plans" matches the folder /Plans and the file below it through its path.
    EXPECT_EQ(catalog.query_page("plans", 10)->entries.size(), 2u) << "paths are searched too";

    // A new walk: the first step moves one record; the other two stay findable until the walk
    // of their root ends without them.
    uint64_t generation = catalog.stats().generation;
    AdvanceResult moved;
    moved.reset = true;
    moved.records = {{"/w", {entry(1, "/Archive/roadmap.md")}}};
    // A reset step listing only record 1 moves it. Records 2 and 3 are kept until /w's walk ends.
    published.publish(moved);
    EXPECT_EQ(catalog.query_page("old", 10)->entries.size(), 1u);
    AdvanceResult unchanged;
    unchanged.records = {{"/w", {entry(2, "/Plans", true)}}};
    published.publish(unchanged);
    // Of the two publishes, only the move of record 1 advanced the generation.
    EXPECT_EQ(catalog.stats().generation, generation + 1) << "republishing an unchanged record changes nothing";
    AdvanceResult end;
    end.finished_roots = {"/w"};
    end.complete = true;
    // The end of /w's new walk withdraws record 3, which that walk never listed.
    published.publish(end);
    EXPECT_TRUE(catalog.query_page("old", 10)->entries.empty());
    EXPECT_EQ(catalog.query_page("roadmap", 10)->entries.at(0).detail, "/w/Archive/roadmap.md");
    // Records 1 and 2 remain after the withdrawal.
    EXPECT_EQ(published.records().size(), 2u);
    EXPECT_EQ(published.replacements(), 2u);
}
