#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace kavo_net::url {

// Scheme, host and port of a URL, the unit that may see a request's credentials. The scheme and
// the host are lower-case; an absent port is the scheme's default (443 for https).
struct Origin {
    std::string scheme;
    std::string host;
    long port = 0;

    friend bool operator==(const Origin&, const Origin&) = default;
};

// The origin of an absolute URL; a text saying why when it is not one (no scheme, no host,
// characters a URL cannot hold).
std::expected<Origin, std::string> origin_of(std::string_view url);

// Resolves `reference` (a Location value: absolute, or relative to `base`) against the absolute
// URL `base`. The result is absolute, carries no user name, password or fragment, and is
// percent-encoded as the server sent it.
std::expected<std::string, std::string> resolve(std::string_view base, std::string_view reference);

// The path of an absolute URL, percent-encoded as written; "/" when it has none.
std::expected<std::string, std::string> path_of(std::string_view url);

// Whether a request may go to `url`: an absolute https URL with a host and without a user name
// or password (credentials travel only in the request's own field, never in a URL that could be
// logged or followed).
std::expected<void, std::string> check_request_url(std::string_view url);

// The stricter rule for the address of a server an account is configured with: a request URL
// that also has no query and no fragment.
std::expected<void, std::string> check_server_url(std::string_view url);

}
