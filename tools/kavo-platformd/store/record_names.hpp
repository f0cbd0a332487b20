/*
 * Maps the record enumerations to and from their texts, and lists the text values accepted for
 * provenance, strategy and permission. Lookups scan the tables linearly, which is cheap at these
 * sizes and works in constexpr contexts.
 */
#pragma once

#include "store/record.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace kavo_platformd {

// The texts of the record enumerations, shared by the store document and the projections.
template<typename E, size_t N>
using NameTable = std::array<std::pair<E, std::string_view>, N>;

inline constexpr NameTable<Residency, 3> k_residency_names{{
    {Residency::NotResident, "not_resident"},
    {Residency::Partial, "partial"},
    {Residency::Resident, "resident"},
}};

inline constexpr NameTable<Policy, 2> k_policy_names{{
    {Policy::Automatic, "automatic"},
    {Policy::Pinned, "pinned"},
}};

inline constexpr NameTable<Phase, 4> k_phase_names{{
    {Phase::Idle, "idle"},
    {Phase::Queued, "queued"},
    {Phase::Downloading, "downloading"},
    {Phase::Uploading, "uploading"},
}};

inline constexpr std::array<std::string_view, 7> k_provenances{"Create", "Edit", "Rename", "Move", "Delete", "Restore",
                                                              "ConflictResolution"};
inline constexpr std::array<std::string_view, 4> k_strategies{"KeepCurrent", "UseOther", "KeepBoth", "Merge"};
inline constexpr std::array<std::string_view, 2> k_permissions{"View", "Edit"};

// Returns an empty view for a value missing from the table, so callers cannot tell an unlisted
// value apart from one named by an empty text.
template<typename E, size_t N>
constexpr std::string_view name_of(E value, const NameTable<E, N>& table)
{
    for (const auto& [candidate, name] : table) {
        if (candidate == value)
            return name;
    }
    return {};
}

// The match is exact and case-sensitive. For example, "Pinned" finds nothing in k_policy_names,
// because only "pinned" is listed.
template<typename E, size_t N>
constexpr std::optional<E> value_named(std::string_view name, const NameTable<E, N>& table)
{
    for (const auto& [value, candidate] : table) {
        if (candidate == name)
            return value;
    }
    return std::nullopt;
}

// Exact, case-sensitive membership test. "KeepBoth" is one of k_strategies, "keepboth" is not.
template<size_t N>
constexpr bool is_one_of(std::string_view text, const std::array<std::string_view, N>& names)
{
    return std::find(names.begin(), names.end(), text) != names.end();
}

}
