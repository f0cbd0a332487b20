#include "window/terminal.hpp"
#include "kavo_testing/env_scope.hpp"
#include "kavo_testing/temp_tree.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace {

using kavo_testing::TempTree;

using kavo_testing::EnvScope;

// A stand-in terminal that notes where it was started.
void fake_terminal(TempTree& tree, const std::string& name)
{
    auto script = tree.file("bin/" + name, "#!/bin/sh\npwd > \"$0.started\"\n");
    ::chmod(script.c_str(), 0755);
}

std::string wait_for(const std::filesystem::path& file)
{
    for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

}

// Without a program named "terminal", the desktop's conventions find one, in their order; when
// none exists, the error says what was tried.
TEST(OpenTerminal, FallsBackToTheDesktopsTerminalsInOrder)
{
    TempTree tree;
    auto folder = tree.folder("work");
    EnvScope path("PATH", tree.path("bin").string());
    EnvScope terminal("TERMINAL", "my-term");
    tree.folder("bin");

    EXPECT_EQ(files::app::open_terminal(folder),
              std::unexpected(std::string("could not open terminal: none of terminal, my-term, xdg-terminal-exec, x-terminal-emulator was found")));

    fake_terminal(tree, "x-terminal-emulator");
    ASSERT_TRUE(files::app::open_terminal(folder));
    EXPECT_EQ(wait_for(tree.path("bin/x-terminal-emulator.started")), folder.string());

    fake_terminal(tree, "my-term");
    ASSERT_TRUE(files::app::open_terminal(folder));
    EXPECT_EQ(wait_for(tree.path("bin/my-term.started")), folder.string());

    fake_terminal(tree, "terminal");
    ASSERT_TRUE(files::app::open_terminal(folder));
    EXPECT_EQ(wait_for(tree.path("bin/terminal.started")), folder.string());
}
