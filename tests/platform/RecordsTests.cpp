#include <gtest/gtest.h>

#include "platform/Records.h"
#include "support/TestEnvironment.h"

using namespace orvo;

namespace {

// A record shaped like the stored ones: an id, a URL, a title, a date and an
// optional field.
struct Entry {
    Uuid id;
    Url url;
    std::string title;
    Records::Clock::time_point date;
    std::optional<int> group;

    Records::Json toJson() const {
        Records::Json j;
        j["id"] = id.string();
        j["url"] = url.absoluteString();
        j["title"] = title;
        j["date"] = Records::secondsSinceReference(date);
        if (group)
            j["group"] = *group;
        return j;
    }
    static std::optional<Entry> fromJson(const nlohmann::json& j) {
        auto id = Records::uuid(j, "id");
        auto url = Records::url(j, "url");
        auto title = Records::string(j, "title");
        auto date = Records::date(j, "date");
        if (!id || !url || !title || !date)
            return std::nullopt;
        Entry e{*id, *url, *title, *date, std::nullopt};
        if (auto g = Records::integer(j, "group"))
            e.group = static_cast<int>(*g);
        return e;
    }
};

Entry sample(std::optional<int> group) {
    return Entry{*Uuid::parse("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"),
                 *Url::parse("https://example.com/a/b?q=1"), "Tom & \"Jerry\" / ü",
                 Records::dateFromReference(757382400.25), group};
}

}  // namespace

TEST(Records, EncodesCompactInFieldOrderWithEscapedSlashes) {
    EXPECT_EQ(Records::encode(sample(std::nullopt).toJson()),
              R"({"id":"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9","url":"https:\/\/example.com\/a\/b?q=1",)"
              R"("title":"Tom & \"Jerry\" \/ ü","date":757382400.25})");
    EXPECT_EQ(Records::encode(sample(3).toJson()),
              R"({"id":"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9","url":"https:\/\/example.com\/a\/b?q=1",)"
              R"("title":"Tom & \"Jerry\" \/ ü","date":757382400.25,"group":3})");
}

TEST(Records, ReferenceDateIsTwoThousandOne) {
    using namespace std::chrono;
    const auto epoch2001 = system_clock::time_point(seconds(978307200));
    EXPECT_DOUBLE_EQ(Records::secondsSinceReference(epoch2001), 0.0);
    EXPECT_DOUBLE_EQ(Records::secondsSinceReference(epoch2001 + milliseconds(1500)), 1.5);
    EXPECT_EQ(Records::dateFromReference(-1.0), epoch2001 - seconds(1));
}

TEST(Records, ListRoundTripsAndReadsFieldsInAnyOrder) {
    Defaults d(test::makeTempDir("records") / "d.sqlite3");
    ASSERT_TRUE(Records::writeList(d, "entries", std::vector<Entry>{sample(1), sample(std::nullopt)}));
    auto back = Records::readList<Entry>(d, "entries");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].title, "Tom & \"Jerry\" / ü");
    EXPECT_EQ(back[0].group, 1);
    EXPECT_EQ(back[1].group, std::nullopt);
    EXPECT_EQ(back[0].date, sample(1).date);

    const std::string reordered =
        R"([{"date":1,"title":"t","url":"http://a.b/","id":"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"}])";
    d.setData("entries", Bytes(reordered.begin(), reordered.end()));
    ASSERT_EQ(Records::readList<Entry>(d, "entries").size(), 1u);
}

TEST(Records, UndecodableDataReadsAsEmpty) {
    Defaults d(test::makeTempDir("records") / "d.sqlite3");
    const std::vector<std::string> broken = {
        "not json",
        "{\"id\":1}",
        "[{\"title\":\"no id\"}]",
        R"([{"date":1,"title":"t","url":"http://a.b/","id":"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"}, 5])",
    };
    for (const auto& text : broken) {
        d.setData("entries", Bytes(text.begin(), text.end()));
        EXPECT_TRUE(Records::readList<Entry>(d, "entries").empty()) << text;
    }
    d.setString("entries", "[]");  // stored with the wrong type
    EXPECT_TRUE(Records::readList<Entry>(d, "entries").empty());
}

TEST(Uuid, ParsesEitherCaseAndWritesUpperCase) {
    auto id = Uuid::parse("00000000-0000-0000-0000-00000000f00d");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->string(), "00000000-0000-0000-0000-00000000F00D");
    for (const char* bad : {"", "00000000-0000-0000-0000-00000000F00", "00000000_0000-0000-0000-00000000F00D",
                            "0000000g-0000-0000-0000-00000000F00D"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
    const auto a = Uuid::random();
    EXPECT_NE(a, Uuid::random());
    EXPECT_EQ(Uuid::parse(a.string()), a);
}

// Dates the clock cannot hold read as absent, so the record does not decode,
// instead of overflowing; the clock's own range still reads.
TEST(Records, OutOfRangeDatesReadAsAbsent) {
    using namespace std::chrono;
    struct Case {
        const char* date;
        bool readable;
    };
    const Case cases[] = {
        {"0", true},
        {"-978307200", true},     // 1970
        {"8000000000", true},     // 2254
        {"-8000000000", true},    // 1717
        {"8300000000", false},    // past 2262
        {"-10300000000", false},  // before 1678
        {"1e300", false},
        {"-1e300", false},
        {"1.7976931348623157e308", false},
        {"9223372036854775807", false},
        {"-9223372036854775808", false},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(R"({"date":)") + c.date + "}";
        auto json = Records::decode(text);
        ASSERT_TRUE(json) << c.date;
        auto date = Records::date(*json, "date");
        EXPECT_EQ(date.has_value(), c.readable) << c.date;
        if (date) {
            EXPECT_NEAR(Records::secondsSinceReference(*date), std::stod(c.date), 1e-3) << c.date;
        }
    }
}

TEST(Records, NumbersAnIntegerCannotHoldReadAsAbsent) {
    Defaults d(test::makeTempDir("records") / "d.sqlite3");
    const std::pair<double, std::optional<std::int64_t>> cases[] = {
        {12.75, 12},
        {-3.5, -3},
        {1e30, std::nullopt},
        {-1e30, std::nullopt},
        {0x1p63, std::nullopt},
        {-0x1p62, -(std::int64_t{1} << 62)},
    };
    for (const auto& [stored, read] : cases) {
        d.setDouble("n", stored);
        EXPECT_EQ(d.integerValue("n"), read) << stored;
    }
}
