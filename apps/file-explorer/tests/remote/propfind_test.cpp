/*
 * Tests parse_propfind, which turns a WebDAV multistatus body into RemoteEntry values for one
 * folder, and checks the fixed PROPFIND request body. Small helpers build the bodies: multistatus
 * wraps response elements in a root that binds the D prefix to the DAV: namespace, and response
 * gives each href one propstat with a 200 status. Each test parses against the default folder from
 * folder() and checks names, URLs, sizes and folder flags. Tests with a bad body expect the whole
 * parse to fail with InvalidResponse.
 */
#include "remote/propfind.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace files::remote {
namespace {

// Parses the folder URL that entries are resolved against; a literal that does not parse throws,
// so the test stops instead of running without a folder.
RemoteUrl folder(std::string_view url = "https://dav.example/dav/docs/")
{
    auto parsed = RemoteUrl::parse(url);
    if (!parsed)
        throw std::runtime_error(parsed.error());
    return *parsed;
}

// root_attributes can be replaced to change the namespace declarations on the root element.
std::string multistatus(std::string_view responses, std::string_view root_attributes = R"(xmlns:D="DAV:")")
{
    return fmt::format(R"(<?xml version="1.0" encoding="utf-8"?>
<D:multistatus {}>{}</D:multistatus>)",
                       root_attributes, responses);
}

// The default property is an empty resourcetype, which marks a file, not a folder.
std::string response(std::string_view href, std::string_view props = "<D:resourcetype/>")
{
    return fmt::format("<D:response><D:href>{}</D:href><D:propstat><D:prop>{}</D:prop>"
                       "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>",
                       href, props);
}

std::vector<std::string> names_of(const std::vector<RemoteEntry>& entries)
{
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name);
    return names;
}

TEST(PropfindBodyTest, IsTheExactRequest)
{
    // The body is fixed at 181 bytes and starts with the 39-character XML declaration plus its
    // newline.
    EXPECT_EQ(k_propfind_body.size(), 181u);
    EXPECT_EQ(k_propfind_body.substr(0, 39), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
}

TEST(PropfindTest, ReadsEveryPropertyOfAFileAndAFolder)
{
    // The first response is the folder itself and yields no entry, so two entries remain in
    // document order.
    auto entries = parse_propfind(
        multistatus(response("/dav/docs/") + response("/dav/docs/Report%202024.pdf",
                                                      "<D:getcontentlength> 1234 </D:getcontentlength>"
                                                      "<D:getcontenttype> application/pdf </D:getcontenttype>"
                                                      "<D:getetag>\"abc\"</D:getetag><D:resourcetype/>")
                    + response("/dav/docs/Photos/", "<D:resourcetype><D:collection/></D:resourcetype>")),
        folder());
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 2u);
    const RemoteEntry& file = (*entries)[0];
    EXPECT_EQ(file.name, "Report 2024.pdf");
    // The entry URL gains the explicit port 443 and keeps the percent-encoding, while the name is
    // decoded.
    EXPECT_EQ(file.url.text(), "https://dav.example:443/dav/docs/Report%202024.pdf");
    EXPECT_FALSE(file.is_folder);
    // Whitespace around the length and the content type is trimmed; the etag keeps its quotes.
    EXPECT_EQ(file.size, 1234u);
    EXPECT_EQ(file.content_type, "application/pdf");
    EXPECT_EQ(file.etag, "\"abc\"");
    const RemoteEntry& photos = (*entries)[1];
    EXPECT_EQ(photos.name, "Photos");
    EXPECT_TRUE(photos.is_folder);
    EXPECT_EQ(photos.url.text(), "https://dav.example:443/dav/docs/Photos/");
    // The folder has no getcontentlength, so its size stays empty.
    EXPECT_EQ(photos.size, std::nullopt);
}

