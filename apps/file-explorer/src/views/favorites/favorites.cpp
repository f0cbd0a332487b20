#include "views/favorites/favorites.hpp"

#include "i18n/catalog.hpp"
#include "kavo_services/error.hpp"
#include "kavo_services/unique_fd.hpp"
#include "kavo_services/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <expected>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files::views {

namespace {

using kavo_services::Error;
using kavo_services::UniqueFd;

// The file holds folder paths; anything far larger is not a favourites file.
constexpr size_t k_max_file = 1 << 20;

std::string_view trim(std::string_view s)
{
    auto first = s.find_first_not_of(" \t\r\f\v");
    if (first == std::string_view::npos)
        return {};
    auto last = s.find_last_not_of(" \t\r\f\v");
    return s.substr(first, last - first + 1);
}

std::optional<PlaceKind> kind_of(kavo_ui::UserDirKind kind)
{
    switch (kind) {
    case kavo_ui::UserDirKind::Documents: return PlaceKind::Documents;
    case kavo_ui::UserDirKind::Downloads: return PlaceKind::Downloads;
    case kavo_ui::UserDirKind::Pictures: return PlaceKind::Pictures;
    case kavo_ui::UserDirKind::Music: return PlaceKind::Music;
    case kavo_ui::UserDirKind::Videos: return PlaceKind::Videos;
    default: return std::nullopt;
    }
}

Place home_place(const std::filesystem::path& home) { return {i18n::t("files-place-home"), home, true, PlaceKind::Home}; }

// A line names a folder when it is an absolute path the system can be handed.
bool names_a_folder(std::string_view line) { return line.starts_with('/') && line.find('\0') == std::string_view::npos; }

// A path is written only when loading its line gives the same path back.
bool reads_back(std::string_view path)
{
    return names_a_folder(path) && path.find('\n') == std::string_view::npos && trim(path).size() == path.size();
}

using FileBytes = std::expected<std::optional<std::string>, Error>;

// The file's bytes, or none when there is no file. A file that exists but cannot be read whole
// (no regular file, unreadable, larger than the bound) is an error.
FileBytes read_file(const std::filesystem::path& file)
{
    // Non-blocking, so that a FIFO in its place cannot hang the start.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        if (errno == ENOENT)
            return std::nullopt;
        return std::unexpected(Error::from_errno(errno, "open"));
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return std::unexpected(Error::from_errno(errno, "stat"));
    if (!S_ISREG(st.st_mode))
        return std::unexpected(Error{"not a regular file"});
    std::string bytes;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(Error::from_errno(errno, "read"));
        if (n == 0)
            return bytes;
        if (bytes.size() + size_t(n) > k_max_file)
            return std::unexpected(Error::from_errno(EFBIG));
        bytes.append(buffer, size_t(n));
    }
}

// Replaces `file` with `bytes` through a new file beside it that is synced before it is renamed
// over the old one: after a crash the file holds either the old or the new contents, never part
// of them.
std::expected<void, Error> replace_file(const std::filesystem::path& file, std::string_view bytes)
{
    std::string staging = (file.parent_path() / ("." + file.filename().native() + ".XXXXXX")).native();
    UniqueFd fd(::mkostemp(staging.data(), O_CLOEXEC));
    if (!fd)
        return std::unexpected(Error::from_errno(errno, "create"));
    auto fail = [&](std::string_view step) {
        int errnum = errno;
        ::unlink(staging.c_str());
        return std::unexpected(Error::from_errno(errnum, step));
    };
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail("write");
        done += size_t(n);
    }
    if (::fsync(fd.get()) != 0)
        return fail("fsync");
    if (::close(fd.release()) != 0)
        return fail("close");
    if (::rename(staging.c_str(), file.c_str()) != 0)
        return fail("rename");
    // The rename is durable once the folder is.
    if (UniqueFd folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder)
        ::fsync(folder.get());
    return {};
}

}

Place classify_place(const std::filesystem::path& path, const kavo_ui::UserDirs& dirs)
{
    auto kind = dirs.classify(path);
    if (kind == kavo_ui::UserDirKind::Home)
        return home_place(path);
    auto name = path.lexically_normal();
    if (!name.has_filename() && name != name.root_path())
        name = name.parent_path();
    std::string label = kavo_services::lossy_utf8(name.filename());
    if (label.empty())
        label = kavo_services::lossy_utf8(path);
    Place place{label, path, false, PlaceKind::Folder};
    if (kind)
        if (auto k = kind_of(*kind))
            place.kind = *k;
    return place;
}

std::vector<Place> Favorites::defaults(const kavo_ui::UserDirs& dirs)
{
    std::vector<Place> places{home_place(dirs.home())};
    for (const auto& content : dirs.content_places())
        places.push_back({content.label, content.path, false, kind_of(content.kind).value_or(PlaceKind::Folder)});
    return places;
}

Favorites Favorites::load(const std::optional<std::filesystem::path>& config_dir, const kavo_ui::UserDirs& dirs)
{
    Favorites favorites;
    favorites.m_config_dir = config_dir;
    FileBytes text = config_dir ? read_file(*config_dir / "favorites") : FileBytes{};
    if (!text) {
        favorites.m_may_write = false;  // what it holds is unknown, so it must not be replaced
    } else if (*text) {
        std::string_view rest = **text;
        while (!rest.empty()) {
            size_t nl = rest.find('\n');
            std::string_view raw = rest.substr(0, nl);
            rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
            std::string_view line = trim(raw);
            if (line.empty())
                continue;
            if (names_a_folder(line))
                favorites.m_places.push_back(classify_place(std::filesystem::path(std::string(line)), dirs));
            else
                favorites.m_kept_lines.emplace_back(raw);
        }
    }
    if (favorites.m_places.empty())
        favorites.m_places = defaults(dirs);
    return favorites;
}

bool Favorites::contains(const std::filesystem::path& path) const
{
    return std::any_of(m_places.begin(), m_places.end(), [&](const Place& p) { return p.path == path; });
}

void Favorites::add(Place place) { m_places.push_back(std::move(place)); }

bool Favorites::remove(const std::filesystem::path& path)
{
    auto before = m_places.size();
    std::erase_if(m_places, [&](const Place& p) { return p.path == path && !p.is_home; });
    return m_places.size() != before;
}

bool Favorites::reorder(size_t from, size_t to)
{
    if (from >= m_places.size() || to >= m_places.size() || from == to)
        return false;
    Place moved = std::move(m_places[from]);
    m_places.erase(m_places.begin() + long(from));
    m_places.insert(m_places.begin() + long(to), std::move(moved));
    return true;
}

void Favorites::save() const
{
    if (!m_config_dir || !m_may_write)
        return;
    std::string text;
    bool first = true;
    auto append_line = [&](std::string_view line) {
        if (!first)
            text.push_back('\n');
        text.append(line);
        first = false;
    };
    for (const auto& place : m_places)
        if (reads_back(place.path.native()))
            append_line(place.path.native());
    for (const auto& line : m_kept_lines)
        append_line(line);
    std::error_code ec;
    std::filesystem::create_directories(*m_config_dir, ec);
    (void)replace_file(*m_config_dir / "favorites", text);
}

}
