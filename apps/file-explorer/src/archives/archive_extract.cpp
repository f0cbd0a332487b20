#include "archives/archive_extract.hpp"

#include "archives/archive_names.hpp"
#include "archives/archive_paths.hpp"
#include "archives/archive_reader.hpp"
#include "archives/extraction_folder.hpp"
#include "fileops/names.hpp"

#include "i18n/catalog.hpp"
#include "jobs/job_progress.hpp"
#include "kavo_services/error.hpp"
#include "kavo_services/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace files::fileops {

namespace {

using kavo_services::Error;

// What a member keeps once written; its attributes move out of it.
KeptAttributes kept_of(ArchiveMember& member)
{
    KeptAttributes kept {member.permissions, std::nullopt, std::move(member.attributes)};
    if (member.mtime_seconds)
        kept.modified = timespec {time_t(*member.mtime_seconds), long(member.mtime_nanoseconds)};
    return kept;
}

// Gives a written file what it keeps and, with `print`, adds it to the print of the extraction:
// its status is final then, and read from the open file it costs no lookup of its path.
std::expected<void, Error> finish_file(ExtractionFolder& folder, int fd, std::string_view path, const KeptAttributes& kept,
                                       jobs::TreePrintBuilder* print)
{
    struct stat status {};
    KAVO_TRY(folder.keep_file_attributes(fd, path, kept, print ? &status : nullptr));
    if (print)
        print->add(std::string(path), status);
    return {};
}

std::expected<void, Error> write_file(ArchiveReader& reader, ExtractionFolder& folder, std::string_view path, const KeptAttributes& kept,
                                      jobs::TreePrintBuilder* print)
{
    UniqueFd file = KAVO_TRY(folder.create_file(path));
    KAVO_TRY(reader.copy_data_to(file.get()));
    KAVO_TRY(finish_file(folder, file.get(), path, kept, print));
    // Some file systems report a failed write only when the file is closed.
    if (::close(file.release()) != 0)
        return std::unexpected(Error::from_errno(errno, kavo_services::lossy_utf8(path)));
    return {};
}

// Writes the member that the reader returned last at `target` inside the folder.
std::expected<void, Error> write_member(ArchiveReader& reader, ExtractionFolder& folder, ArchiveMember& member, std::string_view target,
                                        jobs::TreePrintBuilder* print = nullptr)
{
    switch (member.type) {
    case ArchiveMember::Type::Folder: return folder.make_folder(target, kept_of(member));
    case ArchiveMember::Type::File: return write_file(reader, folder, target, kept_of(member), print);
    case ArchiveMember::Type::Other: break;
    }
    return {};
}

// A whole archive is read on one thread and written on another: reading and inflating the
// members is about a third of the work and creating and writing their files the rest, and on one
// thread each would wait for the other. What the reading thread hands over is a Piece: a folder to make, or a
// run of one file's data (its first run creates the file, its last one closes it). The writing
// thread works through them in order, so every member is written as it was one after the other
// and the first failure in member order is the one reported.
struct Piece {
    enum class Kind { Folder, File };
    Kind kind = Kind::File;
    std::string path;  // of the member, for its errors too
    bool first = false;
    bool last = false;
    bool extend = false;  // last run of a sparse member that ends in a hole: extend to declared_size
    uint64_t declared_size = 0;
    std::string bytes {};
    std::vector<std::pair<uint64_t, size_t>> blocks {};  // consecutive in `bytes`: file offset, length
    KeptAttributes kept {};  // of a folder, or with the last run of a file
};

// A file's data is handed over in runs of about this size, and the reading thread waits while
// this much, or this many pieces, wait to be written, so that a big member or a fast reader never
// holds more than a few megabytes.
constexpr size_t k_piece_bytes = size_t(1) << 20;
constexpr size_t k_queued_bytes = size_t(16) << 20;
constexpr size_t k_queued_pieces = 4096;

class PieceQueue {
public:
    // Waits for room; false once the writer has failed, when nothing more will be written.
    bool push(Piece piece)
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_failed || (m_bytes < k_queued_bytes && m_pieces.size() < k_queued_pieces); });
        if (m_failed)
            return false;
        m_bytes += piece.bytes.size();
        m_pieces.push_back(std::move(piece));
        m_ready.notify_one();
        return true;
    }

    // Waits for pieces and takes all of them; false when none will come any more.
    bool take(std::deque<Piece>& pieces)
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return m_closed || !m_pieces.empty(); });
        if (m_pieces.empty())
            return false;
        pieces.swap(m_pieces);
        m_bytes = 0;
        m_room.notify_one();
        return true;
    }

    // Nothing more will be pushed.
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_ready.notify_one();
    }

    // Nothing more will be written; the reader stops at its next push.
    void fail()
    {
        std::lock_guard lock(m_mutex);
        m_failed = true;
        m_pieces.clear();
        m_room.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::deque<Piece> m_pieces;
    size_t m_bytes = 0;
    bool m_closed = false;
    bool m_failed = false;
};

