#pragma once

#include <string>
#include <string_view>

namespace kavo_services {

// A failure as a value: the display text, and the errno where a caller must branch on it.
struct Error {
    std::string text;
    int errnum = 0;

    // The system's message for an errno, in the language of the user interface when the
    // system has it ("Permission denied", "Keine Berechtigung"), else in English.
    static Error from_errno(int errnum);
    // The same, after a short description of the step that failed: "open x: No such file …".
    static Error from_errno(int errnum, std::string_view context);
};

// The system's message for an errno as from_errno words it.
std::string system_error_text(int errnum);

// The POSIX locale name whose system messages match the user interface: KAVO_UI_LOCALE, else
// LC_ALL, LC_MESSAGES, LANG, always in UTF-8 ("de-DE" → "de_DE.UTF-8"). Empty for "C", "POSIX",
// unset or unparsable values, which all mean English.
std::string message_locale_name();

}
