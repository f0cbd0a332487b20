/*
 * Checks launch::parse_args against a small LaunchSpec: options that take values, switches, scene
 * names for screenshots, positional arguments, and the errors for malformed command lines. Each
 * test parses an argument list, then reads the result's accessors or the LaunchError's kind and
 * option.
 */
#include "kavo_ui/launch.hpp"

#include <gtest/gtest.h>

using namespace kavo_ui;

namespace {

// Two value options, one switch and two scenes. --shot, --shot-size, --shot-out, --help, --version
// and --new-window are accepted without being listed here.
LaunchSpec spec()
{
    LaunchSpec s;
    s.app_id = "test.app";
    s.value_options = {"--size", "--path"};
    s.switch_options = {"--open-share-stdin"};
    s.scenes = {"grid", "menu"};
    return s;
}

}

TEST(LaunchArgs, ValuesSwitchesAndPositionalsInAnyOrder)
{
    // --path=/tmp gives the value inline, and "--" ends the options, so "--literal" is positional.
    // raw() keeps all seven arguments, "--" included.
    auto args = launch::parse_args(spec(), {"/home/u", "--size", "800x600", "--open-share-stdin", "--path=/tmp", "--", "--literal"});
    ASSERT_TRUE(args) << args.error().message;
    EXPECT_EQ(args->value("--size"), "800x600");
    EXPECT_EQ(args->value("--path"), "/tmp");
    EXPECT_EQ(args->value("--missing"), std::nullopt);
    EXPECT_TRUE(args->has_switch("--open-share-stdin"));
    EXPECT_EQ(args->positional(), (std::vector<std::string>{"/home/u", "--literal"}));
    EXPECT_EQ(args->raw().size(), 7u);
    EXPECT_FALSE(args->scene());
}

TEST(LaunchArgs, ScreenshotOptions)
{
    auto args = launch::parse_args(spec(), {"--shot", "menu", "--shot-size", "640x480"});
    ASSERT_TRUE(args);
    EXPECT_EQ(args->scene(), "menu");
    // Without --shot-out, the image is the scene name plus .png in the current folder.
    EXPECT_EQ(args->shot_output(), std::filesystem::path("./menu.png"));
    EXPECT_EQ(args->requested_size(), (Size{640, 480}));
    args = launch::parse_args(spec(), {"--shot", "grid", "--shot-out", "/tmp/x.png"});
    ASSERT_TRUE(args);
    EXPECT_EQ(args->shot_output(), std::filesystem::path("/tmp/x.png"));
}

TEST(LaunchArgs, BadCommandLinesAreErrorsNotGuesses)
{
    // Rejected here: a value option with nothing after it, a switch given =value, a scene not in
    // spec().scenes, and a size that is not numbers.
    const std::vector<std::vector<std::string>> cases = {
        {"--unknown"}, {"--size"}, {"--open-share-stdin=yes"}, {"--shot", "nope"}, {"--shot-size", "axb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.front());
        EXPECT_FALSE(launch::parse_args(spec(), c));
    }
}

// The caller answers each kind with the usage and status 2, and names the option in its own words.
TEST(LaunchArgs, CommandLineErrorsSayWhichOptionAndWhy)
{
    // "-hv" is not split into -h and -v; "--version=2" reports the option without its =value part;
    // a zero width in "0x5" is an invalid value.
    struct Case {
        std::vector<std::string> args;
        LaunchErrorKind kind;
        std::string option;
    } cases[] = {
        {{"/tmp", "--unknown"}, LaunchErrorKind::UnknownOption, "--unknown"},
        // A single dash is an option too, never a folder named "-v".
        {{"-v"}, LaunchErrorKind::UnknownOption, "-v"},
        {{"-hv"}, LaunchErrorKind::UnknownOption, "-hv"},
        {{"--path"}, LaunchErrorKind::MissingValue, "--path"},
        {{"--version=2"}, LaunchErrorKind::UnexpectedValue, "--version"},
        {{"--shot", "nope"}, LaunchErrorKind::InvalidValue, "--shot"},
        {{"--shot-size=0x5"}, LaunchErrorKind::InvalidValue, "--shot-size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        auto args = launch::parse_args(spec(), c.args);
        ASSERT_FALSE(args);
        EXPECT_EQ(args.error().kind, c.kind);
        EXPECT_EQ(args.error().option, c.option);
        EXPECT_TRUE(args.error().is_usage_error());
    }
    // A LaunchError made from a message alone is not a usage error.
    EXPECT_FALSE(LaunchError{"the display went away"}.is_usage_error());
}

TEST(LaunchArgs, ToolkitSwitchesAndTheEndOfOptions)
{
    // -h is taken as --help.
    auto args = launch::parse_args(spec(), {"-h", "--version", "--new-window", "/srv"});
    ASSERT_TRUE(args) << args.error().message;
    EXPECT_TRUE(args->has_switch("--help"));
    EXPECT_TRUE(args->has_switch("--version"));
    EXPECT_TRUE(args->has_switch("--new-window"));
    EXPECT_EQ(args->positional(), std::vector<std::string>{"/srv"});

    // After "--", and for "-" itself, dashes are names: a folder may be called "-h".
    args = launch::parse_args(spec(), {"-", "--", "-h", "--version"});
    ASSERT_TRUE(args) << args.error().message;
    EXPECT_FALSE(args->has_switch("--help"));
    EXPECT_FALSE(args->has_switch("--version"));
    EXPECT_EQ(args->positional(), (std::vector<std::string>{"-", "-h", "--version"}));
}