std::expected<void, Error> write_piece(Piece& piece, ExtractionFolder& folder, UniqueFd& file, jobs::TreePrintBuilder* print)
{
    auto failure = [&](int error) { return std::unexpected(Error::from_errno(error, kavo_services::lossy_utf8(std::string_view(piece.path)))); };
    if (piece.kind == Piece::Kind::Folder)
        return folder.make_folder(piece.path, std::move(piece.kept));
    if (piece.first)
        file = KAVO_TRY(folder.create_file(piece.path));
    const char* bytes = piece.bytes.data();
    for (auto [offset, length] : piece.blocks) {
        for (size_t done = 0; done < length;) {
            ssize_t n = ::pwrite(file.get(), bytes + done, length - done, off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return failure(errno);
            done += size_t(n);
        }
        bytes += length;
    }
    if (!piece.last)
        return {};
    if (piece.extend && ::ftruncate(file.get(), off_t(piece.declared_size)) != 0)
        return failure(errno);
    KAVO_TRY(finish_file(folder, file.get(), piece.path, piece.kept, print));
    // Some file systems report a failed write only when the file is closed.
    if (::close(file.release()) != 0)
        return failure(errno);
    return {};
}

// The writing thread: everything handed over, in order, until the first failure.
std::optional<Error> write_pieces(PieceQueue& queue, ExtractionFolder& folder, jobs::JobProgress* progress, jobs::TreePrintBuilder* print)
{
    std::deque<Piece> pieces;
    UniqueFd file;
    while (queue.take(pieces)) {
        for (Piece& piece : pieces) {
            if (auto written = write_piece(piece, folder, file, print); !written) {
                queue.fail();
                return std::move(written.error());
            }
            if (piece.last && progress)
                progress->item_done();
        }
        pieces.clear();
    }
    return std::nullopt;
}

// The reading thread: hands every member over and names the files. It returns early, with
// success, when the writer has failed, whose failure comes first in member order.
std::expected<void, Error> read_members(ArchiveReader& reader, PieceQueue& queue, jobs::JobProgress* progress,
                                        std::vector<std::string>& files)
{
    // Stands for the writer's failure inside read_data, which then returns at once.
    const Error writer_failed = Error::text_only("the writer failed");
    for (;;) {
        if (jobs::cancel_requested())
            return std::unexpected(Error::text_only(std::string(jobs::k_cancelled)));
        std::optional<ArchiveMember> member = KAVO_TRY(reader.next());
        if (!member)
            return {};
        if (progress)
            progress->set_current(member->path);
        if (member->type == ArchiveMember::Type::Other) {
            if (progress)
                progress->item_done();
            continue;
        }
        if (member->type == ArchiveMember::Type::Folder) {
            if (!queue.push({.kind = Piece::Kind::Folder, .path = member->path, .last = true, .kept = kept_of(*member)}))
                return {};
            continue;
        }
        Piece piece {.kind = Piece::Kind::File, .path = member->path, .first = true};
        bool stopped = false;
        auto extend = reader.read_data([&](std::span<const char> bytes, uint64_t offset) -> std::expected<void, Error> {
            if (!piece.bytes.empty() && piece.bytes.size() + bytes.size() > k_piece_bytes) {
                Piece next {.kind = Piece::Kind::File, .path = piece.path};
                if (!queue.push(std::exchange(piece, std::move(next)))) {
                    stopped = true;
                    return std::unexpected(writer_failed);
                }
            }
            piece.bytes.append(bytes.data(), bytes.size());
            piece.blocks.emplace_back(offset, bytes.size());
            return {};
        });
        if (stopped)
            return {};
        if (!extend)
            return std::unexpected(std::move(extend.error()));
        piece.last = true;
        piece.extend = *extend;
        piece.declared_size = reader.declared_size();
        piece.kept = kept_of(*member);
        if (!queue.push(std::move(piece)))
            return {};
        files.push_back(std::move(member->path));
    }
}

// The same on this thread alone, when no second thread can be had.
std::expected<std::vector<std::string>, Error> write_members_here(ArchiveReader& reader, ExtractionFolder& folder,
                                                                  jobs::JobProgress* progress, jobs::TreePrintBuilder* print)
{
    std::vector<std::string> files;
    for (;;) {
        if (jobs::cancel_requested())
            return std::unexpected(Error::text_only(std::string(jobs::k_cancelled)));
        std::optional<ArchiveMember> member = KAVO_TRY(reader.next());
        if (!member)
            return files;
        if (progress)
            progress->set_current(member->path);
        KAVO_TRY(write_member(reader, folder, *member, member->path, print));
        if (progress)
            progress->item_done();
        if (member->type == ArchiveMember::Type::File)
            files.push_back(std::move(member->path));
    }
}

// Writes every member; with `print`, each file written is added to it (the folders are added
// once they are settled).
std::expected<std::vector<std::string>, Error> write_members(ArchiveReader& reader, ExtractionFolder& folder,
                                                             jobs::TreePrintBuilder* print = nullptr)
{
    jobs::JobProgress* progress = jobs::current_progress();
    if (progress) {
        progress->set_items_total(reader.planned().entries());
        progress->add_bytes_total(reader.planned().declared_bytes());
    }
    PieceQueue queue;
    std::optional<Error> write_failure;
    std::jthread writer;
    // Declared after the writer so that it is destroyed first: the writer is released before it
    // is joined, also when the reading leaves by an exception.
    struct CloseOnExit {
        PieceQueue& queue;
        ~CloseOnExit() { queue.close(); }
    } close_on_exit {queue};
    try {
        writer = std::jthread([&] {
            // Nothing may escape the thread; the reader learns of the failure at its next push.
            try {
                write_failure = write_pieces(queue, folder, progress, print);
            } catch (const std::bad_alloc&) {
                write_failure = Error::from_errno(ENOMEM);
                queue.fail();
            }
        });
    } catch (const std::system_error&) {
        return write_members_here(reader, folder, progress, print);
    }
    std::vector<std::string> files;
    std::expected<void, Error> read = read_members(reader, queue, progress, files);
    queue.close();
    writer.join();
    if (write_failure)
        return std::unexpected(std::move(*write_failure));
    if (!read)
        return std::unexpected(std::move(read.error()));
    return files;
}

// One item to copy out of an archive: a member and everything below it.
struct SelectedItem {
    // The member path, rebuilt by the entry path rule.
    std::string path;
    // Its final component: its name in the extraction folder, and the name it is placed under.
    std::string name;
    std::optional<Error> error;
    bool found = false;
    bool is_folder = false;
};

class Selection {
public:
    explicit Selection(const std::vector<std::filesystem::path>& items) : m_items(items.size())
    {
        for (size_t i = 0; i < items.size(); ++i) {
            SelectedItem& item = m_items[i];
            auto path = normalize_entry_name(items[i].native());
            if (!path)
                item.error = std::move(path.error());
            else if (path->empty())
                item.error = Error::text_only(std::string(k_empty_entry));
            else
                item.path = std::move(*path);
            item.name = item.path.substr(item.path.rfind('/') + 1);
        }
        // The views point into m_items, which is not resized from here on.
        std::unordered_map<std::string_view, size_t> names;
        for (size_t i = 0; i < m_items.size(); ++i) {
            SelectedItem& item = m_items[i];
            if (item.error)
                continue;
            if (!names.emplace(item.name, i).second)
                item.error = Error::text_only(std::string(k_member_name_twice));
            else
                m_by_path.emplace(item.path, i);
        }
    }

    bool empty() const { return m_by_path.empty(); }
    std::vector<SelectedItem>& items() { return m_items; }

    // The item a member belongs to and the member's path below it ("" for the item itself, else
    // starting with "/"). Only the member's own path and the folders above it are looked up, so
    // a large archive with a small selection costs a few lookups per member.
    std::optional<std::pair<SelectedItem*, std::string_view>> owner_of(std::string_view path)
    {
        for (size_t slash = path.find('/');; slash = path.find('/', slash + 1)) {
            std::string_view prefix = path.substr(0, slash);
            if (auto found = m_by_path.find(prefix); found != m_by_path.end())
                return std::pair {&m_items[found->second], path.substr(prefix.size())};
            if (slash == std::string_view::npos)
                return std::nullopt;
        }
    }

    void fail_all(const Error& error)
    {
        for (SelectedItem& item : m_items)
            if (!item.error)
                item.error = error;
    }

private:
    std::vector<SelectedItem> m_items;
    std::unordered_map<std::string_view, size_t> m_by_path;
};

// Writes the members of the selected items, each item under its name in the folder. A member
// that cannot be written fails its item only; the archive failing fails the whole read.
std::expected<void, Error> write_selected(ArchiveReader& reader, ExtractionFolder& folder, Selection& selection)
{
    std::string target;
    for (;;) {
        std::optional<ArchiveMember> next = KAVO_TRY(reader.next());
        if (!next)
            return {};
        ArchiveMember& member = *next;
        auto owner = selection.owner_of(member.path);
        if (!owner)
            continue;
        auto [item, below] = *owner;
        if (item->error || (below.empty() && member.type == ArchiveMember::Type::Other))
            continue;
        item->found = true;
        item->is_folder = item->is_folder || !below.empty() || member.type == ArchiveMember::Type::Folder;
        target.assign(item->name).append(below);
        if (auto written = write_member(reader, folder, member, target); !written)
            item->error = std::move(written.error());
    }
}

Error names_exhausted(std::string_view name, const std::filesystem::path& destination)
{
    return Error::text_only(i18n::t_args("files-destination-names-exhausted", {i18n::arg("name", kavo_services::lossy_utf8(name)),
                                                                              i18n::arg("path", kavo_services::lossy_utf8(destination))}));
}

// Moves the item `name` of the extraction folder out into `destination` (the folder's parent)
// under its name or the first free numbered one.
std::expected<std::filesystem::path, Error> move_out_numbered(ExtractionFolder& folder, const std::string& name,
                                                              const std::filesystem::path& destination)
{
    NameParts parts = NameParts::split(std::filesystem::path(name));
    for (unsigned n = 1; n <= k_last_numbered_name; ++n) {
        std::string candidate = numbered_name(parts, n);
        auto moved = folder.move_out(name, candidate);
        if (moved)
            return destination / candidate;
        if (moved.error() != EEXIST)
            return std::unexpected(Error::from_errno(moved.error(), kavo_services::lossy_utf8(std::string_view(candidate))));
    }
    return std::unexpected(names_exhausted(name, destination));
}

// Moves a fully written item out of the extraction folder into `destination` under its name or
// the first free numbered one.
std::expected<std::filesystem::path, Error> place(ExtractionFolder& folder, const SelectedItem& item,
                                                  const std::filesystem::path& destination)
{
    if (!item.found)
        return std::unexpected(Error::text_only(std::string(k_member_not_found)));
    // A folder known only through members that write nothing (a pipe inside it) exists as well.
    if (item.is_folder)
        KAVO_TRY(folder.make_folder(item.name));
    return move_out_numbered(folder, item.name, destination);
}

// Gives the whole extraction folder the first free name of the folder named after the archive.
std::expected<std::filesystem::path, Error> publish_numbered(ExtractionFolder& folder, const std::string& base,
                                                             const std::filesystem::path& destination)
{
    for (unsigned n = 1; n <= k_last_numbered_name; ++n) {
        std::string candidate = numbered_folder_name(base, n);
        auto published = folder.publish_as(candidate);
        if (published)
            return destination / candidate;
        if (published.error() != EEXIST)
            return std::unexpected(Error::from_errno(published.error(), kavo_services::lossy_utf8(std::string_view(candidate))));
    }
    return std::unexpected(names_exhausted(base, destination));
}

// The paths of the extracted files, given relative to the extraction folder, below where they
// went: `item`, standing for the extraction folder, or for its first component when `nested`.
std::vector<std::filesystem::path> placed_files(const std::vector<std::string>& files, const std::filesystem::path& item, bool nested)
{
    std::vector<std::filesystem::path> paths;
    paths.reserve(files.size());
    std::string base = item.native();
    if (!base.ends_with('/'))
        base.push_back('/');
    for (std::string_view relative : files) {
        if (nested)
            relative.remove_prefix(std::min(relative.size(), relative.find('/') + 1));
        paths.emplace_back(base + std::string(relative));
    }
    return paths;
}

}

