/*
 * Reads thumbnailer description files and turns them into a table of runnable commands keyed by
 * MIME type. ThumbnailerTable::load walks each data folder's thumbnailers directory in sorted name
 * order, and the first file seen with a given name hides any later one. It reads the file and
 * parses the [Thumbnailer Entry] group. split_thumbnailer_exec splits Exec into arguments but
 * leaves field codes unexpanded. Entries whose TryExec or program is not found are dropped. add
 * indexes each entry under its types, and the first entry for a type wins. find walks a type and
 * its ancestors. At run time, expand_thumbnailer_command fills the field codes, with thumbnail_uri
 * supplying the %u value.
 */
#include "kavo_services/thumbnailers.hpp"

#include "desktop_file_syntax.hpp"

#include "kavo_services/dir_stream.hpp"
#include "kavo_services/fd_io.hpp"
#include "kavo_services/unique_fd.hpp"

#include <algorithm>
#include <fcntl.h>
#include <set>

namespace kavo_services {

namespace {

constexpr std::string_view k_group = "Thumbnailer Entry";
// These are the letters allowed after %: input path, URI, output path, size and a literal percent.
// They match the cases expand_thumbnailer_command handles.
constexpr std::string_view k_field_codes = "iuos%";

Error invalid(std::string_view why) { return Error::text_only("invalid thumbnailer Exec: " + std::string(why)); }

bool is_separator(char c) { return c == ' ' || c == '\t'; }

// Field codes stay in the argument as written ("%i", "%%") and are expanded per run; quoting and
// backslashes are undone here.
std::expected<std::vector<std::string>, Error> split(std::string_view line)
{
    std::vector<std::string> arguments;
    size_t at = 0;
    // Each pass skips leading spaces and tabs, then collects one argument up to the next separator
    // outside quotes; reaching the end after separators returns what was collected.
    while (true) {
        while (at < line.size() && is_separator(line[at]))
            ++at;
        if (at == line.size())
            return arguments;
        std::string argument;
        bool in_quotes = false;
        // Inside quotes a separator is part of the argument, so `a "b c"` gives the two arguments
        // a and b c.
        while (at < line.size() && (in_quotes || !is_separator(line[at]))) {
            const char c = line[at];
            const char next = at + 1 < line.size() ? line[at + 1] : 0;
            if (c == '"') {
                in_quotes = !in_quotes;
                ++at;
            } else if (c == '\\') {
                if (!next)
                    return std::unexpected(invalid("it ends in a backslash"));
                argument.push_back(next);
                at += 2;
            } else if (c == '%') {
                // Unknown codes are refused here at load time, so a later expansion only ever
                // meets the codes listed above.
                if (!next || k_field_codes.find(next) == std::string_view::npos)
                    return std::unexpected(invalid(next ? std::string("unknown field code %") + next : "it ends in %"));
                // The code is kept as two characters, so the same argument can be expanded anew
                // for each run.
                argument.push_back('%');
                argument.push_back(next);
                at += 2;
            } else {
                argument.push_back(c);
                ++at;
            }
        }
        if (in_quotes)
            return std::unexpected(invalid("a quote is not closed"));
        arguments.push_back(std::move(argument));
    }
}

std::string unescape_percent(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
            ++i;
    }
    return out;
}

}

std::string thumbnail_uri(const std::filesystem::path& path)
{
    static constexpr std::string_view k_kept = "/-_.!~*'():@&=+$,";
    static constexpr char k_hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path.native()) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || k_kept.find(c) != std::string_view::npos) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(k_hex[byte >> 4]);
            uri.push_back(k_hex[byte & 0xf]);
        }
    }
    return uri;
}

std::expected<std::vector<std::string>, Error> split_thumbnailer_exec(std::string_view exec)
{
    // An argument vector cannot carry a NUL: the argument would be cut short there.
    if (exec.find('\0') != std::string_view::npos)
        return std::unexpected(invalid("a NUL byte"));
    auto arguments = KAVO_TRY(split(exec));
    // An Exec that is blank, or whose first argument is an empty quoted string, names no program.
    if (arguments.empty() || arguments.front().empty())
        return std::unexpected(invalid("there is no program"));
    const std::string& program = arguments.front();
    // The program is resolved once at load time and copied unexpanded at each run, so it cannot
    // carry a field code.
    for (size_t i = 0; i + 1 < program.size(); ++i)
        if (program[i] == '%' && program[i + 1] != '%')
            return std::unexpected(invalid("a field code in the program"));
    arguments.front() = unescape_percent(program);
    return arguments;
}