// Which responses become entries, and under which name.
TEST(PropfindTest, ListingRules)
{
    // Each case lists the names expected in order. The folder itself is recognised despite a
    // missing slash, other hex case or doubled slashes. Other hosts, ports, schemes and paths
    // outside the folder are dropped, and the other responses in the answer are still kept.
    struct Case {
        const char* name;
        std::string responses;
        std::vector<std::string> expected;
    } cases[] = {
        {"folder itself with slash", response("/dav/docs/") + response("/dav/docs/a"), {"a"}},
        {"folder itself without slash", response("/dav/docs") + response("/dav/docs/a"), {"a"}},
        {"folder itself in other hex case and doubled slashes",
         response("/dav/%64ocs//") + response("/dav//docs/%7e"), {"~"}},
        {"absolute URL of the same origin", response("https://DAV.example:443/dav/docs/b"), {"b"}},
        {"relative reference", response("c%20d"), {"c d"}},
        {"another host", response("https://evil.example/dav/docs/x") + response("/dav/docs/y"), {"y"}},
        {"another port", response("https://dav.example:8443/dav/docs/x"), {}},
        {"plain http", response("http://dav.example/dav/docs/x"), {}},
        {"outside the folder", response("/dav/other/x") + response("/dav/docs/../x") + response("/dav/docsx"), {}},
        {"display name wins", response("/dav/docs/a", "<D:displayname>  Shown  </D:displayname>"), {"Shown"}},
        {"empty display name", response("/dav/docs/a", "<D:displayname> </D:displayname>"), {"a"}},
        {"escaped slash stays in the name", response("/dav/docs/a%2Fb"), {"a/b"}},
        {"query and fragment dropped", response("/dav/docs/q?x=1#y"), {"q"}},
        {"a file named with a trailing slash", response("/dav/docs/f/"), {"f"}},
        {"prefixes are the server's choice",
         "<x:response xmlns:x=\"DAV:\"><x:href>/dav/docs/p</x:href></x:response>", {"p"}},
        {"order kept", response("/dav/docs/b") + response("/dav/docs/a") + response("/dav/docs/c"), {"b", "a", "c"}},
    };
    // parse_propfind succeeds in every case: dropped responses do not fail the answer.
    for (const Case& c : cases) {
        auto entries = parse_propfind(multistatus(c.responses), folder());
        ASSERT_TRUE(entries) << c.name << ": " << entries.error();
        EXPECT_EQ(names_of(*entries), c.expected) << c.name;
        // An entry's URL ends in a slash exactly when it is a folder, even for the file whose href
        // had a trailing slash.
        for (const auto& entry : *entries)
            EXPECT_EQ(entry.url.is_collection(), entry.is_folder) << c.name;
    }
}

TEST(PropfindTest, EveryPropstatIsRead)
{
    // The first propstat has a 404 status and empty properties; the values come from the second
    // one, which has a 200 status.
    std::string split = "<D:response><D:href>/dav/docs/a</D:href>"
                        "<D:propstat><D:prop><D:displayname/><D:getcontentlength/></D:prop>"
                        "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>"
                        "<D:propstat><D:prop><D:displayname>Alpha</D:displayname><D:getcontentlength>7</D:getcontentlength>"
                        "<D:resourcetype><D:collection/></D:resourcetype></D:prop>"
                        "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
    auto entries = parse_propfind(multistatus(split), folder());
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].name, "Alpha");
    EXPECT_EQ((*entries)[0].size, 7u);
    EXPECT_TRUE((*entries)[0].is_folder);
}

TEST(PropfindTest, SizesThatAreNoNumberAreLeftOut)
{
    // The lengths are empty, signed, mixed with text, 23 digits (past the 20 digits of the largest
    // 64-bit value), or two numbers; each leaves the size empty but still yields the entry.
    for (const char* length : {"", "-1", "+5", "12x", "99999999999999999999999", "1 2"}) {
        auto entries = parse_propfind(
            multistatus(response("/dav/docs/a", fmt::format("<D:getcontentlength>{}</D:getcontentlength>", length))), folder());
        ASSERT_TRUE(entries) << length;
        ASSERT_EQ(entries->size(), 1u) << length;
        EXPECT_EQ((*entries)[0].size, std::nullopt) << length;
    }
}

