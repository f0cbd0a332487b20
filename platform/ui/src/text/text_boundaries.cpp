/*
 * Finds grapheme and word boundaries in UTF-8 text as byte offsets, using ICU break iterators with
 * root-locale rules. Each public call wraps the text in a Breaks object, which re-points this
 * thread's cached iterator of the needed kind at it. When ICU cannot create or set an iterator,
 * grapheme functions step by code point instead, and word_segments treats the whole text as a
 * single word.
 */
#include "text/text_boundaries.hpp"

#include <unicode/brkiter.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace kavo_ui::text_boundaries {

namespace {

enum class Kind { Grapheme, Word };

// UTF-8 continuation bytes have the form 10xxxxxx.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Creating an iterator loads its rules; one of each kind per thread is kept and re-pointed at
// the text of every call.
icu::BreakIterator* cached(Kind kind)
{
    thread_local std::unique_ptr<icu::BreakIterator> graphemes_it, words_it;
    auto& slot = kind == Kind::Grapheme ? graphemes_it : words_it;
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(kind == Kind::Grapheme ? icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status)
                                          : icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        // A failed creation leaves the slot empty, so the next call tries again.
        if (U_FAILURE(status))
            slot.reset();
    }
    return slot.get();
}

// An iterator set to the text for the lifetime of the object; null when ICU failed, and the
// callers then step by code point.
class Breaks {
public:
    Breaks(Kind kind, std::string_view text)
    {
        UErrorCode status = U_ZERO_ERROR;
        // utext_openUTF8 reads the bytes in place, so the text must outlive this object. Two live
        // objects of one kind on the same thread share one iterator, and the later one re-points
        // it.
        utext_openUTF8(&m_text, text.data(), int64_t(text.size()), &status);
        icu::BreakIterator* it = cached(kind);
        if (U_SUCCESS(status) && it) {
            it->setText(&m_text, status);
            if (U_SUCCESS(status))
                m_it = it;
        }
    }
    ~Breaks() { utext_close(&m_text); }
    Breaks(const Breaks&) = delete;
    Breaks& operator=(const Breaks&) = delete;

    icu::BreakIterator* operator->() const { return m_it; }
    explicit operator bool() const { return m_it != nullptr; }

private:
    UText m_text = UTEXT_INITIALIZER;
    icu::BreakIterator* m_it = nullptr;
};

size_t next_code_point(std::string_view text, size_t pos)
{
    if (pos >= text.size())
        return text.size();
    // Example: in "é!" a step from 0 skips the continuation byte and lands on 2.
    ++pos;
    while (pos < text.size() && is_continuation(text[pos]))
        ++pos;
    return pos;
}

size_t previous_code_point(std::string_view text, size_t pos)
{
    pos = std::min(pos, text.size());
    if (pos == 0)
        return 0;
    --pos;
    while (pos > 0 && is_continuation(text[pos]))
        --pos;
    return pos;
}

size_t clamp_result(int32_t b, size_t fallback, size_t size)
{
    // DONE becomes the fallback; any other boundary is capped at the text size.
    return b == icu::BreakIterator::DONE ? fallback : std::min(size_t(b), size);
}

}

size_t next_grapheme(std::string_view text, size_t pos)
{
    if (pos >= text.size())
        return text.size();
    Breaks it(Kind::Grapheme, text);
    if (!it)
        return next_code_point(text, pos);
    // Example: "e" followed by a combining acute accent (3 bytes) steps from 0 straight to 3.
    return clamp_result(it->following(int32_t(pos)), text.size(), text.size());
}

size_t previous_grapheme(std::string_view text, size_t pos)
{
    pos = std::min(pos, text.size());
    if (pos == 0)
        return 0;
    Breaks it(Kind::Grapheme, text);
    if (!it)
        return previous_code_point(text, pos);
    return clamp_result(it->preceding(int32_t(pos)), 0, text.size());
}

std::vector<size_t> graphemes(std::string_view text)
{
    // The result always starts at 0 and ends at text.size(): "ab" gives {0, 1, 2}, and empty text
    // gives {0}.
    std::vector<size_t> out{0};
    Breaks it(Kind::Grapheme, text);
    if (!it) {
        for (size_t p = 0; p < text.size();)
            out.push_back(p = next_code_point(text, p));
        return out;
    }
    it->first();
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next())
        out.push_back(size_t(b));
    if (out.back() != text.size())
        out.push_back(text.size());
    return out;
}

std::vector<Segment> word_segments(std::string_view text)
{
    std::vector<Segment> out;
    Breaks it(Kind::Word, text);
    if (!it) {
        // Empty text gives no segments; the segments of non-empty text cover it end to end without
        // gaps.
        if (!text.empty())
            out.push_back({0, text.size(), true});
        return out;
    }
    size_t start = size_t(it->first());
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) {
        // The rule status describes the segment that ends at this boundary.
        out.push_back({start, size_t(b), it->getRuleStatus() >= UBRK_WORD_NONE_LIMIT});
        start = size_t(b);
    }
    return out;
}

size_t next_word_end(std::string_view text, size_t pos)
{
    // Example: in "ab cd", from 2 the next word end is 5; past the last word the text size is
    // returned.
    for (const auto& s : word_segments(text))
        if (s.is_word && s.end > pos)
            return s.end;
    return text.size();
}

size_t previous_word_start(std::string_view text, size_t pos)
{
    // Example: in "ab cd", from 4 this gives 3, and from 3 it gives 0, because the start must lie
    // strictly before pos.
    auto segments = word_segments(text);
    for (auto it = segments.rbegin(); it != segments.rend(); ++it)
        if (it->is_word && it->start < pos)
            return it->start;
    return 0;
}

Segment segment_at(std::string_view text, size_t pos)
{
    // Empty text gives {0, 0, false}; a position at or past the end gives the last segment.
    auto segments = word_segments(text);
    if (segments.empty())
        return {0, 0, false};
    for (const auto& s : segments)
        if (pos < s.end)
            return s;
    return segments.back();
}

}
