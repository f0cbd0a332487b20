/*
 * Checks the parsers that turn projection text, either JSON documents or short raw values, into
 * typed values, and the readers that fetch that text from a file's extended attributes. Each
 * parser returns an empty result when any part fails its check, rather than a partly filled value.
 * The JSON cases start from a valid document built by the collab fixtures and change one field
 * with changed, so each failure shows a single rule. The reader tests write real attributes with
 * setxattr into a temporary tree and pass the file path to the readers.
 */
#include "model/projection_parsers.hpp"
#include "model/projection_readers.hpp"
#include "model/xattr_names.hpp"
#include "collab/collab_fixtures.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sys/xattr.h>

using namespace files::collab;
using namespace collab_fixtures;

namespace {

// The value is taken by copy, so the fixture document handed in stays unchanged for other cases.
template<typename F>
json changed(json value, F change)
{
    change(value);
    return value;
}

}

TEST(HistoryProjection, IsParsedUpToItsBoundAndNotOneByteBeyond)
{
    // A history padded to exactly 16384 bytes parses while one byte more is refused, so the bound
    // is inclusive.
    EXPECT_TRUE(parse_history(padded(history(3), 16384)));
    EXPECT_FALSE(parse_history(padded(history(3), 16385)));
}

TEST(HistoryProjection, AnInconsistentHistoryIsAbsentAsAWhole)
{
    struct Case {
        const char* name;
        json value;
        bool present;
    } const cases[] = {
        {"twelve versions", history(12), true},
        {"thirteen versions", history(13), false},
        {"a version that is its own parent", changed(history(3), [](json& h) { h["versions"][1]["parents"].push_back(version_id(2)); }), false},
        {"a version of another record", changed(history(3), [](json& h) { h["versions"][0]["record_id"] = version_id(77); }), false},
        {"fewer versions in total than listed", changed(history(3), [](json& h) { h["total_versions"] = 2; }), false},
        {"nine heads", changed(history(1), [](json& h) { h["heads"] = json(std::vector<std::string>(9, version_id(1))); }), false},
        {"an open conflict", changed(history(3), [](json& h) { h["conflicts"].push_back(conflict(2, 3)); }), true},
        {"a conflict of a version with itself", changed(history(3), [](json& h) { h["conflicts"].push_back(conflict(2, 2)); }), false},
        {"a resolved conflict without its resolution", changed(history(3), [](json& h) { h["conflicts"].push_back(conflict(2, 3, "Resolved")); }), false},
        {"a provenance that is no word of its own",
         changed(history(1), [](json& h) { h["versions"][0]["provenance"] = {{"kind", "Teleport"}}; }), false},
        {"a restore naming its version",
         changed(history(2), [](json& h) { h["versions"][1]["provenance"] = {{"kind", "Restore"}, {"version_id", version_id(1)}}; }), true},
        {"a short content hash", changed(history(1), [](json& h) { h["versions"][0]["content_hash"] = "abcd"; }), false},
        {"a version without content", changed(history(1), [](json& h) { h["versions"][0].erase("content_hash"); }), true},
        {"schema version 2", changed(history(1), [](json& h) { h["schema_version"] = 2; }), false},
    };
    // Only presence is compared, since any broken field must make the whole result absent.
    for (const auto& c : cases)
        EXPECT_EQ(parse_history(c.value.dump()).has_value(), c.present) << c.name;
    // The one added conflict is open, so open_conflicts counts it while all three versions are
    // kept.
    auto h = parse_history(changed(history(3), [](json& v) { v["conflicts"].push_back(conflict(2, 3)); }).dump());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->versions.size(), 3u);
    EXPECT_EQ(h->open_conflicts(), 1u);
}

