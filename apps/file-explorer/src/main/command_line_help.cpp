#include "main/command_line_help.hpp"

#include "i18n/catalog.hpp"

#include "kavo_version/version.hpp"

#include <string_view>

namespace files::launch {

namespace {

using i18n::arg;
using i18n::t;
using i18n::t_args;

constexpr std::string_view k_program = "file-explorer";
constexpr size_t k_width = 79;
constexpr size_t k_option_column = 26;
constexpr size_t k_exit_column = 6;

// Columns a text takes on a terminal: one per code point, which holds for the catalogs' scripts.
size_t columns(std::string_view text)
{
    size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xc0) != 0x80;
    return n;
}

// Appends the units (words, or groups of words that stay on one line), the first line going on
// from column `used`, the following ones starting at column `indent`, and ends the last line.
void append_units(std::string& out, const std::vector<std::string>& units, size_t used, size_t indent)
{
    bool line_empty = true;
    for (const auto& unit : units) {
        if (!line_empty && used + 1 + columns(unit) > k_width) {
            out += '\n';
            out.append(indent, ' ');
            used = indent;
            line_empty = true;
        }
        if (!line_empty) {
            out += ' ';
            ++used;
        }
        out += unit;
        used += columns(unit);
        line_empty = false;
    }
    out += '\n';
}

void append_wrapped(std::string& out, std::string_view text, size_t used, size_t indent)
{
    std::vector<std::string> words;
    while (!text.empty()) {
        size_t space = text.find(' ');
        if (space != 0)
            words.emplace_back(text.substr(0, space));
        text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    }
    append_units(out, words, used, indent);
}

// "  NAME    text"; a name that reaches into the text's column puts the text on the next line.
void append_row(std::string& out, std::string_view name, std::string_view text, size_t column)
{
    out += "  ";
    out += name;
    size_t used = 2 + columns(name);
    if (used + 2 > column) {
        out += '\n';
        used = 0;
    }
    out.append(column - used, ' ');
    append_wrapped(out, text, column, column);
}

// The two forms of the command, each wrapped under its own start and with its bracketed parts
// kept whole.
std::string usage_lines()
{
    std::string label = t("files-cli-usage");
    size_t start = columns(label) + 1;
    size_t continuation = start + k_program.size() + 1;
    std::string scene = t("files-cli-arg-scene");
    std::string folder = t("files-cli-arg-folder");
    std::string out = label + " ";
    append_units(out, {std::string(k_program), "[" + t("files-cli-arg-option") + "]...", "[" + folder + "]"}, start,
                 continuation);
    out.append(start, ' ');
    append_units(out,
                 {std::string(k_program), "--shot " + scene, "[--shot-out " + t("files-cli-arg-file") + "]",
                  "[--size " + t("files-cli-arg-size") + "]", "[--path " + folder + "]"},
                 start, continuation);
    return out;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const auto& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

void append_options(std::string& out)
{
    std::string scene = t("files-cli-arg-scene");
    std::string scene_arg = t_args("files-cli-option-shot", {arg("scene", scene)});
    const std::pair<std::string, std::string> rows[] = {
        {"--new-window", t("files-cli-option-new-window")},
        {"--open-share-stdin", t("files-cli-option-open-share-stdin")},
        {"--shot " + scene, scene_arg},
        {"--shot-out " + t("files-cli-arg-file"), t_args("files-cli-option-shot-out", {arg("scene", scene)})},
        {"--size " + t("files-cli-arg-size"), t("files-cli-option-size")},
        {"--path " + t("files-cli-arg-folder"), t("files-cli-option-path")},
        {"-h, --help", t("files-cli-option-help")},
        {"--version", t("files-cli-option-version")},
    };
    out += t("files-cli-options") + "\n";
    for (const auto& [name, text] : rows)
        append_row(out, name, text, k_option_column);
}

void append_environment(std::string& out)
{
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"KAVO_HOME", "files-cli-env-home"},
        {"KAVO_WORKSPACE_ROOTS", "files-cli-env-workspace-roots"},
        {"KAVO_TRUSTED_IDENTITIES", "files-cli-env-trusted-identities"},
        {"KAVO_UI_LOCALE", "files-cli-env-locale"},
        {"KAVO_UI_AUTOMATION_SOCKET", "files-cli-env-automation-socket"},
        {"KAVO_NET_CA_FILE", "files-cli-env-ca-file"},
        {"SPDLOG_LEVEL", "files-cli-env-log-level"},
        {"XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME", "files-cli-env-xdg"},
        {"DBUS_SESSION_BUS_ADDRESS", "files-cli-env-session-bus"},
        {"QT_QPA_PLATFORM", "files-cli-env-qt-platform"},
    };
    out += t("files-cli-environment") + "\n";
    for (auto [name, key] : rows)
        append_row(out, name, t(key), k_option_column);
}

void append_exit_status(std::string& out)
{
    out += t("files-cli-exit-status") + "\n";
    append_row(out, "0", t("files-cli-exit-ok"), k_exit_column);
    append_row(out, "1", t("files-cli-exit-failed"), k_exit_column);
    append_row(out, "2", t("files-cli-exit-usage"), k_exit_column);
}

std::string problem(const kavo_ui::LaunchError& error)
{
    auto option = arg("option", error.option);
    switch (error.kind) {
    case kavo_ui::LaunchErrorKind::UnknownOption:
        return t_args("files-cli-unknown-option", {option});
    case kavo_ui::LaunchErrorKind::MissingValue:
        return t_args("files-cli-missing-value", {option});
    case kavo_ui::LaunchErrorKind::UnexpectedValue:
        return t_args("files-cli-unexpected-value", {option});
    case kavo_ui::LaunchErrorKind::InvalidValue:
        return t_args("files-cli-invalid-value", {option});
    case kavo_ui::LaunchErrorKind::Failed:
        break;
    }
    return error.message;
}

}

std::string help_text(const std::vector<std::string>& scenes)
{
    std::string out = usage_lines() + "\n";
    append_wrapped(out, t_args("files-cli-summary", {arg("folder", t("files-cli-arg-folder"))}), 0, 0);
    out += "\n";
    append_options(out);
    out += "\n";
    append_wrapped(out, t_args("files-cli-scenes", {arg("scenes", joined(scenes))}), 0, 2);
    out += "\n";
    append_environment(out);
    out += "\n";
    append_exit_status(out);
    return out;
}

std::string version_text() { return std::string(k_program) + " " + std::string(kavo_version::k_version); }

std::string usage_error_text(const kavo_ui::LaunchError& error)
{
    return std::string(k_program) + ": " + problem(error) + "\n" + usage_lines()
        + t_args("files-cli-try-help", {arg("command", std::string(k_program) + " --help")});
}

}
