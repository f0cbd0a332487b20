#pragma once

#include <string>
#include <string_view>
#include <vector>

// The line syntax shared by desktop entries and mimeapps.list: "[Group]" headers, "Key=Value"
// lines, "#" comments and blank lines. Values keep their escapes until the reader knows the
// key's type, because a list splits on ";" before "\;" turns into a plain semicolon.
namespace kavo_services::desktop_syntax {

struct Line {
    enum class Kind { Blank, Comment, Group, Entry, Invalid };
    Kind kind = Kind::Invalid;
    std::string_view group;  // Group: the name between the brackets
    std::string_view key;    // Entry: the text before "=", without the blanks around it
    std::string_view value;  // Entry: the text after "=", blanks in front removed, escapes kept
};

// Classifies one line, given without its line feed. A carriage return at the end is dropped, so
// files written with CRLF read like any other.
Line classify(std::string_view line);

// Calls visit(Line) for every line of the text.
template<typename Visit>
void for_each_line(std::string_view text, Visit&& visit)
{
    while (!text.empty()) {
        size_t end = text.find('\n');
        visit(classify(text.substr(0, end)));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

// Calls visit(key, value) for every entry of the first group named `group`; a second group of
// that name is another writer's mistake and is not read. Whether the text has the group.
template<typename Visit>
bool for_each_entry_of(std::string_view text, std::string_view group, Visit&& visit)
{
    enum class Where { Before, Inside, After } where = Where::Before;
    for_each_line(text, [&](const Line& line) {
        if (line.kind == Line::Kind::Group) {
            if (where == Where::Inside || (where == Where::Before && line.group == group))
                where = where == Where::Before ? Where::Inside : Where::After;
        } else if (line.kind == Line::Kind::Entry && where == Where::Inside) {
            visit(line.key, line.value);
        }
    });
    return where != Where::Before;
}

// A string value with \s \n \t \r \\ undone. Any other backslash stays as written.
std::string unescape(std::string_view raw);

// A list value split at every ";" that is not escaped, each item unescaped as above and "\;"
// turned into ";". The ";" that ends the last item is optional; empty items are dropped.
std::vector<std::string> split_list(std::string_view raw);

}