// An availability document is refused for an unknown residency state or policy word, a transfer
// with more done than its total, an error without its time, a replica count below zero or above 32
// bits, a bad record id, no freshness, or a top-level array.
TEST(AvailabilityProjection, ChecksItsTransferAndReadsEveryState)
{
    struct Case {
        const char* name;
        json value;
        bool present;
    } const cases[] = {
        {"resident", availability(), true},
        {"partly", availability({{"state", "partial"}, {"resident_bytes", 3}}), true},
        {"pinned by a parent", availability({{"state", "not_resident"}}, "pinned", true), true},
        {"a residency of no known state", availability({{"state", "elsewhere"}}), false},
        {"a policy of no known word", availability({{"state", "not_resident"}}, "sometimes"), false},
        {"a running transfer", changed(availability(), [](json& a) { a["transfer"] = transfer("downloading", 2, 5); }), true},
        {"more done than in total", changed(availability(), [](json& a) { a["transfer"] = transfer("downloading", 6, 5); }), false},
        {"an error without its time", changed(availability(), [](json& a) {
             // A last_error alone is refused; the next case shows that adding last_error_at_ms
             // makes it valid.
             a["transfer"] = transfer("idle");
             a["transfer"]["last_error"] = "server unreachable";
         }), false},
        {"an error with its time", changed(availability(), [](json& a) {
             a["transfer"] = transfer("idle");
             a["transfer"]["last_error"] = "server unreachable";
             a["transfer"]["last_error_at_ms"] = 5;
         }), true},
        {"known replicas", changed(availability(), [](json& a) { a["replicas"] = {{"state", "known"}, {"durable", 1}, {"reachable", 2}}; }), true},
        {"a negative count", changed(availability(), [](json& a) { a["replicas"] = {{"state", "known"}, {"durable", -1}, {"reachable", 2}}; }), false},
        {"a count over 32 bits", changed(availability(), [](json& a) { a["replicas"] = {{"state", "known"}, {"durable", 1ull << 32}, {"reachable", 2}}; }), false},
        {"a record id that is no UUID", changed(availability(), [](json& a) { a["record_id"] = "x"; }), false},
        {"no freshness", changed(availability(), [](json& a) { a.erase("freshness"); }), false},
        {"an array", json::array({availability()}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_availability(c.value.dump()).has_value(), c.present) << c.name;
}

TEST(ShareAndMetadataProjections, KeepTheirSchemaAndTheirLimits)
{
    // Thirty-two grants is the largest share accepted.
    EXPECT_TRUE(parse_share(share(32).dump()));
    EXPECT_FALSE(parse_share(share(33).dump()));
    EXPECT_FALSE(parse_share(changed(share(1), [](json& s) { s["schema_version"] = 2; }).dump()));
    EXPECT_EQ(parse_share(share(2).dump())->active_grants(), 2u);
    // With "revoked" passed for both grants, the share still parses but counts no active grant.
    EXPECT_EQ(parse_share(share(2, "revoked").dump())->active_grants(), 0u);

    EXPECT_TRUE(parse_metadata(metadata().dump()));
    // A record id of all zeros is refused even though it has the UUID form.
    EXPECT_FALSE(parse_metadata(changed(metadata(), [](json& m) { m["record_id"] = "00000000-0000-0000-0000-000000000000"; }).dump()));
    EXPECT_FALSE(parse_metadata(metadata({{"schema_version", 1}, {"image_width", 640}}).dump())) << "the platform's validator refuses it";
}

TEST(RawProjections, TakeExactlyTheirLengthsAndWords)
{
    // Surrounding white space is trimmed, including the Unicode no-break space and em space of the
    // next case, but the word itself must match exactly in case.
    EXPECT_EQ(parse_sync_state(" projected\n"), SyncState::Projected);
    EXPECT_EQ(parse_sync_state("\u00a0local\u2003"), SyncState::Local);
    EXPECT_EQ(parse_sync_state("downloading"), SyncState::Downloading);
    EXPECT_FALSE(parse_sync_state("Projected"));
    // A byte that is not valid UTF-8 makes the value absent rather than being trimmed or ignored.
    EXPECT_FALSE(parse_sync_state("local\xff"));
    EXPECT_FALSE(parse_sync_state(""));

    // Record ids must be exactly 16 bytes and content hashes exactly 32; one byte more or less is
    // refused.
    EXPECT_TRUE(parse_record_id(std::string(16, 'r')));
    EXPECT_FALSE(parse_record_id(std::string(15, 'r')));
    EXPECT_FALSE(parse_record_id(std::string(17, 'r')));
    EXPECT_TRUE(parse_content_hash(std::string(32, 'h')));
    EXPECT_FALSE(parse_content_hash(std::string(31, 'h')));
    EXPECT_FALSE(parse_content_hash(std::string(33, 'h')));

    EXPECT_FALSE(parse_thumbnail(""));
    // Any non-empty thumbnail is accepted; only the empty value is refused.
    EXPECT_TRUE(parse_thumbnail("\x89PNG"));

    // The share control must be an absolute path without a NUL byte; a path of 4097 bytes is over
    // its length limit.
    EXPECT_EQ(parse_share_control("/run/kavo/share.sock"), std::filesystem::path("/run/kavo/share.sock"));
    EXPECT_FALSE(parse_share_control("run/kavo/share.sock"));
    EXPECT_FALSE(parse_share_control(""));
    EXPECT_FALSE(parse_share_control("/" + std::string(4096, 'a')));
    EXPECT_FALSE(parse_share_control(std::string("/a\0b", 4)));
}

TEST(MergePreflightProjection, BelongsToTheConflictItWasReadFor)
{
    // The conflict id is turned into a UUID so it can be compared with the document's conflict_id.
    auto id = *kavo_collab::parse_uuid("99999999-0000-4000-8000-000000000000");
    json value = {{"schema_version", 1}, {"conflict_id", kavo_collab::uuid_text(id)}, {"safe", true}, {"explanation", "no overlap"}, {"diff_summary", ""}};
    EXPECT_TRUE(parse_merge_preflight(value.dump(), id));
    // The same document read for a different conflict is refused.
    EXPECT_FALSE(parse_merge_preflight(value.dump(), *kavo_collab::parse_uuid(version_id(1))));
    // An empty explanation is refused, while an empty diff_summary is accepted; a summary of 1025
    // bytes is too long.
    EXPECT_FALSE(parse_merge_preflight(changed(value, [](json& v) { v["explanation"] = ""; }).dump(), id));
    EXPECT_FALSE(parse_merge_preflight(changed(value, [](json& v) { v["diff_summary"] = std::string(1025, 'd'); }).dump(), id));
}

// The readers take each value from the file's extended attribute through a buffer one byte over
// the bound. tmpfs holds values of any of these sizes.
TEST(ProjectionReaders, ReadEachAttributeUpToItsBound)
{
    // Attributes are set on a file inside /dev/shm because that file system holds values up to
    // each bound.
    kavo_testing::TempTree shm("/dev/shm");
    auto file = shm.file("item");
    struct Case {
        std::string_view attribute;
        size_t bound;
        json value;
        std::function<bool(const std::filesystem::path&)> present;
    } const cases[] = {
        {k_availability_attr, k_availability_bound, availability(), [](const auto& p) { return read_availability(p).has_value(); }},
        {k_metadata_attr, k_metadata_bound, metadata(), [](const auto& p) { return read_metadata(p).has_value(); }},
        {k_share_attr, k_share_bound, share(1), [](const auto& p) { return read_share(p).has_value(); }},
        {k_history_attr, k_history_bound, history(2), [](const auto& p) { return read_history(p).has_value(); }},
    };
    for (const auto& c : cases) {
        // Each attribute is tried at its bound, which must be read, and one byte over, which must
        // be absent.
        for (size_t size : {c.bound, c.bound + 1}) {
            std::string value = padded(c.value, size);
            // A flags value of 0 creates the attribute or replaces it, so the larger value
            // overwrites the one from the previous pass.
            ASSERT_EQ(::setxattr(file.c_str(), c.attribute.data(), value.data(), value.size(), 0), 0) << c.attribute;
            EXPECT_EQ(c.present(file), size == c.bound) << c.attribute << " of " << size << " bytes";
        }
    }
    // The file carries only the four attributes set above, so there is no sync state to read.
    EXPECT_FALSE(read_sync_state(file)) << "no attribute is no sync state";
    // An attribute that exists but is empty still gives no thumbnail.
    ASSERT_EQ(::setxattr(file.c_str(), "user.kavo.thumb", "", 0, 0), 0);
    EXPECT_FALSE(read_thumbnail(file));
}

TEST(ProjectionReaders, ShareControlComesFromTheDeepestRootAboveTheFile)
{
    kavo_testing::TempTree shm("/dev/shm");
    auto inner = shm.folder("outer/inner");
    auto file = shm.file("outer/inner/docs/a.txt");
    std::string outer_socket = "/run/outer.sock", inner_socket = "/run/inner.sock";
    ASSERT_EQ(::setxattr(shm.path("outer").c_str(), "user.kavo.share-control", outer_socket.data(), outer_socket.size(), 0), 0);
    ASSERT_EQ(::setxattr(inner.c_str(), "user.kavo.share-control", inner_socket.data(), inner_socket.size(), 0), 0);
    // Both roots carry a socket path; the one on the root nearer the file wins.
    EXPECT_EQ(read_share_control(file, {shm.path("outer"), inner}), std::filesystem::path(inner_socket));
    // With only the outer folder given as a root, the inner folder's attribute is not consulted
    // even though it lies above the file.
    EXPECT_EQ(read_share_control(file, {shm.path("outer")}), std::filesystem::path(outer_socket));
    // A root that is not above the file gives no share control.
    EXPECT_FALSE(read_share_control(file, {shm.path("elsewhere")}));
}
