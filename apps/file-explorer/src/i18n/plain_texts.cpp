/*
 * Translates the plain English texts that refusals, errors and account states carry into the
 * user's language when the window draws them. One table pairs each known English text with its
 * catalog key. plain_text_key looks a text up in it by exact match, and plain_text_table hands the
 * table out. shown_text tries three things in order: a whole known text, a known head followed by
 * an error text, and known texts found after ": " inside a longer message. Each match is
 * translated through the catalog's t or t_args, and a text that matches nothing comes back
 * unchanged.
 */
#include "i18n/plain_texts.hpp"

#include "i18n/catalog.hpp"

namespace files::i18n {

namespace {

// Each English text must match what callers produce, byte for byte, so a change of case or final
// punctuation makes it unknown. The tail scan in shown_text walks this table in order, checking
// each entry against the text as earlier entries left it.
constexpr PlainText k_plain_texts[] = {
    {"another file operation is still running", "files-plain-operation-running"},
    {"the application is no longer installed", "files-plain-app-not-installed"},
    {"Collaborative search needs a refresh to continue.", "files-plain-search-stale"},
    {"file entry is no longer visible", "files-plain-entry-not-visible"},
    {"a remote operation is already running", "files-plain-remote-running"},
    {"missing remote account id", "files-plain-remote-no-account"},
    {"remote account is no longer available", "files-plain-remote-account-gone"},
    {"remote account is disabled", "files-plain-remote-account-disabled"},
    {"invalid remote file operation", "files-plain-remote-invalid-operation"},
    {"remote file is no longer available", "files-plain-remote-file-gone"},
    {"This remote file account is unavailable", "files-remote-error-account-unavailable"},
    {"Sign in again in Settings before opening remote files", "files-remote-error-sign-in"},
    {"The remote file service is unavailable while offline", "files-remote-error-offline"},
    {"This remote account needs attention in Settings", "files-remote-error-attention"},
    {"The server redirected to another origin; credentials were not sent", "files-remote-error-redirected"},
    {"The remote server returned an invalid file response", "files-remote-error-invalid"},
    {"The remote response is larger than Files can safely handle", "files-remote-error-too-large"},
    {"The remote file changed before this operation completed", "files-remote-error-changed"},
    {"The remote file operation failed", "files-remote-error-failed"},
    {"Disabled", "files-remote-state-disabled"},
    {"Not checked yet", "files-remote-state-never-contacted"},
    {"Connecting", "files-remote-state-connecting"},
    {"Ready to mount", "files-remote-state-ready"},
    {"Offline", "files-remote-state-offline"},
    {"Sign-in required", "files-remote-state-sign-in"},
    {"Needs attention", "files-remote-state-attention"},
    {"This account is disabled in Settings", "files-remote-state-long-disabled"},
    {"The account has not been checked yet", "files-remote-state-long-never-contacted"},
    {"This account is connecting", "files-remote-state-long-connecting"},
    {"The remote file account is ready", "files-remote-state-long-ready"},
    {"This account is waiting for a network connection", "files-remote-state-long-offline"},
    {"Sign in again in Settings before opening files", "files-remote-state-long-sign-in"},
    {"This account needs attention in Settings", "files-remote-state-long-attention"},
    {"nearby device is no longer available", "files-plain-nearby-device-gone"},
    {"nearby transfer is no longer available", "files-plain-nearby-transfer-gone"},
    {"nearby transfer no longer awaits a receiver decision", "files-plain-nearby-not-waiting"},
    {"nearby destination is no longer available", "files-plain-nearby-destination-gone"},
    {"nearby destination does not have room for this transfer", "files-plain-nearby-no-room"},
    {"nearby transfer is not retryable", "files-plain-nearby-not-retryable"},
    {"nearby transfer is not cancellable", "files-plain-nearby-not-cancellable"},
    {"nearby transfer no longer waits for an answer", "files-plain-nearby-nothing-to-show"},
    {"Empty recorded content", "files-history-preview-empty"},
    {"This historical media format has no read-only Files preview", "files-history-preview-unsupported"},
    {"This version has no recorded content reference", "files-history-preview-no-reference"},
    {"the history changed while it was read", "files-history-read-stale"},
    {"the file is not visible here", "files-history-read-not-visible"},
    {"that version is no longer recorded", "files-history-read-missing-version"},
    {"the platform refused the read", "files-history-read-invalid"},
    {"the history is unavailable", "files-history-read-unavailable"},
    {"the content is larger than 48 KiB", "files-history-read-too-large"},
    {"no content is recorded for this version", "files-history-read-no-content"},
    {"The version was restored as a new version", "files-history-outcome-applied"},
    {"The restore was undone", "files-history-outcome-undone"},
    {"The file already has this content; nothing was changed", "files-history-outcome-unchanged"},
    {"An earlier restore is still being recovered; try again shortly", "files-history-outcome-recovery-pending"},
    {"The history changed since it was shown; review it again", "files-history-outcome-review-required"},
    {"The file is no longer visible here", "files-history-outcome-not-visible"},
    {"The file cannot be changed here", "files-history-outcome-read-only"},
    {"Changes to the file are still being written; try again shortly", "files-history-outcome-pending-writes"},
    {"The filesystem has no checked restore mapping for this content owner", "files-history-outcome-unsupported-owner"},
    {"Restoring versions is unavailable right now", "files-history-outcome-unavailable"},
    {"The restore request was refused as invalid", "files-history-outcome-invalid-request"},
    {"The restore is still being applied", "files-history-outcome-still-applying"},
};

// Messages that begin with a plain head and end with an error text of their own.
constexpr PlainText k_plain_heads[] = {
    {"Historical content unavailable: ", "files-history-preview-unavailable"},
};

}

// The span covers the entries of k_plain_texts in table order; the heads are not part of it.
std::span<const PlainText> plain_text_table() { return k_plain_texts; }

// A linear scan with exact comparison: the first entry with that English text gives the key, and
// no match gives an empty view, which shown_text treats as unknown.
std::string_view plain_text_key(std::string_view english)
{
    for (const auto& plain : k_plain_texts)
        if (plain.english == english)
            return plain.key;
    return {};
}

std::string shown_text(std::string text)
{
    // A text that is a known text in full is translated whole, and none of the partial matches
    // below run on it.
    if (auto key = plain_text_key(text); !key.empty())
        return t(key);
    // A known head takes the rest of the text as its error argument, itself run through
    // shown_text. So "Historical content unavailable: the history is unavailable" becomes the
    // head's message with the translation of files-history-read-unavailable as its error. Only the
    // first matching head is used.
    for (const auto& head : k_plain_heads)
        if (text.starts_with(head.english))
            return t_args(head.key, {arg("error", shown_text(text.substr(head.english.size())))});
    // A message whose error tail is a plain text: "Could not open “x”: <tail>". The tail may be
    // followed by more of the message's own words, so it is looked for, not only at the end.
    for (const auto& plain : k_plain_texts) {
        // The short state words ("Offline") are only ever shown alone.
        if (plain.english.size() < 20)
            continue;
        // Searching with ": " in front finds a known text only after a message's own words, never
        // glued to a preceding word.
        std::string tail = ": " + std::string(plain.english);
        // Only the first occurrence of each known text is checked.
        size_t at = text.find(tail);
        if (at == std::string::npos)
            continue;
        size_t end = at + tail.size();
        // The tail must end where a word ends: at the end of the text, before ';', ' ', '.' or
        // '~', or before a byte of 0x80 or above, which starts a multibyte UTF-8 character such as
        // a closing quote. A known text that is only the start of a longer word is left alone.
        bool whole = end == text.size() || text[end] == ';' || text[end] == ' ' || text[end] == '.' || text[end] == '~'
                  || static_cast<unsigned char>(text[end]) >= 0x80;
        // The replacement starts after ": ", so the separator and the words around the tail stay
        // as they were.
        if (whole)
            text.replace(at + 2, plain.english.size(), t(plain.key));
    }
    return text;
}

}
