/*
 * Checks NavigationHistory, which keeps a back list and a forward list of places. left records the
 * place being left; step_back and step_forward take the current place and whether it can be shown
 * again, move it to the other list and return the place to go to; relocate rewrites stored places
 * that lie inside a moved folder.
 */
#include "model/navigation_history.hpp"

#include <gtest/gtest.h>

using files::model::NavigationHistory;
using Paths = std::vector<std::filesystem::path>;

TEST(NavigationHistory, BackAndForwardTradePlacesAndANewPlaceDropsTheWayForward)
{
    NavigationHistory history;
    history.left("/a");
    history.left("/b");
    // Stepping back from /c returns the last place left and puts /c on the forward list.
    EXPECT_EQ(history.step_back("/c", true), std::filesystem::path("/b"));
    EXPECT_EQ(history.back(), Paths{"/a"});
    EXPECT_EQ(history.forward(), Paths{"/c"});
    EXPECT_EQ(history.step_forward("/b", true), std::filesystem::path("/c"));
    EXPECT_EQ(history.back(), (Paths{"/a", "/b"}));
    EXPECT_TRUE(history.forward().empty());

    // Leaving a place after stepping back drops the forward list, as a new branch replaces it.
    history.step_back("/c", true);
    history.left("/b");
    EXPECT_TRUE(history.forward().empty());
    // With nothing ahead, step_forward returns no place and does not add "/d" to the back list.
    EXPECT_EQ(history.step_forward("/d", true), std::nullopt);
    EXPECT_EQ(history.back(), (Paths{"/a", "/b"}));
}

// A place that cannot be shown again from its name is not kept, and no way forward leads past it.
TEST(NavigationHistory, APlaceThatCannotBeShownAgainIsLeftOut)
{
    NavigationHistory history;
    history.left("/a");
    history.left("/b");
    history.step_back("/c", true);
    // The place that cannot be shown is neither pushed forward nor kept, and "/c" ahead of it is
    // dropped too.
    EXPECT_EQ(history.step_back("dav://server/folder", false), std::filesystem::path("/a"));
    EXPECT_TRUE(history.back().empty());
    EXPECT_TRUE(history.forward().empty());
}

TEST(NavigationHistory, PlacesInsideAMovedFolderFollowIt)
{
    NavigationHistory history;
    // "/home/u/docsx" shares the text prefix of "/home/u/docs" but is a different folder, so
    // relocate must leave it alone.
    for (const char* place : {"/home/u/docs", "/home/u/docs/old/deep", "/home/u/docsx", "/home/u"})
        history.left(place);
    // "/home/u" is returned and the current place goes onto the forward list, so relocate has to
    // rewrite both lists.
    history.step_back("/home/u/docs/new", true);
    history.relocate("/home/u/docs", "/home/u/papers");
    EXPECT_EQ(history.back(), (Paths{"/home/u/papers", "/home/u/papers/old/deep", "/home/u/docsx"}));
    EXPECT_EQ(history.forward(), Paths{"/home/u/papers/new"});
}
