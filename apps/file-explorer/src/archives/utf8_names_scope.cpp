#include "archives/utf8_names_scope.hpp"

namespace files::fileops {

namespace {

// The process locale (as set at start-up) with the character handling of `ctype`, so that
// messages and the rest stay as they were. Made once per kind and kept for the life of the
// process; nullptr where the C library lacks it.
locale_t with_ctype(const char* ctype)
{
    locale_t base = ::duplocale(LC_GLOBAL_LOCALE);
    if (!base)
        return locale_t(nullptr);
    locale_t made = ::newlocale(LC_CTYPE_MASK, ctype, base);
    if (!made)
        ::freelocale(base);
    return made;
}

locale_t utf8_ctype()
{
    static locale_t locale = with_ctype("C.UTF-8");
    return locale;
}

locale_t byte_ctype()
{
    static locale_t locale = with_ctype("C");
    return locale;
}

}

Utf8NamesScope::Utf8NamesScope()
{
    if (locale_t utf8 = utf8_ctype())
        m_previous = ::uselocale(utf8);
}

Utf8NamesScope::~Utf8NamesScope()
{
    if (m_previous)
        ::uselocale(m_previous);
}

ByteNamesScope::ByteNamesScope()
{
    if (locale_t bytes = byte_ctype())
        m_previous = ::uselocale(bytes);
}

ByteNamesScope::~ByteNamesScope()
{
    if (m_previous)
        ::uselocale(m_previous);
}

}
