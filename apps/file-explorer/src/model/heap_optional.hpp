#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace files::model {

// An optional value kept on the heap: one pointer wide while empty. Folder entries carry several
// large collaborative projections that only items inside workspace roots have, so holding them
// inline would make every entry of an ordinary 100,000-item folder several times larger than its
// name and status need. Reads like `std::optional` (test, `*`, `->`, reset, assignment from an
// optional, value_or) and copies its value.
template <class T>
class HeapOptional {
public:
    HeapOptional() = default;
    HeapOptional(std::nullopt_t) {}
    HeapOptional(const T& value) : m_value(std::make_unique<T>(value)) {}
    HeapOptional(T&& value) : m_value(std::make_unique<T>(std::move(value))) {}
    HeapOptional(const std::optional<T>& value) { if (value) m_value = std::make_unique<T>(*value); }
    HeapOptional(std::optional<T>&& value) { if (value) m_value = std::make_unique<T>(std::move(*value)); }

    HeapOptional(const HeapOptional& other) : m_value(other.m_value ? std::make_unique<T>(*other.m_value) : nullptr) {}
    HeapOptional(HeapOptional&&) noexcept = default;
    HeapOptional& operator=(const HeapOptional& other)
    {
        if (this != &other)
            m_value = other.m_value ? std::make_unique<T>(*other.m_value) : nullptr;
        return *this;
    }
    HeapOptional& operator=(HeapOptional&&) noexcept = default;
    HeapOptional& operator=(std::nullopt_t) { m_value.reset(); return *this; }

    bool has_value() const { return m_value != nullptr; }
    explicit operator bool() const { return has_value(); }
    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    T* operator->() { return m_value.get(); }
    const T* operator->() const { return m_value.get(); }
    const T& value() const
    {
        if (!m_value)
            throw std::bad_optional_access();
        return *m_value;
    }
    template <class U>
    T value_or(U&& fallback) const
    {
        return m_value ? *m_value : static_cast<T>(std::forward<U>(fallback));
    }
    void reset() { m_value.reset(); }
    template <class... Args>
    T& emplace(Args&&... args)
    {
        m_value = std::make_unique<T>(std::forward<Args>(args)...);
        return *m_value;
    }
    // A copy as a plain optional, for callers that keep one.
    std::optional<T> optional() const { return m_value ? std::optional<T>(*m_value) : std::nullopt; }

    friend bool operator==(const HeapOptional& a, const HeapOptional& b)
    {
        if (!a.m_value || !b.m_value)
            return !a.m_value && !b.m_value;
        return *a.m_value == *b.m_value;
    }
    friend bool operator==(const HeapOptional& a, std::nullopt_t) { return !a.m_value; }

private:
    std::unique_ptr<T> m_value;
};

}