std::expected<std::vector<std::filesystem::path>, Error> extract_archive(const std::filesystem::path& archive,
                                                                         const std::filesystem::path& destination)
{
    struct stat st {};
    if (::lstat(destination.c_str(), &st) == 0)
        return std::unexpected(Error {std::string(k_destination_exists), EEXIST});
    std::filesystem::path parent = destination.parent_path();
    if (parent.empty())
        return std::unexpected(Error::text_only("destination has no parent"));
    std::string name = destination.filename().native();
    if (name.empty())
        return std::unexpected(Error::text_only("destination has no name"));
    // An archive that is refused is refused here, before anything is created.
    std::unique_ptr<ArchiveReader> reader = KAVO_TRY(ArchiveReader::open_checked(archive));
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec)
        return std::unexpected(Error::from_errno(ec.value(), kavo_services::lossy_utf8(parent)));

    std::unique_ptr<ExtractionFolder> folder = KAVO_TRY(ExtractionFolder::reserve(parent, name));
    std::vector<std::string> files = KAVO_TRY(write_members(*reader, *folder));
    KAVO_TRY(folder->settle_folders());
    KAVO_TRY(folder->publish());
    return placed_files(files, destination, false);
}

std::expected<ExtractedArchive, Error> extract_archive(const std::filesystem::path& archive)
{
    std::filesystem::path parent = archive.parent_path();
    std::string base = extraction_folder_name(archive);
    std::unique_ptr<ArchiveReader> reader = KAVO_TRY(ArchiveReader::open_checked(archive));
    std::unique_ptr<ExtractionFolder> folder = KAVO_TRY(ExtractionFolder::reserve(parent.empty() ? "." : parent, base));
    // The undo record is made as the members are written, from what the writing knows: reading
    // the tree back would walk every entry again with a status read each.
    jobs::TreePrintBuilder print;
    std::vector<std::string> files = KAVO_TRY(write_members(*reader, *folder, &print));
    KAVO_TRY(folder->settle_folders());
    KAVO_TRY(folder->print_folders(print));

    // What the archive holds is decided by what it wrote: members that write nothing (a pipe)
    // leave no top item of their own.
    std::vector<std::string> top = KAVO_TRY(folder->top_names());
    bool nested = top.size() == 1 && folder->is_folder(top.front());
    std::filesystem::path item;
    if (nested) {
        item = KAVO_TRY(move_out_numbered(*folder, top.front(), parent));
        print.descend(top.front());
    } else {
        item = KAVO_TRY(publish_numbered(*folder, base, parent));
    }
    ExtractedArchive extracted {item, placed_files(files, item, nested), std::nullopt};
    // The item's own status is read where it ended up, after the rename that placed it.
    if (struct stat status {}; ::lstat(item.c_str(), &status) == 0)
        extracted.print = std::move(print).finish(status);
    return extracted;
}

