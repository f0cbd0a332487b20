/*
 * Offers and applies a few permission choices for items the user owns. owned_items filters the
 * selection. permissions_sheet turns what is left into one choice per preset and marks the preset
 * every item already has. apply_permissions sets a chosen preset's bits through preset_mode.
 */
#include "window/permissions.hpp"

#include "i18n/catalog.hpp"

#include "kavo_services/unique_fd.hpp"
#include "kavo_services/utf8.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files::app {

namespace {

constexpr PermissionPreset k_presets[] = {
    {"files-permissions-private", 0600, 0700},
    {"files-permissions-shared-read", 0644, 0755},
    {"files-permissions-group-write", 0664, 0775},
    {"files-permissions-program", 0755, 0755},
    {"files-permissions-read-only", 0444, 0555},
};

std::string bits_text(mode_t mode)
{
    std::string text = "---------";
    const char* letters = "rwx";
    // The mask walks from owner read (0400) down to other execute (01), and i % 3 picks r, w or x
    // for that place; 0644 gives rw-r--r--.
    for (int i = 0; i < 9; ++i)
        if (mode & (0400 >> i))
            text[size_t(i)] = letters[i % 3];
    return text;
}

}

std::span<const PermissionPreset> permission_presets() { return k_presets; }

mode_t preset_mode(const PermissionPreset& preset, mode_t old_mode)
{
    // Example: a folder at 02775 with the group-write preset gets 0775 | 02000 = 02775; a file at
    // 04755 with the program preset gets 0755.
    if (S_ISDIR(old_mode))
        return preset.folder_mode | (old_mode & (S_ISGID | S_ISVTX));
    return preset.file_mode;
}

std::vector<std::filesystem::path> owned_items(const std::vector<std::filesystem::path>& paths)
{
    std::vector<std::filesystem::path> owned;
    uid_t me = ::geteuid();
    for (const auto& path : paths) {
        struct stat st {};
        // lstat judges a link as itself, so it is skipped; an item that cannot be read is left
        // out.
        if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && st.st_uid == me)
            owned.push_back(path);
    }
    return owned;
}

Sheet permissions_sheet(const std::vector<std::filesystem::path>& owned, const std::string& subject)
{
    Sheet sheet;
    sheet.title = i18n::t_args("files-permissions-title", {i18n::arg("name", subject)});
    sheet.summary = i18n::t("files-permissions-summary");
    // The choice all items have now; else none is marked and the first is offered.
    std::optional<size_t> current;
    bool any_file = false, any_folder = false;
    for (size_t p = 0; p < std::size(k_presets); ++p) {
        // An empty list matches no preset, so none is marked and choice 0 is chosen.
        bool all = !owned.empty();
        for (const auto& path : owned) {
            struct stat st {};
            // Comparing the low twelve bits with preset_mode lets a folder that keeps its sticky
            // or set-group-id bit still match its preset.
            all = all && ::lstat(path.c_str(), &st) == 0 && (st.st_mode & 07777) == preset_mode(k_presets[p], st.st_mode);
            // The kinds present are gathered on the first pass only.
            if (p == 0 && ::lstat(path.c_str(), &st) == 0)
                (S_ISDIR(st.st_mode) ? any_folder : any_file) = true;
        }
        if (all && !current)
            current = p;
    }
    for (size_t p = 0; p < std::size(k_presets); ++p) {
        const auto& preset = k_presets[p];
        // The bits the choice gives, as `ls -l` shows them, for the kinds of items chosen.
        std::string bits = any_file || !any_folder ? bits_text(preset.file_mode) : bits_text(preset.folder_mode);
        // Example: with files and folders chosen, the private choice reads rw-------, rwx------;
        // the program choice, the same for both, shows one set.
        if (any_file && any_folder && preset.file_mode != preset.folder_mode)
            bits += ", " + bits_text(preset.folder_mode);
        ConfirmAction choice{ConfirmKind::SetPermissions, i18n::t_args(preset.key, {i18n::arg("bits", bits)}), owned, {}, {}};
        choice.option = p;
        sheet.choices.push_back(std::move(choice));
    }
    sheet.chosen = current.value_or(0);
    sheet.confirm = ConfirmAction{ConfirmKind::SetPermissions, i18n::t("files-permissions-apply"), owned, {}, {}};
    return sheet;
}

Outcome apply_permissions(const std::vector<std::filesystem::path>& paths, size_t preset)
{
    Outcome outcome;
    // An unknown preset changes nothing and returns the default outcome, with no status and no
    // reload.
    if (preset >= std::size(k_presets))
        return outcome;
    size_t changed = 0;
    for (const auto& path : paths) {
        // Held by a descriptor that never follows a link, so that a link put in the item's place
        // after the choice cannot pass the bits on to what it points at.
        struct stat st {};
        int error = 0;
        kavo_services::UniqueFd fd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        // A link opened with O_PATH and O_NOFOLLOW comes back as the link itself and is refused
        // with ELOOP; chmod through the /proc/self/fd entry acts on the item the descriptor holds,
        // not on whatever the path names now.
        if (!fd || ::fstat(fd.get(), &st) != 0)
            error = errno;
        else if (S_ISLNK(st.st_mode))
            error = ELOOP;
        else if (::chmod(("/proc/self/fd/" + std::to_string(fd.get())).c_str(), preset_mode(k_presets[preset], st.st_mode)) != 0)
            error = errno;
        if (error == 0)
            ++changed;
        else
            outcome.failures.push_back(kavo_services::lossy_utf8(path) + ": " + std::strerror(error));
    }
    outcome.reload = true;
    outcome.failed = !outcome.failures.empty();
    // The count is of failures when any failed, else of items changed.
    outcome.status = i18n::t_args(outcome.failed ? "files-permissions-failed" : "files-permissions-changed",
                                  {i18n::count_arg("count", outcome.failed ? outcome.failures.size() : changed)});
    return outcome;
}

}
