// Feeds arbitrary bytes to every reader of the record index documents: each must give a document
// or nothing, never crash, throw or read past the value, and what it accepts keeps every promise
// of the documents (bounded, paths under the root, ids strictly increasing).
#include "record_index/index_documents.hpp"
#include "support/fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace files::record_index;

namespace {

void check_records(const std::vector<RecordIndexEntry>& records, size_t limit)
{
    FUZZ_CHECK(records.size() <= limit);
    for (size_t i = 0; i < records.size(); ++i) {
        const auto& path = records[i].path;
        FUZZ_CHECK(is_record_path(path));
        FUZZ_CHECK(!fuzz::has_parent_component(path.substr(1)));
        FUZZ_CHECK(absolute_record_path("/w", path).native().starts_with("/w/"));
        if (i > 0)
            FUZZ_CHECK(records[i - 1].record_id < records[i].record_id);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view value = fuzz::bytes_of(data, size);
    if (auto projection = parse_projection(value)) {
        FUZZ_CHECK(size <= k_projection_bound);
        check_records(projection->records, k_projection_max_records);
    }
    if (auto manifest = parse_manifest_v2(value)) {
        FUZZ_CHECK(manifest->revision.size() == 64);
        if (auto page = parse_page_v2(value, *manifest, 0)) {
            FUZZ_CHECK(!page->next_offset || *page->next_offset > 0);
            check_records(page->records, k_page_entries);
        }
    }
    static const RecordIndexManifestV2 k_manifest_v2{std::string(64, 'a'), 64};
    if (auto page = parse_page_v2(value, k_manifest_v2, 32)) {
        FUZZ_CHECK(page->offset == 32 && (!page->next_offset || *page->next_offset > 32));
        check_records(page->records, k_page_entries);
    }
    if (auto manifest = parse_manifest_v3(value))
        FUZZ_CHECK(manifest->revision.size() == 64 && kavo_collab::parse_uuid(manifest->initial_cursor));
    static const RecordIndexManifestV3 k_manifest_v3{std::string(64, 'a'), "00000000-0000-4000-8000-000000000000"};
    if (auto page = parse_page_v3(value, k_manifest_v3)) {
        FUZZ_CHECK(size <= k_page_bound);
        FUZZ_CHECK(!page->next_cursor || kavo_collab::parse_uuid(*page->next_cursor));
        check_records(page->records, k_page_entries);
    }
    (void)is_record_path(value);
    return 0;
}
