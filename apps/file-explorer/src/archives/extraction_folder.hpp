#pragma once

#include "fileops/item_attributes.hpp"
#include "fileops/unique_fd.hpp"
#include "jobs/tree_print.hpp"
#include "kavo_services/error.hpp"

#include <ctime>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace files::fileops {

inline constexpr std::string_view k_no_temporary_folder = "could not reserve a temporary extraction folder";
inline constexpr std::string_view k_destination_exists = "the destination already exists";

// What an extracted file or folder keeps of what its archive records about it.
struct KeptAttributes {
    // As recorded; the set-ID and sticky bits and what the process's umask forbids are dropped.
    std::optional<mode_t> permissions;
    std::optional<struct timespec> modified;
    std::vector<ExtendedAttribute> attributes;
};

// The hidden folder an extraction writes into, next to its destination, and the only place it
// writes. Everything is created relative to descriptors of folders made here, with O_NOFOLLOW
// and O_EXCL, so no path inside can lead outside, even if something puts a link into the folder
// while it fills. Unless it was published, the folder is removed with everything in it when
// the object goes. Until then the folder carries the work-area lock (work_area_lock.hpp).
class ExtractionFolder {
public:
    // Creates "." + name + ".extracting-" + pid + "-" + n in `parent` for the first n of
    // 0…999 that is free. `parent` must exist.
    static std::expected<std::unique_ptr<ExtractionFolder>, kavo_services::Error> reserve(const std::filesystem::path& parent,
                                                                                          const std::string& name);
    ExtractionFolder(const ExtractionFolder&) = delete;
    ExtractionFolder& operator=(const ExtractionFolder&) = delete;
    ~ExtractionFolder();

    const std::string& temporary_name() const { return m_temporary_name; }

    // `relative` is a rebuilt entry path ("/"-joined ordinary components). Creates the folder
    // with all missing ancestors; an existing folder is fine, anything else there is an error.
    // What it keeps is set by settle_folders(), once everything inside it was written.
    std::expected<void, kavo_services::Error> make_folder(std::string_view relative, KeptAttributes kept = {});
    // Creates the missing parent folders and then the file itself exclusively (0666 before the
    // umask), open for writing.
    std::expected<UniqueFd, kavo_services::Error> create_file(std::string_view relative);
    // Gives the file `relative`, open as `fd` and completely written, what it keeps; with
    // `status`, also gives the file's status as it is then, final.
    std::expected<void, kavo_services::Error> keep_file_attributes(int fd, std::string_view relative, const KeptAttributes& kept,
                                                                   struct stat* status = nullptr) const;
    // Gives every folder made with something to keep what it keeps, the deepest first. Called
    // once every member was written, since writing into a folder changes its time. A folder
    // always keeps read, write and search permission for its owner, so that what was extracted
    // can be changed and removed again, also by undoing the extraction.
    std::expected<void, kavo_services::Error> settle_folders();
    // Adds every folder this object made, with its status now, to a print of the extraction
    // folder. Called after settle_folders(), when their times no longer change.
    std::expected<void, kavo_services::Error> print_folders(jobs::TreePrintBuilder& print) const;
    // The names directly inside the folder.
    std::expected<std::vector<std::string>, kavo_services::Error> top_names() const;
    // Whether `name` directly inside the folder is a folder itself (not a link to one).
    bool is_folder(const std::string& name) const;

    // Gives the folder its final name in the same parent without replacing anything there: a
    // name that was taken meanwhile, even by an empty folder, is k_destination_exists.
    std::expected<void, kavo_services::Error> publish();
    // The same under another name; the errno on failure (EEXIST when the name is taken).
    std::expected<void, int> publish_as(const std::string& name);
    // Moves the item `top` (a name directly inside this folder) out into the parent under
    // `name`, without replacing anything there; the errno on failure (EEXIST when the name is
    // taken). For copies of single items, which go into the parent one by one instead of
    // publishing the whole folder.
    std::expected<void, int> move_out(const std::string& top, const std::string& name);

private:
    struct FolderToSettle {
        std::string relative;
        KeptAttributes kept;
    };

    ExtractionFolder(UniqueFd parent, std::string temporary_name, std::string name, UniqueFd root);
    std::expected<int, kavo_services::Error> folder_fd(std::string_view relative);
    std::expected<void, kavo_services::Error> keep(int fd, std::string_view relative, const KeptAttributes& kept, mode_t always) const;

    UniqueFd m_parent;
    std::string m_temporary_name;
    std::string m_name;
    UniqueFd m_root;
    // Descriptors of folders files were recently created in; archives list the members of a
    // folder together, so most files find their parent here.
    std::unordered_map<std::string, UniqueFd> m_folders;
    std::vector<FolderToSettle> m_to_settle;
    // Every folder made below the root, by its relative path.
    std::vector<std::string> m_made;
    // The process's umask when the extraction began; recorded permissions pass through it.
    mode_t m_creation_mask = 022;
    bool m_published = false;
};

}
