#include <gtest/gtest.h>

#include "platform/Url.h"

using orvo::Url;

// Reading a stored address back gives the URL parse() gives, field by
// field, on the plain form it splits itself and on the forms it hands on.
TEST(UrlStored, ReadsBackAsParseDoes) {
    const char* texts[] = {
        "https://www.Example.com/a%20b/c?q=1#top",
        "HTTP://localhost:3000/",
        "http://127.0.0.1:9/page/12",
        "https://a.example",
        "https://a.example?",
        "https://a.example/#",
        "https://a.example/p?x=1&y=%2F#frag?x#y",
        "https://a.example:0080/p",
        "https://a.example:/p",
        "https://a.example/a/../b/./c",
        "https://user:pw@a.example/p",
        "https://[::1]:8080/p",
        "https://xn--bcher-kva.example/",
        "https://a.example/q?a=b\\c",
        "https://a.example/%7Bx%7D",
        "http:///path",
        "file:///home/me/a.html",
        "about:blank",
        "data:text/plain,hi",
        "custom+x.y-z://host/p",
    };
    for (const char* text : texts) {
        const auto parsed = Url::parse(text);
        ASSERT_TRUE(parsed) << text;
        const auto stored = Url::fromStored(parsed->absoluteString());
        ASSERT_TRUE(stored) << text;
        EXPECT_EQ(stored->absoluteString(), parsed->absoluteString()) << text;
        EXPECT_EQ(stored->scheme(), parsed->scheme()) << text;
        EXPECT_EQ(stored->user(), parsed->user()) << text;
        EXPECT_EQ(stored->percentEncodedHost(), parsed->percentEncodedHost()) << text;
        EXPECT_EQ(stored->port(), parsed->port()) << text;
        EXPECT_EQ(stored->percentEncodedPath(), parsed->percentEncodedPath()) << text;
        EXPECT_EQ(stored->percentEncodedQuery(), parsed->percentEncodedQuery()) << text;
        EXPECT_EQ(stored->fragment(), parsed->fragment()) << text;
    }
}

TEST(UrlStored, TextThatIsNoAddressStaysNone) {
    for (const char* text : {"", "no scheme", "https://a.example/a b", "https://a.example/<x>", "https://a.example:99999/p"})
        EXPECT_FALSE(Url::fromStored(text)) << text;
}
