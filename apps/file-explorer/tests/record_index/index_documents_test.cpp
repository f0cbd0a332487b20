/*
 * Checks that each document parser accepts a whole JSON text or rejects all of it, and that root
 * paths and attribute names are joined as expected. Helpers build valid manifests, pages and
 * projections, then overwrite single top-level fields with json::update, so each failing row
 * differs from a passing one by one change. accepted() sends a case to the parser for its kind and
 * gives the page parsers fixed manifests to check against. The parameterized suite names each row
 * by its name field and prints the start of the document when a row fails.
 */
#include "record_index/index_documents.hpp"
#include "memory_source.hpp"

#include <gtest/gtest.h>

using namespace files::record_index;
using namespace files::record_index::testing;
using nlohmann::json;

namespace {

// A valid v3 manifest: the default 64-digit revision, cursor 0 as the first page, 32 entries per
// page. Keys in changes replace or add top-level fields.
json manifest_v3(json changes = json::object())
{
    json m{{"schema_version", 3}, {"revision", revision()}, {"initial_cursor", cursor(0)}, {"page_entries", 32}};
    m.update(changes);
    return m;
}

json manifest_v2(json changes = json::object())
{
    json m{{"schema_version", 2}, {"revision", revision()}, {"records", 40}, {"page_entries", 32}};
    m.update(changes);
    return m;
}

// Schema 2 pages also get offset 0, which matches the offset accepted() passes to parse_page_v2.
// changes is applied last, so a row can override revision or offset.
json page(int schema, json list, json changes = json::object())
{
    json p{{"schema_version", schema}, {"revision", revision()}, {"records", std::move(list)}};
    if (schema == 2)
        p["offset"] = 0;
    p.update(changes);
    return p;
}

struct DocumentCase {
    const char* name;
    enum Kind { ManifestV2, ManifestV3, PageV2, PageV3, Projection } kind;
    std::string value;
    bool accepted;
};

bool accepted(const DocumentCase& c)
{
    // The reference manifests carry the default revision, 40 records for v2 and cursor 0 for v3. A
    // page with another revision, or a v2 page at another offset, no longer matches them.
    RecordIndexManifestV2 m2{revision(), 40};
    RecordIndexManifestV3 m3{revision(), cursor(0)};
    switch (c.kind) {
    case DocumentCase::ManifestV2: return parse_manifest_v2(c.value).has_value();
    case DocumentCase::ManifestV3: return parse_manifest_v3(c.value).has_value();
    case DocumentCase::PageV2: return parse_page_v2(c.value, m2, 0).has_value();
    case DocumentCase::PageV3: return parse_page_v3(c.value, m3).has_value();
    case DocumentCase::Projection: return parse_projection(c.value).has_value();
    }
    // Reached only if kind holds a value outside the enum.
    return false;
}

json projection(json list) { return {{"schema_version", 1}, {"truncated", false}, {"records", std::move(list)}}; }

// Numbers records from 1 in list order, so the ids rise and pass the id checks. Only the paths
// vary between the path rows.
json with_paths(std::initializer_list<const char*> paths)
{
    json list = json::array();
    size_t n = 0;
    for (const char* p : paths)
        list.push_back(record(++n, p));
    return list;
}

std::string nul_path_page()
{
    std::string text = page(3, with_paths({"/aXb"})).dump();
    text.replace(text.find("/aXb"), 4, "/a\\u0000b");
    return text;
}

class Documents : public ::testing::TestWithParam<DocumentCase> { };

}

TEST_P(Documents, AreAcceptedOrRejectedAsAWhole)
{
    // Only the first 300 bytes are printed, because some documents, such as a projection of 257
    // records, are long.
    EXPECT_EQ(accepted(GetParam()), GetParam().accepted) << GetParam().value.substr(0, 300);
}

