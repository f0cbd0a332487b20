#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <string>
#include <string_view>

namespace files::model {

// The path of a folder entry, held as its raw bytes, NUL-terminated. A std::filesystem::path
// splits itself into components as it is made: with libstdc++ that is two or three allocations
// and about 250 bytes for every item of a folder, and almost no entry is ever asked for its
// components. This type keeps the bytes and makes a std::filesystem::path only where one is asked
// for (it converts implicitly), so code that takes paths reads the same.
//
// The bytes live in a shared, reference-counted block that is never changed once written.
// A listing writes the paths of many entries into one block through a Writer, which spares an
// allocation per entry; a path made on its own has a block of its own. Copies share the block.
//
// Equality is byte for byte, as entries are compared during a refresh.
class EntryPath {
public:
    class Writer;

    EntryPath() noexcept = default;
    EntryPath(std::string_view bytes);
    EntryPath(const std::string& bytes) : EntryPath(std::string_view(bytes)) {}
    EntryPath(const char* bytes) : EntryPath(std::string_view(bytes)) {}
    EntryPath(const std::filesystem::path& path) : EntryPath(std::string_view(path.native())) {}
    EntryPath(const EntryPath& other) noexcept : m_block(other.m_block), m_offset(other.m_offset), m_size(other.m_size)
    {
        if (m_block)
            m_block->refs.fetch_add(1, std::memory_order_relaxed);
    }
    EntryPath(EntryPath&& other) noexcept : m_block(other.m_block), m_offset(other.m_offset), m_size(other.m_size)
    {
        other.m_block = nullptr;
        other.m_size = 0;
    }
    EntryPath& operator=(const EntryPath& other) noexcept
    {
        EntryPath copy(other);
        swap(copy);
        return *this;
    }
    EntryPath& operator=(EntryPath&& other) noexcept
    {
        EntryPath moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~EntryPath() { release(m_block); }

    operator std::filesystem::path() const { return std::filesystem::path(native()); }
    std::filesystem::path fs() const { return std::filesystem::path(native()); }

    std::string_view native() const noexcept { return {c_str(), m_size}; }
    const char* c_str() const noexcept { return m_block ? m_block->bytes() + m_offset : ""; }
    std::string string() const { return std::string(native()); }
    bool empty() const noexcept { return m_size == 0; }

    // As std::filesystem::path gives them, without splitting the whole path.
    std::filesystem::path filename() const { return std::filesystem::path(name_view()); }
    std::filesystem::path parent_path() const { return fs().parent_path(); }
    std::filesystem::path extension() const { return filename().extension(); }
    std::filesystem::path lexically_relative(const std::filesystem::path& base) const
    {
        return fs().lexically_relative(base);
    }

    friend bool operator==(const EntryPath& a, const EntryPath& b) noexcept { return a.native() == b.native(); }
    friend std::strong_ordering operator<=>(const EntryPath& a, const EntryPath& b) noexcept
    {
        return a.native() <=> b.native();
    }
    friend bool operator==(const EntryPath& a, const std::filesystem::path& b) { return a.native() == b.native(); }
    // Quoted, as a std::filesystem::path is written.
    friend std::ostream& operator<<(std::ostream& out, const EntryPath& path) { return out << std::quoted(path.native()); }
    friend std::filesystem::path operator/(const EntryPath& a, const std::filesystem::path& b) { return a.fs() / b; }

private:
    // The reference count and then the bytes. A block never moves or changes after a path in it
    // was handed out, so readers on any thread need no lock.
    struct Block {
        std::atomic<size_t> refs;
        char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
    };

    EntryPath(Block* block, uint32_t offset, uint32_t size) noexcept : m_block(block), m_offset(offset), m_size(size) {}

    static Block* allocate(size_t bytes, size_t refs);
    static void release(Block* block, size_t refs = 1) noexcept;
    void swap(EntryPath& other) noexcept
    {
        std::swap(m_block, other.m_block);
        std::swap(m_offset, other.m_offset);
        std::swap(m_size, other.m_size);
    }

    // The bytes after the last separator; empty for a path that ends in one, as filename() is.
    std::string_view name_view() const
    {
        std::string_view bytes = native();
        auto slash = bytes.rfind('/');
        return slash == std::string_view::npos ? bytes : bytes.substr(slash + 1);
    }

    Block* m_block = nullptr;
    uint32_t m_offset = 0;
    uint32_t m_size = 0;
};

// Writes the paths of many entries one after another into shared blocks. Not thread-safe: each
// thread that builds entries has a writer of its own; the paths it makes may go anywhere.
class EntryPath::Writer {
public:
    Writer() = default;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() { finish_block(); }

    // The path `folder` + "/" + `name`, or without the "/" when `separator` is false.
    EntryPath join(std::string_view folder, bool separator, std::string_view name);

private:
    void finish_block() noexcept;

    Block* m_block = nullptr;
    size_t m_capacity = 0;
    size_t m_used = 0;
    size_t m_handed_out = 0;
};

}
