#include "sharing/identity_directory.hpp"

#include "kavo_services/error.hpp"

#include "kavo_collab/json_fields.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files::sharing {

namespace {

namespace id = kavo_user_identity;

std::string unavailable(int errnum) { return "Identity directory unavailable: " + kavo_services::system_error_text(errnum); }
std::string invalid(std::string_view why) { return "Identity directory is invalid: " + std::string(why); }

// Reads at most `bound` + 1 bytes, so that a file that grows after its size was checked is still
// refused rather than read without limit.
std::expected<std::string, int> read_bounded(const std::filesystem::path& path, size_t bound)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::unexpected(errno);
    std::string bytes(bound + 1, '\0');
    size_t used = 0;
    while (used < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return std::unexpected(err);
        }
        if (n == 0)
            break;
        used += size_t(n);
    }
    ::close(fd);
    bytes.resize(used);
    return bytes;
}

CertifiedDevice device_from(const id::DeviceCert& c)
{
    return {*id::trimmed_name(c.device_label), c.device_public_key, c.capabilities, c.issued_at_ns, c.expires_at_ns};
}

std::string hex(std::span<const uint8_t> bytes) { return id::key_text(bytes); }

}

std::vector<PublicKey> Person::delivery_keys(uint64_t now) const
{
    std::vector<PublicKey> keys;
    for (const auto& d : devices)
        if (d.delivers_at(now))
            keys.push_back(d.key);
    return keys;
}

const Person* IdentityDirectory::find(const PublicKey& root_key) const
{
    for (const auto& p : people)
        if (p.root_key == root_key)
            return &p;
    return nullptr;
}

std::filesystem::path identity_directory_path()
{
    const char* value = std::getenv("KAVO_TRUSTED_IDENTITIES");
    if (value && *value)
        return value;
    return std::filesystem::path(std::string(k_default_identity_directory));
}

uint64_t now_ns()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return ns < 0 ? 0 : uint64_t(ns);
}

std::expected<IdentityDirectory, std::string> parse_identity_directory(std::string_view bytes, uint64_t now)
{
    auto document = kavo_collab::parse_json(bytes);
    if (!document)
        return std::unexpected(invalid("not a JSON text"));
    auto root = document->root();
    std::optional<uint64_t> schema;
    if (root.is_object())
        if (auto member = root.find("schema_version"))
            schema = member->unsigned_integer();
    IdentityDirectory directory;
    if (schema == 2) {
        auto parsed = id::TrustedIdentityProjectionV2::from_json(root);
        if (!parsed)
            return std::unexpected(invalid(parsed.error()));
        if (auto valid = parsed->validate(now); !valid)
            return std::unexpected(invalid(valid.error()));
        for (const auto& h : parsed->humans) {
            Person person{*id::trimmed_name(h.display_name), h.root_public_key, {}};
            for (const auto& d : h.devices)
                person.devices.push_back(device_from(d.certificate));
            directory.people.push_back(std::move(person));
        }
        return directory;
    }
    if (schema != 1)
        return std::unexpected("Identity directory has an unsupported schema");
    auto parsed = id::TrustedIdentityProjectionV1::from_json(root);
    if (!parsed)
        return std::unexpected(invalid(parsed.error()));
    // The people rules, each with its own message, in file order; the validator then checks
    // whatever else the platform requires of the directory.
    std::vector<PublicKey> seen;
    for (const auto& h : parsed->humans) {
        if (!id::is_valid_point(h.root_public_key))
            return std::unexpected("Identity directory contains an invalid human root key");
        if (std::find(seen.begin(), seen.end(), h.root_public_key) != seen.end())
            return std::unexpected("Identity directory contains a duplicate human root key");
        seen.push_back(h.root_public_key);
        auto name = id::trimmed_name(h.display_name);
        if (!name)
            return std::unexpected("Identity directory contains an invalid display name");
        directory.people.push_back({std::move(*name), h.root_public_key, {}});
    }
    if (auto valid = parsed->validate(); !valid)
        return std::unexpected(invalid(valid.error()));
    return directory;
}

std::expected<IdentityDirectory, std::string> load_identity_directory(const std::filesystem::path& path, uint64_t now)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return IdentityDirectory{};
        return std::unexpected(unavailable(errno));
    }
    if (uint64_t(st.st_size) > k_identity_directory_bound)
        return std::unexpected("Identity directory exceeds its size bound");
    auto bytes = read_bounded(path, k_identity_directory_bound);
    if (!bytes)
        return std::unexpected(unavailable(bytes.error()));
    if (bytes->size() > k_identity_directory_bound)
        return std::unexpected("Identity directory exceeds its size bound");
    return parse_identity_directory(*bytes, now);
}

std::expected<IdentityDirectory, std::string> load_identity_directory()
{
    return load_identity_directory(identity_directory_path(), now_ns());
}

std::optional<std::expected<IdentityDirectory, std::string>> IdentityDirectoryWatch::reload(const std::filesystem::path& path, uint64_t now)
{
    struct stat st{};
    std::optional<Stamp> stamp;
    if (::stat(path.c_str(), &st) == 0)
        stamp = Stamp{path, uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                      int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
    if (stamp && stamp == m_loaded)
        return std::nullopt;
    auto loaded = load_identity_directory(path, now);
    // A directory that failed is read again next time: what failed may pass by then (a
    // certificate issued a moment ahead of this clock).
    m_loaded = loaded ? stamp : std::nullopt;
    return loaded;
}

std::string person_name(const IdentityDirectory& directory, const PublicKey& root_key)
{
    if (const Person* p = directory.find(root_key))
        return p->name;
    return hex(std::span(root_key).first(6)) + "…" + hex(std::span(root_key).last(6));
}

std::string key_fingerprint(const PublicKey& key) { return hex(std::span(key).first(6)); }

}
