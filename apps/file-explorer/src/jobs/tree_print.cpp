/*
 * Fingerprints a file tree as a SHA-256 digest. Each entry is fed as seven numeric fields followed
 * by its path below the item, starting with the item itself under an empty path. print_tree reads
 * these entries from disk in walk order. TreePrintBuilder instead gathers known entries in any
 * order and sorts them with walked_before, so both ways produce the same digest for the same tree.
 */
#include "jobs/tree_print.hpp"

#include "kavo_services/error.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

namespace files::jobs {

namespace {

using std::filesystem::path;

std::array<uint64_t, 7> fields_of(std::string_view relative, const struct stat& status)
{
    // The first field is the path's length, so the digest marks where each path ends and the bytes
    // of one entry cannot merge into the next.
    return {uint64_t(relative.size()), uint64_t(status.st_dev), uint64_t(status.st_ino), uint64_t(status.st_mode & S_IFMT),
            uint64_t(status.st_size), uint64_t(status.st_mtim.tv_sec), uint64_t(status.st_mtim.tv_nsec)};
}

// Feeds one entry into the digest: its path below the item and what tells it apart.
void add_entry(crypto_hash_sha256_state& state, std::string_view relative, const std::array<uint64_t, 7>& fields)
{
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(fields.data()), sizeof fields);
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(relative.data()), relative.size());
}

// Adds the entries of the folder open on `fd` below `relative`, in name order.
std::expected<void, std::string> print_folder(int fd, const std::string& relative, crypto_hash_sha256_state& state, uint64_t& entries)
{
    // fdopendir takes ownership of fd on success, so closedir frees it later; on failure fd is
    // closed here instead.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        int error = errno;
        ::close(fd);
        return std::unexpected(kavo_services::system_error_text(error));
    }
    std::vector<std::string> names;
    while (dirent* d = ::readdir(dir)) {
        std::string_view name(d->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    // Sorting the names makes the digest independent of the order readdir returns them in.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        struct stat status {};
        // Entries are checked without following links, so a symlink is hashed as a link and never
        // entered.
        if (::fstatat(::dirfd(dir), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            int error = errno;
            ::closedir(dir);
            return std::unexpected(kavo_services::system_error_text(error));
        }
        std::string below = relative.empty() ? name : relative + "/" + name;
        add_entry(state, below, fields_of(below, status));
        ++entries;
        if (S_ISDIR(status.st_mode)) {
            // The child descriptor goes to the recursive call, which closes it on every path.
            int child = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                int error = errno;
                ::closedir(dir);
                return std::unexpected(kavo_services::system_error_text(error));
            }
            if (auto printed = print_folder(child, below, state, entries); !printed) {
                ::closedir(dir);
                return printed;
            }
        }
    }
    ::closedir(dir);
    return {};
}

// The order in which print_tree meets entries: the names of a folder sorted bytewise, each
// followed by what is inside it. On whole paths that is a bytewise order in which "/" sorts
// before every other byte, since a name ends where its "/" stands.
bool walked_before(std::string_view a, std::string_view b)
{
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (a[i] == b[i])
            continue;
        // A "/" ends a name, so it sorts before any other byte: for "a/b" against "a-c", "a/b"
        // comes first even though "-" is below "/", because the walk visits folder "a" and its
        // contents before "a-c".
        if (a[i] == '/' || b[i] == '/')
            return a[i] == '/';
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    // When one path is a prefix of the other, the shorter comes first, so a folder precedes its
    // contents.
    return a.size() < b.size();
}

}

std::expected<TreePrint, std::string> print_tree(const path& item)
{
    struct stat status {};
    if (::lstat(item.c_str(), &status) != 0)
        return std::unexpected(kavo_services::system_error_text(errno));
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    // The item itself is the first entry, and its path below itself is empty.
    add_entry(state, "", fields_of("", status));
    TreePrint print;
    print.entries = 1;
    if (S_ISDIR(status.st_mode)) {
        int fd = ::open(item.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return std::unexpected(kavo_services::system_error_text(errno));
        if (auto printed = print_folder(fd, "", state, print.entries); !printed)
            return std::unexpected(printed.error());
    }
    crypto_hash_sha256_final(&state, print.digest.data());
    return print;
}

bool changed_since(const path& item, const TreePrint& print)
{
    auto now = print_tree(item);
    // A tree that can no longer be printed, for example because it is gone, counts as changed.
    return !now || *now != print;
}

void TreePrintBuilder::add(std::string relative, const struct stat& status)
{
    auto fields = fields_of(relative, status);
    m_entries.push_back({std::move(relative), fields});
}

void TreePrintBuilder::descend(std::string_view folder)
{
    std::erase_if(m_entries, [&](const Entry& entry) {
        // Removes every entry that is not strictly below the folder, including the folder itself.
        return !(entry.relative.size() > folder.size() && entry.relative.starts_with(folder) && entry.relative[folder.size()] == '/');
    });
    for (Entry& entry : m_entries) {
        entry.relative.erase(0, folder.size() + 1);
        // After the "folder/" prefix is cut, the length field is updated to match: "a/b/c"
        // descended into "a" becomes "b/c" with length 3.
        entry.fields[0] = entry.relative.size();
    }
}

TreePrint TreePrintBuilder::finish(const struct stat& item) &&
{
    // Sorting puts the entries in the order print_folder visits them, so the digests agree.
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) { return walked_before(a.relative, b.relative); });
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    add_entry(state, "", fields_of("", item));
    for (const Entry& entry : m_entries)
        add_entry(state, entry.relative, entry.fields);
    TreePrint print;
    // The count includes the item itself, as print_tree's does.
    print.entries = m_entries.size() + 1;
    crypto_hash_sha256_final(&state, print.digest.data());
    m_entries.clear();
    return print;
}

}
