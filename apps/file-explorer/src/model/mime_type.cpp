#include "model/mime_type.hpp"

#include "kavo_services/text.hpp"

#include <functional>
#include <mutex>
#include <unordered_set>

namespace files::model {

namespace {

// The shared-mime-info database names about a thousand types; room for several times that
// leaves every real type shared.
constexpr size_t k_kept_types = 8192;

class TypeTable {
public:
    // The kept text equal to `text`, or nullptr once the table is full and holds none.
    const std::string* find_or_add(std::string_view text)
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_types.find(text); found != m_types.end())
            return &*found;
        if (m_types.size() >= k_kept_types)
            return nullptr;
        // Elements of a node-based set stay where they are when it grows.
        return &*m_types.emplace(text).first;
    }

private:
    std::mutex m_mutex;
    std::unordered_set<std::string, kavo_services::StringHash, std::equal_to<>> m_types;
};

TypeTable& table()
{
    // Never destroyed: entries in static objects may outlive any other static.
    static auto* types = new TypeTable;
    return *types;
}

}

const std::string& MimeType::empty_text() noexcept
{
    static const auto* empty = new std::string;
    return *empty;
}

uintptr_t MimeType::make(std::string_view text)
{
    if (text.empty())
        return 0;
    if (const std::string* kept = table().find_or_add(text))
        return reinterpret_cast<uintptr_t>(kept);
    return reinterpret_cast<uintptr_t>(new std::string(text)) | k_own;
}

MimeType::MimeType(std::string_view text) : m_text(make(text)) {}

MimeType::MimeType(const MimeType& other) : m_text(other.m_text & k_own ? make(*other.text()) : other.m_text) {}

MimeType& MimeType::operator=(const MimeType& other)
{
    if (this != &other) {
        uintptr_t copied = other.m_text & k_own ? make(*other.text()) : other.m_text;
        release();
        m_text = copied;
    }
    return *this;
}

MimeType& MimeType::operator=(MimeType&& other) noexcept
{
    if (this != &other) {
        release();
        m_text = other.m_text;
        other.m_text = 0;
    }
    return *this;
}

void MimeType::release() noexcept
{
    if (m_text & k_own)
        delete text();
}

}
