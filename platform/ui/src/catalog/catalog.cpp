/*
 * Loads one locale's Fluent messages from an embedded catalog and renders them with ICU number
 * formatting and plural rules. The constructor resolves the requested tag, else the fallback, else
 * ICU's root locale. It takes the first source of that language, else the fallback's, and parses
 * it into a key-to-pattern map. t_args renders a message by walking its pattern, substituting
 * arguments and choosing select variants; a missing key returns the key itself and is logged once.
 * The pseudo-locale renders the fallback's texts through pseudo_text.
 */
#include "kavo_ui/catalog.hpp"

#include <spdlog/spdlog.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>

#include <cctype>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

namespace kavo_ui {

namespace {

// Primary language subtag: "pt-BR" gives "pt"; a tag without a hyphen is returned whole.
std::string language_of(std::string_view tag) { return std::string(tag.substr(0, tag.find('-'))); }

bool is_pseudo_tag(std::string_view tag)
{
    // Only the tag's bytes are lowered before comparing against k_pseudo_locale.
    if (tag.size() != k_pseudo_locale.size())
        return false;
    for (size_t i = 0; i < tag.size(); ++i)
        if (char(std::tolower(static_cast<unsigned char>(tag[i]))) != k_pseudo_locale[i])
            return false;
    return true;
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "né" is 3 bytes and 2
// points.
size_t code_points(std::string_view text)
{
    size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

// A tag ICU can make a locale of (well-formed BCP 47 with a known language), canonicalised.
std::optional<icu::Locale> parse_tag(const std::string& tag)
{
    // An empty tag is refused without calling ICU.
    if (tag.empty())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
    // A parse error, a bogus locale or an empty language all make the tag unusable.
    if (U_FAILURE(status) || locale.isBogus() || std::string_view(locale.getLanguage()).empty())
        return std::nullopt;
    return locale;
}

}

struct EmbeddedCatalog::Impl {
    std::string locale;
    std::string text_locale;
    bool pseudo = false;
    icu::Locale icu_locale;
    // Message key to parsed pattern; filled once in the constructor and only read afterwards.
    std::unordered_map<std::string, fluent::Pattern> messages;
    std::unique_ptr<icu::PluralRules> plural_rules;
    std::optional<icu::number::LocalizedNumberFormatter> number_format;
    // Guards warned, so concurrent t_args calls on the same missing key log it once.
    mutable std::mutex warned_mutex;
    mutable std::set<std::string, std::less<>> warned;

    std::string format(const CatalogValue& value) const
    {
        if (auto* s = std::get_if<std::string>(&value))
            return *s;
        UErrorCode status = U_ZERO_ERROR;
        // Numbers go through ICU's locale formatter; if it is absent or fails, std::to_string is
        // used. Strings are returned as they are.
        if (number_format) {
            icu::UnicodeString text = std::holds_alternative<int64_t>(value)
                ? number_format->formatInt(std::get<int64_t>(value), status).toString(status)
                : number_format->formatDouble(std::get<double>(value), status).toString(status);
            if (U_SUCCESS(status)) {
                std::string out;
                text.toUTF8String(out);
                return out;
            }
        }
        return std::holds_alternative<int64_t>(value) ? std::to_string(std::get<int64_t>(value))
                                                      : std::to_string(std::get<double>(value));
    }

    std::string plural_category(const CatalogValue& value) const
    {
        // Without plural rules every number selects "other".
        if (!plural_rules)
            return "other";
        double n = std::holds_alternative<int64_t>(value) ? double(std::get<int64_t>(value)) : std::get<double>(value);
        std::string out;
        plural_rules->select(n).toUTF8String(out);
        return out;
    }

    void render(const fluent::Pattern& pattern, const CatalogArgs& args, std::string& out) const
    {
        // Linear search by name; with duplicate names the first argument wins.
        auto find = [&](const std::string& name) -> const CatalogValue* {
            for (const auto& a : args)
                if (a.name == name)
                    return &a.value;
            return nullptr;
        };
        for (const auto& element : pattern.elements) {
            if (auto* text = std::get_if<std::string>(&element)) {
                out += *text;
            } else if (auto* ref = std::get_if<fluent::VariableRef>(&element)) {
                // A missing argument is written back as {$name}, so the gap shows in the rendered
                // text.
                if (const CatalogValue* v = find(ref->name))
                    out += format(*v);
                else
                    out += "{$" + ref->name + "}";
            } else if (auto* select = std::get_if<fluent::Select>(&element)) {
                // The default variant is kept when the selector argument is missing or no key
                // matches.
                const fluent::Pattern* chosen = select->variants[select->default_index].value.get();
                if (const CatalogValue* v = find(select->variable)) {
                    // An exact key ("0", "1") wins over the plural category, as in Fluent.
                    std::string exact = std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : format_plain(*v);
                    // Strings select only by exact key; numbers also by plural category. Example:
                    // 1 in English gives exact "1" and category "one", so a "1" variant wins, else
                    // "one".
                    std::string category = std::holds_alternative<std::string>(*v) ? std::string() : plural_category(*v);
                    const fluent::Pattern* by_category = nullptr;
                    const fluent::Pattern* by_exact = nullptr;
                    for (const auto& variant : select->variants) {
                        // If several variants match, the last one of each kind wins.
                        if (variant.key == exact)
                            by_exact = variant.value.get();
                        else if (!category.empty() && variant.key == category)
                            by_category = variant.value.get();
                    }
                    if (by_exact)
                        chosen = by_exact;
                    else if (by_category)
                        chosen = by_category;
                }
                // The chosen variant is rendered recursively with the same arguments, so selects
                // nested in variants work.
                render(*chosen, args, out);
            }
        }
    }

    static std::string format_plain(const CatalogValue& v)
    {
        if (auto* i = std::get_if<int64_t>(&v))
            return std::to_string(*i);
        double d = std::get<double>(v);
        // Whole doubles print without a fraction: 3.0 gives "3", while 2.5 gives "2.500000" from
        // std::to_string.
        if (d == double(int64_t(d)))
            return std::to_string(int64_t(d));
        return std::to_string(d);
    }
};

EmbeddedCatalog::EmbeddedCatalog(const CatalogDescriptor& descriptor, std::string locale_tag)
    : m_impl(std::make_unique<Impl>())
{
    // The pseudo-locale shows the fallback's texts, marked, and formats values as the fallback.
    m_impl->pseudo = is_pseudo_tag(locale_tag);
    // A cleared tag fails parsing below, so the fallback locale drives number formatting and
    // plurals.
    if (m_impl->pseudo)
        locale_tag.clear();
    auto parsed = parse_tag(locale_tag);
    if (!parsed) {
        locale_tag = std::string(descriptor.fallback_locale);
        parsed = parse_tag(locale_tag);
    }
    m_impl->locale = locale_tag;
    // If even the fallback tag fails to parse, ICU's root locale is used.
    m_impl->icu_locale = parsed.value_or(icu::Locale::getRoot());

    const CatalogSource* chosen = nullptr;
    const CatalogSource* fallback = nullptr;
    for (const auto& source : descriptor.sources) {
        if (source.locale == descriptor.fallback_locale)
            fallback = &source;
        // The first source whose language matches wins, so "de-AT" can take a "de-DE" source.
        if (!chosen && language_of(source.locale) == m_impl->icu_locale.getLanguage())
            chosen = &source;
    }
    // With no match the fallback source is used; the pseudo-locale always takes the fallback
    // source.
    if (!chosen)
        chosen = fallback;
    if (m_impl->pseudo)
        chosen = fallback;
    if (chosen) {
        m_impl->text_locale = m_impl->pseudo ? std::string(k_pseudo_locale) : std::string(chosen->locale);
        auto resource = fluent::parse(chosen->source);
        // A parse error leaves the catalog with no messages, so every t() returns its key.
        if (!resource) {
            spdlog::error("catalog {}: line {}: {}", chosen->locale, resource.error().line, resource.error().message);
        } else {
            for (auto& message : resource->messages)
                m_impl->messages.emplace(message.key, std::move(message.pattern));
        }
    }

    UErrorCode status = U_ZERO_ERROR;
    // On failure no plural rules remain, so selects match only exact keys and "other".
    m_impl->plural_rules.reset(icu::PluralRules::forLocale(m_impl->icu_locale, status));
    if (U_FAILURE(status))
        m_impl->plural_rules.reset();
    m_impl->number_format = icu::number::NumberFormatter::withLocale(m_impl->icu_locale);
}

EmbeddedCatalog::~EmbeddedCatalog() = default;

bool EmbeddedCatalog::has(std::string_view key) const { return m_impl->messages.contains(std::string(key)); }

std::string EmbeddedCatalog::t(std::string_view key) const { return t_args(key, {}); }

std::string EmbeddedCatalog::t_args(std::string_view key, const CatalogArgs& args) const
{
    auto it = m_impl->messages.find(std::string(key));
    if (it == m_impl->messages.end()) {
        std::lock_guard lock(m_impl->warned_mutex);
        // insert reports whether the key is new, so each missing key is logged only once.
        if (m_impl->warned.insert(std::string(key)).second)
            spdlog::warn("catalog: no message {}", key);
        return std::string(key);
    }
    std::string out;
    m_impl->render(it->second, args, out);
    // Pseudo marking wraps the fully rendered message, arguments included.
    return m_impl->pseudo ? pseudo_text(out) : out;
}

std::string pseudo_text(std::string_view text)
{
    std::string out(k_pseudo_open);
    out += text;
    // A third longer, as translations often are; rounded up so that short words grow too.
    out.append((code_points(text) + 2) / 3, '~');
    out += k_pseudo_close;
    return out;
}

const std::string& EmbeddedCatalog::locale() const { return m_impl->locale; }
const std::string& EmbeddedCatalog::text_locale() const { return m_impl->text_locale; }

std::string EmbeddedCatalog::format_number(int64_t value) const { return m_impl->format(value); }

std::string EmbeddedCatalog::format_decimal(double value, int fraction_digits) const
{
    UErrorCode status = U_ZERO_ERROR;
    // A formatter copy with a fixed number of fraction digits: with 2, 3.14159 gives "3.14" in
    // English.
    auto formatted = m_impl->number_format
                         ->precision(icu::number::Precision::fixedFraction(fraction_digits))
                         .formatDouble(value, status)
                         .toString(status);
    // The fallback ignores fraction_digits and always prints six decimals.
    if (U_FAILURE(status))
        return std::to_string(value);
    std::string out;
    formatted.toUTF8String(out);
    return out;
}

}
