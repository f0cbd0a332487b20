/*
 * Stores the user's number order in one atomic that any thread may read or set, and builds sort
 * keys for lower-cased names: each run of digits gets a length prefix, so plain byte comparison of
 * two keys orders numbers by value.
 */
#include "model/natural_order.hpp"

#include <algorithm>
#include <atomic>

namespace files::model {

namespace {

std::atomic<NumberOrder> g_number_order{NumberOrder::AsText};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}

void set_number_order(NumberOrder order) { g_number_order.store(order, std::memory_order_relaxed); }

NumberOrder number_order() { return g_number_order.load(std::memory_order_relaxed); }

void append_natural_key(std::string& out, std::string_view name)
{
    constexpr size_t k_max_run = 255;
    for (size_t i = 0; i < name.size();) {
        char c = name[i];
        if (c == '.') {
            // Below the space and every other character; never 0, which pads short keys.
            out.push_back('\x01');
            ++i;
            continue;
        }
        if (!is_digit(c)) {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t end = i;
        while (end < name.size() && is_digit(name[end]))
            ++end;
        // Skips leading zeros but stops at the run's last digit, so "007" is keyed as the one
        // digit 7 and "000" as the one digit 0.
        while (i + 1 < end && name[i] == '0')
            ++i;
        while (i < end) {
            size_t length = std::min(end - i, k_max_run);
            out.push_back('0');
            // The length byte, 1 to 255, comes before the digits: "f7" gives f, '0', 1, '7' and
            // "f10" gives f, '0', 2, '1', '0', and 1 below 2 puts f7 first. A run of 300 digits
            // becomes a run of 255 and then a run of 45.
            out.push_back(static_cast<char>(static_cast<unsigned char>(length)));
            out.append(name.substr(i, length));
            i += length;
        }
    }
}

}
