/*
 * Drives the walk over each workspace root's record index. poll hashes a few roots per call and
 * restarts the walk when a root's generation or the root list changes. advance reads pages root by
 * root within a budget and reports the records it found, the roots it finished and whether the
 * walk completed. The walk state, meaning the current root position and the optional Walk for that
 * root, survives between calls, so advance resumes in the middle of a root. A root is read as v3
 * when its v3 manifest parses, else as v2, else through the v1 projection.
 */
#include "record_index/record_index.hpp"

#include "record_index/root_generation.hpp"

#include <algorithm>
#include <utility>

namespace files::record_index {

RecordIndex::RecordIndex(std::unique_ptr<RootSource> source, RootList roots)
    : m_source(std::move(source))
    , m_root_list(std::move(roots))
{
}

bool RecordIndex::poll()
{
    m_polled = true;
    m_status = "watching";
    bool changed = false;
    // The list is compared as a whole, so a reorder also counts as a change and polling restarts
    // from the first root.
    auto roots = m_root_list();
    if (roots != m_polled_roots) {
        changed = true;
        // Generations of roots no longer listed are dropped, so a root that returns is treated as
        // new and resets the walk.
        std::erase_if(m_generations, [&](const auto& g) { return std::find(roots.begin(), roots.end(), g.first) == roots.end(); });
        m_polled_roots = std::move(roots);
        m_poll_position = 0;
    }
    // With 20 roots and position 16, this call hashes roots 16 to 19 and 0 to 3, and the position
    // becomes 4. With no roots the count is 0 and the modulo below is skipped.
    size_t count = std::min(k_roots_per_poll, m_polled_roots.size());
    for (size_t i = 0; i < count; ++i) {
        const auto& root = m_polled_roots[(m_poll_position + i) % m_polled_roots.size()];
        std::string generation = root_generation(*m_source, root);
        auto [it, inserted] = m_generations.try_emplace(root, generation);
        // A root's first generation counts as a change, so the first poll that finds any root
        // resets.
        if (inserted || it->second != generation) {
            it->second = std::move(generation);
            changed = true;
        }
    }
    if (!m_polled_roots.empty())
        m_poll_position = (m_poll_position + count) % m_polled_roots.size();
    if (changed)
        reset();
    return changed;
}

void RecordIndex::reset()
{
    // A walk counts as interrupted only when a root's pages were being read or a root had already
    // finished. A reset before the first page, or after completion, is not reported as
    // refresh_needed.
    bool walking = m_roots_built && m_position < m_roots.size() && (m_position > 0 || m_walk);
    m_interrupted = m_interrupted || walking;
    m_walk.reset();
    // The walk works on a snapshot of the polled roots, so a later change of the list waits for
    // the next reset.
    m_roots = m_polled_roots;
    m_position = 0;
    m_roots_built = true;
    m_refresh_pending = true;
}

RecordIndex::Walk RecordIndex::start_walk(const std::filesystem::path& root)
{
    Walk walk;
    // An unreadable or refused v3 manifest falls through to v2; when both fail, the walk keeps
    // Kind::V1 and reads the projection.
    if (auto value = m_source->attribute(root, std::string(k_manifest_v3_attr), k_page_bound)) {
        if (auto manifest = parse_manifest_v3(*value)) {
            walk.kind = Kind::V3;
            walk.cursor = manifest->initial_cursor;
            walk.manifest_v3 = std::move(*manifest);
            return walk;
        }
    }
    if (auto value = m_source->attribute(root, std::string(k_manifest_v2_attr), k_page_bound)) {
        if (auto manifest = parse_manifest_v2(*value)) {
            walk.kind = Kind::V2;
            walk.manifest_v2 = std::move(*manifest);
            return walk;
        }
    }
    return walk;
}

bool RecordIndex::read_page(const std::filesystem::path& root, Walk& walk, std::vector<RecordIndexEntry>& out)
{
    switch (walk.kind) {
    case Kind::V1: {
        auto value = m_source->attribute(root, std::string(k_projection_attr), k_projection_bound);
        // v1 is a single document, so its walk always ends after this read, whether or not it
        // yielded records.
        if (auto projection = value ? parse_projection(*value) : std::nullopt)
            out = std::move(projection->records);
        return false;
    }
    case Kind::V2: {
        auto value = m_source->attribute(root, page_v2_attr(walk.manifest_v2.revision, walk.offset), k_page_bound);
        auto page = value ? parse_page_v2(*value, walk.manifest_v2, walk.offset) : std::nullopt;
        if (!page)
            return false;
        out = std::move(page->records);
        if (!page->next_offset)
            return false;
        // parse_page_v2 refuses a next_offset that is not beyond the current one, so the offset
        // strictly grows and the walk cannot loop.
        walk.offset = *page->next_offset;
        return true;
    }
    case Kind::V3: {
        // A cursor that was already followed ends the root's walk before its page is read again.
        if (!walk.visited.insert(walk.cursor).second)
            return false;
        auto value = m_source->attribute(root, page_v3_attr(walk.manifest_v3.revision, walk.cursor), k_page_bound);
        auto page = value ? parse_page_v3(*value, walk.manifest_v3) : std::nullopt;
        if (!page)
            return false;
        out = std::move(page->records);
        if (!page->next_cursor)
            return false;
        walk.cursor = std::move(*page->next_cursor);
        return true;
    }
    }
    return false;
}

void RecordIndex::finish_root(AdvanceResult& result)
{
    // Reached only from advance's loop, where m_position still indexes a root in m_roots.
    result.finished_roots.push_back(m_roots[m_position]);
    m_walk.reset();
    ++m_position;
}

AdvanceResult RecordIndex::advance(const StepBudget& budget)
{
    if (!m_polled)
        poll();
    // When the first poll found no roots it did not reset, so the empty list is taken here, which
    // leaves has_work false afterwards.
    if (!m_roots_built) {
        m_roots = m_polled_roots;
        m_roots_built = true;
    }
    AdvanceResult result;
    // Both flags are reported once and then cleared.
    result.reset = std::exchange(m_refresh_pending, false);
    result.refresh_needed = std::exchange(m_interrupted, false);
    auto started = std::chrono::steady_clock::now();
    // At most budget.pages pages are read, possibly from several roots, and each root's Walk is
    // started lazily on its first page.
    for (size_t pages = 0; pages < budget.pages && m_position < m_roots.size(); ++pages) {
        const std::filesystem::path& root = m_roots[m_position];
        if (!m_walk)
            m_walk = start_walk(root);
        std::vector<RecordIndexEntry> found;
        bool more = read_page(root, *m_walk, found);
        if (!found.empty()) {
            // Consecutive pages of the same root merge into one RootRecords, which keeps the
            // records in the root's order.
            if (result.records.empty() || result.records.back().root != root)
                result.records.push_back({root, {}});
            auto& list = result.records.back().records;
            list.insert(list.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        }
        if (!more)
            finish_root(result);
        // The time is checked only after a page, so a step reads at least one page whenever pages
        // remain and budget.pages is above zero.
        if (std::chrono::steady_clock::now() - started >= budget.time)
            break;
    }
    result.complete = m_position >= m_roots.size();
    return result;
}

}
