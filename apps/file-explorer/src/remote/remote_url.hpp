#pragma once

#include "kavo_net/url.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files::remote {

// One path segment percent-encoded so that it comes back unchanged as one segment: everything
// but ASCII letters, digits and "-._~" is escaped.
std::string encode_segment(std::string_view segment);
// The bytes a percent-encoded segment stands for; an escape that is not two hex digits stays
// as written.
std::string decode_segment(std::string_view segment);

// A place on a remote server: its origin and its path as decoded segments. Two spellings of a
// path (hex case, escaped or plain letters, doubled or trailing slashes) are the same place; the
// URL requests go to is always written the one way text() gives.
class RemoteUrl {
public:
    // An absolute URL; the query and fragment are dropped. A path that ends in "/" names a
    // collection (a folder), which text() writes with a trailing "/" again.
    static std::expected<RemoteUrl, std::string> parse(std::string_view url);

    const kavo_net::url::Origin& origin() const { return m_origin; }
    const std::vector<std::string>& segments() const { return m_segments; }
    bool is_collection() const { return m_collection; }
    std::string text() const;
    // The decoded path, "/" for the root.
    std::string path_text() const;

    RemoteUrl as_collection() const { return with_collection(true); }
    // The same place named as a folder or as a file.
    RemoteUrl with_collection(bool collection) const&;
    RemoteUrl with_collection(bool collection) &&;
    RemoteUrl child(std::string_view name, bool collection) const;
    // The folder holding this item; nothing for the root.
    std::optional<RemoteUrl> parent() const;
    // The decoded last segment; nothing for the root.
    std::optional<std::string> last_segment() const;
    // Whether `other` lies at or below this place on the same origin.
    bool contains(const RemoteUrl& other) const;
    // Same origin and same path, whatever the trailing slash.
    bool same_place(const RemoteUrl& other) const { return m_origin == other.m_origin && m_segments == other.m_segments; }

    // `item`, which lies inside `from`, at the same place inside this URL.
    RemoteUrl rebased(const RemoteUrl& from, const RemoteUrl& item) const;

    // Where a reference a server sent (an absolute URL, an absolute path or a relative one)
    // points, resolved against this URL; nothing when it is no usable URL.
    std::optional<RemoteUrl> resolve(std::string_view reference) const;

    friend bool operator==(const RemoteUrl&, const RemoteUrl&) = default;

private:
    RemoteUrl() = default;
    void set_path(std::string_view encoded_path);

    kavo_net::url::Origin m_origin;
    std::vector<std::string> m_segments;
    bool m_collection = false;
};

}
