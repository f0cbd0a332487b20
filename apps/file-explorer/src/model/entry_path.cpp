#include "model/entry_path.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

namespace files::model {

namespace {

// A writer's blocks: big enough that a folder's paths take a few dozen allocations, small enough
// that a few entries kept from an old listing hold on to little.
constexpr size_t k_writer_block_bytes = size_t(64) << 10;

uint32_t checked_size(size_t size)
{
    if (size >= std::numeric_limits<uint32_t>::max())
        throw std::length_error("path too long");
    return static_cast<uint32_t>(size);
}

}

EntryPath::Block* EntryPath::allocate(size_t bytes, size_t refs)
{
    void* memory = ::operator new(sizeof(Block) + bytes);
    return new (memory) Block {refs};
}

void EntryPath::release(Block* block, size_t refs) noexcept
{
    if (block && block->refs.fetch_sub(refs, std::memory_order_acq_rel) == refs) {
        block->~Block();
        ::operator delete(block);
    }
}

EntryPath::EntryPath(std::string_view bytes) : m_size(checked_size(bytes.size()))
{
    if (bytes.empty())
        return;
    m_block = allocate(bytes.size() + 1, 1);
    *std::copy(bytes.begin(), bytes.end(), m_block->bytes()) = '\0';
}

EntryPath EntryPath::Writer::join(std::string_view folder, bool separator, std::string_view name)
{
    size_t size = folder.size() + (separator ? 1 : 0) + name.size();
    size_t needed = size + 1;
    if (!m_block || m_capacity - m_used < needed) {
        finish_block();
        size_t capacity = std::max(k_writer_block_bytes, needed);
        checked_size(capacity);
        // Every path takes at least one byte, so the block can never hand out more paths than it
        // has bytes. It starts with that many references and one for this writer, and gives
        // back the ones it did not hand out when it is finished: a path may then be destroyed
        // at any time, even before its writer is done.
        m_block = allocate(capacity, capacity + 1);
        m_capacity = capacity;
        m_used = 0;
        m_handed_out = 0;
    }
    char* out = m_block->bytes() + m_used;
    out = std::copy(folder.begin(), folder.end(), out);
    if (separator)
        *out++ = '/';
    out = std::copy(name.begin(), name.end(), out);
    *out = '\0';
    EntryPath path(m_block, static_cast<uint32_t>(m_used), static_cast<uint32_t>(size));
    m_used += needed;
    ++m_handed_out;
    return path;
}

void EntryPath::Writer::finish_block() noexcept
{
    release(m_block, m_capacity - m_handed_out + 1);
    m_block = nullptr;
}

}
