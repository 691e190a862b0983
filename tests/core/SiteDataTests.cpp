/*
 * Checks which site records belong to a page's host, first by comparing names alone and then by
 * clearing real cookies in a WebKit session. Each cookie's value repeats its domain, so the values
 * left after a clear tell which sites kept their data. WebKit answers asynchronously: the helpers
 * pass a local variable to the callback and run the main loop until it is filled in or
 * test::patience runs out.
 */
#include <chrono>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include "core/SiteData.h"
#include "platform/GObjectRef.h"
#include "platform/MainLoop.h"
#include "support/Limits.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// The match works in both directions but only at a full stop: "a.b.c" and "b.c" match whichever is
// the record, while "ab.c" and "b.c" do not. A record that merely puts a full stop before the
// host, as ".b.c" does, is no subdomain and does not match.
TEST(SiteDataTest, MatchingTable) {
    struct Case {
        const char* record;
        const char* host;
        bool matches;
    };
    const Case cases[] = {
        {"b.c", "b.c", true},
        {"a.b.c", "b.c", true},       // a subdomain's records go with the site
        {"ab.c", "b.c", false},       // same letters, no full stop before them
        {"b.c", "a.b.c", true},       // the page is on a subdomain of the record's site
        {"b.c", "ab.c", false},
        {"example.com", "www.example.com", true},
        {"xexample.com", "www.xexample.com", true},
        {"example.com", "xwww.example.com", true},    // a subdomain, "www" or not
        {"xexample.com", "xwww.example.com", false},  // the host is taken as it stands
        {"meet.com", "meet.cwww.om", false},
        {".b.c", "b.c", false},
        {"b.c", "", false},           // no host matches nothing
        {"", "b.c", false},
        {"B.C", "b.c", false},        // names compare exactly
    };
    for (const auto& c : cases)
        EXPECT_EQ(SiteData::matches(c.record, c.host), c.matches) << c.record << " on " << c.host;
}

// A session with cookies for example.com, a.example.com and aexample.com.
class CookieSession {
  public:
    // An ephemeral session keeps its data in memory, so each CookieSession starts without cookies
    // from an earlier one.
    CookieSession() : session_(GRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral())) {
        for (const char* domain : {"example.com", "a.example.com", "aexample.com"})
            addCookie(domain);
        // Makes sure all three cookies are there before a test clears any; a cookie that was never
        // stored would otherwise pass for a cleared one.
        EXPECT_EQ(cookieDomains(), (std::set<std::string>{"example.com", "a.example.com", "aexample.com"}));
    }

    WebKitCookieManager* cookies() { return webkit_network_session_get_cookie_manager(session_.get()); }

    void addCookie(const char* domain) {
        // The domain is given twice, first as the value that cookieDomains reads back. The
        // lifetime of 3600 seconds keeps the cookie from expiring during the test.
        SoupCookie* cookie = soup_cookie_new("id", domain, domain, "/", 3600);
        bool done = false;
        webkit_cookie_manager_add_cookie(
            cookies(), cookie, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                // The outcome is not looked at here; a cookie that was not stored shows up in the
                // constructor's comparison.
                webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
                *static_cast<bool*>(data) = true;
            },
            &done);
        // The add call does not take ownership of the cookie, so it is released here.
        soup_cookie_free(cookie);
        // ASSERT_TRUE returns from the function at once and so fits only a void one; cookieDomains
        // and clear return values and use EXPECT_TRUE.
        ASSERT_TRUE(runMainLoopUntil([&] { return done; }, test::patience)) << domain;
    }

    // The value of each cookie left names its domain.
    std::set<std::string> cookieDomains() {
        struct Fetch {
            bool done = false;
            std::set<std::string> domains;
        } fetch;
        webkit_cookie_manager_get_all_cookies(
            cookies(), nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                auto* fetch = static_cast<Fetch*>(data);
                GList* list =
                    webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
                for (GList* item = list; item; item = item->next)
                    fetch->domains.insert(soup_cookie_get_value(static_cast<SoupCookie*>(item->data)));
                // The finish call hands over both the list and its cookies. The values have been
                // copied into the set's strings by now.
                g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
                fetch->done = true;
            },
            &fetch);
        EXPECT_TRUE(runMainLoopUntil([&] { return fetch.done; }, test::patience));
        return fetch.domains;
    }

    bool clear(const std::string& host) {
        // Empty means no answer yet, which keeps a reported false apart from waiting. If no answer
        // comes in time, the wait fails the test and the result is false.
        std::optional<bool> cleared;
        SiteData::clear(session_.get(), host, [&](bool ok) { cleared = ok; });
        EXPECT_TRUE(runMainLoopUntil([&] { return cleared.has_value(); }, test::patience)) << host;
        return cleared.value_or(false);
    }

  private:
    GRef<WebKitNetworkSession> session_;
};

TEST(SiteDataTest, ClearingTakesTheSiteAndItsSubdomainsOnly) {
    struct Case {
        const char* host;
        std::set<std::string> left;
    };
    // Clearing "a.example.com" also takes the parent "example.com", because matching works in both
    // directions, but leaves "aexample.com". A partial name such as "xample.com" and the empty
    // host take nothing.
    const Case cases[] = {
        {"example.com", {"aexample.com"}},
        {"a.example.com", {"aexample.com"}},
        {"aexample.com", {"example.com", "a.example.com"}},
        {"xample.com", {"example.com", "a.example.com", "aexample.com"}},
        {"", {"example.com", "a.example.com", "aexample.com"}},
    };
    for (const auto& c : cases) {
        // Every row starts from all three cookies, so what one row clears cannot affect the next.
        CookieSession fresh;
        // Success is expected even for rows where no record matches.
        EXPECT_TRUE(fresh.clear(c.host)) << c.host;
        EXPECT_EQ(fresh.cookieDomains(), c.left) << c.host;
    }
}

}  // namespace
