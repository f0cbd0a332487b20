#include "kavo_services/desktop_entry.hpp"

#include "desktop_file_syntax.hpp"
#include "kavo_services/fd_io.hpp"
#include "kavo_services/unique_fd.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace kavo_services {

namespace {

constexpr std::string_view k_group = "Desktop Entry";

bool is_key_character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// "Name[de_DE@euro]" → {"Name", "de_DE@euro"}; nullopt when the key is not well formed.
struct KeyName {
    std::string_view name;
    std::string_view locale;
};

std::optional<KeyName> split_key(std::string_view key)
{
    std::string_view locale;
    if (key.back() == ']') {
        size_t open = key.find('[');
        if (open == std::string_view::npos || open + 2 >= key.size())
            return std::nullopt;
        locale = key.substr(open + 1, key.size() - open - 2);
        if (locale.find_first_of("[] \t") != std::string_view::npos)
            return std::nullopt;
        key = key.substr(0, open);
    }
    if (key.empty() || !std::all_of(key.begin(), key.end(), is_key_character))
        return std::nullopt;
    return KeyName{key, locale};
}

// A key locale may name an encoding ("sr_RS.UTF-8@latin"), which takes no part in matching.
std::string without_encoding(std::string_view locale)
{
    size_t dot = locale.find('.');
    if (dot == std::string_view::npos)
        return std::string(locale);
    size_t at = locale.find('@', dot);
    std::string out(locale.substr(0, dot));
    if (at != std::string_view::npos)
        out += locale.substr(at);
    return out;
}

constexpr std::array k_localisable = {std::string_view("Name"), std::string_view("GenericName"),
                                      std::string_view("Comment"), std::string_view("Icon"),
                                      std::string_view("Keywords")};

// The raw values of the group, each key in the best variant seen so far.
class GroupValues {
public:
    explicit GroupValues(const LocaleParts& locale) : m_order(locale.match_order()) { }

    void add(std::string_view key_text, std::string_view value)
    {
        auto key = split_key(key_text);
        if (!key)
            return;
        // Rank 0 is the key without a locale; better matches rank higher.
        int rank = 0;
        if (!key->locale.empty()) {
            if (std::find(k_localisable.begin(), k_localisable.end(), key->name) == k_localisable.end())
                return;
            auto match = std::find(m_order.begin(), m_order.end(), without_encoding(key->locale));
            if (match == m_order.end())
                return;
            rank = static_cast<int>(m_order.end() - match);
        }
        auto it = std::find_if(m_values.begin(), m_values.end(), [&](const Value& v) { return v.key == key->name; });
        if (it == m_values.end()) {
            m_values.push_back({key->name, value, rank, rank == 0});
            return;
        }
        // The first of two equal keys counts, so a later line cannot take over a key.
        if (rank == 0 ? it->has_default : rank <= it->rank)
            return;
        it->has_default = it->has_default || rank == 0;
        if (rank > it->rank) {
            it->raw = value;
            it->rank = rank;
        }
    }

    std::optional<std::string_view> raw(std::string_view key) const
    {
        auto it = std::find_if(m_values.begin(), m_values.end(), [&](const Value& v) { return v.key == key; });
        if (it == m_values.end())
            return std::nullopt;
        return it->raw;
    }

    std::string text(std::string_view key) const
    {
        auto value = raw(key);
        return value ? desktop_syntax::unescape(*value) : std::string();
    }

    std::vector<std::string> list(std::string_view key) const
    {
        auto value = raw(key);
        return value ? desktop_syntax::split_list(*value) : std::vector<std::string>();
    }

    bool flag(std::string_view key) const { return raw(key) == std::optional<std::string_view>("true"); }

private:
    struct Value {
        std::string_view key;
        std::string_view raw;
        int rank = 0;
        bool has_default = false;
    };
    std::vector<std::string> m_order;
    std::vector<Value> m_values;
};

}

LocaleParts LocaleParts::parse(std::string_view name)
{
    LocaleParts parts;
    if (size_t at = name.find('@'); at != std::string_view::npos) {
        parts.modifier = name.substr(at + 1);
        name = name.substr(0, at);
    }
    name = name.substr(0, name.find('.'));
    size_t separator = name.find_first_of("_-");
    parts.lang = name.substr(0, separator);
    if (separator != std::string_view::npos)
        parts.country = name.substr(separator + 1);
    if (parts.lang.empty() || parts.lang == "C" || parts.lang == "POSIX")
        return {};
    return parts;
}

std::vector<std::string> LocaleParts::match_order() const
{
    std::vector<std::string> order;
    if (lang.empty())
        return order;
    if (!country.empty() && !modifier.empty())
        order.push_back(lang + "_" + country + "@" + modifier);
    if (!country.empty())
        order.push_back(lang + "_" + country);
    if (!modifier.empty())
        order.push_back(lang + "@" + modifier);
    order.push_back(lang);
    return order;
}

bool DesktopEntry::shown_in(const std::vector<std::string>& current_desktops) const
{
    for (const auto& desktop : current_desktops) {
        if (std::find(only_show_in.begin(), only_show_in.end(), desktop) != only_show_in.end())
            return true;
        if (std::find(not_show_in.begin(), not_show_in.end(), desktop) != not_show_in.end())
            return false;
    }
    return only_show_in.empty();
}

std::expected<DesktopEntry, Error> parse_desktop_entry(std::string_view text, const LocaleParts& locale)
{
    // No text file holds a NUL, and a value cut short at one would run something else.
    if (text.find('\0') != std::string_view::npos)
        return std::unexpected(Error::text_only("the desktop file holds a NUL byte"));
    GroupValues values(locale);
    bool has_group = desktop_syntax::for_each_entry_of(text, k_group,
                                                       [&](std::string_view key, std::string_view value) { values.add(key, value); });
    if (!has_group)
        return std::unexpected(Error::text_only("the desktop file has no [Desktop Entry] group"));

    DesktopEntry entry;
    entry.type = values.text("Type");
    if (entry.type.empty())
        return std::unexpected(Error::text_only("the desktop file has no Type"));
    entry.name = values.text("Name");
    if (entry.name.empty())
        return std::unexpected(Error::text_only("the desktop file has no Name"));
    entry.generic_name = values.text("GenericName");
    entry.comment = values.text("Comment");
    entry.icon = values.text("Icon");
    entry.exec = values.text("Exec");
    entry.try_exec = values.text("TryExec");
    entry.working_dir = values.text("Path");
    entry.terminal = values.flag("Terminal");
    entry.no_display = values.flag("NoDisplay");
    entry.hidden = values.flag("Hidden");
    entry.mime_types = values.list("MimeType");
    entry.categories = values.list("Categories");
    entry.keywords = values.list("Keywords");
    entry.only_show_in = values.list("OnlyShowIn");
    entry.not_show_in = values.list("NotShowIn");
    return entry;
}

std::expected<DesktopEntry, Error> read_desktop_entry(const std::filesystem::path& file, const LocaleParts& locale)
{
    auto text = read_small_file(file, k_max_desktop_entry_bytes, "1 MiB");
    if (!text)
        return std::unexpected(std::move(text).error());
    auto entry = parse_desktop_entry(*text, locale);
    if (!entry)
        return std::unexpected(std::move(entry).error().with_context("read " + file.string()));
    return entry;
}

}
