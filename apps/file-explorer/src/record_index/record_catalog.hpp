#pragma once

#include "model/entry_fields.hpp"
#include "record_index/record_index.hpp"

#include "kavo_ui/search_catalog.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace files::record_index {

// What the desktop search shows of the collaborative records: one search entry per record,
// keyed by its id, with its file name as title and its path as detail, opening the record's
// "reveal" action. Records a walk no longer finds are withdrawn.
class RecordCatalog {
public:
    struct Texts {
        std::string provider_title;
        std::string provenance;
    };
    struct Published {
        std::filesystem::path root;
        std::filesystem::path path;
        bool is_dir = false;
        uint64_t walk = 0;
    };
    static constexpr std::string_view k_provider = "files-search-collaborative-records";

    RecordCatalog(kavo_ui::SearchCatalog& catalog, std::string app_id, Texts texts);
    ~RecordCatalog();
    RecordCatalog(const RecordCatalog&) = delete;
    RecordCatalog& operator=(const RecordCatalog&) = delete;

    // Publishes what an advance step found. After a reset a new walk begins, whose records
    // replace the earlier ones: until a root's walk ends, what it published before stays
    // findable, so the search answers throughout.
    void publish(const AdvanceResult& step);

    const Published* find(const Uuid& record_id) const;
    // Every published record, by id.
    const std::map<Uuid, Published>& records() const { return m_records; }
    // How many times a reset made a new walk replace what was published.
    uint64_t replacements() const { return m_replacements; }

private:
    void publish_one(const std::filesystem::path& root, const RecordIndexEntry& entry);
    // Withdraws the records of earlier walks; of one root, or of every root.
    void withdraw_stale(const std::filesystem::path* root);

    kavo_ui::SearchCatalog& m_catalog;
    std::string m_app_id;
    Texts m_texts;
    std::map<Uuid, Published> m_records;
    model::MimeTypes m_mime_types;
    uint64_t m_walk = 0;
    // Records the current walk has published so far.
    size_t m_found_in_walk = 0;
    uint64_t m_replacements = 0;
};

}