// Accepted rows sit on the limits. A v3 page of 32 records passes and 33 fails; a projection of
// 256 records passes and 257 fails. The revision must be exactly 64 hex digits, and the padded
// manifest exceeds k_page_bound by its pad alone.
INSTANTIATE_TEST_SUITE_P(
    RecordIndex, Documents,
    ::testing::Values(
        DocumentCase{"v3_manifest", DocumentCase::ManifestV3, manifest_v3().dump(), true},
        DocumentCase{"v3_manifest_upper_case_revision", DocumentCase::ManifestV3, manifest_v3({{"revision", revision('F')}}).dump(), true},
        DocumentCase{"v3_page_entries_31", DocumentCase::ManifestV3, manifest_v3({{"page_entries", 31}}).dump(), false},
        DocumentCase{"v3_cursor_not_a_uuid", DocumentCase::ManifestV3, manifest_v3({{"initial_cursor", "page-1"}}).dump(), false},
        DocumentCase{"v3_revision_63_digits", DocumentCase::ManifestV3, manifest_v3({{"revision", std::string(63, 'a')}}).dump(), false},
        DocumentCase{"v3_revision_not_hex", DocumentCase::ManifestV3, manifest_v3({{"revision", std::string(63, 'a') + "g"}}).dump(), false},
        DocumentCase{"v3_wrong_schema", DocumentCase::ManifestV3, manifest_v3({{"schema_version", 2}}).dump(), false},
        DocumentCase{"v3_manifest_over_bound", DocumentCase::ManifestV3, manifest_v3({{"pad", std::string(k_page_bound, ' ')}}).dump(), false},
        DocumentCase{"v2_manifest", DocumentCase::ManifestV2, manifest_v2().dump(), true},
        DocumentCase{"v2_page_entries_31", DocumentCase::ManifestV2, manifest_v2({{"page_entries", 31}}).dump(), false},
        DocumentCase{"v2_records_negative", DocumentCase::ManifestV2, manifest_v2({{"records", -1}}).dump(), false},
        DocumentCase{"v3_page", DocumentCase::PageV3, page(3, records(0, 32), {{"next_cursor", cursor(1)}}).dump(), true},
        DocumentCase{"v3_page_33_records", DocumentCase::PageV3, page(3, records(0, 33)).dump(), false},
        DocumentCase{"v3_page_unsorted_ids", DocumentCase::PageV3, page(3, json::array({record(2, "/a"), record(1, "/b")})).dump(), false},
        DocumentCase{"v3_page_repeated_id", DocumentCase::PageV3, page(3, json::array({record(1, "/a"), record(1, "/b")})).dump(), false},
        DocumentCase{"v3_page_other_revision", DocumentCase::PageV3, page(3, records(0, 2), {{"revision", revision('b')}}).dump(), false},
        DocumentCase{"v3_page_next_cursor_not_a_uuid", DocumentCase::PageV3, page(3, records(0, 2), {{"next_cursor", "2"}}).dump(), false},
        DocumentCase{"v3_page_record_id_not_a_uuid", DocumentCase::PageV3,
                     page(3, json::array({{{"record_id", "x"}, {"path", "/a"}, {"is_dir", false}}})).dump(), false},
        DocumentCase{"v3_page_is_dir_missing", DocumentCase::PageV3,
                     page(3, json::array({{{"record_id", record_id(1)}, {"path", "/a"}}})).dump(), false},
        DocumentCase{"v2_page", DocumentCase::PageV2, page(2, records(0, 32), {{"next_offset", 32}}).dump(), true},
        DocumentCase{"v2_page_at_another_offset", DocumentCase::PageV2, page(2, records(0, 2), {{"offset", 32}}).dump(), false},
        DocumentCase{"v2_page_pointing_back", DocumentCase::PageV2, page(2, records(0, 2), {{"next_offset", 0}}).dump(), false},
        DocumentCase{"path_dot_dot", DocumentCase::PageV3, page(3, with_paths({"/a/../b"})).dump(), false},
        DocumentCase{"path_dot", DocumentCase::PageV3, page(3, with_paths({"/a/./b"})).dump(), false},
        DocumentCase{"path_without_slash", DocumentCase::PageV3, page(3, with_paths({"a/b"})).dump(), false},
        DocumentCase{"path_empty_component", DocumentCase::PageV3, page(3, with_paths({"/a//b"})).dump(), false},
        DocumentCase{"path_trailing_slash", DocumentCase::PageV3, page(3, with_paths({"/a/"})).dump(), false},
        DocumentCase{"path_root_itself", DocumentCase::PageV3, page(3, with_paths({"/"})).dump(), false},
        DocumentCase{"path_with_nul", DocumentCase::PageV3, nul_path_page(), false},
        DocumentCase{"path_one_bad_among_good", DocumentCase::PageV3, page(3, with_paths({"/a", "/b/..", "/c"})).dump(), false},
        DocumentCase{"path_dots_in_names", DocumentCase::PageV3, page(3, with_paths({"/a/..b", "/.hidden/...", "/x y/é"})).dump(), true},
        DocumentCase{"v1_256_records", DocumentCase::Projection, projection(records(0, 256)).dump(), true},
        DocumentCase{"v1_257_records", DocumentCase::Projection, projection(records(0, 257)).dump(), false},
        DocumentCase{"v1_truncated_missing", DocumentCase::Projection, json{{"schema_version", 1}, {"records", records(0, 1)}}.dump(), false},
        DocumentCase{"v1_not_json", DocumentCase::Projection, "{\"schema_version\": 1,", false},
        DocumentCase{"v1_trailing_bytes", DocumentCase::Projection, projection(records(0, 1)).dump() + "x", false}),
    [](const auto& row) { return std::string(row.param.name); });

// The record path's leading slash joins onto the root without a doubled slash, even when the root
// ends in one. Attribute names append the revision, then the cursor or the decimal offset,
// separated by dots.
TEST(RecordIndexPaths, AreJoinedToTheirRoot)
{
    EXPECT_EQ(absolute_record_path("/w", "/a/b"), std::filesystem::path("/w/a/b"));
    EXPECT_EQ(absolute_record_path("/w/", "/a"), std::filesystem::path("/w/a"));
    EXPECT_EQ(page_v3_attr(revision(), cursor(0)), "user.kavo.record-index.v3." + revision() + "." + cursor(0));
    EXPECT_EQ(page_v2_attr(revision(), 64), "user.kavo.record-index.v2." + revision() + ".64");
}
