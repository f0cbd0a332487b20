#include "kavo_services/error.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <locale.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

namespace {

// A pipeline of fallible steps that records which ran, to show where KAVO_TRY stops it.
struct Steps {
    std::vector<std::string> ran;

    std::expected<int, Error> read(std::optional<int> value)
    {
        ran.push_back("read");
        if (!value)
            return std::unexpected(Error::from_errno(ENOENT, "read"));
        return *value;
    }
    std::expected<void, Error> check(int value)
    {
        ran.push_back("check");
        if (value < 0)
            return std::unexpected(Error::text_only("negative"));
        return {};
    }
    std::expected<std::unique_ptr<int>, Error> box(int value)
    {
        ran.push_back("box");
        return std::make_unique<int>(value);
    }

    std::expected<int, Error> run(std::optional<int> input)
    {
        int value = KAVO_TRY(read(input));
        KAVO_TRY(check(value));
        std::unique_ptr<int> boxed = KAVO_TRY(box(value));
        // Nested in one expression: each use has its own hidden name.
        return *boxed + KAVO_TRY(read(KAVO_TRY(read(1))));
    }
};

// Callers whose failures are still plain texts take an Error's failure as its text.
std::expected<int, std::string> run_as_text(std::optional<int> input)
{
    Steps steps;
    return KAVO_TRY(steps.run(input));
}

}

TEST(ErrorTry, ReturnsTheFirstFailureUnchangedAndRunsNothingAfterIt)
{
    const struct {
        const char* name;
        std::optional<int> input;
        std::vector<std::string> ran;
        std::optional<int> value;
        std::string error;
        int errnum;
    } cases[] = {
        {"all steps succeed", 41, {"read", "check", "box", "read", "read"}, 42, "", 0},
        {"first step fails", std::nullopt, {"read"}, std::nullopt, "read: No such file or directory", ENOENT},
        {"void step fails", -1, {"read", "check"}, std::nullopt, "negative", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Steps steps;
        auto result = steps.run(c.input);
        EXPECT_EQ(steps.ran, c.ran);
        if (c.value) {
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ(*result, *c.value);
            continue;
        }
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().text, c.error);
        EXPECT_EQ(result.error().errnum, c.errnum);
        EXPECT_EQ(run_as_text(c.input).error(), c.error);
    }
}

TEST(ErrorTry, ContextIsAddedInFrontAndTheNumberKept)
{
    Error cause = Error::from_errno(EACCES, "open a.txt");
    Error outer = cause.with_context("/home/u/a.txt");
    EXPECT_EQ(outer.text, "/home/u/a.txt: open a.txt: Permission denied");
    EXPECT_EQ(outer.errnum, EACCES);
    EXPECT_EQ(cause.text, "open a.txt: Permission denied") << "the original stays as it was";
    EXPECT_EQ(Error::text_only("taken").with_context("b").text, "b: taken");
    EXPECT_EQ(std::string("item: ") + cause, "item: open a.txt: Permission denied");
    EXPECT_EQ(fmt::format("[{}]", cause), "[open a.txt: Permission denied]");
}
