#include <gtest/gtest.h>

#include "platform/Url.h"

using orvo::Url;

namespace {

void expectSameFields(const Url& stored, const Url& parsed, const char* text) {
    EXPECT_EQ(stored.absoluteString(), parsed.absoluteString()) << text;
    EXPECT_EQ(stored.scheme(), parsed.scheme()) << text;
    EXPECT_EQ(stored.user(), parsed.user()) << text;
    EXPECT_EQ(stored.percentEncodedHost(), parsed.percentEncodedHost()) << text;
    EXPECT_EQ(stored.port(), parsed.port()) << text;
    EXPECT_EQ(stored.percentEncodedPath(), parsed.percentEncodedPath()) << text;
    EXPECT_EQ(stored.percentEncodedQuery(), parsed.percentEncodedQuery()) << text;
    EXPECT_EQ(stored.fragment(), parsed.fragment()) << text;
}

}  // namespace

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
        expectSameFields(*stored, *parsed, text);
    }
}

// Text read back that parse() did not write (an edited or older database)
// still reads as parse() reads it, or as none where parse() gives none:
// the ports, hosts, dot segments and characters at the edges of the form
// read back without parsing.
TEST(UrlStored, AnyTextReadsAsParseReadsIt) {
    const char* texts[] = {
        "https://a.example:65535/p",
        "https://a.example:65536/p",
        "https://a.example:123456/p",
        "https://a.example:00080/p",
        "https://a.example:000080/p",
        "https://a.example:12345",
        "https://a.example:8a/p",
        "https://a.example:/p",
        "https://a_b.example/p",
        "https://a.example/x^y",
        "https://a.example/{x}",
        "https://a.example/.well-known",
        "https://a.example/a/./b",
        "https://a.example/p.q/r.",
        "https://a.example/p?x=/./y#/./z",
        "https://a.example/p?x=^{}",
        "https://a.example/p#a#b",
        "https://a.example?q#f",
        "https://a.example#f",
        "http://a.example/a\\b",
        "custom://a.example/a\\b",
        "HTTPS://A.Example/",
        "https://a.example/caf\xc3\xa9",
        "https://a.example/a`b",
        "https://a.example/?a`b",
        "https://a.example/a\"b",
        "https://a.example/a\x7f",
        "1http://a.example/",
        "http//a.example/",
        "x://",
        "ftp://a.example:21",
        "https://-.example/p",
        "https://a.example./p",
        "ws://a.example:1?",
    };
    for (const char* text : texts) {
        const auto parsed = Url::parse(text);
        const auto stored = Url::fromStored(text);
        ASSERT_EQ(stored.has_value(), parsed.has_value()) << text;
        if (parsed)
            expectSameFields(*stored, *parsed, text);
    }
}

TEST(UrlStored, TextThatIsNoAddressStaysNone) {
    for (const char* text :
         {"", "no scheme", "https://a.example/a b", "https://a.example/<x>", "https://a.example:99999/p"})
        EXPECT_FALSE(Url::fromStored(text)) << text;
}
