/*
 * Percent-encodes and decodes single path segments, and defines RemoteUrl, which keeps an origin,
 * the decoded path segments and a collection flag. parse and resolve normalise every path through
 * set_path, so paths spelled differently end up with equal segments, while text() re-encodes each
 * segment in one fixed way. The remaining methods make new places by copying a URL and editing its
 * segments.
 */
#include "remote/remote_url.hpp"

#include "kavo_services/hex.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace files::remote {

std::string encode_segment(std::string_view segment) { return kavo_services::percent_encode(segment, false); }

std::string decode_segment(std::string_view segment)
{
    std::string out;
    out.reserve(segment.size());
    for (size_t i = 0; i < segment.size(); ++i) {
        // The test needs two characters after '%': "%41" gives 4*16+1 = 65, 'A', while a short or
        // non-hex escape such as "%4" or "%zz" is copied as written.
        if (segment[i] == '%' && i + 2 < segment.size()) {
            int high = kavo_services::hex_digit_value(segment[i + 1]);
            int low = kavo_services::hex_digit_value(segment[i + 2]);
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += segment[i];
    }
    return out;
}

std::expected<RemoteUrl, std::string> RemoteUrl::parse(std::string_view url)
{
    auto origin = kavo_net::url::origin_of(url);
    if (!origin)
        return std::unexpected(origin.error());
    auto path = kavo_net::url::path_of(url);
    if (!path)
        return std::unexpected(path.error());
    RemoteUrl parsed;
    parsed.m_origin = std::move(*origin);
    parsed.set_path(*path);
    return parsed;
}

// Splits an encoded path into decoded segments: empty segments go, "." and ".." are resolved,
// and a trailing "/" marks a collection.
void RemoteUrl::set_path(std::string_view encoded_path)
{
    m_segments.clear();
    // A path with n slashes has at most n+1 segments.
    m_segments.reserve(size_t(std::count(encoded_path.begin(), encoded_path.end(), '/')) + 1);
    m_collection = encoded_path.empty() || encoded_path.back() == '/';
    size_t start = 0;
    // The <= lets the text after the last slash be handled. For "/a/./b/../c/" the pieces "", a,
    // ., b, .., c, "" leave [a, c] as a collection. A ".." at the root is dropped.
    while (start <= encoded_path.size()) {
        size_t end = encoded_path.find('/', start);
        if (end == std::string_view::npos)
            end = encoded_path.size();
        std::string_view raw = encoded_path.substr(start, end - start);
        if (raw == "..") {
            if (!m_segments.empty())
                m_segments.pop_back();
        } else if (!raw.empty() && raw != ".") {
            // Dots are checked before decoding, so "%2E%2E" is kept as a segment named "..".
            m_segments.push_back(decode_segment(raw));
        }
        start = end + 1;
    }
}

std::string RemoteUrl::text() const
{
    std::string out = fmt::format("{}://{}:{}", m_origin.scheme, m_origin.host, m_origin.port);
    for (const auto& segment : m_segments) {
        out += '/';
        out += encode_segment(segment);
    }
    // The root always ends in "/", whatever its flag says.
    if (m_segments.empty() || m_collection)
        out += '/';
    return out;
}

std::string RemoteUrl::path_text() const
{
    std::string out;
    for (const auto& segment : m_segments)
        out += "/" + segment;
    return out.empty() ? "/" : out;
}

RemoteUrl RemoteUrl::with_collection(bool collection) const&
{
    RemoteUrl copy = *this;
    copy.m_collection = collection;
    return copy;
}

// On an rvalue the segments are moved instead of copied.
RemoteUrl RemoteUrl::with_collection(bool collection) &&
{
    m_collection = collection;
    return std::move(*this);
}

RemoteUrl RemoteUrl::child(std::string_view name, bool collection) const
{
    RemoteUrl copy = *this;
    // The name is stored decoded and text() escapes it, so a "/" inside it stays within one
    // segment.
    copy.m_segments.emplace_back(name);
    copy.m_collection = collection;
    return copy;
}

std::optional<RemoteUrl> RemoteUrl::parent() const
{
    if (m_segments.empty())
        return std::nullopt;
    RemoteUrl copy = *this;
    copy.m_segments.pop_back();
    // A parent is always a folder.
    copy.m_collection = true;
    return copy;
}

std::optional<std::string> RemoteUrl::last_segment() const
{
    if (m_segments.empty())
        return std::nullopt;
    return m_segments.back();
}

bool RemoteUrl::contains(const RemoteUrl& other) const
{
    // This is a prefix test on whole segments that ignores the collection flag: "/a" contains "/a"
    // and "/a/b" but not "/ab".
    if (m_origin != other.m_origin || other.m_segments.size() < m_segments.size())
        return false;
    for (size_t i = 0; i < m_segments.size(); ++i)
        if (m_segments[i] != other.m_segments[i])
            return false;
    return true;
}

RemoteUrl RemoteUrl::rebased(const RemoteUrl& from, const RemoteUrl& item) const
{
    RemoteUrl moved = *this;
    moved.m_collection = item.m_collection;
    // Appends the segments of item that lie past the length of from: from /a, item /a/b/c rebased
    // onto /x gives /x/b/c.
    for (size_t i = from.m_segments.size(); i < item.m_segments.size(); ++i)
        moved.m_segments.push_back(item.m_segments[i]);
    return moved;
}

std::optional<RemoteUrl> RemoteUrl::resolve(std::string_view reference) const
{
    // Servers name their items by absolute paths; those need no URL parser.
    if (!reference.empty() && reference.front() == '/' && (reference.size() < 2 || reference[1] != '/')) {
        // Only the part before '?' or '#' is path: "/a%20b?x=1" becomes the single segment "a b"
        // on this URL's origin.
        std::string_view path = reference.substr(0, reference.find_first_of("?#"));
        RemoteUrl resolved;
        resolved.m_origin = m_origin;
        resolved.set_path(path);
        return resolved;
    }
    // Every other reference, including the "//host/..." form, goes through the library resolver
    // against text(). A failed resolve or parse gives nothing.
    auto absolute = kavo_net::url::resolve(text(), reference);
    if (!absolute)
        return std::nullopt;
    auto parsed = parse(*absolute);
    if (!parsed)
        return std::nullopt;
    return std::move(*parsed);
}

}
