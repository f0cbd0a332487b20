#include "kavo_net/url.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace kavo_net::url {

namespace {

struct UrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlString {
    char* text = nullptr;
    ~CurlString() { curl_free(text); }
};

// Parses an absolute URL. Schemes curl does not speak still parse, so that a redirect to one
// is seen as another origin rather than as a broken answer.
std::expected<UrlHandle, std::string> parse(std::string_view url)
{
    UrlHandle handle(curl_url());
    if (!handle)
        return std::unexpected("out of memory");
    std::string text(url);
    if (text.find('\0') != std::string::npos)
        return std::unexpected("the URL holds a NUL byte");
    if (CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME); rc != CURLUE_OK)
        return std::unexpected(std::string("not a usable absolute URL: ") + curl_url_strerror(rc));
    return handle;
}

std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0)
{
    CurlString value;
    if (curl_url_get(handle, which, &value.text, flags) != CURLUE_OK || !value.text)
        return std::nullopt;
    return std::string(value.text);
}

void lower_ascii(std::string& text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
}

std::expected<Origin, std::string> origin_of(CURLU* handle)
{
    Origin origin;
    auto scheme = part(handle, CURLUPART_SCHEME);
    auto host = part(handle, CURLUPART_HOST);
    if (!scheme || !host || host->empty())
        return std::unexpected("the URL has no host");
    origin.scheme = std::move(*scheme);
    origin.host = std::move(*host);
    lower_ascii(origin.scheme);
    lower_ascii(origin.host);
    // Schemes curl has no default port for keep none; their origin then never equals an https one.
    if (auto port = part(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT))
        origin.port = std::strtol(port->c_str(), nullptr, 10);
    return origin;
}

}

std::expected<Origin, std::string> origin_of(std::string_view url)
{
    auto handle = parse(url);
    if (!handle)
        return std::unexpected(handle.error());
    return origin_of(handle->get());
}

std::expected<std::string, std::string> resolve(std::string_view base, std::string_view reference)
{
    auto handle = parse(base);
    if (!handle)
        return std::unexpected(handle.error());
    std::string text(reference);
    if (text.find('\0') != std::string::npos)
        return std::unexpected("the location holds a NUL byte");
    // With a URL already set, curl resolves a relative reference against it.
    if (CURLUcode rc = curl_url_set(handle->get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME); rc != CURLUE_OK)
        return std::unexpected(std::string("the location is not a usable URL: ") + curl_url_strerror(rc));
    if (!origin_of(handle->get()))
        return std::unexpected("the location has no host");
    curl_url_set(handle->get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(handle->get(), CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(handle->get(), CURLUPART_OPTIONS, nullptr, 0);
    curl_url_set(handle->get(), CURLUPART_FRAGMENT, nullptr, 0);
    auto resolved = part(handle->get(), CURLUPART_URL);
    if (!resolved)
        return std::unexpected("the location cannot be written as a URL");
    return *resolved;
}

std::expected<std::string, std::string> path_of(std::string_view url)
{
    auto handle = parse(url);
    if (!handle)
        return std::unexpected(handle.error());
    auto path = part(handle->get(), CURLUPART_PATH);
    if (!path || path->empty())
        return std::string("/");
    return *path;
}

std::expected<void, std::string> check_request_url(std::string_view url)
{
    auto handle = parse(url);
    if (!handle)
        return std::unexpected(handle.error());
    auto origin = origin_of(handle->get());
    if (!origin)
        return std::unexpected(origin.error());
    if (origin->scheme != "https")
        return std::unexpected("only https URLs are allowed, not " + origin->scheme);
    if (part(handle->get(), CURLUPART_USER) || part(handle->get(), CURLUPART_PASSWORD))
        return std::unexpected("the URL holds a user name or password");
    return {};
}

std::expected<void, std::string> check_server_url(std::string_view url)
{
    if (auto usable = check_request_url(url); !usable)
        return usable;
    auto handle = parse(url);
    if (part(handle->get(), CURLUPART_QUERY))
        return std::unexpected("the server URL has a query");
    if (part(handle->get(), CURLUPART_FRAGMENT))
        return std::unexpected("the server URL has a fragment");
    return {};
}

}
