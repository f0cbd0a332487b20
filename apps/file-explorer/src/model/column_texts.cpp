#include "model/column_texts.hpp"

#include "i18n/catalog.hpp"
#include "i18n/formatters.hpp"

#include <algorithm>
#include <cctype>

namespace files::model {

namespace {

constexpr std::string_view k_none = "—";

// A short format name for a subtype: "png" → "PNG", "x-tar" → "TAR", "svg+xml" → "SVG". Long or
// vendor-specific subtypes give nothing, and the caller falls back on the name's extension.
std::string short_format(std::string_view subtype)
{
    if (subtype.starts_with("x-"))
        subtype.remove_prefix(2);
    if (auto plus = subtype.find('+'); plus != std::string_view::npos)
        subtype = subtype.substr(0, plus);
    if (subtype.empty() || subtype.size() > 5 || !std::ranges::all_of(subtype, [](char c) { return std::isalnum((unsigned char)c); }))
        return {};
    std::string out(subtype);
    for (auto& c : out)
        c = char(std::toupper((unsigned char)c));
    return out;
}

std::string extension_format(std::string_view name)
{
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return short_format(name.substr(dot + 1));
}

bool is_archive(std::string_view type)
{
    constexpr std::string_view archives[] = {"application/zip", "application/x-tar", "application/gzip", "application/x-7z-compressed",
                                             "application/x-bzip2", "application/x-xz", "application/x-compressed-tar",
                                             "application/vnd.rar", "application/x-rar-compressed", "application/zstd"};
    return std::ranges::find(archives, type) != std::end(archives);
}

}

std::string size_text(const DirectoryEntry& entry, std::optional<uint64_t> folder_items)
{
    if (!entry.is_folder)
        return i18n::format_bytes(entry.size);
    if (!folder_items)
        return std::string(k_none);
    return i18n::t_args("files-item-count", {i18n::count_arg("count", *folder_items)});
}

std::string modified_text(const DirectoryEntry& entry) { return i18n::format_modified(entry.modified); }

std::string type_text(const DirectoryEntry& entry)
{
    if (entry.is_folder)
        return i18n::t("files-a11y-folder");
    std::string_view type = entry.mime_type.view();
    auto slash = type.find('/');
    if (type.empty() || type == "application/octet-stream" || slash == std::string_view::npos)
        return std::string(k_none);
    std::string_view family = type.substr(0, slash);
    std::string format = short_format(type.substr(slash + 1));
    if (format.empty())
        format = extension_format(entry.name);
    if (type == "text/plain")
        return i18n::t("files-type-text");
    const char* key = nullptr;
    if (is_archive(type))
        key = "files-type-archive";
    else if (family == "image")
        key = "files-type-image";
    else if (family == "audio")
        key = "files-type-audio";
    else if (family == "video")
        key = "files-type-video";
    else if (family == "text")
        key = "files-type-text-format";
    else if (family == "font")
        key = "files-type-font";
    else
        key = "files-type-document";
    if (format.empty())
        return std::string(type);
    return i18n::t_args(key, {i18n::arg("format", format)});
}

std::string origin_text(const TrashedFrom* from)
{
    return from && !from->folder.empty() ? from->folder : std::string(k_none);
}

std::string deleted_text(const TrashedFrom* from) { return i18n::format_modified(from ? from->deleted : std::nullopt); }

}
