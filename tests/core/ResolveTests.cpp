/*
 * Gives typed text to BrowserStore::resolve and compares the address that comes back, or checks
 * that blank text yields none. The search engine comes from the shared Defaults store, so each
 * test sets "searchEngine" before it resolves anything and removes the setting once it is done.
 */
#include <gtest/gtest.h>

#include "core/BrowserStore.h"
#include "platform/Defaults.h"

using namespace orvo;

TEST(Resolve, TypedText) {
    // Fixes the engine so that the rows ending in a search have one known address, whatever the
    // default is.
    Defaults::standard().setString("searchEngine", "duckduckgo");
    struct Case {
        const char* text;
        const char* expected;  // nullptr: none
    };
    // The search rows also pin the escaping: '!', ':' and '.' stay as typed, while a space, '&'
    // and '+' become %20, %26 and %2B. A raw '&' would end the q value early, so "c++ & co" would
    // lose its second half.
    const Case cases[] = {
        // Blanks.
        {"", nullptr},
        {"   ", nullptr},
        {" \t\n\r ", nullptr},
        // Bangs, with the key in any case and the query escaped.
        {"!w rust", "https://en.wikipedia.org/w/index.php?search=rust"},
        {"  !W rust lang  ", "https://en.wikipedia.org/w/index.php?search=rust%20lang"},
        {"!g a&b=c+d?e#f", "https://www.google.com/search?q=a%26b%3Dc%2Bd%3Fe%23f"},
        {"!w", "https://duckduckgo.com/?q=!w"},
        {"!w   ", "https://duckduckgo.com/?q=!w"},
        {"!nope query", "https://duckduckgo.com/?q=!nope%20query"},
        // The four schemes as typed.
        {"http://localhost:3000/x", "http://localhost:3000/x"},
        {"https://example.com/a?b=c", "https://example.com/a?b=c"},
        {"file:///etc/hosts", "file:///etc/hosts"},
        {"about:blank", "about:blank"},
        // Other schemes go on: a dot and no space make a bare host.
        {"ftp://example.com", "https://ftp://example.com"},
        {"mailto:someone", "https://duckduckgo.com/?q=mailto:someone"},
        // Bare hosts.
        {"example.com", "https://example.com"},
        {"  example.com/path  ", "https://example.com/path"},
        {"3.14", "https://3.14"},
        {"localhost:3000", "https://duckduckgo.com/?q=localhost:3000"},
        // Trailing dots and spaces make a search.
        {"example.com.", "https://duckduckgo.com/?q=example.com."},
        {"version 1.2", "https://duckduckgo.com/?q=version%201.2"},
        {"Hello world.", "https://duckduckgo.com/?q=Hello%20world."},
        {"orvo", "https://duckduckgo.com/?q=orvo"},
        {"c++ & co", "https://duckduckgo.com/?q=c%2B%2B%20%26%20co"},
    };
    for (const auto& c : cases) {
        auto url = BrowserStore::resolve(c.text);
        if (!c.expected) {
            EXPECT_FALSE(url) << c.text;
            continue;
        }
        // Stops the test here if there is no address, since the next line dereferences it.
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->absoluteString(), c.expected) << c.text;
    }
    Defaults::standard().remove("searchEngine");
}

TEST(Resolve, SearchFollowsTheChosenEngine) {
    Defaults::standard().setString("searchEngine", "bing");
    auto url = BrowserStore::resolve(" two words ");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "https://www.bing.com/search?q=two%20words");
    // Without the setting the same words go to the default engine, so the host changes while the
    // escaped query stays the same.
    Defaults::standard().remove("searchEngine");
    url = BrowserStore::resolve("two words");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "https://www.google.com/search?q=two%20words");
}
