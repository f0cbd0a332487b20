#pragma once

#include "kavo_ui/text_edit.hpp"

#include <string_view>

namespace kavo_ui {

// What a rename field selects when it opens, as byte offsets into name: the name without its
// extension, so that typing a new name keeps the type ("report.final.pdf" selects "report.final",
// "photos.tar.gz" selects "photos"). A folder's name, a name whose only dot leads it (".profile")
// and a name that ends in its last dot ("draft.") are selected whole. Pass the text as the field
// shows it, so the offsets fit that text.
TextSelection rename_selection(std::string_view name, bool is_folder);

}
