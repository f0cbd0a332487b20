#pragma once

#include "kavo_ui/events.hpp"
#include "kavo_ui/widget.hpp"

#include <chrono>
#include <cmath>

namespace kavo_ui {

// Counts the presses of a multi-click. Each physical press reaches the widgets exactly once, as
// one Down event carrying its count; window systems that report a double click as an extra
// event on top of the second press would otherwise deliver that press twice, the second time
// after the first has already changed what lies under the pointer.
//
// | press                                                   | count       |
// |---------------------------------------------------------|-------------|
// | first press, or another button, or too late, or too far | 1           |
// | same button, within the interval and the distance       | previous + 1|
class ClickCounter {
public:
    ClickCounter(std::chrono::milliseconds interval, float max_distance) : m_interval(interval), m_max_distance(max_distance) {}

    int press(PointerButton button, Point at, Clock::time_point when)
    {
        bool continues = m_count > 0 && button == m_button && when - m_at <= m_interval
            && std::abs(at.x - m_position.x) <= m_max_distance && std::abs(at.y - m_position.y) <= m_max_distance;
        m_count = continues ? m_count + 1 : 1;
        m_button = button;
        m_position = at;
        m_at = when;
        return m_count;
    }

private:
    std::chrono::milliseconds m_interval;
    float m_max_distance;
    int m_count = 0;
    PointerButton m_button = PointerButton::None;
    Point m_position;
    Clock::time_point m_at;
};

}
