#include "kavo_collab/history_read_query.hpp"

#include <string_view>

namespace kavo_collab {

namespace {

constexpr std::string_view k_page = "user.jux.history-page";
constexpr std::string_view k_version = "user.jux.history-version.";
constexpr std::string_view k_content = "user.jux.history-content.";

}

std::string FileHistoryReadQueryV1::xattr_name() const
{
    switch (kind) {
    case Kind::Page: return after ? std::string(k_page) + "." + uuid_text(*after) : std::string(k_page);
    case Kind::Version: return std::string(k_version) + uuid_text(version_id);
    case Kind::Content: return std::string(k_content) + uuid_text(version_id);
    }
    return std::string(k_page);
}

std::optional<FileHistoryReadQueryV1> FileHistoryReadQueryV1::from_xattr_name(std::string_view name)
{
    if (name == k_page)
        return page();
    if (name.starts_with(k_page) && name.substr(k_page.size()).starts_with('.')) {
        if (auto after = parse_uuid(name.substr(k_page.size() + 1)))
            return page(*after);
        return std::nullopt;
    }
    for (auto [prefix, kind] : {std::pair{k_version, Kind::Version}, std::pair{k_content, Kind::Content}}) {
        if (!name.starts_with(prefix))
            continue;
        auto id = parse_uuid(name.substr(prefix.size()));
        if (!id)
            return std::nullopt;
        return FileHistoryReadQueryV1{kind, std::nullopt, *id};
    }
    return std::nullopt;
}

}
