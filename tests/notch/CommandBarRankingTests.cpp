/*
 * Checks how a typed text and a snapshot of one window turn into the command bar's top hit, ghost
 * text, primary row, chips and listed rows, with no window or main loop involved. The fixture
 * keeps one snapshot, and rank() builds a Ranking from it for a given text. Tests that need other
 * settings change the snapshot and then call rank() again. Whole lists are compared as strings
 * through rows() and sections(), while find() picks out single rows by id: a kind letter followed
 * by a UUID or the search text. The expected rows depend on the order, dates and duplicates in
 * windowSnapshot().
 */
#include <gtest/gtest.h>

#include <glib.h>

#include "notch/CommandBarRanking.h"
#include "platform/Dates.h"

using namespace orvo;
using Ranking = CommandBarRanking;
using Clock = RankingSnapshot::Clock;

namespace {

// The argument must be the twelve hexadecimal digits that end a UUID, because the parsed value is
// taken straight out of the optional.
Uuid id(const char* last12) {
    return *Uuid::parse(std::string("00000000-0000-0000-0000-") + last12);
}

// Uses EXPECT because ASSERT macros return without a value and so cannot stand in a function that
// returns one. The message names the text that failed to parse.
Url url(const char* text) {
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return *parsed;
}

// A local midnight far from any daylight-saving change.
Clock::time_point midnight() {
    // Built in the machine's own time zone, so that expected hints such as "09:20" hold wherever
    // the tests run. The returned GDateTime is owned here and is released once its Unix time has
    // been read.
    GDateTime* local = g_date_time_new_local(2026, 6, 1, 0, 0, 0);
    const auto point = Clock::time_point(std::chrono::seconds(g_date_time_to_unix(local)));
    g_date_time_unref(local);
    return point;
}

// Adds elapsed time to midnight, which equals the time on the clock because no daylight-saving
// change falls on that day.
Clock::time_point today(int hour, int minute) {
    return midnight() + std::chrono::hours(hour) + std::chrono::minutes(minute);
}

// Counts from 10:00 on the day before, so yesterday(7) is 10:07. A larger minute is newer, and all
// the values used here are older than any today() value.
Clock::time_point yesterday(int minute) {
    return midnight() - std::chrono::hours(14) + std::chrono::minutes(minute);
}

// One window's models: a few tabs, two days of history with results pages
// of three engines, and bookmarks including a script an import brought in.
RankingSnapshot windowSnapshot() {
    RankingSnapshot s;
    s.startOfToday = midnight();
    // The tabs A4, A5 and A6 all match "ru", one more than their section shows. A3 has no address,
    // which covers rows with an empty host.
    s.tabs = {
        {id("0000000000A1"), url("https://www.github.com/orvo"), "Orvo on GitHub"},
        {id("0000000000A2"), url("https://news.ycombinator.com/"), "Hacker News"},
        {id("0000000000A3"), std::nullopt, "New tab"},
        {id("0000000000A4"), url("https://www.rust-lang.org/learn"), "Learn Rust"},
        {id("0000000000A5"), url("https://rustlings.cool/"), "Rustlings"},
        {id("0000000000A6"), url("https://play.rust-lang.org/"), "Rust Playground"},
        {id("0000000000A7"), url("https://docs.rs/"), "Docs.rs"},
    };
    s.notchTab = id("0000000000A1");
    auto visit = [](const char* last, const char* address, const char* title, Clock::time_point date) {
        return RankingSnapshot::Visit(id(last), url(address), title, date);
    };
    // Listed from oldest to newest, the reverse of how rows are shown. C3 and CA search for the
    // same words in different letters on two engines, and CC and CD visit the same URL five
    // minutes apart. The tests on duplicates rest on these two pairs.
    s.visits = {
        visit("0000000000C1", "https://github.com/orvo/orvo", "orvo/orvo", yesterday(1)),
        visit("0000000000C2", "https://www.github.com/trending", "Trending", yesterday(2)),
        visit("0000000000C3", "https://www.google.com/search?q=rust+traits", "rust traits - Google Search",
              yesterday(3)),
        visit("0000000000C4", "https://example.com/", "Example Domain", yesterday(4)),
        visit("0000000000C5", "https://examples.org/", "Examples", yesterday(5)),
        visit("0000000000C6", "https://abd.com/", "Abd", yesterday(6)),
        visit("0000000000C7", "https://abc.com/", "Abc", yesterday(7)),
        visit("0000000000C8", "https://duckduckgo.com/?q=Rust+lifetimes", "Rust lifetimes at DuckDuckGo",
              today(8, 0)),
        visit("0000000000C9", "https://github.com/notifications", "Notifications", today(8, 30)),
        visit("0000000000CA", "https://www.bing.com/search?q=Rust%20Traits", "Rust Traits - Search",
              today(8, 45)),
        visit("0000000000CB", "https://en.wikipedia.org/wiki/Rust", "Rust - Wikipedia", today(9, 0)),
        visit("0000000000CC", "https://www.rust-lang.org/", "Rust Programming Language", today(9, 10)),
        visit("0000000000CD", "https://www.rust-lang.org/", "Rust Programming Language", today(9, 15)),
        visit("0000000000CE", "https://www.google.com/search?q=solar+eclipse",
              "solar eclipse - Google Search", today(9, 20)),
    };
    // Three of these match "ru", but the section shows two, so Rustacean Station, the last, is the
    // one left out.
    s.bookmarks = {
        {id("0000000000B1"), url("https://gitlab.com/"), "GitLab"},
        {id("0000000000B2"), url("javascript:alert(document.cookie)"), "Rust bookmarklet"},
        {id("0000000000B3"), url("https://doc.rust-lang.org/book/"), "The Rust Book"},
        {id("0000000000B4"), url("https://rustacean-station.org/"), "Rustacean Station"},
    };
    // Order matters, because rows take predictions from the front. "Rust traits" equals a recent
    // search apart from case, and seven entries are one more than the search rows can hold.
    s.predictions = {"rust", "Rust traits", "ruby", "rugby", "russia", "rust book", "runescape"};
    return s;
}

// The rows as one line: each row's kind letter and its main text.
std::string rows(const std::vector<Ranking::Entry>& entries) {
    std::string out;
    for (const auto& entry : entries) {
        if (!out.empty())
            out += " | ";
        // The main text is split where the typed part ends: "Ru" and "st Traits" for the text
        // "ru". Joined again behind the kind letter they read "r:Rust Traits".
        out += entry.id.substr(0, 1) + ":" + entry.typed + entry.rest;
    }
    return out;
}

std::string sections(const std::vector<Ranking::Entry>& entries) {
    std::string out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Only a repeat of the row just before is skipped. A section whose rows were not
        // contiguous would be named twice, so the comparison also catches mixed-up sections.
        if (i > 0 && entries[i].section == entries[i - 1].section)
            continue;
        if (!out.empty())
            out += ", ";
        out += entries[i].section;
    }
    return out;
}

