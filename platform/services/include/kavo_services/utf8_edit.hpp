#pragma once

#include <string>
#include <string_view>

namespace kavo_services {

// Carries an edit made on the text of some bytes (lossy_utf8 of them) back to the bytes: the
// characters the user left in place at the start and the end keep their original bytes, invalid
// sequences included, and only the edited middle is taken from the text. So renaming
// "bad\xFF.txt" to "bad\xFF.md" in a field that showed "bad�.txt" keeps the \xFF byte.
std::string apply_text_edit(std::string_view bytes, std::string_view edited_text);

}
