#pragma once

#include <span>
#include <string>
#include <string_view>

namespace files::i18n {

// Refusals, engine errors and states are plain English texts where callers read them (action
// invokers, logs, the platform): they stay so there. What the window shows of them goes through
// the catalog: shown_text gives a text as it is drawn, with a known plain text, alone or as the
// tail of a message after ": ", in the user's language; any other text is left as it is.
std::string shown_text(std::string text);

// The catalog key of a known plain text, or empty.
std::string_view plain_text_key(std::string_view english);

struct PlainText {
    std::string_view english;
    std::string_view key;
};
// Every known plain text with its key.
std::span<const PlainText> plain_text_table();

}
