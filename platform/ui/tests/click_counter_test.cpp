/*
 * Checks that ClickCounter::press returns a count that rises by one for each press of the same
 * button coming soon and near enough after the last, and falls back to 1 on a late or distant
 * press or a change of button.
 */
#include "kavo_ui/click_counter.hpp"

#include <gtest/gtest.h>

using namespace kavo_ui;
using namespace std::chrono_literals;

TEST(ClickCounter, CountsPressesThatFollowCloselyInTimeAndPlace)
{
    struct Press {
        const char* what;
        PointerButton button;
        Point at;
        // The gap since the previous press, not an absolute time; the loop adds these gaps up into
        // t.
        Clock::duration after;
        int count;
    };
    const Press presses[] = {
        {"first", PointerButton::Primary, {10, 10}, 0ms, 1},
        {"second, quick and close", PointerButton::Primary, {12, 11}, 40ms, 2},
        {"third", PointerButton::Primary, {12, 11}, 70ms, 3},
        {"too late", PointerButton::Primary, {12, 11}, 600ms, 1},
        {"quick again", PointerButton::Primary, {12, 11}, 100ms, 2},
        {"other button", PointerButton::Secondary, {12, 11}, 10ms, 1},
        {"back to primary", PointerButton::Primary, {12, 11}, 10ms, 1},
        {"too far", PointerButton::Primary, {30, 11}, 10ms, 1},
    };
    // With these settings a gap of 600 ms is too late while 100 ms counts, and a move of 18 along
    // x is too far while one of 2 by 1 is near.
    ClickCounter counter(400ms, 5);
    Clock::time_point t{};
    for (const auto& p : presses) {
        t += p.after;
        EXPECT_EQ(counter.press(p.button, p.at, t), p.count) << p.what;
    }
}
