#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace files::fileops {

// What a copy, a move to another file system and an extraction keep of an item besides its
// content: permission bits, times and extended attributes of the user namespace. Setting them is
// a matter of the target file system, which may keep less (FAT has no permission bits, tmpfs and
// FUSE file systems may have no user attributes); what it refuses is lost without failing the
// copy, as it is for cp -a, mv, unzip and tar.

struct ExtendedAttribute {
    std::string name;   // the full name, "user.note"
    std::string value;
};

// An attribute value is at most this long on Linux (XATTR_SIZE_MAX).
inline constexpr size_t k_attribute_value_limit = size_t(64) << 10;

// Whether an extended attribute of this name travels with its item: the user namespace only,
// and not the attributes that describe one particular item rather than its content. Those are
// the platform's projections and requests for a synchronised file ("user.kavo.", "user.jux."),
// which on a copy would claim another file's record and sync state or ask the platform to act,
// and the mark of an unfinished work area, which would make a copy look like a leftover that a
// recovery may remove.
bool carries_over(std::string_view name);

// Copies the attributes that travel from the open item `from` to the open item `to`. Best effort:
// an attribute that cannot be read or set is left out.
void copy_extended_attributes(int from, int to);

// Sets the attributes on the open item, best effort likewise.
void set_extended_attributes(int fd, const std::vector<ExtendedAttribute>& attributes);

// Whether the errno of setting permission bits or times is the target file system refusing
// them, which loses them without failing the copy.
bool is_refusal(int errnum);

// Sets the permission bits of an open item; the errno of a failure that is not a refusal.
int set_permissions(int fd, mode_t mode);

// Sets the access and modification times of an open item (UTIME_OMIT in tv_nsec keeps one
// as it is); the errno of a failure that is not a refusal.
int set_times(int fd, const struct timespec& accessed, const struct timespec& modified);

// The process's file mode creation mask, read without changing it (umask(2) can only be read by
// setting it, which would race with every other thread that creates files). 022 when the
// kernel does not tell it.
mode_t creation_mask();

}
