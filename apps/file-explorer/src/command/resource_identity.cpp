/*
 * Builds stable string identities for folders, entries, places and templates. Each identity is a
 * fixed prefix plus either a record UUID's text or a truncated SHA-256 of the path.
 * index_by_identity recomputes entry_identity for each listed entry, so a lookup hashes every
 * entry that has no record.
 */
#include "command/resource_identity.hpp"

#include "kavo_collab/uuid.hpp"
#include "kavo_services/hex.hpp"
#include "kavo_services/utf8.hpp"

#include <sodium.h>

namespace files::app {

std::string local_resource_id(const std::filesystem::path& path)
{
    // The domain string ends in a backslash and the digit zero, not in a NUL byte.
    static constexpr std::string_view k_domain = "kavo.files.local-resource.v1\\0";
    // The native bytes are hashed, so two spellings of the same location give different ids.
    const std::string& bytes = path.native();
    unsigned char length[8];
    // Writes the byte count big-endian into 8 bytes; a 5-byte path gives seven zero bytes then 05.
    // The length marks where the path bytes end in the hashed stream.
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<unsigned char>(uint64_t(bytes.size()) >> (56 - 8 * i));
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(k_domain.data()), k_domain.size());
    crypto_hash_sha256_update(&state, length, sizeof length);
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    // Only the first 16 of the 32 digest bytes are kept, giving 32 hex digits.
    return kavo_services::to_hex(std::span<const uint8_t>(digest, 16));
}

std::string uuid_text(const std::array<uint8_t, 16>& uuid) { return kavo_collab::uuid_text(uuid); }

std::optional<std::array<uint8_t, 16>> parse_uuid(std::string_view text) { return kavo_collab::parse_uuid(text); }

std::string folder_identity(const std::filesystem::path& folder) { return "files.folder:" + local_resource_id(folder); }

std::string entry_identity(const model::DirectoryEntry& entry)
{
    // An entry with a record is identified by its UUID, so its identity does not depend on its
    // path.
    if (entry.record_id)
        return "files.record:" + uuid_text(*entry.record_id);
    return "files.entry:" + local_resource_id(entry.path);
}

std::string place_identity(const std::filesystem::path& place) { return "files.place:" + local_resource_id(place); }

std::string template_identity(const std::filesystem::path& template_path)
{
    // Only the file name is used, so two templates with the same name in different folders share
    // an identity.
    return "files.template:" + kavo_services::lossy_utf8(template_path.filename());
}

std::optional<size_t> index_by_identity(const model::EntryList& entries, std::string_view identity)
{
    // Returns the first match in listing order.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entry_identity(entries[i]) == identity)
            return i;
    return std::nullopt;
}

}
