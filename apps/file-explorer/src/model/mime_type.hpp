#pragma once

#include <compare>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace files::model {

// The MIME type of an entry, as text. A folder's items share a handful of types, and every entry
// holding a copy of its own meant an allocation for each item with a longer type. Types are kept
// once per process instead, and an entry holds a pointer to its type's text: eight bytes, copied
// for free. The table stops growing at 8,192 types, so text from outside (a server's content
// types) cannot fill memory through it; a type beyond that keeps a copy of its own.
class MimeType {
public:
    MimeType() noexcept = default;
    MimeType(std::string_view text);
    MimeType(const std::string& text) : MimeType(std::string_view(text)) {}
    MimeType(const char* text) : MimeType(std::string_view(text)) {}
    MimeType(const MimeType& other);
    MimeType(MimeType&& other) noexcept : m_text(other.m_text) { other.m_text = 0; }
    MimeType& operator=(const MimeType& other);
    MimeType& operator=(MimeType&& other) noexcept;
    ~MimeType() { release(); }

    const std::string& str() const noexcept { return m_text ? *text() : empty_text(); }
    std::string_view view() const noexcept { return m_text ? std::string_view(*text()) : std::string_view(); }
    operator std::string_view() const noexcept { return view(); }
    bool empty() const noexcept { return m_text == 0; }
    int compare(std::string_view other) const noexcept { return view().compare(other); }

    friend bool operator==(const MimeType& a, const MimeType& b) noexcept
    {
        return a.m_text == b.m_text || a.view() == b.view();
    }
    friend bool operator==(const MimeType& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const MimeType& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const MimeType& a, const char* b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const MimeType& a, const MimeType& b) noexcept
    {
        return a.view() <=> b.view();
    }
    friend std::ostream& operator<<(std::ostream& out, const MimeType& type) { return out << type.view(); }

private:
    // 0 is the empty type. Otherwise the low bit marks a copy of its own, which this object
    // frees; pointers into the table are at least two-byte aligned and never freed.
    static constexpr uintptr_t k_own = 1;

    static const std::string& empty_text() noexcept;
    static uintptr_t make(std::string_view text);
    const std::string* text() const noexcept { return reinterpret_cast<const std::string*>(m_text & ~k_own); }
    void release() noexcept;

    uintptr_t m_text = 0;
};

}
