#include "main/history_demo.hpp"

#include "main/demo_folder.hpp"
#include "main/sample_documents.hpp"

#include "kavo_services/hex.hpp"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <cstdlib>

namespace files::launch {

namespace {

using nlohmann::ordered_json;

constexpr std::string_view k_first_text = "# Launch brief\n\nDraft plan\n";
constexpr std::string_view k_current_text = "# Launch brief\n\nCurrent plan\n";

// The SHA-256 of the version's content, as the record names content.
std::string content_hash(std::string_view text)
{
    uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return kavo_services::to_hex(digest);
}

ordered_json version(std::string_view id, std::vector<std::string> parents, const char* person, const char* device, uint64_t at,
                     std::string_view text, const char* provenance)
{
    return {{"id", id},
            {"record_id", k_history_demo_record},
            {"parents", parents},
            {"actor", {{"person", person}, {"device", device}}},
            {"timestamp_ms", at},
            {"content_hash", content_hash(text)},
            {"metadata_hash", std::string(64, 'e')},
            {"provenance", {{"kind", provenance}}}};
}

}

std::expected<std::filesystem::path, std::string> seed_history_demo()
{
    auto folder = fresh_demo_folder("kavo-files-history-demo");
    if (!folder)
        return folder;
    std::filesystem::path document = *folder / std::string(k_history_demo_document);
    ordered_json history{{"schema_version", 1},
                         {"record_id", k_history_demo_record},
                         {"total_versions", 2},
                         {"versions_truncated", false},
                         {"heads", {k_history_demo_second_version}},
                         {"versions",
                          {version(k_history_demo_first_version, {}, "Ada", "Studio laptop", 1767600000000, k_first_text, "Create"),
                           version(k_history_demo_second_version, {std::string(k_history_demo_first_version)}, "Ben", "Phone",
                                   1767700000000, k_current_text, "Edit")}},
                         {"conflicts_truncated", false},
                         {"conflicts", ordered_json::array()}};
    DemoAttributes attributes{{"user.kavo.history", history.dump()}, {"user.kavo.sync", "local"}};
    // The recorded content of both versions, as the platform's history reads serve it.
    for (auto [id, text] : {std::pair{k_history_demo_first_version, k_first_text}, std::pair{k_history_demo_second_version, k_current_text}})
        attributes.emplace_back("user.jux.history-content." + std::string(id), std::string(text));
    if (auto written = write_demo_file(document, k_current_text, attributes); !written)
        return std::unexpected(written.error());

    // The rest of the workspace the document lives in.
    auto release = zip_archive({{"release/main.cpp", "int main() { return 0; }\n"}, {"release/README.md", "# Release build\n"}});
    if (!release)
        return std::unexpected(release.error());
    auto report = zip_archive({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "<w:document/>"}});
    auto budget = zip_archive({{"[Content_Types].xml", "<Types/>"}, {"xl/workbook.xml", "<workbook/>"}});
    if (!report || !budget)
        return std::unexpected(report ? budget.error() : report.error());
    const std::pair<const char*, const std::string*> extras[] = {
        {"notes.md", nullptr}, {"release.zip", &*release}, {"Report.docx", &*report}, {"Budget.xlsx", &*budget}};
    for (auto [name, bytes] : extras)
        if (auto written = write_demo_file(*folder / name, bytes ? std::string_view(*bytes) : "# Notes\n\n- Launch on Monday\n"); !written)
            return std::unexpected(written.error());
    ::setenv("KAVO_WORKSPACE_ROOTS", folder->c_str(), 1);
    return *folder;
}

}
