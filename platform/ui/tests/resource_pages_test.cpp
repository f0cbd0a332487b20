#include "automation_test_support.hpp"

#include "kavo_ui/resource_window.hpp"

namespace automation_test {
namespace {

namespace automation = kavo_ui::automation;

// Short runs of places (one of them published twice) and controls around a long run of records,
// built as a window host builds them: through a ResourceWalk, or whole.
class ManyResourcesHost : public FakeHost {
public:
    ManyResourcesHost(size_t records, bool walks, size_t label_bytes = 8) : m_records(records), m_walks(walks), m_label(label_bytes, 'x') { }

    json resources() override
    {
        automation::ResourceWalk walk(automation::requested_resources());
        json out = json::array();
        auto add_short = [&](const char* type, std::string id) {
            walk.wants(type, id);
            out.push_back({{"type", type}, {"id", std::move(id)}});
        };
        add_short("place", "/home");
        add_short("place", "/data");
        add_short("place", "/home");
        built = 0;
        if (!m_walks || !walk.skips_run("record")) {
            for (size_t i = 0; i < m_records; ++i) {
                if (m_walks && walk.full())
                    break;
                std::string id = "r" + std::to_string(i);
                if (m_walks && !walk.wants("record", id))
                    continue;
                ++built;
                out.push_back({{"type", "record"}, {"id", id}, {"label", m_label}});
            }
        }
        add_short("control", "back");
        add_short("control", "forward");
        return out;
    }

    size_t built = 0;

private:
    size_t m_records;
    bool m_walks;
    std::string m_label;
};

json ask(automation::HostOps& host, json request)
{
    request["op"] = "resources";
    return automation::dispatch(request, host);
}

// Every page in turn, until next_cursor is null; fails the test on an error reply or a loop.
json all_pages(automation::HostOps& host, size_t limit, size_t* pages = nullptr)
{
    json all = json::array();
    json cursor = nullptr;
    for (size_t page = 0; page < 10000; ++page) {
        json reply = ask(host, {{"limit", limit}, {"cursor", cursor}});
        EXPECT_TRUE(reply["ok"].get<bool>()) << reply.dump();
        if (!reply["ok"].get<bool>())
            return all;
        EXPECT_LE(reply.dump().size(), automation::k_max_line_bytes);
        for (auto& resource : reply["result"]["resources"])
            all.push_back(resource);
        cursor = reply["result"]["next_cursor"];
        if (pages)
            *pages = page + 1;
        if (cursor.is_null())
            return all;
    }
    ADD_FAILURE() << "paging does not end";
    return all;
}

// Paging gives every resource once and in order, duplicates included, whatever the page size
// and whether or not the host leaves out what a page does not need.
TEST(ResourcePages, PagingGivesTheWholeListOnceInOrder)
{
    for (bool walks : {false, true}) {
        for (size_t limit : {size_t(1), size_t(2), size_t(7), size_t(500)}) {
            SCOPED_TRACE(std::string(walks ? "walking host" : "whole host") + ", limit " + std::to_string(limit));
            ManyResourcesHost host(23, walks);
            json whole = ask(host, {})["result"];
            ASSERT_EQ(whole.size(), 28u);
            size_t pages = 0;
            EXPECT_EQ(all_pages(host, limit, &pages), whole);
            EXPECT_EQ(pages, (whole.size() + limit - 1) / limit);
        }
    }
}

// The first page builds the same few resources with 100 records or 100,000.
TEST(ResourcePages, TheFirstPageCostsTheSameHoweverManyRecords)
{
    for (size_t records : {size_t(100), size_t(100000)}) {
        SCOPED_TRACE(records);
        ManyResourcesHost host(records, true);
        json reply = ask(host, {{"limit", 20}});
        ASSERT_TRUE(reply["ok"].get<bool>()) << reply.dump();
        EXPECT_EQ(reply["result"]["resources"].size(), 20u);
        EXPECT_FALSE(reply["result"]["next_cursor"].is_null());
        // The page needs 17 records after the three places, and one more shows that more follow.
        EXPECT_EQ(host.built, 18u);
    }
}

// No reply is over the line limit: a page holds fewer resources than asked when they are big,
// and the whole list without paging is refused rather than sent when it does not fit.
TEST(ResourcePages, NoReplyIsOverTheLineLimit)
{
    ManyResourcesHost host(300, true, 10000);
    size_t pages = 0;
    json all = all_pages(host, 500, &pages);
    EXPECT_EQ(all.size(), 305u);
    EXPECT_GT(pages, 2u);
    json whole = ask(host, {});
    EXPECT_FALSE(whole["ok"].get<bool>());
    EXPECT_NE(whole["error"].get<std::string>().find("a page at a time"), std::string::npos);
}

TEST(ResourcePages, BadParametersAndStaleCursorsAreErrors)
{
    ManyResourcesHost host(5, true);
    struct Row {
        const char* name;
        json request;
        const char* error;
    } rows[] = {
        {"limit zero", {{"limit", 0}}, "\"limit\" must be a whole number from 1 to 500"},
        {"limit too large", {{"limit", 501}}, "\"limit\""},
        {"limit as text", {{"limit", "5"}}, "\"limit\""},
        {"cursor no text", {{"cursor", 5}}, "\"cursor\" must be a next_cursor"},
        {"cursor without type", {{"cursor", "0:r1"}}, "\"cursor\""},
        {"cursor count not a number", {{"cursor", "x:record:r1"}}, "\"cursor\""},
        {"cursor of a record gone", {{"cursor", "0:record:r9"}}, "is gone"},
        {"cursor of a duplicate not there", {{"cursor", "2:place:/home"}}, "is gone"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json reply = ask(host, row.request);
        ASSERT_FALSE(reply["ok"].get<bool>()) << reply.dump();
        EXPECT_NE(reply["error"].get<std::string>().find(row.error), std::string::npos) << reply["error"];
    }
    // Outside a request the window asks for everything again.
    EXPECT_FALSE(automation::requested_resources().cursor.has_value());
}

}
}
