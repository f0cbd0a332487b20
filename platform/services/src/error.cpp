#include "kavo_services/error.hpp"
#include "kavo_services/locale_env.hpp"

#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <locale.h>
#include <mutex>
#include <ostream>

namespace kavo_services {

namespace {

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// language[_-]territory[.codeset][@modifier] → language_TERRITORY.UTF-8[@modifier]. The codeset
// is replaced because the messages must come out in UTF-8 whatever the variable named.
std::string posix_name(std::string_view value)
{
    std::string_view modifier;
    if (auto at = value.find('@'); at != std::string_view::npos) {
        modifier = value.substr(at);
        value = value.substr(0, at);
    }
    value = value.substr(0, value.find('.'));
    if (value.empty() || value == "C" || value == "POSIX")
        return {};
    std::string name;
    for (char c : value) {
        if (c == '-' || c == '_')
            c = '_';
        else if (!is_name_char(c))
            return {};
        name += c;
    }
    for (char c : modifier.substr(std::min<size_t>(1, modifier.size())))
        if (!is_name_char(c))
            return {};
    return name + ".UTF-8" + std::string(modifier);
}

// One locale object for the name last asked for. The lock covers the lookup and the copy of the
// message, so a locale is never freed while another thread reads through it.
class MessageLocale {
public:
    std::string message(int errnum)
    {
        std::lock_guard lock(m_mutex);
        if (locale_t locale = locale_for(message_locale_name()))
            return strerror_l(errnum, locale);
        char buffer[256];
        return strerror_r(errnum, buffer, sizeof buffer);
    }

private:
    locale_t locale_for(const std::string& name)
    {
        if (m_locale && name == m_name)
            return m_locale;
        if (m_locale)
            freelocale(m_locale);
        m_name = name;
        // A locale that is not installed gives the untranslated, English messages.
        m_locale = name.empty() ? nullptr : newlocale(LC_ALL_MASK, name.c_str(), nullptr);
        if (!m_locale)
            m_locale = newlocale(LC_ALL_MASK, "C", nullptr);
        return m_locale;
    }

    std::mutex m_mutex;
    std::string m_name;
    locale_t m_locale = nullptr;
};

}

std::string message_locale_name()
{
    std::string requested = requested_locale();
    return requested.empty() ? std::string() : posix_name(requested);
}

std::string system_error_text(int errnum)
{
    // Never destroyed: threads may still report errors while the process exits.
    static auto* messages = new MessageLocale;
    return messages->message(errnum);
}

Error Error::from_errno(int errnum) { return {system_error_text(errnum), errnum}; }

Error Error::from_errno(int errnum, std::string_view context) { return from_errno(errnum).with_context(context); }

Error Error::text_only(std::string text) { return {std::move(text), 0}; }

Error Error::with_context(std::string_view context) const& { return Error(*this).with_context(context); }

Error Error::with_context(std::string_view context) &&
{
    text = fmt::format("{}: {}", context, text);
    return std::move(*this);
}

std::string operator+(const std::string& prefix, const Error& error) { return prefix + error.text; }

std::ostream& operator<<(std::ostream& out, const Error& error) { return out << error.text; }

}
