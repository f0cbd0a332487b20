#include "main/history_demo.hpp"

#include "kavo_services/error.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

#include <sys/xattr.h>

namespace files::launch {

namespace {

using nlohmann::ordered_json;

constexpr std::string_view k_first_text = "# Launch brief\n\nDraft plan\n";
constexpr std::string_view k_current_text = "# Launch brief\n\nCurrent plan\n";

std::expected<void, std::string> set_attribute(const std::filesystem::path& path, const std::string& name, std::string_view value)
{
    if (::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
        return std::unexpected(kavo_services::Error::from_errno(errno, "set " + name).text);
    return {};
}

ordered_json version(std::string_view id, std::vector<std::string> parents, const char* person, const char* device, uint64_t at,
                     char hash_digit, const char* provenance)
{
    return {{"id", id},
            {"record_id", k_history_demo_record},
            {"parents", parents},
            {"actor", {{"person", person}, {"device", device}}},
            {"timestamp_ms", at},
            {"content_hash", std::string(64, hash_digit)},
            {"metadata_hash", std::string(64, 'e')},
            {"provenance", {{"kind", provenance}}}};
}

}

std::expected<std::filesystem::path, std::string> seed_history_demo()
{
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec) / "kavo-files-history-demo";
    if (ec)
        return std::unexpected("no temporary folder: " + ec.message());
    std::filesystem::remove_all(folder, ec);
    if (!std::filesystem::create_directories(folder, ec))
        return std::unexpected("could not create " + folder.string() + ": " + ec.message());
    std::filesystem::path document = folder / std::string(k_history_demo_document);
    {
        std::ofstream out(document, std::ios::binary);
        out << k_current_text;
        if (!out)
            return std::unexpected("could not write " + document.string());
    }
    ordered_json history{{"schema_version", 1},
                         {"record_id", k_history_demo_record},
                         {"total_versions", 2},
                         {"versions_truncated", false},
                         {"heads", {k_history_demo_second_version}},
                         {"versions",
                          {version(k_history_demo_first_version, {}, "Ada", "Studio laptop", 1767600000000, 'a', "Create"),
                           version(k_history_demo_second_version, {std::string(k_history_demo_first_version)}, "Ben", "Phone",
                                   1767700000000, 'b', "Edit")}},
                         {"conflicts_truncated", false},
                         {"conflicts", ordered_json::array()}};
    if (auto set = set_attribute(document, "user.kavo.history", history.dump()); !set)
        return std::unexpected(set.error());
    if (auto set = set_attribute(document, "user.kavo.sync", "local"); !set)
        return std::unexpected(set.error());
    // The recorded content of both versions, as the platform's history reads serve it.
    for (auto [id, text] : {std::pair{k_history_demo_first_version, k_first_text}, std::pair{k_history_demo_second_version, k_current_text}})
        if (auto set = set_attribute(document, "user.jux.history-content." + std::string(id), text); !set)
            return std::unexpected(set.error());
    ::setenv("KAVO_WORKSPACE_ROOTS", folder.c_str(), 1);
    return folder;
}

}
