#pragma once

#include "command/sheet.hpp"
#include "model/directory_entry.hpp"
#include "sharing/identity_directory.hpp"

namespace files::sharing {

// The Sharing sheet of one entry: its grants, and the people the user trusts with their certified
// devices. Without a share service in the entry's workspace it says that sharing is unavailable.
app::Sheet sharing_sheet(const model::DirectoryEntry& entry, const IdentityDirectory& directory, bool share_service_published);

}