// Each body must fail the whole parse with InvalidResponse rather than yield the entries that did
// parse.
TEST(PropfindTest, InvalidAnswersFailAsAWhole)
{
    // Any document type is refused, including one with only an internal entity, and one after a
    // comment and a processing instruction that contain angle brackets.
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"empty", ""},
        {"not XML", "hello"},
        {"unclosed", "<D:multistatus xmlns:D=\"DAV:\">" + response("/dav/docs/a")},
        {"response without href", multistatus(response("/dav/docs/a") + "<D:response><D:propstat/></D:response>")},
        {"empty response element", multistatus("<D:response/>")},
        {"undeclared prefix", "<D:multistatus>" + response("/dav/docs/a") + "</D:multistatus>"},
        {"not UTF-8", multistatus(response("/dav/docs/caf\xe9"))},
        {"not UTF-8 though declared otherwise",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><D:multistatus xmlns:D=\"DAV:\">" + response("/dav/docs/caf\xe9")
             + "</D:multistatus>"},
        {"document type", "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"x\">]><D:multistatus xmlns:D=\"DAV:\">"
                          + response("/dav/docs/&a;") + "</D:multistatus>"},
        {"external entity", "<?xml version=\"1.0\"?><!DOCTYPE m SYSTEM \"file:///etc/passwd\"><m/>"},
        {"document type after a comment and an instruction",
         "<?xml version=\"1.0\"?><!-- <a> --><?p <b>?>\n<!DOCTYPE m [<!ENTITY a \"x\">]><D:multistatus xmlns:D=\"DAV:\">"
             + response("/dav/docs/&a;") + "</D:multistatus>"},
        {"undefined entity", multistatus(response("/dav/docs/&a;"))},
    };
    for (const Case& c : cases) {
        auto entries = parse_propfind(c.body, folder());
        EXPECT_EQ(entries, std::unexpected(RemoteError::InvalidResponse)) << c.name;
    }
}

TEST(PropfindTest, CharacterReferencesAndCdataAreText)
{
    // &lt; becomes <, &#x20; becomes a space, and the CDATA section adds &c literally, giving <b
    // &c.
    auto entries = parse_propfind(
        multistatus(response("/dav/docs/a", "<D:displayname>&lt;b&#x20;<![CDATA[&c]]></D:displayname>")), folder());
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].name, "<b &c");
}

TEST(PropfindTest, MarkupInsideTheRootIsNoDocumentType)
{
    // The comment and the CDATA text look like document types, but they sit inside the root, so
    // they are accepted and the CDATA text becomes the name.
    auto entries = parse_propfind(
        multistatus("<!-- <!DOCTYPE x> -->" + response("/dav/docs/a", "<D:displayname><![CDATA[<!DOCTYPE m>]]></D:displayname>")),
        folder());
    ASSERT_TRUE(entries) << entries.error();
    EXPECT_EQ(names_of(*entries), std::vector<std::string>{"<!DOCTYPE m>"});
}

}
}

namespace files::remote {
namespace {

// An answer longer than the pieces it is read in: characters, references and CDATA that straddle
// a piece's end arrive whole, wherever the ends fall.
TEST(PropfindTest, LongAnswersReadWholeAcrossPieces)
{
    // Shifting the start by zero to three spaces moves the piece ends to different places in the
    // repeated text.
    for (size_t shift = 0; shift < 4; ++shift) {
        SCOPED_TRACE(shift);
        std::string responses(shift, ' ');
        std::vector<std::string> expected;
        for (int i = 0; i < 700; ++i) {
            // Each display name mixes non-ASCII bytes, an entity reference and a CDATA section;
            // the expected name has the reference decoded and the CDATA markers removed.
            std::string name = "Caf\xc3\xa9 &amp; <![CDATA[Th\xc3\xa9]]> " + std::to_string(i);
            responses += response("/dav/docs/f" + std::to_string(i), "<D:displayname>" + name + "</D:displayname>");
            expected.push_back("Caf\xc3\xa9 & Th\xc3\xa9 " + std::to_string(i));
        }
        std::string body = multistatus(responses);
        // The body must exceed 128 KiB (131072 bytes) so that it spans more than one piece.
        ASSERT_GT(body.size(), size_t(128 * 1024));
        auto entries = parse_propfind(body, folder());
        ASSERT_TRUE(entries) << entries.error();
        EXPECT_EQ(names_of(*entries), expected);
    }
}

}
}
