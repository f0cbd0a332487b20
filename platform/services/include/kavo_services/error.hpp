#pragma once

#include <expected>
#include <fmt/format.h>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace kavo_services {

// A failure as a value: the display text, and the errno where a caller must branch on it (0
// when the failure is no system error). The text is ready to show: it names what failed and
// why, in the words of the step that failed.
struct Error {
    std::string text;
    int errnum = 0;

    // The system's message for an errno, in the language of the user interface when the
    // system has it ("Permission denied", "Keine Berechtigung"), else in English.
    static Error from_errno(int errnum);
    // The same, after a short description of the step that failed: "open x: No such file …".
    static Error from_errno(int errnum, std::string_view context);
    // A failure that is no system error, only a text ("the destination already exists").
    static Error text_only(std::string text);

    // The same failure seen from the step above: "context: text", the errno kept.
    Error with_context(std::string_view context) const&;
    Error with_context(std::string_view context) &&;

    // Code that only shows failures takes an Error where it takes a text.
    operator std::string() const { return text; }

    // Whether the failure reads as `shown`; tables of expected failures are written as texts.
    friend bool operator==(const Error& error, std::string_view shown) { return error.text == shown; }
};

// "path: " + error, the form per-item failures are listed in.
std::string operator+(const std::string& prefix, const Error& error);

// The text, for diagnostics and test output.
std::ostream& operator<<(std::ostream& out, const Error& error);

// The system's message for an errno as from_errno words it.
std::string system_error_text(int errnum);

// The POSIX locale name whose system messages match the user interface: KAVO_UI_LOCALE, else
// LC_ALL, LC_MESSAGES, LANG, always in UTF-8 ("de-DE" → "de_DE.UTF-8"). Empty for "C", "POSIX",
// unset or unparsable values, which all mean English.
std::string message_locale_name();

namespace detail {

// The value of a successful result, taken out of it; nothing for std::expected<void, E>.
template<typename T, typename E>
T take_value(std::expected<T, E>& result)
{
    return std::move(*result);
}

template<typename E>
void take_value(std::expected<void, E>&)
{
}

}

}

// Early return on failure. KAVO_TRY(expr) evaluates expr, a std::expected; on failure the
// enclosing function returns std::unexpected(its error), else the whole expression is the
// value (void for std::expected<void, E>):
//
//     auto fd = KAVO_TRY(open_folder(path));
//     KAVO_TRY(write_all(fd, content));
//
// The enclosing function must return a std::expected whose error type the failure converts to
// implicitly (an Error converts to a std::string error, never the other way round). A GCC
// statement expression; an lvalue operand is copied, so std::move it when it is not needed after.
#define KAVO_TRY(...) KAVO_TRY_WITH_NAME_(KAVO_TRY_CONCAT_(kavo_try_result_, __COUNTER__), __VA_ARGS__)

#define KAVO_TRY_CONCAT_(a, b) KAVO_TRY_CONCAT2_(a, b)
#define KAVO_TRY_CONCAT2_(a, b) a##b
#define KAVO_TRY_WITH_NAME_(name, ...)                                                                                 \
    ({                                                                                                                 \
        auto name = (__VA_ARGS__);                                                                                     \
        if (!name)                                                                                                     \
            return std::unexpected(std::move(name).error());                                                           \
        ::kavo_services::detail::take_value(name);                                                                     \
    })

template<>
struct fmt::formatter<kavo_services::Error> : fmt::formatter<std::string_view> {
    template<typename Context>
    auto format(const kavo_services::Error& error, Context& context) const
    {
        return fmt::formatter<std::string_view>::format(error.text, context);
    }
};
