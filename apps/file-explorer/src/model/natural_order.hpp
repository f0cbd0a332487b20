#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace files::model {

// How the Name order reads the digits in names: as text, digit by digit ("f10" before "f2"), or
// by value ("f2" before "f10"). One choice of the user's for the whole program: every sort reads
// it when it starts, on whatever thread it runs.
enum class NumberOrder : uint8_t { AsText, ByValue };
void set_number_order(NumberOrder order);
NumberOrder number_order();

// Appends the key under which a lower-cased name sorts by value when its bytes are compared:
// each run of digits becomes '0', the run's length (leading zeros dropped, one digit kept) as a
// byte, then its digits, so that a shorter number sorts first and equal lengths compare digit by
// digit; and each '.' becomes a byte below every character, so that a name's stem ends before a
// longer stem goes on ("Grüe.txt" before "Grüe 2.txt"). A run longer than 255 digits is cut into
// runs of 255.
void append_natural_key(std::string& out, std::string_view lower_name);

}
