/*
 * Keeps the desktop search catalog in step with the records the index walk finds. Records from
 * each advance step are upserted under one provider, and records not found again by the time their
 * root's walk, or the whole walk, ends are removed. Every published record remembers the walk
 * counter it was last seen in, and a count of records seen in the current walk lets withdrawal be
 * skipped or stop early. Steps from one RecordIndex must be passed to publish in order, because a
 * reset step is what starts a new walk.
 */
#include "record_index/record_catalog.hpp"

#include "kavo_actions/actions.hpp"
#include "kavo_services/utf8.hpp"
#include "kavo_ui/icons.hpp"

namespace files::record_index {

RecordCatalog::RecordCatalog(kavo_ui::SearchCatalog& catalog, std::string app_id, Texts texts)
    : m_catalog(catalog)
    , m_app_id(std::move(app_id))
    , m_texts(std::move(texts))
{
    // The provider is registered here and its entries removed in the destructor, so every entry
    // this object upserts lives between the two.
    m_catalog.add_provider(std::string(k_provider), m_texts.provider_title);
}

RecordCatalog::~RecordCatalog() { m_catalog.remove_provider_entries(k_provider); }

const RecordCatalog::Published* RecordCatalog::find(const Uuid& record_id) const
{
    auto it = m_records.find(record_id);
    return it == m_records.end() ? nullptr : &it->second;
}

void RecordCatalog::publish(const AdvanceResult& step)
{
    // Bumping the walk counter marks every published record stale without touching it, and the
    // zeroed count makes withdraw_stale look again. For example, with walk 3 and 100 records all
    // at walk 3, a reset gives walk 4 and a count of 0.
    if (step.reset) {
        ++m_walk;
        ++m_replacements;
        m_found_in_walk = 0;
    }
    for (const auto& found : step.records)
        for (const auto& entry : found.records)
            publish_one(found.root, entry);
    // A finished root drops only its own records not seen in this walk; records of other roots
    // keep answering until their own root finishes.
    for (const auto& root : step.finished_roots)
        withdraw_stale(&root);
    // A root that left the list never finishes a walk again; the end of the whole walk
    // withdraws what it had published.
    if (step.complete && (step.reset || !step.finished_roots.empty()))
        withdraw_stale(nullptr);
}

void RecordCatalog::publish_one(const std::filesystem::path& root, const RecordIndexEntry& entry)
{
    std::filesystem::path path = absolute_record_path(root, entry.path);
    // An id counts toward m_found_in_walk only on its first sighting in this walk, so a duplicate
    // id never makes the count exceed the map size.
    auto [it, inserted] = m_records.try_emplace(entry.record_id);
    Published& record = it->second;
    if (inserted || record.walk != m_walk)
        ++m_found_in_walk;
    record.walk = m_walk;
    record.root = root;
    // An unchanged record is not sent to the catalog again, so a repeated walk costs only map
    // lookups.
    if (!inserted && record.path == path && record.is_dir == entry.is_dir)
        return;
    record.path = std::move(path);
    record.is_dir = entry.is_dir;

    std::string id = kavo_collab::uuid_text(entry.record_id);
    std::string identity = "files.record:" + id;
    std::string name = kavo_services::lossy_utf8(record.path.filename());
    // Directories get no MIME lookup; files are typed by their name.
    kavo_ui::Icon icon = kavo_ui::icon_for_path(record.path, record.is_dir, record.is_dir ? "" : m_mime_types.for_name(name));
    kavo_actions::ActionAddress address{m_app_id, "files.record", identity, "files.reveal-record", kavo_actions::Json(id)};
    m_catalog.upsert({std::string(k_provider), id, std::move(name), kavo_services::lossy_utf8(record.path), m_texts.provenance,
                      icon, address.encode()});
}

void RecordCatalog::withdraw_stale(const std::filesystem::path* root)
{
    // Usually the walk found every record again; then there is nothing to look for.
    if (m_found_in_walk == m_records.size())
        return;
    // Roots compared as bytes: comparing paths component by component, a hundred thousand
    // times, would make this one step long.
    for (auto it = m_records.begin(); it != m_records.end();) {
        // Records seen in this walk stay; with a root given, records of other roots stay too.
        if (it->second.walk == m_walk || (root && it->second.root.native() != root->native())) {
            ++it;
            continue;
        }
        m_catalog.remove(k_provider, kavo_collab::uuid_text(it->first));
        it = m_records.erase(it);
        // Once every remaining record has been seen in this walk, no stale one is left to find.
        if (m_found_in_walk == m_records.size())
            return;
    }
}

}
