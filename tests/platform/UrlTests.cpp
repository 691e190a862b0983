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
                             "3.14", "/just/a/path", "https://a.b/\n", "https://a.b/<p>", "https://a|b.c/",
                             "https://a{b}.c/", "https://a^b.c/x", "https://a.b:99999/", "https://a%zz.b/",
                             // Escapes in a host that decode to what ends or divides it.
                             "https://a%20b.c/", "https://a%2Fb.c/x", "https://u@a%40b.c/", "https://a%3Fb.c/",
                             "https://a%23b.c/", "https://a%3A1.c/"})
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

// Addresses as the engine reports them: each reads back unchanged, with its
// parts where the web's address rules put them.
TEST(Url, ReadsEveryAddressTheEngineReports) {
    struct Case {
        const char* text;
        const char* path;
        std::optional<std::string> query;
        std::optional<std::string> fragment;
    };
    const Case cases[] = {
        {"https://fonts.example/css?family=Roboto|Open+Sans", "/css", "family=Roboto|Open+Sans", std::nullopt},
        {"https://a.b/x?d=100%", "/x", "d=100%", std::nullopt},
        {"https://a.b/x?q={a}^b`c\\d[e]", "/x", "q={a}^b`c\\d[e]", std::nullopt},
        {"https://a.b/x#100%", "/x", std::nullopt, "100%"},
        {"https://a.b/x#{a}|^b\\c#d", "/x", std::nullopt, "{a}|^b\\c#d"},
        {"https://a.b/a|b/%zz/50%", "/a|b/%zz/50%", std::nullopt, std::nullopt},
        {"https://a.b/%7Ba%7D?%%#%", "/{a}", "%%", "%"},
        {"http://127.0.0.1:8080/p%?x=%4", "/p%", "x=%4", std::nullopt},
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->absoluteString(), c.text);
        EXPECT_EQ(url->path(), c.path) << c.text;
        EXPECT_EQ(url->percentEncodedQuery(), c.query) << c.text;
        EXPECT_EQ(url->fragment(), c.fragment) << c.text;
    }
    const std::vector<Url::QueryItem> items = {{"d", "100%"}, {"e", "%zz"}};
    EXPECT_EQ(Url::parse("https://a.b/?d=100%&e=%zz")->queryItems(), items);
}

// Typed text is written as the engine would write the address it loads.
TEST(Url, EscapesWhatTheWebEscapesInEachPart) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://a.b/{x}^y`z", "https://a.b/%7Bx%7D%5Ey%60z"},
        {"https://a.b/p?{x}^y`z", "https://a.b/p?{x}^y`z"},
        {"https://a.b/p#{x}`z", "https://a.b/p#{x}%60z"},
        {"https:\\\\a.b\\p\\q?r\\s#t\\u", "https://a.b/p/q?r\\s#t\\u"},
        {"HTTPS://A.b/x", "HTTPS://A.b/x"},
    };
    for (const auto& [typed, written] : cases) {
        auto url = Url::parse(typed);
        ASSERT_TRUE(url) << typed;
        EXPECT_EQ(url->absoluteString(), written);
    }
}

// An escaped host is written in its ASCII form in the host only, never in
// the user name or the query that hold the same text, and what is written
// reads back as itself.
TEST(Url, WritesAnEscapedHostInItsPlaceOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://m%C3%BCnchen.de/?m%C3%BCnchen.de", "https://xn--mnchen-3ya.de/?m%C3%BCnchen.de"},
        {"https://m%C3%BCnchen.de@m%C3%BCnchen.de/", "https://m%C3%BCnchen.de@xn--mnchen-3ya.de/"},
        {"https://a%2B%45b/x?q=a%2BEb", "https://a+eb/x?q=a%2BEb"},
        {"https://%30b\u045D:8080/x", "https://xn--0b-3oc:8080/x"},
    };
    for (const auto& [given, written] : cases) {
        auto url = Url::parse(given);
        ASSERT_TRUE(url) << given;
        EXPECT_EQ(url->absoluteString(), written);
        EXPECT_EQ(Url::parse(url->absoluteString()), url) << given;
    }
    EXPECT_EQ(Url::parse("https://a%2B%45b/x?q=a%2BEb")->queryItems(),
              (std::vector<Url::QueryItem>{{"q", "a+Eb"}}));
}

TEST(Url, DropsTheUserInfo) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://user:pass@a.b/x?q=1#f", "https://a.b/x?q=1#f"},
        {"https://user@a.b:8080/", "https://a.b:8080/"},
        {"https://:secret@a.b", "https://a.b"},
        {"https://a.b/x@y", "https://a.b/x@y"},
        {"https://a.b/p?mail=me@c.d", "https://a.b/p?mail=me@c.d"},
        {"about:blank", "about:blank"},
    };
    for (const auto& [given, stored] : cases) {
        auto url = Url::parse(given);
        ASSERT_TRUE(url) << given;
        auto bare = url->withoutUserInfo();
        ASSERT_TRUE(bare) << given;
        EXPECT_EQ(bare->absoluteString(), stored);
        EXPECT_EQ(bare->user(), std::nullopt) << given;
    }
}