std::expected<Thumbnailer, Error> parse_thumbnailer(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        return std::unexpected(Error::text_only("the thumbnailer file holds a NUL byte"));
    Thumbnailer thumbnailer;
    std::string exec;
    // Only the first Exec, TryExec and MimeType in the group count; later repeats are ignored. The
    // result is false when the group is absent.
    bool has_group = desktop_syntax::for_each_entry_of(text, k_group, [&](std::string_view key, std::string_view value) {
        if (key == "Exec" && exec.empty())
            exec = desktop_syntax::unescape(value);
        else if (key == "TryExec" && thumbnailer.try_exec.empty())
            thumbnailer.try_exec = desktop_syntax::unescape(value);
        else if (key == "MimeType" && thumbnailer.mime_types.empty())
            thumbnailer.mime_types = desktop_syntax::split_list(value);
    });
    if (!has_group)
        return std::unexpected(Error::text_only("the thumbnailer file has no [Thumbnailer Entry] group"));
    // With no Exec key, exec stays empty and the split reports that there is no program.
    thumbnailer.command = KAVO_TRY(split_thumbnailer_exec(exec));
    // Invalid types are dropped one by one; the file is refused only when none remains.
    std::erase_if(thumbnailer.mime_types, [](const std::string& type) { return !is_valid_mime_type(type); });
    if (thumbnailer.mime_types.empty())
        return std::unexpected(Error::text_only("the thumbnailer file names no valid MIME type"));
    return thumbnailer;
}

std::vector<std::string> expand_thumbnailer_command(const std::vector<std::string>& command,
                                                    const ThumbnailerFields& fields)
{
    std::vector<std::string> argv;
    argv.reserve(command.size());
    for (size_t index = 0; index < command.size(); ++index) {
        const std::string& argument = command[index];
        // The program argument is never expanded; its "%%" was already undone when it was parsed.
        if (index == 0) {
            argv.push_back(argument);
            continue;
        }
        std::string out;
        for (size_t i = 0; i < argument.size(); ++i) {
            // A % that is the last character is copied as it stands.
            if (argument[i] != '%' || i + 1 == argument.size()) {
                out.push_back(argument[i]);
                continue;
            }
            // Each code is replaced by its value: with size 128, "--size=%s" becomes "--size=128",
            // and "%%" becomes one "%".
            switch (argument[++i]) {
            case 'i':
                out += fields.input.native();
                break;
            case 'u':
                out += fields.uri;
                break;
            case 'o':
                out += fields.output.native();
                break;
            case 's':
                out += std::to_string(fields.size);
                break;
            default:
                out.push_back('%');
                break;
            }
        }
        argv.push_back(std::move(out));
    }
    return argv;
}

ThumbnailerTable ThumbnailerTable::load(const DesktopContext& context)
{
    ThumbnailerTable table;
    std::set<std::string> seen_names;
    // A name is marked as seen before its file is read or parsed, so a broken file in an earlier
    // folder still hides a same-named file in a later one.
    for (const auto& data_dir : context.all_data_dirs()) {
        const auto folder = data_dir / "thumbnailers";
        UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder_fd)
            continue;
        auto names = folder_names(folder_fd.get());
        if (!names)
            continue;
        // Sorting makes the load order within a folder, and so which entry add lets claim a type,
        // independent of directory listing order.
        std::sort(names->begin(), names->end());
        for (const std::string& name : *names) {
            if (!name.ends_with(".thumbnailer") || !seen_names.insert(name).second)
                continue;
            auto text = read_small_file(folder / name, k_max_thumbnailer_file_bytes, "64 KiB");
            if (!text)
                continue;
            auto thumbnailer = parse_thumbnailer(*text);
            if (!thumbnailer)
                continue;
            // A TryExec that is given must be found, or the entry is skipped.
            if (!thumbnailer->try_exec.empty() && !context.find_program(thumbnailer->try_exec))
                continue;
            auto program = context.find_program(thumbnailer->command.front());
            if (!program)
                continue;
            thumbnailer->file = folder / name;
            thumbnailer->program = std::move(*program);
            table.add(std::move(*thumbnailer));
        }
    }
    return table;
}

void ThumbnailerTable::add(Thumbnailer thumbnailer)
{
    // This is the index the entry is about to get. try_emplace keeps an existing mapping, so a
    // type stays with the first entry loaded for it.
    const size_t index = m_thumbnailers.size();
    for (const std::string& type : thumbnailer.mime_types)
        m_by_type.try_emplace(type, index);
    m_thumbnailers.push_back(std::move(thumbnailer));
}

const Thumbnailer* ThumbnailerTable::find(std::string_view mime_type, const MimeHierarchy& types) const
{
    for (const std::string& type : types.self_and_ancestors(mime_type)) {
        // The generic byte-stream type is never matched, even when a thumbnailer lists it or it
        // appears among the ancestors.
        if (type == "application/octet-stream")
            continue;
        if (auto it = m_by_type.find(type); it != m_by_type.end())
            return &m_thumbnailers[it->second];
    }
    return nullptr;
}

}
