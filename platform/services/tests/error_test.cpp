#include "kavo_services/error.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <string>

namespace {

using kavo_services::Error;

// Sets the locale variables for one test and puts the old values back.
class LocaleVariables : public ::testing::Test {
protected:
    static constexpr std::array<const char*, 4> k_names = {"KAVO_UI_LOCALE", "LC_ALL", "LC_MESSAGES", "LANG"};

    LocaleVariables()
    {
        for (size_t i = 0; i < k_names.size(); ++i)
            if (const char* value = std::getenv(k_names[i]))
                m_saved[i] = value;
    }
    ~LocaleVariables() override
    {
        for (size_t i = 0; i < k_names.size(); ++i)
            set(k_names[i], m_saved[i] ? m_saved[i]->c_str() : nullptr);
    }
    // nullptr unsets the variable.
    static void set(const char* name, const char* value)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    static void use(const char* ui, const char* all, const char* messages, const char* lang)
    {
        set("KAVO_UI_LOCALE", ui);
        set("LC_ALL", all);
        set("LC_MESSAGES", messages);
        set("LANG", lang);
    }

private:
    std::array<std::optional<std::string>, 4> m_saved;
};

}

TEST_F(LocaleVariables, TheMessageLocaleFollowsTheUserInterfaceAndIsAlwaysUtf8)
{
    const struct {
        const char *ui, *all, *messages, *lang;
        const char* expected;
    } cases[] = {
        {"de-DE", "fr_FR.UTF-8", nullptr, "en_GB.UTF-8", "de_DE.UTF-8"},
        {"", "fr_FR.UTF-8", "it_IT.UTF-8", nullptr, "fr_FR.UTF-8"},
        {nullptr, nullptr, "it_IT", "en_GB.UTF-8", "it_IT.UTF-8"},
        {nullptr, nullptr, nullptr, "de_DE.ISO-8859-1", "de_DE.UTF-8"},
        {nullptr, nullptr, nullptr, "ca_ES@valencia", "ca_ES.UTF-8@valencia"},
        {nullptr, nullptr, nullptr, "C.UTF-8", ""},
        {"POSIX", nullptr, nullptr, "de_DE.UTF-8", ""},
        {nullptr, nullptr, nullptr, nullptr, ""},
        // Nothing that could name a file outside the locale folders reaches the C library.
        {"de/../../tmp/x", nullptr, nullptr, nullptr, ""},
        {"de_DE@/x", nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ui ? c.ui : "-") + " " + (c.all ? c.all : "-") + " " + (c.messages ? c.messages : "-") + " "
                     + (c.lang ? c.lang : "-"));
        use(c.ui, c.all, c.messages, c.lang);
        EXPECT_EQ(kavo_services::message_locale_name(), c.expected);
    }
}

TEST_F(LocaleVariables, ErrorsCarryThePlainSystemMessageAndTheirNumber)
{
    const struct {
        const char* ui;
        int errnum;
        const char* context;
        const char* expected;
    } cases[] = {
        {"en-US", ENOENT, nullptr, "No such file or directory"},
        {"en-US", EACCES, "open notes.txt", "open notes.txt: Permission denied"},
        // A language the system has no locale for reads English, not the process's own locale.
        {"xx-XX", EEXIST, nullptr, "File exists"},
        {"C", ENOTDIR, nullptr, "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ui + std::string(" ") + std::to_string(c.errnum));
        use(c.ui, nullptr, nullptr, nullptr);
        Error e = c.context ? Error::from_errno(c.errnum, c.context) : Error::from_errno(c.errnum);
        EXPECT_EQ(e.text, c.expected);
        EXPECT_EQ(e.errnum, c.errnum);
    }
}

TEST_F(LocaleVariables, GermanUserInterfaceGetsTheGermanSystemMessage)
{
    locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
    if (!german)
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not generated on this system";
    freelocale(german);
    use("de-DE", nullptr, nullptr, "en_US.UTF-8");
    EXPECT_EQ(Error::from_errno(ENOENT, "a.txt").text, "a.txt: Datei oder Verzeichnis nicht gefunden");
    use("en-US", nullptr, nullptr, "de_DE.UTF-8");
    EXPECT_EQ(Error::from_errno(ENOENT).text, "No such file or directory") << "the user interface's language wins";
}
