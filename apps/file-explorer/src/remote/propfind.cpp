#include "remote/propfind.hpp"

#include <libxml/parser.h>
#include <libxml/SAX2.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

namespace files::remote {

namespace {

// No DTD is loaded, no entity substituted and nothing fetched: the answer is read as the bytes
// the server sent and nothing else, and always as UTF-8 (the parser's own encoding, so nothing is
// converted), whatever its declaration claims. CDATA arrives as text.
constexpr int k_parse_options = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_IGNORE_ENC;
constexpr size_t k_push_bytes = 64 * 1024;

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

// Reads a multistatus answer as the parser pushes it through: every element, text and error
// comes in as a call, and only the few texts of the properties a listing shows are kept. Element
// names are compared as the parser's interned names, not as text.
class Listing {
public:
    explicit Listing(const RemoteUrl& folder, size_t expected_bytes) : m_folder(folder)
    {
        // Servers write a few hundred bytes per entry: room for that many saves growing the
        // list through every size on the way to a long listing.
        m_entries.reserve(expected_bytes / 256);
    }

    // The parser's names of the elements that matter, once the context (and its names) exists.
    void intern(xmlDictPtr dict)
    {
        auto name = [&](const char* text) { return xmlDictLookup(dict, reinterpret_cast<const xmlChar*>(text), -1); };
        m_response = name("response");
        m_collection = name("collection");
        m_fields[ResponseFields::Href] = name("href");
        m_fields[ResponseFields::DisplayName] = name("displayname");
        m_fields[ResponseFields::ContentLength] = name("getcontentlength");
        m_fields[ResponseFields::ContentType] = name("getcontenttype");
        m_fields[ResponseFields::ETag] = name("getetag");
    }

    void start_element(const xmlChar* local_name)
    {
        int depth = m_depth++;
        if (!m_in_response) {
            if (local_name == m_response) {
                m_in_response = true;
                m_response_fields.reset();
                m_response_depth = depth;
            }
            return;
        }
        if (local_name == m_collection)
            m_response_fields.is_collection = true;
        if (m_capturing != ResponseFields::Count)
            return;
        for (int field = 0; field < ResponseFields::Count; ++field) {
            if (local_name != m_fields[field])
                continue;
            auto which = ResponseFields::Field(field);
            if (m_response_fields.wants(which)) {
                m_response_fields.begin(which);
                m_capturing = which;
                m_capture_depth = depth;
            }
            return;
        }
    }

    void end_element()
    {
        int depth = --m_depth;
        if (!m_in_response)
            return;
        if (m_capturing != ResponseFields::Count && depth == m_capture_depth) {
            m_response_fields.finish(m_capturing);
            m_capturing = ResponseFields::Count;
        }
        if (depth == m_response_depth)
            end_response();
    }

    void text(const xmlChar* text, int length)
    {
        if (m_capturing != ResponseFields::Count)
            m_response_fields.values[m_capturing].append(reinterpret_cast<const char*>(text), size_t(length));
    }

    void fail() { m_failed = true; }
    bool failed() const { return m_failed || m_in_response; }
    std::vector<RemoteEntry> take() { return std::move(m_entries); }

private:
    void end_response()
    {
        m_in_response = false;
        if (!m_response_fields.present[ResponseFields::Href]) {
            m_failed = true;
            return;
        }
        if (auto entry = entry_of(m_response_fields, m_folder))
            m_entries.push_back(std::move(*entry));
    }

    const RemoteUrl& m_folder;
    std::vector<RemoteEntry> m_entries;
    ResponseFields m_response_fields;
    const xmlChar* m_response = nullptr;
    const xmlChar* m_collection = nullptr;
    const xmlChar* m_fields[ResponseFields::Count] = {};
    int m_depth = 0;
    bool m_in_response = false;
    int m_response_depth = 0;
    // The field whose text is being read; Count while none is.
    ResponseFields::Field m_capturing = ResponseFields::Count;
    int m_capture_depth = 0;
    bool m_failed = false;
};

Listing& listing_of(void* context)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    return *static_cast<Listing*>(parser->_private);
}

// Anything that would make the answer more than its own bytes (a document type, a declaration,
// an entity to look up) ends the parse as invalid, as does every error.
void refuse(void* context)
{
    listing_of(context).fail();
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

xmlSAXHandler listing_handler()
{
    xmlSAXHandler sax {};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = [](void* context, const xmlChar* local_name, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                            const xmlChar**) { listing_of(context).start_element(local_name); };
    sax.endElementNs = [](void* context, const xmlChar*, const xmlChar*, const xmlChar*) { listing_of(context).end_element(); };
    sax.characters = [](void* context, const xmlChar* text, int length) { listing_of(context).text(text, length); };
    sax.ignorableWhitespace = sax.characters;
    sax.cdataBlock = sax.characters;
    sax.internalSubset = [](void* context, const xmlChar*, const xmlChar*, const xmlChar*) { refuse(context); };
    sax.externalSubset = sax.internalSubset;
    sax.entityDecl = [](void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) { refuse(context); };
    sax.getEntity = [](void* context, const xmlChar*) -> xmlEntityPtr {
        refuse(context);
        return nullptr;
    };
    sax.getParameterEntity = sax.getEntity;
    sax.reference = [](void* context, const xmlChar*) { refuse(context); };
    sax.serror = [](void* context, xmlErrorPtr error) {
        if (error && error->level >= XML_ERR_ERROR)
            refuse(context);
    };
    return sax;
}

struct ContextDeleter {
    void operator()(xmlParserCtxt* context) const
    {
        if (context->myDoc)
            xmlFreeDoc(context->myDoc);
        xmlFreeParserCtxt(context);
    }
};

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

    static const xmlSAXHandler handler = listing_handler();
    xmlSAXHandler sax = handler;
    Listing listing(folder, body.size());
    std::unique_ptr<xmlParserCtxt, ContextDeleter> context(xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr));
    if (!context)
        return std::unexpected(RemoteError::InvalidResponse);
    xmlCtxtUseOptions(context.get(), k_parse_options);
    context->_private = &listing;
    listing.intern(context->dict);
    // Pushed in pieces: the parser copies what it is given into its own buffer, and pieces keep
    // that buffer small instead of a second copy of the whole answer.
    int status = 0;
    for (size_t at = 0; status == 0 && body.size() - at > k_push_bytes; at += k_push_bytes)
        status = xmlParseChunk(context.get(), body.data() + at, int(k_push_bytes), 0);
    if (status == 0) {
        size_t last = body.size() % k_push_bytes == 0 && !body.empty() ? k_push_bytes : body.size() % k_push_bytes;
        status = xmlParseChunk(context.get(), body.data() + body.size() - last, int(last), 1);
    }
    if (status != 0 || listing.failed() || !context->wellFormed || !context->nsWellFormed)
        return std::unexpected(RemoteError::InvalidResponse);
    return listing.take();
}

}