// Returns a reference into the given vector, so callers keep the entries in a local variable for
// as long as they use the row.
const Ranking::Entry& find(const std::vector<Ranking::Entry>& entries, const std::string& id) {
    for (const auto& entry : entries)
        if (entry.id == id)
            return entry;
    ADD_FAILURE() << "no row " << id;
    // A missing id is recorded as a failure, and the caller still gets a valid empty row to
    // compare. It is static so that the reference outlives this call.
    static const Ranking::Entry none;
    return none;
}

class RankingTest : public testing::Test {
  protected:
    // Googletest builds a new fixture for each test, so a test may change its snapshot without
    // affecting the others.
    RankingSnapshot snapshot = windowSnapshot();
    Ranking rank(const std::string& typed) const { return Ranking(snapshot, typed); }
};

}  // namespace

// Tabs, visits and bookmarks count together for each host. For "gi", github.com has the tab A1 and
// the visits C1, C2 and C9, four in all, against one for gitlab.com. For "ru", rust-lang.org has
// three, while rustlings.cool and rustacean-station.org have one each.
TEST_F(RankingTest, TopHit) {
    struct Case {
        const char* typed;
        std::optional<std::string> expected;
    };
    // Blanks around the text are ignored. There is no hit for a single letter, for a host typed in
    // full, for text with a space inside, a path or a bang, or where no host begins with the text.
    const Case cases[] = {
        // Four URLs on github.com (www. dropped) beat one bookmark of gitlab.com.
        {"gi", "github.com"},
        {"GI", "github.com"},
        {"  gi\t", "github.com"},
        // One each: the shorter host wins.
        {"ex", "example.com"},
        {"doc", "docs.rs"},
        // One each and as long: alphabetical, whatever order they came in.
        {"ab", "abc.com"},
        // Open tabs count: rust-lang.org has two visits and a tab.
        {"ru", "rust-lang.org"},
        {"g", std::nullopt},
        {"github.com", std::nullopt},
        {"www.gi", std::nullopt},
        {"gi hub", std::nullopt},
        {"github.com/orvo", std::nullopt},
        {"!w gi", std::nullopt},
        {"zz", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rank(c.typed).topHit(), c.expected) << '"' << c.typed << '"';
}

// The terms are read from the visited results pages. "rust traits" from yesterday and "Rust
// Traits" from 08:45 today count as one term, which takes the place and the letters of the newer
// visit.
TEST_F(RankingTest, RecentSearches) {
    struct Case {
        const char* typed;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // Newest first, from any engine, repeated terms once in their newest letters, at most 3.
        {"", {"solar eclipse", "Rust Traits", "Rust lifetimes"}},
        // With text: terms that extend it, ignoring case, at most 2.
        {"ru", {"Rust Traits", "Rust lifetimes"}},
        {"RUST T", {"Rust Traits"}},
        // A term equal to the text is no suggestion of it.
        {"solar eclipse", {}},
        {"sol", {"solar eclipse"}},
        // A bang's query is what is matched.
        {"!w sol", {"solar eclipse"}},
        {"x", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rank(c.typed).recentSearches(), c.expected) << '"' << c.typed << '"';
}

// The ghost is the first matching candidate less as many characters as were typed. "ru" against
// rust-lang.org leaves "st-lang.org", and "rugb" finds no host or recent search and so falls
// through to the prediction "rugby", leaving "y".
TEST_F(RankingTest, GhostText) {
    struct Case {
        const char* typed;
        const char* expected;
    };
    // Unlike the top hit, which ignores blanks around the text, completion takes the text exactly
    // as typed: " ru" has no ghost, though "  gi\t" has a top hit.
    const Case cases[] = {
        {"ru", "st-lang.org"},  // the top hit first
        {"RU", "st-lang.org"},  // capitals complete in the candidate's letters
        {"sol", "ar eclipse"},  // then recent searches
        {"rust t", "raits"},    // "Rust Traits" less six characters
        {"rugb", "y"},          // then the engine's predictions
        {"ru ", ""},            // a trailing blank stops completion
        {" ru", ""},            // the untrimmed text is the needle
        {"!w ru", ""},          // no completion for a bang
        {"", ""},
        {"rust-lang.org", ""},  // nothing longer starts with it
        {"zebra", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rank(c.typed).ghost(), c.expected) << '"' << c.typed << '"';
}

TEST_F(RankingTest, EmptyTextListsRecentSearchesThenEarlierToday) {
    // Four of today's visits are listed, from 09:20 back to 09:00; those from 08:45, 08:30 and
    // 08:00 fall beyond the limit. Rust Programming Language appears twice because this section
    // keeps repeated visits to one URL, which History merges.
    const auto entries = rank("").entries();
    EXPECT_EQ(rows(entries),
              "r:solar eclipse | r:Rust Traits | r:Rust lifetimes | h:solar eclipse - Google Search | "
              "h:Rust Programming Language | h:Rust Programming Language | h:Rust - Wikipedia");
    EXPECT_EQ(sections(entries), "Searches, Earlier today");

    const auto& recent = entries[0];
    EXPECT_EQ(recent.icon, (Ranking::Icon{Ranking::Icon::Kind::recent, ""}));
    EXPECT_EQ(recent.hint, "Searched before");
    // Nothing was typed, so the whole term is in the rest and no part counts as typed.
    EXPECT_EQ(recent.typed, "");
    EXPECT_EQ(recent.action, Ranking::Action(Ranking::Search{"solar eclipse"}));

    // Newest first, each with its time of day; results pages are taken as they are.
    const auto& latest = find(entries, "h" + id("0000000000CE").string());
    EXPECT_EQ(latest.hint, "09:20");
    EXPECT_EQ(find(entries, "h" + id("0000000000CB").string()).hint, "09:00");
    EXPECT_EQ(latest.detail, "www.google.com");
    EXPECT_EQ(latest.icon, (Ranking::Icon{Ranking::Icon::Kind::site, "www.google.com"}));
}

TEST_F(RankingTest, EarlierTodayStopsAtTheStartOfTheDay) {
    // With the day starting at 09:05 the Wikipedia visit from 09:00 drops out and the three later
    // ones stay. Recent searches do not depend on this limit and remain the same.
    snapshot.startOfToday = today(9, 5);
    EXPECT_EQ(sections(rank("").entries()), "Searches, Earlier today");
    EXPECT_EQ(rows(rank("").entries()),
              "r:solar eclipse | r:Rust Traits | r:Rust lifetimes | h:solar eclipse - Google Search | "
              "h:Rust Programming Language | h:Rust Programming Language");
    // Later than every visit, so the section is left out altogether instead of standing empty.
    snapshot.startOfToday = today(23, 0);
    EXPECT_EQ(sections(rank("").entries()), "Searches");
}

TEST_F(RankingTest, TextListsEverySectionWithinItsLimit) {
    // After the two recent searches, four places are left for predictions. "rust" takes one, "Rust
    // traits" is skipped as a duplicate, and "ruby", "rugby" and "russia" fill the rest, so "rust
    // book" and "runescape" are cut.
    const auto entries = rank("ru").entries();
    // 2 recent searches; the prediction equal to one of them shows once, as
    // the recent search; 6 search rows in all; then 2 of 3 matching tabs, 2
    // bookmarks, and history without results pages, each URL once.
    EXPECT_EQ(rows(entries),
              "r:Rust Traits | r:Rust lifetimes | p:rust | p:ruby | p:rugby | p:russia | "
              "t:Learn Rust | t:Rustlings | b:Rust bookmarklet | b:The Rust Book | "
              "h:Rust Programming Language | h:Rust - Wikipedia");
    EXPECT_EQ(sections(entries), "Searches, Open tabs, Bookmarks, History");

    const auto& recent = entries[0];
    // The typed part is cut from the candidate and not from the user's text, hence "Ru" although
    // "ru" was entered.
    EXPECT_EQ(recent.typed, "Ru");
    EXPECT_EQ(recent.rest, "st Traits");
    const auto& prediction = find(entries, "pruby");
    EXPECT_EQ(prediction.section, "Searches");
    EXPECT_EQ(prediction.icon, (Ranking::Icon{Ranking::Icon::Kind::search, ""}));
    EXPECT_EQ(prediction.hint, "");
    EXPECT_EQ(prediction.action, Ranking::Action(Ranking::Search{"ruby"}));

    const auto& tab = find(entries, "t" + id("0000000000A4").string());
    // A tab row does not split its title at the match: all of it is in the rest.
    EXPECT_EQ(tab.rest, "Learn Rust");
    EXPECT_EQ(tab.detail, "rust-lang.org");
    EXPECT_EQ(tab.icon, (Ranking::Icon{Ranking::Icon::Kind::site, "rust-lang.org"}));
    EXPECT_EQ(tab.hint, "Switch to tab");
    EXPECT_EQ(tab.action, Ranking::Action(Ranking::SelectTab{id("0000000000A4")}));

    const auto& book = find(entries, "b" + id("0000000000B3").string());
    EXPECT_EQ(book.detail, "doc.rust-lang.org");
    EXPECT_EQ(book.hint, "Bookmark");
    EXPECT_EQ(book.action, Ranking::Action(Ranking::Load{url("https://doc.rust-lang.org/book/")}));

    // Of the two visits to this URL the newer one, CD, stands for both, so the hint is 09:15 and
    // not 09:10.
    const auto& history = find(entries, "h" + id("0000000000CD").string());
    EXPECT_EQ(history.section, "History");
    EXPECT_EQ(history.detail, "www.rust-lang.org");
    EXPECT_EQ(history.hint, "09:15");
    EXPECT_EQ(history.action, Ranking::Action(Ranking::Load{url("https://www.rust-lang.org/")}));
}

// A javascript: address has no host, so both the detail and the icon's host are empty. The row
// carries Refused as its action in place of Load.
TEST_F(RankingTest, ScriptBookmarkIsListedButNeverLoaded) {
    const auto entries = rank("bookmarklet").entries();
    const auto& script = find(entries, "b" + id("0000000000B2").string());
    EXPECT_EQ(script.action, Ranking::Action(Ranking::Refused{}));
    EXPECT_EQ(script.detail, "");
    EXPECT_EQ(script.icon, (Ranking::Icon{Ranking::Icon::Kind::site, ""}));
}

TEST_F(RankingTest, SuggestionsFillUpToSixSearchRows) {
    struct Case {
        const char* typed;
        std::size_t recent;
        std::size_t predictions;
    };
    // Predictions are not matched against the text: "xyz" still gets the first six of the seven.
    const Case cases[] = {
        {"ru", 2, 4},   // two recent searches leave room for 4
        {"sol", 1, 5},  // one leaves room for 5
        {"xyz", 0, 6},  // none leave room for 6
    };
    for (const auto& c : cases) {
        const auto entries = rank(c.typed).entries();
        // The kind is the first letter of the id: 'r' for recent searches and 'p' for predictions.
        // count_if gives a signed number, so it is cast before it is compared with the sizes.
        const auto count = [&](char kind) {
            return std::count_if(entries.begin(), entries.end(),
                                 [&](const auto& e) { return e.id[0] == kind; });
        };
        EXPECT_EQ(static_cast<std::size_t>(count('r')), c.recent) << c.typed;
        EXPECT_EQ(static_cast<std::size_t>(count('p')), c.predictions) << c.typed;
    }
}

TEST_F(RankingTest, HistoryShowsAtMostThreeRows) {
    // Five visits mention ".com"; results pages among them never show.
    const auto entries = rank(".com").entries();
    std::vector<std::string> history;
    for (const auto& entry : entries)
        if (entry.id[0] == 'h')
            history.push_back(entry.rest);
    // Newest first: Notifications is from 08:30 today, Abc from 10:07 yesterday and Abd from
    // 10:06. Example Domain, from 10:04, is next and falls outside the limit.
    EXPECT_EQ(history, (std::vector<std::string>{"Notifications", "Abc", "Abd"}));
}

TEST_F(RankingTest, OpenTabsLeaveOutTheNotchTab) {
    // The notch's own tab matches by title and host but is never listed.
    for (const auto& entry : rank("github").entries())
        EXPECT_NE(entry.id[0], 't') << entry.rest;
    // "New tab" is the title of a tab without a page; it has no host.
    const auto entries = rank("new").entries();
    EXPECT_EQ(find(entries, "t" + id("0000000000A2").string()).rest, "Hacker News");
    const auto& blank = find(entries, "t" + id("0000000000A3").string());
    EXPECT_EQ(blank.detail, "");
    EXPECT_EQ(blank.icon, (Ranking::Icon{Ranking::Icon::Kind::site, ""}));
}

TEST_F(RankingTest, BangListsOnlySearchRowsThatSearchThroughIt) {
    const Ranking ranking = rank("!w ru");
    const auto entries = ranking.entries();
    EXPECT_EQ(rows(entries), "r:Rust Traits | r:Rust lifetimes | p:rust | p:ruby | p:rugby | p:russia");
    // The row's id and text leave out the bang, and only its action puts "!w " back in front, so
    // choosing the row searches through the bang.
    EXPECT_EQ(find(entries, "rRust Traits").action, Ranking::Action(Ranking::Search{"!w Rust Traits"}));
    EXPECT_EQ(find(entries, "pruby").action, Ranking::Action(Ranking::Search{"!w ruby"}));
    EXPECT_EQ(ranking.primaryTitle(), "Search Wikipedia for \u201Cru\u201D");
    EXPECT_EQ(ranking.primarySubtitle(), "wikipedia.org");
    EXPECT_EQ(ranking.primaryHost(), "wikipedia.org");
}

// The title shows the text without its outer blanks, but a Search action keeps it exactly as
// typed, as in "!yt cats ". Search also carries typed addresses: " foo.bar " is offered as a site
// to open. Only the top hit gives a Load, and that goes to the bare host instead of a visited
// page.
TEST_F(RankingTest, PrimaryRow) {
    struct Case {
        const char* typed;
        const char* title;
        const char* subtitle;
        const char* host;
        Ranking::Action action;
    };
    const Case cases[] = {
        {"ru", "Go to rust-lang.org", "You've been here before", "rust-lang.org",
         Ranking::Load{url("https://rust-lang.org")}},
        {" foo.bar ", "Go to foo.bar", "Open the site", "", Ranking::Search{" foo.bar "}},
        {"solar eclipse", "Search \u201Csolar eclipse\u201D", "Google Search", "google.com",
         Ranking::Search{"solar eclipse"}},
        {"!yt cats ", "Search YouTube for \u201Ccats\u201D", "youtube.com", "youtube.com",
         Ranking::Search{"!yt cats "}},
    };
    for (const auto& c : cases) {
        const Ranking ranking = rank(c.typed);
        EXPECT_EQ(ranking.primaryTitle(), c.title) << c.typed;
        EXPECT_EQ(ranking.primarySubtitle(), c.subtitle) << c.typed;
        EXPECT_EQ(ranking.primaryHost(), c.host) << c.typed;
        EXPECT_EQ(ranking.primaryAction(), c.action) << c.typed;
    }
    // The engine decides the subtitle and host of a plain search. The change shows because each
    // call to rank() builds a new Ranking from the snapshot.
    snapshot.engine = Prefs::Engine::duckduckgo;
    EXPECT_EQ(rank("solar eclipse").primarySubtitle(), "DuckDuckGo Search");
    EXPECT_EQ(rank("solar eclipse").primaryHost(), "duckduckgo.com");
}

TEST_F(RankingTest, ChipsAndCaption) {
    const Ranking ranking = rank(" solar eclipse ");
    const auto chips = ranking.chips();
    ASSERT_EQ(chips.size(), 4u);
    std::string names;
    for (const auto& chip : chips)
        names += chip.key + "=" + chip.name + "@" + chip.host + " ";
    // The trailing blank belongs to the expected text, because the loop above adds one after every
    // chip.
    EXPECT_EQ(names,
              "!w=Wikipedia@wikipedia.org !yt=YouTube@youtube.com !m=Maps@maps.apple.com "
              "!gh=GitHub@github.com ");
    EXPECT_EQ(chips[0].tooltip, "Search Wikipedia (type !w first)");
    // The chip's action uses the trimmed text: " solar eclipse " becomes "!w solar eclipse", with
    // a single blank after the bang.
    EXPECT_EQ(chips[0].action, (Ranking::Search{"!w solar eclipse"}));
    EXPECT_EQ(ranking.suggestionsCaption(), "Suggestions from Google");

    // Chips need a plain query. They are absent for empty or blank text, for text that already has
    // a bang and for text that reads as an address.
    for (const char* hidden : {"", "   ", "!w solar", "example.com", "https://x"})
        EXPECT_TRUE(rank(hidden).chips().empty()) << hidden;
    snapshot.isPrivate = true;
    EXPECT_TRUE(rank("solar eclipse").chips().empty());
    // Changes to the snapshot add up within a test, so isPrivate is still set here. With
    // suggestions off the caption names no engine.
    snapshot.suggestionsOn = false;
    snapshot.engine = Prefs::Engine::bing;
    EXPECT_EQ(rank("solar").suggestionsCaption(), "Suggestions are off");
}

// The subject is the text without its bang, and corrected() puts the bang back in lower case, so
// "!W helo" becomes "!w hello". Without a bang the subject keeps its leading blank, and the
// correction is returned as it is.
TEST_F(RankingTest, CorrectionKeepsTheBang) {
    EXPECT_EQ(rank("!w helo").correctionSubject(), "helo");
    EXPECT_EQ(rank("!W helo").corrected("hello"), "!w hello");
    EXPECT_EQ(rank(" helo").correctionSubject(), " helo");
    EXPECT_EQ(rank("helo").corrected("hello"), "hello");
}

TEST_F(RankingTest, MatchesLettersBeyondAscii) {
    snapshot.tabs.emplace_back(id("0000000000A8"), url("https://example.fr/"), "Caf\u00E9 Cr\u00E8me");
    snapshot.bookmarks.emplace_back(id("0000000000B8"), url("https://example.de/"), "\u00D6ffnungszeiten");
    // The typed capitals must match the small letters of the title's second word, accented letter
    // included. Folding only ASCII letters would leave the two forms of that letter different and
    // find nothing.
    const auto entries = rank("CR\u00C8").entries();
    EXPECT_EQ(find(entries, "t" + id("0000000000A8").string()).rest, "Caf\u00E9 Cr\u00E8me");
    // No recent search extends this text, so "Rust traits" has no duplicate to give way to and all
    // six search places go to predictions. The bookmark matches although its first letter is a
    // capital.
    EXPECT_EQ(rows(rank("\u00F6ffnung").entries()),
              "p:rust | p:Rust traits | p:ruby | p:rugby | p:russia | "
              "p:rust book | b:\u00D6ffnungszeiten");
}

// Midnight must map to itself, and the second before it belongs to the previous day. Subtracting
// exactly 24 hours is right only because no daylight-saving change lies between the two midnights.
TEST(RankingDay, StartOfDayIsLocalMidnight) {
    EXPECT_EQ(Dates::startOfDay(today(9, 5)), midnight());
    EXPECT_EQ(Dates::startOfDay(midnight()), midnight());
    EXPECT_EQ(Dates::startOfDay(midnight() - std::chrono::seconds(1)), midnight() - std::chrono::hours(24));
}
