#pragma once

#include <compare>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace files::model {

// The path of a folder entry, held as its raw bytes in one string. A std::filesystem::path splits
// itself into components as it is made: with libstdc++ that is two or three allocations and about
// 250 bytes for every item of a folder, most of what a listing of 100,000 items allocates, and
// almost no entry is ever asked for its components. This type keeps the bytes and makes a
// std::filesystem::path only where one is asked for (it converts implicitly), so code that takes
// paths reads the same.
//
// Equality is byte for byte, as entries are compared during a refresh.
class EntryPath {
public:
    EntryPath() = default;
    EntryPath(std::string bytes) : m_bytes(std::move(bytes)) {}
    EntryPath(std::string_view bytes) : m_bytes(bytes) {}
    EntryPath(const char* bytes) : m_bytes(bytes) {}
    EntryPath(const std::filesystem::path& path) : m_bytes(path.native()) {}

    operator std::filesystem::path() const { return std::filesystem::path(m_bytes); }
    std::filesystem::path fs() const { return std::filesystem::path(m_bytes); }

    const std::string& native() const noexcept { return m_bytes; }
    const char* c_str() const noexcept { return m_bytes.c_str(); }
    const std::string& string() const noexcept { return m_bytes; }
    bool empty() const noexcept { return m_bytes.empty(); }

    // As std::filesystem::path gives them, without splitting the whole path.
    std::filesystem::path filename() const { return std::filesystem::path(name_view()); }
    std::filesystem::path parent_path() const { return fs().parent_path(); }
    std::filesystem::path extension() const { return filename().extension(); }
    std::filesystem::path lexically_relative(const std::filesystem::path& base) const
    {
        return fs().lexically_relative(base);
    }

    friend bool operator==(const EntryPath&, const EntryPath&) = default;
    friend std::strong_ordering operator<=>(const EntryPath&, const EntryPath&) = default;
    friend bool operator==(const EntryPath& a, const std::filesystem::path& b) { return a.m_bytes == b.native(); }
    // Quoted, as a std::filesystem::path is written.
    friend std::ostream& operator<<(std::ostream& out, const EntryPath& path) { return out << std::quoted(path.m_bytes); }
    friend std::filesystem::path operator/(const EntryPath& a, const std::filesystem::path& b) { return a.fs() / b; }

private:
    // The bytes after the last separator; empty for a path that ends in one, as filename() is.
    std::string_view name_view() const
    {
        std::string_view bytes(m_bytes);
        auto slash = bytes.rfind('/');
        return slash == std::string_view::npos ? bytes : bytes.substr(slash + 1);
    }

    std::string m_bytes;
};

}
