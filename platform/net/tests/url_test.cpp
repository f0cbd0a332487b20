#include "kavo_net/url.hpp"

#include <gtest/gtest.h>

namespace {

using kavo_net::url::origin_of;
using kavo_net::url::resolve;

struct ResolveCase {
    const char* name;
    const char* base;
    const char* location;
    const char* resolved; // nullptr: refused
};

class ResolveTest : public testing::TestWithParam<ResolveCase> { };

TEST_P(ResolveTest, ResolvesAgainstTheRequestUrl)
{
    const ResolveCase& c = GetParam();
    auto resolved = resolve(c.base, c.location);
    if (!c.resolved) {
        EXPECT_FALSE(resolved) << *resolved;
        return;
    }
    ASSERT_TRUE(resolved) << resolved.error();
    EXPECT_EQ(*resolved, c.resolved);
}

INSTANTIATE_TEST_SUITE_P(
    Locations, ResolveTest,
    testing::Values(
        ResolveCase{"absolute", "https://a.example/dav/x", "https://b.example/y", "https://b.example/y"},
        ResolveCase{"path_absolute", "https://a.example/dav/x", "/other/y", "https://a.example/other/y"},
        ResolveCase{"relative", "https://a.example/dav/x", "y/z", "https://a.example/dav/y/z"},
        ResolveCase{"dot_segments", "https://a.example/dav/sub/x", "../y", "https://a.example/dav/y"},
        ResolveCase{"network_path_changes_host", "https://a.example/dav/", "//evil.example/dav/", "https://evil.example/dav/"},
        ResolveCase{"keeps_query", "https://a.example/dav/", "/x?y=1", "https://a.example/x?y=1"},
        ResolveCase{"drops_credentials_and_fragment", "https://a.example/", "https://u:p@a.example/x#frag", "https://a.example/x"},
        ResolveCase{"other_scheme", "https://a.example/", "http://a.example/x", "http://a.example/x"},
        ResolveCase{"no_host", "https://a.example/", "mailto:someone", nullptr},
        ResolveCase{"control_characters", "https://a.example/", "/x\r\nSet-Cookie: y", nullptr}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct OriginCase {
    const char* name;
    const char* a;
    const char* b;
    bool same;
};

class OriginTest : public testing::TestWithParam<OriginCase> { };

TEST_P(OriginTest, ComparesSchemeHostAndPort)
{
    const OriginCase& c = GetParam();
    auto a = origin_of(c.a);
    auto b = origin_of(c.b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a == *b, c.same);
}

INSTANTIATE_TEST_SUITE_P(
    Origins, OriginTest,
    testing::Values(OriginCase{"default_port_spelled_out", "https://a.example/x", "https://a.example:443/y", true},
                    OriginCase{"host_case", "https://A.Example/", "https://a.example/", true},
                    OriginCase{"scheme_case", "HTTPS://a.example/", "https://a.example/", true},
                    OriginCase{"other_port", "https://a.example/", "https://a.example:8443/", false},
                    OriginCase{"other_host", "https://a.example/", "https://b.example/", false},
                    OriginCase{"subdomain", "https://a.example/", "https://x.a.example/", false},
                    OriginCase{"plain_http_same_host", "https://a.example/", "http://a.example/", false},
                    OriginCase{"http_on_port_443", "https://a.example/", "http://a.example:443/", false},
                    OriginCase{"address_and_name", "https://127.0.0.1/", "https://localhost/", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(UrlCheckTest, RequestAndServerUrls)
{
    struct Case {
        const char* url;
        bool request_ok;
        bool server_ok;
    } cases[] = {
        {"https://dav.example/remote.php/dav/", true, true},
        {"https://dav.example:8443", true, true},
        {"http://dav.example/", false, false},
        {"ftp://dav.example/", false, false},
        {"https://ann:secret@dav.example/", false, false},
        {"https://ann@dav.example/", false, false},
        {"https://dav.example/x?y=1", true, false},
        {"https://dav.example/x#top", true, false},
        {"dav.example/x", false, false},
        {"https://", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bool(kavo_net::url::check_request_url(c.url)), c.request_ok) << c.url;
        EXPECT_EQ(bool(kavo_net::url::check_server_url(c.url)), c.server_ok) << c.url;
    }
}

}

namespace {

TEST(UrlPathTest, KeepsThePathAsWritten)
{
    struct Case {
        const char* url;
        const char* path; // nullptr: refused
    } cases[] = {
        {"https://dav.example", "/"},
        {"https://dav.example/a%20b/c%2f/", "/a%20b/c%2f/"},
        {"https://dav.example:8443/x?y=1#z", "/x"},
        {"not a url", nullptr},
    };
    for (const Case& c : cases) {
        auto path = kavo_net::url::path_of(c.url);
        if (c.path)
            EXPECT_EQ(path, std::string(c.path)) << c.url;
        else
            EXPECT_FALSE(path) << c.url;
    }
}

}
