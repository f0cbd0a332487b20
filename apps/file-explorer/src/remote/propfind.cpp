#include "remote/propfind.hpp"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

namespace files::remote {

namespace {

struct ReaderDeleter {
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};
using Reader = std::unique_ptr<xmlTextReader, ReaderDeleter>;

// No DTD is loaded, no entity substituted and nothing fetched: the answer is read as the bytes
// the server sent and nothing else, and always as UTF-8 (the parser's own encoding, so nothing is
// converted), whatever its declaration claims.
constexpr int k_parse_options = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_COMPACT | XML_PARSE_IGNORE_ENC;

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view k_space = " \t\r\n";
    size_t first = text.find_first_not_of(k_space);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(k_space);
    return text.substr(first, last - first + 1);
}

std::optional<uint64_t> parse_size(std::string_view text)
{
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The texts of one response element as the reader passes through it. Every propstat counts:
// a server may put the found properties and the missing ones in separate blocks, in any order,
// so the first non-empty value of a property wins.
struct ResponseFields {
    enum Field { Href, DisplayName, ContentLength, ContentType, ETag, Count };

    std::optional<std::string> values[Count];
    bool is_collection = false;

    static std::optional<Field> field_of(std::string_view local_name)
    {
        if (local_name == "href")
            return Href;
        if (local_name == "displayname")
            return DisplayName;
        if (local_name == "getcontentlength")
            return ContentLength;
        if (local_name == "getcontenttype")
            return ContentType;
        if (local_name == "getetag")
            return ETag;
        return std::nullopt;
    }

    // Whether text for this field is still wanted: only the first href counts, and for the
    // other properties only until one has a value.
    bool wants(Field field) const { return !values[field] || (field != Href && values[field]->empty()); }
    void store(Field field, std::string_view text) { values[field] = std::string(trimmed(text)); }
};

std::optional<RemoteEntry> entry_of(const ResponseFields& fields, const RemoteUrl& folder)
{
    auto url = folder.resolve(*fields.values[ResponseFields::Href]);
    if (!url || !folder.contains(*url) || url->same_place(folder))
        return std::nullopt;
    RemoteEntry entry{.name = {},
                      .url = url->with_collection(fields.is_collection),
                      .is_folder = fields.is_collection,
                      .size = std::nullopt,
                      .content_type = std::nullopt,
                      .etag = std::nullopt};
    if (const auto& display = fields.values[ResponseFields::DisplayName]; display && !display->empty())
        entry.name = *display;
    else if (auto last = entry.url.last_segment())
        entry.name = *last;
    if (entry.name.empty())
        return std::nullopt;
    if (const auto& length = fields.values[ResponseFields::ContentLength])
        entry.size = parse_size(*length);
    if (const auto& type = fields.values[ResponseFields::ContentType]; type && !type->empty())
        entry.content_type = *type;
    if (const auto& tag = fields.values[ResponseFields::ETag]; tag && !tag->empty())
        entry.etag = *tag;
    return entry;
}

void note_error(void* failed, const char*, xmlParserSeverities severity, xmlTextReaderLocatorPtr)
{
    if (severity == XML_PARSER_SEVERITY_ERROR || severity == XML_PARSER_SEVERITY_VALIDITY_ERROR)
        *static_cast<bool*>(failed) = true;
}

std::string_view text_of(const xmlChar* text) { return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view(); }

}

std::expected<std::vector<RemoteEntry>, RemoteError> parse_propfind(std::string_view body, const RemoteUrl& folder)
{
    static std::once_flag init;
    std::call_once(init, [] { xmlInitParser(); });
    if (body.size() > k_listing_limit || body.size() > size_t(std::numeric_limits<int>::max()))
        return std::unexpected(RemoteError::TooLarge);
    // A document type declaration may only stand before the root element, where nothing else
    // of a listing could hold these bytes; refusing it before parsing keeps the parser from
    // reading an internal subset at all.
    constexpr std::string_view k_doctype = "<!DOCTYPE";
    if (::memmem(body.data(), body.size(), k_doctype.data(), k_doctype.size()))
        return std::unexpected(RemoteError::InvalidResponse);

    Reader reader(xmlReaderForMemory(body.data(), int(body.size()), nullptr, nullptr, k_parse_options));
    if (!reader)
        return std::unexpected(RemoteError::InvalidResponse);
    bool failed = false;
    xmlTextReaderSetErrorHandler(reader.get(), note_error, &failed);

    std::vector<RemoteEntry> entries;
    std::optional<ResponseFields> response;
    int response_depth = 0;
    std::optional<ResponseFields::Field> capturing;
    int capture_depth = 0;
    std::string captured;

    auto end_response = [&]() -> bool {
        if (!response->values[ResponseFields::Href])
            return false;
        if (auto entry = entry_of(*response, folder))
            entries.push_back(std::move(*entry));
        response.reset();
        return true;
    };

    int status = 0;
    while (!failed && (status = xmlTextReaderRead(reader.get())) == 1) {
        int type = xmlTextReaderNodeType(reader.get());
        switch (type) {
        case XML_READER_TYPE_ELEMENT: {
            std::string_view name = text_of(xmlTextReaderConstLocalName(reader.get()));
            int depth = xmlTextReaderDepth(reader.get());
            bool empty = xmlTextReaderIsEmptyElement(reader.get()) == 1;
            if (!response) {
                if (name != "response")
                    break;
                response.emplace();
                response_depth = depth;
                if (empty && !end_response())
                    return std::unexpected(RemoteError::InvalidResponse);
                break;
            }
            if (name == "collection")
                response->is_collection = true;
            if (capturing)
                break;
            if (auto field = ResponseFields::field_of(name); field && response->wants(*field)) {
                if (empty) {
                    response->store(*field, {});
                } else {
                    capturing = field;
                    capture_depth = depth;
                    captured.clear();
                }
            }
            break;
        }
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
            if (capturing)
                captured += text_of(xmlTextReaderConstValue(reader.get()));
            break;
        case XML_READER_TYPE_END_ELEMENT: {
            if (!response)
                break;
            int depth = xmlTextReaderDepth(reader.get());
            if (capturing && depth == capture_depth) {
                response->store(*capturing, captured);
                capturing.reset();
            }
            if (depth == response_depth && !end_response())
                return std::unexpected(RemoteError::InvalidResponse);
            break;
        }
        case XML_READER_TYPE_DOCUMENT_TYPE:
        case XML_READER_TYPE_ENTITY_REFERENCE:
        case XML_READER_TYPE_ENTITY:
            return std::unexpected(RemoteError::InvalidResponse);
        default:
            break;
        }
    }
    if (failed || status != 0 || response)
        return std::unexpected(RemoteError::InvalidResponse);
    return entries;
}

}
