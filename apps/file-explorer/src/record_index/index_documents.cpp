/*
 * Parses and checks the JSON documents of a record index: a projection (schema 1), and paged forms
 * made of a manifest and pages chained by offset (schema 2) or by cursor (schema 3). Each parser
 * bounds the raw size first, requires an object root, then reads its fields through JsonFields and
 * tests f.ok() once at the end, together with its own checks. A page is accepted only when its
 * schema and revision match the manifest it belongs to. Any invalid record refuses the whole
 * document. page_v2_attr and page_v3_attr join a manifest attribute name, revision and offset or
 * cursor with dots.
 */
#include "record_index/index_documents.hpp"

#include "kavo_collab/json_fields.hpp"

#include <algorithm>
#include <cctype>

namespace files::record_index {

using kavo_collab::JsonDocument;
using kavo_collab::JsonFields;
using kavo_collab::JsonRef;

namespace {

std::optional<JsonDocument> bounded_object(std::string_view value, size_t bound)
{
    // The size is checked before parsing, so an oversized value is never parsed at all.
    if (value.size() > bound)
        return std::nullopt;
    auto parsed = kavo_collab::parse_json(value);
    if (!parsed || !parsed->root().is_object())
        return std::nullopt;
    return parsed;
}

bool is_revision(std::string_view text)
{
    // A revision is exactly 64 hex digits, in either case. The cast keeps bytes above 127 from
    // reaching isxdigit as negative values.
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::optional<RecordIndexEntry> entry_from(JsonRef value)
{
    JsonFields f(value);
    RecordIndexEntry entry;
    entry.record_id = f.uuid("record_id");
    entry.path = f.text("path");
    entry.is_dir = f.boolean("is_dir");
    // A record with well-formed fields is still refused when its path is not a record path.
    if (!f.ok() || !is_record_path(entry.path))
        return std::nullopt;
    return entry;
}

// The records of one projection or page: at most `limit`, every one valid, ids strictly
// increasing. One bad record refuses them all.
std::optional<std::vector<RecordIndexEntry>> records_from(JsonFields& f, size_t limit)
{
    auto list = f.array("records");
    if (!list || list->size() > limit)
        return std::nullopt;
    std::vector<RecordIndexEntry> out;
    out.reserve(list->size());
    for (JsonRef item : list->items()) {
        auto entry = entry_from(item);
        // Ids must rise strictly, so a repeated or out-of-order id refuses the list: ids a, b, a
        // fail at the third.
        if (!entry || (!out.empty() && !(out.back().record_id < entry->record_id)))
            return std::nullopt;
        out.push_back(std::move(*entry));
    }
    return out;
}

bool has_schema(JsonFields& f, uint64_t version)
{
    return f.require(f.u64("schema_version") == version);
}

}

bool is_record_path(std::string_view path)
{
    // A record path is absolute and each component is non-empty, not "." or "..", and has no NUL.
    // "/a/b" passes; "/", "/a/", "/a//b" and "/a/../b" fail on an empty or dot component.
    if (!path.starts_with('/'))
        return false;
    path.remove_prefix(1);
    while (true) {
        size_t slash = path.find('/');
        std::string_view component = path.substr(0, slash);
        if (component.empty() || component == "." || component == ".." || component.find('\0') != std::string_view::npos)
            return false;
        if (slash == std::string_view::npos)
            return true;
        path.remove_prefix(slash + 1);
    }
}

std::filesystem::path absolute_record_path(const std::filesystem::path& root, std::string_view path)
{
    // The leading slash is dropped so the path joins under root instead of replacing it: "/a/b"
    // under R gives R/a/b. The path is expected to have passed is_record_path.
    return root / std::filesystem::path(std::string(path.substr(1)));
}

std::optional<RecordIndexProjection> parse_projection(std::string_view value)
{
    auto document = bounded_object(value, k_projection_bound);
    if (!document)
        return std::nullopt;
    JsonFields f(document->root());
    RecordIndexProjection projection;
    // The schema check's result is not tested here; the f.ok() below is what refuses a wrong
    // version.
    has_schema(f, 1);
    projection.truncated = f.boolean("truncated");
    auto records = records_from(f, k_projection_max_records);
    if (!f.ok() || !records)
        return std::nullopt;
    projection.records = std::move(*records);
    return projection;
}

std::optional<RecordIndexManifestV2> parse_manifest_v2(std::string_view value)
{
    auto document = bounded_object(value, k_page_bound);
    if (!document)
        return std::nullopt;
    JsonFields f(document->root());
    RecordIndexManifestV2 manifest;
    has_schema(f, 2);
    manifest.revision = f.text("revision");
    manifest.records = f.u64("records");
    // The page size must equal k_page_entries exactly, the same limit records_from holds each page
    // to.
    f.require(f.u64("page_entries") == k_page_entries);
    if (!f.ok() || !is_revision(manifest.revision))
        return std::nullopt;
    return manifest;
}

std::optional<RecordIndexPageV2> parse_page_v2(std::string_view value, const RecordIndexManifestV2& manifest, uint64_t offset)
{
    auto document = bounded_object(value, k_page_bound);
    if (!document)
        return std::nullopt;
    JsonFields f(document->root());
    RecordIndexPageV2 page;
    has_schema(f, 2);
    f.require(f.text("revision") == manifest.revision);
    page.offset = f.u64("offset");
    page.next_offset = f.opt_u64("next_offset");
    auto records = records_from(f, k_page_entries);
    // A page must sit at the offset it was asked for, and any next offset must lie beyond it. A
    // page at 0 naming next_offset 0 is refused, so the chain always moves forward.
    if (!f.ok() || !records || page.offset != offset || (page.next_offset && *page.next_offset <= offset))
        return std::nullopt;
    page.records = std::move(*records);
    return page;
}

std::optional<RecordIndexManifestV3> parse_manifest_v3(std::string_view value)
{
    auto document = bounded_object(value, k_page_bound);
    if (!document)
        return std::nullopt;
    JsonFields f(document->root());
    RecordIndexManifestV3 manifest;
    has_schema(f, 3);
    manifest.revision = f.text("revision");
    manifest.initial_cursor = f.text("initial_cursor");
    f.require(f.u64("page_entries") == k_page_entries);
    // The initial cursor must parse as a UUID, the form page_v3_attr puts into a page's name.
    if (!f.ok() || !is_revision(manifest.revision) || !kavo_collab::parse_uuid(manifest.initial_cursor))
        return std::nullopt;
    return manifest;
}

std::optional<RecordIndexPageV3> parse_page_v3(std::string_view value, const RecordIndexManifestV3& manifest)
{
    auto document = bounded_object(value, k_page_bound);
    if (!document)
        return std::nullopt;
    JsonFields f(document->root());
    RecordIndexPageV3 page;
    has_schema(f, 3);
    f.require(f.text("revision") == manifest.revision);
    page.next_cursor = f.opt_text("next_cursor");
    auto records = records_from(f, k_page_entries);
    // A next cursor, when present, must parse as a UUID like the initial one.
    if (!f.ok() || !records || (page.next_cursor && !kavo_collab::parse_uuid(*page.next_cursor)))
        return std::nullopt;
    page.records = std::move(*records);
    return page;
}

std::string page_v2_attr(std::string_view revision, uint64_t offset)
{
    // Revision R and offset 500 give k_manifest_v2_attr followed by ".R.500".
    return std::string(k_manifest_v2_attr) + "." + std::string(revision) + "." + std::to_string(offset);
}

std::string page_v3_attr(std::string_view revision, std::string_view cursor)
{
    return std::string(k_manifest_v3_attr) + "." + std::string(revision) + "." + std::string(cursor);
}

}
