/*
 * Loads or creates the per-application state document, kept as JSON under the state directory.
 * open reads an existing document. When there is none, or it cannot be used, open makes a random
 * actor identifier and tries to write a new document, falling back to memory only. A document is
 * accepted only when it is within the size and nesting limits, is a JSON object, and has an actor
 * of 32 lowercase hex digits. Its content is kept only when that value is an object. The
 * bookkeeping fields record whether the document was created here and whether it is on disk.
 */
#include "kavo_ui/persist.hpp"

#include "automation/json_depth.hpp"
#include "kavo_services/app_dirs.hpp"
#include "kavo_services/atomic_write.hpp"
#include "kavo_services/hex.hpp"

#include <spdlog/spdlog.h>
#include <sodium.h>

#include <fstream>

namespace kavo_ui::persist {

namespace {

constexpr size_t k_actor_bytes = 16;
constexpr size_t k_max_document_bytes = 4 * 1024 * 1024;
// Far deeper than any state an application keeps.
constexpr size_t k_max_document_nesting = 100;

// Decodes exactly 32 lowercase hex digits into 16 bytes; uppercase letters, any other character or
// any other length give nullopt.
std::optional<std::vector<uint8_t>> from_hex(std::string_view text)
{
    if (text.size() != 2 * k_actor_bytes)
        return std::nullopt;
    std::vector<uint8_t> out;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(uint8_t(hi * 16 + lo));
    }
    return out;
}

// Reads at most one byte past the limit, so an oversized file is detected without reading it all.
// A missing file and a file of limit + 1 bytes or more both give nullopt.
std::optional<StateDocument> read_document(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text;
    text.resize(k_max_document_bytes + 1);
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    if (text.size() > k_max_document_bytes)
        return std::nullopt;
    return parse_document(text);
}

// The document is replaced whole and synced: a crash leaves the old one or the new one.
bool write_document(const std::filesystem::path& file, const StateDocument& doc)
{
    std::error_code ec;
    // The parent folders are created first; if that fails, nothing is written and false is
    // returned.
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec)
        return false;
    nlohmann::ordered_json json = {{"actor", kavo_services::to_hex(doc.actor)}, {"content", doc.content}};
    auto written = kavo_services::write_file_atomically(file, json.dump());
    if (!written)
        spdlog::info("persist: {}", written.error().text);
    return written.has_value();
}

}

std::optional<StateDocument> parse_document(std::string_view text)
{
    // Deeper text would take the start-up down rather than fail: copying or printing the content
    // recurses once per level.
    if (json_nested_deeper_than(text, k_max_document_nesting))
        return std::nullopt;
    // With exceptions off, malformed text parses to a discarded value, which is not an object and
    // so is rejected below.
    auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!json.is_object() || !json.contains("actor") || !json["actor"].is_string())
        return std::nullopt;
    auto actor = from_hex(json["actor"].get<std::string>());
    if (!actor)
        return std::nullopt;
    StateDocument doc;
    doc.actor = std::move(*actor);
    // A missing or non-object content leaves doc.content at its default.
    if (json.contains("content") && json["content"].is_object())
        doc.content = std::move(json["content"]);
    return doc;
}

AppState open(std::string_view app_id)
{
    AppState state;
    auto base = kavo_services::AppDirs::state_dir();
    if (base)
        state.bookkeeping.file = *base / "kavo-ui" / app_id / "state.json";
    if (!state.bookkeeping.file.empty()) {
        if (auto doc = read_document(state.bookkeeping.file)) {
            state.document = std::move(*doc);
            state.bookkeeping.stored = true;
            return state;
        }
    }
    if (sodium_init() < 0)
        spdlog::warn("persist: random source unavailable");
    // Reached only when nothing usable was read, so a fresh 16-byte random actor identifies this
    // installation.
    state.document.actor.resize(k_actor_bytes);
    randombytes_buf(state.document.actor.data(), k_actor_bytes);
    state.bookkeeping.created = true;
    if (!state.bookkeeping.file.empty())
        state.bookkeeping.stored = write_document(state.bookkeeping.file, state.document);
    if (!state.bookkeeping.stored)
        spdlog::info("persist: state document kept in memory only");
    return state;
}

}
