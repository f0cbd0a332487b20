/*
 * Parses command-line arguments against a LaunchSpec into a LaunchArgs record that only the parser
 * can fill. Each argument is positional, a switch, or an option whose value comes either after '='
 * or as the next argument. Toolkit options for screenshots, help, version and a new window are
 * accepted beside the application's own. The first error ends parsing and comes back as a
 * LaunchError with its kind and the option's name.
 */
#include "kavo_ui/launch.hpp"

#include <algorithm>
#include <charconv>

namespace kavo_ui {

// The parser fills LaunchArgs through this friend, so the record stays read-only for everyone else.
struct LaunchArgsBuilder {
    static std::expected<LaunchArgs, LaunchError> parse(const LaunchSpec& spec, const std::vector<std::string>& raw);
};

std::optional<std::string> LaunchArgs::value(std::string_view option) const
{
    auto it = m_values.find(option);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

bool LaunchArgs::has_switch(std::string_view option) const
{
    return std::find(m_switches.begin(), m_switches.end(), option) != m_switches.end();
}

// Without --shot-out, the file is named after the --shot scene in the current directory: scene
// "main" gives "./main.png", and with no scene the name is "./shot.png".
std::filesystem::path LaunchArgs::shot_output() const
{
    if (m_shot_output)
        return *m_shot_output;
    return std::filesystem::path(".") / (m_scene.value_or("shot") + ".png");
}

namespace launch {

namespace {

bool listed(const std::vector<std::string>& list, std::string_view name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Accepts only WIDTHxHEIGHT, with either case of x, when from_chars consumes both numbers
// completely and each is between 1 and 16384. "800x600" gives 800 by 600, while "800x" and "0x10"
// give nullopt.
std::optional<Size> parse_size(std::string_view text)
{
    size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        return std::nullopt;
    unsigned w = 0, h = 0;
    auto a = std::from_chars(text.data(), text.data() + x, w);
    auto b = std::from_chars(text.data() + x + 1, text.data() + text.size(), h);
    if (a.ec != std::errc{} || a.ptr != text.data() + x || b.ec != std::errc{} || b.ptr != text.data() + text.size())
        return std::nullopt;
    if (w == 0 || h == 0 || w > 16384 || h > 16384)
        return std::nullopt;
    return Size{float(w), float(h)};
}

// Joins names with ", " for the list shown in error messages.
std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const auto& n : names) {
        if (!out.empty())
            out += ", ";
        out += n;
    }
    return out;
}

}

}

std::expected<LaunchArgs, LaunchError> LaunchArgsBuilder::parse(const LaunchSpec& spec, const std::vector<std::string>& raw)
{
    using namespace launch;
    struct {
        LaunchArgs args;
    } b;
    b.args.m_raw = raw;
    // Names the toolkit handles itself, accepted whatever the spec lists.
    const std::vector<std::string> toolkit_values = {"--shot", "--shot-out", "--shot-size"};
    const std::vector<std::string> toolkit_switches = {"--help", "--version", "--new-window"};
    auto usage_error = [](LaunchErrorKind kind, std::string option, std::string message) {
        return std::unexpected(LaunchError{std::move(message), kind, std::move(option)});
    };
    bool options_done = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        const std::string& arg = raw[i];
        // A lone "-", anything not starting with '-', and every argument after "--" are
        // positional.
        if (options_done || arg == "-" || !arg.starts_with("-")) {
            b.args.m_positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        // Short options are not combined; -h is the one people type without looking.
        if (!arg.starts_with("--")) {
            if (arg != "-h")
                return usage_error(LaunchErrorKind::UnknownOption, arg, "unknown option " + arg);
            b.args.m_switches.push_back("--help");
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inline_value;
        // Splits at the first '=', so "--name=a=b" has the value "a=b".
        if (size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            inline_value = arg.substr(eq + 1);
        }
        bool takes_value = listed(spec.value_options, name) || listed(spec.repeatable_options, name)
            || listed(toolkit_values, name);
        bool is_switch = listed(spec.switch_options, name) || listed(spec.compatibility_switches, name)
            || listed(toolkit_switches, name);
        // The switch test comes first, so a name listed both as a switch and as a value option is
        // treated as a switch.
        if (is_switch) {
            if (inline_value)
                return usage_error(LaunchErrorKind::UnexpectedValue, name, "option " + name + " takes no value");
            b.args.m_switches.push_back(name);
            continue;
        }
        if (!takes_value)
            return usage_error(LaunchErrorKind::UnknownOption, name, "unknown option " + name);
        std::string value;
        if (inline_value) {
            value = *inline_value;
        } else {
            // The next argument is taken as the value even when it looks like an option: "--out
            // --help" gives --out the value "--help".
            if (i + 1 >= raw.size())
                return usage_error(LaunchErrorKind::MissingValue, name, "option " + name + " needs a value");
            value = raw[++i];
        }
        // Toolkit values go to their own fields and are never stored in m_values, so value() does
        // not return them.
        if (name == "--shot") {
            if (!listed(spec.scenes, value))
                return usage_error(LaunchErrorKind::InvalidValue, name,
                                   "unknown scene " + value + "; scenes: " + joined(spec.scenes));
            b.args.m_scene = value;
        } else if (name == "--shot-out") {
            b.args.m_shot_output = std::filesystem::path(value);
        } else if (name == "--shot-size") {
            auto size = parse_size(value);
            if (!size)
                return usage_error(LaunchErrorKind::InvalidValue, name, "--shot-size takes WIDTHxHEIGHT, got " + value);
            b.args.m_requested_size = size;
        } else {
            b.args.m_values[name] = value;
        }
    }
    return b.args;
}

std::expected<LaunchArgs, LaunchError> launch::parse_args(const LaunchSpec& spec, const std::vector<std::string>& raw)
{
    return LaunchArgsBuilder::parse(spec, raw);
}

}
