#include <gtest/gtest.h>

#include "platform/Url.h"

using orvo::Url;

TEST(Url, ParsesComponents) {
    struct Case {
        const char* text;
        const char* scheme;
        std::optional<std::string> host;
        std::optional<int> port;
        const char* path;
    };
    const Case cases[] = {
        {"https://www.Example.com/a%20b/c?q=1#top", "https", "www.Example.com", std::nullopt, "/a b/c"},
        {"HTTP://localhost:3000/", "http", "localhost", 3000, "/"},
        {"about:blank", "about", std::nullopt, std::nullopt, "blank"},
        {"file:///home/me/a.html", "file", "", std::nullopt, "/home/me/a.html"},
        {"localhost:3000", "localhost", std::nullopt, std::nullopt, "3000"},
        {"https://münchen.de/straße", "https", "xn--mnchen-3ya.de", std::nullopt, "/straße"},
        {"http://[::1]:8080/x", "http", "::1", 8080, "/x"},
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->scheme(), c.scheme) << c.text;
        EXPECT_EQ(url->host(), c.host) << c.text;
        EXPECT_EQ(url->port(), c.port) << c.text;
        EXPECT_EQ(url->path(), c.path) << c.text;
    }
}

TEST(Url, RefusesWhatIsNoAbsoluteUrl) {
    for (const char* text : {"", "example.com", "hello world", "https://a.b/c d", "https://a.b/\"x\"",
                             "https://a.b/%zz", "3.14", "/just/a/path", "https://a.b/\n"})
        EXPECT_FALSE(Url::parse(text)) << text;
}

TEST(Url, KeepsTheTextAsGiven) {
    EXPECT_EQ(Url::parse("https://a.b/x?y=%2B#f")->absoluteString(), "https://a.b/x?y=%2B#f");
    EXPECT_EQ(Url::parse("https://a.b/ü")->absoluteString(), "https://a.b/%C3%BC");
    EXPECT_EQ(Url::parse("https://a.b/x")->fragment(), std::nullopt);
    EXPECT_EQ(Url::parse("https://a.b/x#sec%201")->fragment(), "sec 1");
}

TEST(Url, QueryItemsAreDecoded) {
    auto url = Url::parse("https://a.b/s?q=c%2B%2B%20lang&flag&empty=&q=second");
    ASSERT_TRUE(url);
    const std::vector<Url::QueryItem> expected = {
        {"q", "c++ lang"}, {"flag", std::nullopt}, {"empty", ""}, {"q", "second"}};
    EXPECT_EQ(url->queryItems(), expected);
    EXPECT_TRUE(Url::parse("https://a.b/")->queryItems().empty());
}

TEST(Url, MakeEncodesValuesSoTheyComeBackUnchanged) {
    for (std::string value : {"c++", "a&b=c", "#hash", "50% off?", "naïve café", "", "slash/colon:at@"}) {
        auto url = Url::make("https", "www.example.com", "/search", {{"q", value}});
        ASSERT_TRUE(url) << value;
        ASSERT_EQ(url->queryItems().size(), 1u) << value;
        EXPECT_EQ(url->queryItems()[0].value, value);
    }
    EXPECT_EQ(Url::make("https", "x.org", "/search", {{"q", "c++ & more"}})->absoluteString(),
              "https://x.org/search?q=c%2B%2B%20%26%20more");
}

TEST(Url, PercentEncodingKeepsOnlyTheNamedSet) {
    EXPECT_EQ(Url::percentEncode("a b+c=d&e?f#g/h", Url::queryValueKept), "a%20b%2Bc%3Dd%26e%3Ff%23g/h");
    EXPECT_EQ(Url::percentEncode("é", ""), "%C3%A9");
    EXPECT_EQ(Url::percentDecode("%C3%A9%20x"), "é x");
    EXPECT_EQ(Url::percentDecode("%4"), std::nullopt);
    EXPECT_EQ(Url::percentDecode("%FF"), std::nullopt);
}
