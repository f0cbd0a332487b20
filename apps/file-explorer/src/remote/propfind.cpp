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
// so the first non-empty value of a property wins. One record serves every response of an
// answer, so its texts keep their buffers from one response to the next.
struct ResponseFields {
    enum Field { Href, DisplayName, ContentLength, ContentType, ETag, Count };

    std::string values[Count];
    bool present[Count] = {};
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

    void reset()
    {
        std::fill(std::begin(present), std::end(present), false);
        is_collection = false;
    }
    // Whether text for this field is still wanted: only the first href counts, and for the
    // other properties only until one has a value.
    bool wants(Field field) const { return !present[field] || (field != Href && values[field].empty()); }
    // Starts the field's text again; the reader's text nodes are appended, then trimmed.
    void begin(Field field)
    {
        present[field] = true;
        values[field].clear();
    }
    void finish(Field field)
    {
        std::string& text = values[field];
        std::string_view kept = trimmed(text);
        if (kept.size() != text.size()) {
            size_t offset = size_t(kept.data() - text.data());
            text.erase(0, offset);
            text.resize(kept.size());
        }
    }
    std::optional<std::string> value(Field field) const
    {
        return present[field] && !values[field].empty() ? std::optional(values[field]) : std::nullopt;
    }
};

std::optional<RemoteEntry> entry_of(const ResponseFields& fields, const RemoteUrl& folder)
{
    auto url = folder.resolve(fields.values[ResponseFields::Href]);
    if (!url || !folder.contains(*url) || url->same_place(folder))
        return std::nullopt;
    std::string name;
    if (auto display = fields.value(ResponseFields::DisplayName))
        name = std::move(*display);
    else if (auto last = url->last_segment())
        name = std::move(*last);
    if (name.empty())
        return std::nullopt;
    std::optional<uint64_t> size;
    if (fields.present[ResponseFields::ContentLength])
        size = parse_size(fields.values[ResponseFields::ContentLength]);
    return RemoteEntry{.name = std::move(name),
                       .url = std::move(*url).with_collection(fields.is_collection),
                       .is_folder = fields.is_collection,
                       .size = size,
                       .content_type = fields.value(ResponseFields::ContentType),
                       .etag = fields.value(ResponseFields::ETag)};
}

// Whether the prolog, everything before the root element, declares a document type. Only
// comments and processing instructions may stand there beside it; anything else that starts
// with "<!" cannot be part of a well-formed answer either.
bool declares_document_type(std::string_view body)
{
    size_t at = 0;
    while ((at = body.find('<', at)) != std::string_view::npos) {
        std::string_view rest = body.substr(at);
        if (rest.starts_with("<!--")) {
            at = body.find("-->", at + 4);
            if (at == std::string_view::npos)
                return false;
            at += 3;
        } else if (rest.starts_with("<?")) {
            at = body.find("?>", at + 2);
            if (at == std::string_view::npos)
                return false;
            at += 2;
        } else {
            return rest.starts_with("<!");
        }
    }
    return false;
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
    // A document type declaration may only stand before the root element; refusing it before
    // parsing keeps the parser from reading an internal subset at all.
    if (declares_document_type(body))
        return std::unexpected(RemoteError::InvalidResponse);

    Reader reader(xmlReaderForMemory(body.data(), int(body.size()), nullptr, nullptr, k_parse_options));
    if (!reader)
        return std::unexpected(RemoteError::InvalidResponse);
    bool failed = false;
    xmlTextReaderSetErrorHandler(reader.get(), note_error, &failed);

    std::vector<RemoteEntry> entries;
    // Servers write a few hundred bytes per entry: room for that many saves growing the list
    // through every size on the way to a long listing.
    entries.reserve(body.size() / 256);
    ResponseFields response;
    bool in_response = false;
    int response_depth = 0;
    // The field whose text is being read; Count while none is.
    ResponseFields::Field capturing = ResponseFields::Count;
    int capture_depth = 0;

    auto end_response = [&]() -> bool {
        if (!response.present[ResponseFields::Href])
            return false;
        if (auto entry = entry_of(response, folder))
            entries.push_back(std::move(*entry));
        in_response = false;
        return true;
    };

    int status = 0;
    xmlTextReader* r = reader.get();
    while (!failed && (status = xmlTextReaderRead(r)) == 1) {
        switch (xmlTextReaderNodeType(r)) {
        case XML_READER_TYPE_ELEMENT: {
            std::string_view name = text_of(xmlTextReaderConstLocalName(r));
            if (!in_response) {
                if (name != "response")
                    break;
                in_response = true;
                response.reset();
                response_depth = xmlTextReaderDepth(r);
                if (xmlTextReaderIsEmptyElement(r) == 1 && !end_response())
                    return std::unexpected(RemoteError::InvalidResponse);
                break;
            }
            if (name == "collection")
                response.is_collection = true;
            if (capturing != ResponseFields::Count)
                break;
            if (auto field = ResponseFields::field_of(name); field && response.wants(*field)) {
                response.begin(*field);
                if (xmlTextReaderIsEmptyElement(r) != 1) {
                    capturing = *field;
                    capture_depth = xmlTextReaderDepth(r);
                }
            }
            break;
        }
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
            if (capturing != ResponseFields::Count)
                response.values[capturing] += text_of(xmlTextReaderConstValue(r));
            break;
        case XML_READER_TYPE_END_ELEMENT: {
            if (!in_response)
                break;
            int depth = xmlTextReaderDepth(r);
            if (capturing != ResponseFields::Count && depth == capture_depth) {
                response.finish(capturing);
                capturing = ResponseFields::Count;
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
    if (failed || status != 0 || in_response)
        return std::unexpected(RemoteError::InvalidResponse);
    return entries;
}

}
