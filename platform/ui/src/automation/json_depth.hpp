#pragma once

#include <cstddef>
#include <string_view>

namespace kavo_ui {

// Whether JSON text opens more than `limit` arrays or objects inside one another, told from the
// text alone. The parser reads any depth, but copying, comparing and printing a value recurse
// once per level, so text from outside is measured with this before it is parsed.
bool json_nested_deeper_than(std::string_view text, size_t limit);

}
