/*
 * Small value helpers for the store: random UUIDs and their parsing through libuuid, hexadecimal
 * checks and decoding, SHA-256 digests of files and byte strings through libsodium, the wall-clock
 * time in milliseconds, and truncation that keeps UTF-8 sequences whole. The functions keep no
 * state and do not depend on one another except through the shared digest formatting.
 */
#include "store/values.hpp"

#include "kavo_services/hex.hpp"
#include "kavo_services/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>
#include <uuid/uuid.h>

namespace kavo_platformd {

std::string new_uuid()
{
    uuid_t id;
    uuid_generate_random(id);
    // 36 characters of canonical text plus the terminating NUL that uuid_unparse_lower writes.
    char text[37];
    uuid_unparse_lower(id, text);
    return text;
}

std::optional<std::array<uint8_t, 16>> uuid_bytes(std::string_view text)
{
    // uuid_parse needs a NUL-terminated string, so the view is copied; the length check first
    // limits input to the canonical 36 characters.
    if (text.size() != 36)
        return std::nullopt;
    std::string terminated(text);
    uuid_t id;
    if (uuid_parse(terminated.c_str(), id) != 0)
        return std::nullopt;
    std::array<uint8_t, 16> bytes;
    std::copy(std::begin(id), std::end(id), bytes.begin());
    return bytes;
}

bool is_nil_uuid(std::string_view text)
{
    auto bytes = uuid_bytes(text);
    // Text that is not a UUID at all is not nil; only sixteen zero bytes are.
    return bytes && std::all_of(bytes->begin(), bytes->end(), [](uint8_t b) { return b == 0; });
}

bool is_hex_of(std::string_view text, size_t bytes)
{
    return text.size() == bytes * 2
        && std::all_of(text.begin(), text.end(), [](char c) { return kavo_services::hex_digit_value(c) >= 0; });
}

std::optional<std::string> from_hex(std::string_view text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = kavo_services::hex_digit_value(text[i]);
        int low = kavo_services::hex_digit_value(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Each pair gives one byte, e.g. "4f" gives 4*16+15 = 79. An empty text gives an empty
        // string.
        bytes.push_back(char(high * 16 + low));
    }
    return bytes;
}

namespace {

std::string hex_of_digest(const unsigned char (&digest)[crypto_hash_sha256_BYTES])
{
    return kavo_services::to_hex(std::span<const uint8_t>(digest, sizeof digest));
}

}

std::expected<std::string, int> sha256_of_file(int dir_fd, const std::string& relative_path)
{
    // An empty path opens `dir_fd`'s own directory as ".". O_NOFOLLOW makes a symbolic link as the
    // last component fail with an errno instead of hashing its target.
    kavo_services::UniqueFd fd(::openat(dir_fd, relative_path.empty() ? "." : relative_path.c_str(),
                                        O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return std::unexpected(errno);
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    // Reads in 64 KiB pieces, so a file of any size is hashed without holding it in memory.
    unsigned char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        // A read cut short by a signal is retried; any other error abandons the digest and gives
        // its errno.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(errno);
        if (n == 0)
            break;
        crypto_hash_sha256_update(&state, buffer, size_t(n));
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return hex_of_digest(digest);
}

std::string sha256_hex(std::string_view bytes)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return hex_of_digest(digest);
}

uint64_t now_ms()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::string_view utf8_prefix_bytes(std::string_view text, size_t max_bytes)
{
    if (text.size() <= max_bytes)
        return text;
    size_t end = max_bytes;
    // Step back over continuation bytes to the start of the sequence that would be cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

}
