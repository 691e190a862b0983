/*
 * Checks the JSON block rules that TrackerBlocker builds from domain names: their shape and order,
 * the built-in domains, and which addresses the filter pattern catches. The tests parse the
 * returned text and read single rules out of it, and the last one runs the pattern through GLib's
 * regular expressions.
 */
#include <gtest/gtest.h>

#include <set>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "core/TrackerBlocker.h"

using namespace orvo;

TEST(TrackerRuleList, OneBlockingThirdPartyRulePerDomainInOrder) {
    const auto rules = nlohmann::json::parse(TrackerBlocker::trackerRuleList({"ads.example", "t.co"}));
    ASSERT_TRUE(rules.is_array());
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0], nlohmann::json::parse(R"({
        "trigger": {"url-filter": "^https?://([^/]+\\.)?ads\\.example[/:]", "load-type": ["third-party"]},
        "action": {"type": "block"}})"));
    // Both spellings give the pattern one backslash before each dot: the raw string above leaves
    // the doubled one to the JSON parser, this literal leaves it to the C++ compiler.
    EXPECT_EQ(rules[1]["trigger"]["url-filter"], "^https?://([^/]+\\.)?t\\.co[/:]");
}

TEST(TrackerRuleList, BuiltInListHasTwentyDistinctDomains) {
    const auto& domains = TrackerBlocker::builtInDomains();
    EXPECT_EQ(domains.size(), 20u);
    // The set drops duplicates, so a repeated domain would make it smaller than the list.
    EXPECT_EQ(std::set<std::string>(domains.begin(), domains.end()).size(), 20u);
    EXPECT_EQ(nlohmann::json::parse(TrackerBlocker::trackerRuleList(domains)).size(), 20u);
    EXPECT_EQ(TrackerBlocker::domains(), domains);
}

TEST(TrackerRuleList, FilterMatchesTheDomainAndItsSubdomainsOnly) {
    const auto rules = nlohmann::json::parse(TrackerBlocker::trackerRuleList({"doubleclick.net"}));
    const std::string filter = rules[0]["trigger"]["url-filter"];
    struct Case {
        const char* url;
        bool matches;
    };
    const Case cases[] = {
        {"https://doubleclick.net/pixel", true},
        {"http://doubleclick.net:8080/", true},
        {"https://ad.doubleclick.net/x.js", true},
        {"https://a.b.doubleclick.net/", true},
        {"https://notdoubleclick.net/", false},
        {"https://doubleclick.network/", false},
        {"https://doubleclickxnet/", false},
        {"https://example.com/doubleclick.net/", false},
        {"https://example.com/?u=https://doubleclick.net/", false},
        {"ftp://doubleclick.net/", false},
        {"https://doubleclick.net.example.com/", false},
    };
    // The match may begin at any offset, so the leading ^ is what rejects the address inside a
    // query. [^/]+ cannot cross a slash, and the closing [/:] rejects doubleclick.network.
    for (const auto& c : cases)
        EXPECT_EQ(g_regex_match_simple(filter.c_str(), c.url, G_REGEX_DEFAULT, G_REGEX_MATCH_DEFAULT),
                  c.matches)
            << c.url;
}
