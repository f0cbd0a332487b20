#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace files::launch {

// The document of the history demo and the version the history scene compares with the current one.
inline constexpr std::string_view k_history_demo_document = "Launch brief.md";
inline constexpr std::string_view k_history_demo_record = "11111111-1111-4111-8111-111111111111";
inline constexpr std::string_view k_history_demo_first_version = "33333333-3333-4333-8333-333333333333";
inline constexpr std::string_view k_history_demo_second_version = "22222222-2222-4222-8222-222222222222";

// Builds the history demo afresh in the temporary folder: one document with two versions and the
// attributes the platform would publish for it, and makes the folder a workspace root of this
// process. The folder, or why it could not be made.
std::expected<std::filesystem::path, std::string> seed_history_demo();

}
