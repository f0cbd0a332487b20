#pragma once

#include "remote/remote_error.hpp"
#include "remote/remote_url.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files::remote {

// The properties a listing asks for, sent as the body of every PROPFIND.
inline constexpr std::string_view k_propfind_body =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:displayname/><D:getcontentlength/><D:getcontenttype/><D:getetag/>"
    "<D:resourcetype/></D:prop></D:propfind>";

// The most bytes a listing's answer may have.
inline constexpr size_t k_listing_limit = size_t(4) << 20;

// One item of a remote folder.
struct RemoteEntry {
    std::string name;
    RemoteUrl url;
    bool is_folder = false;
    std::optional<uint64_t> size;
    std::optional<std::string> content_type;
    std::optional<std::string> etag;

    friend bool operator==(const RemoteEntry&, const RemoteEntry&) = default;
};

// The items a multistatus answer lists inside `folder`, in the answer's order. The folder itself,
// items of another origin and items outside the folder are left out. An answer that is not
// well-formed UTF-8 XML, holds a document type declaration (nothing is ever loaded or expanded
// from one) or has a response without an href is InvalidResponse as a whole.
std::expected<std::vector<RemoteEntry>, RemoteError> parse_propfind(std::string_view body, const RemoteUrl& folder);

}
