#include "kavo_collab/history_read_query.hpp"

#include <gtest/gtest.h>

using kavo_collab::FileHistoryReadQueryV1;

TEST(HistoryReadQuery, NamesReadBackAsTheirQuery)
{
    auto id = *kavo_collab::parse_uuid("00000002-0000-4000-8000-000000000000");
    struct Case {
        FileHistoryReadQueryV1 query;
        const char* name;
    } const cases[] = {
        {FileHistoryReadQueryV1::page(), "user.jux.history-page"},
        {FileHistoryReadQueryV1::page(id), "user.jux.history-page.00000002-0000-4000-8000-000000000000"},
        {FileHistoryReadQueryV1::version(id), "user.jux.history-version.00000002-0000-4000-8000-000000000000"},
        {FileHistoryReadQueryV1::content(id), "user.jux.history-content.00000002-0000-4000-8000-000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.query.xattr_name(), c.name);
        EXPECT_EQ(FileHistoryReadQueryV1::from_xattr_name(c.name), c.query) << c.name;
    }
    for (const char* other : {"user.jux.history-pages", "user.jux.history-page.", "user.jux.history-content.x", "user.jux.history-review"})
        EXPECT_FALSE(FileHistoryReadQueryV1::from_xattr_name(other)) << other;
}