std::vector<std::expected<std::filesystem::path, Error>> extract_members(const std::filesystem::path& archive,
                                                                         const std::vector<std::filesystem::path>& items,
                                                                         const std::filesystem::path& folder)
{
    Selection selection(items);
    std::vector<std::expected<std::filesystem::path, Error>> outcomes;
    outcomes.reserve(items.size());
    // Every item without an error by then has its members in `staging`.
    auto finish = [&](ExtractionFolder* staging) {
        for (const SelectedItem& item : selection.items()) {
            if (item.error)
                outcomes.emplace_back(std::unexpected(*item.error));
            else
                outcomes.push_back(place(*staging, item, folder));
        }
        return std::move(outcomes);
    };
    if (selection.empty())
        return finish(nullptr);

    auto reader = ArchiveReader::open_checked(archive);
    if (!reader) {
        selection.fail_all(reader.error());
        return finish(nullptr);
    }
    auto staging = ExtractionFolder::reserve(folder, archive.filename().native());
    if (!staging) {
        selection.fail_all(staging.error());
        return finish(nullptr);
    }
    if (auto written = write_selected(**reader, **staging, selection); !written)
        selection.fail_all(written.error());
    else if (auto settled = (*staging)->settle_folders(); !settled)
        selection.fail_all(settled.error());
    // What was not placed goes with the extraction folder.
    return finish(staging->get());
}

}
