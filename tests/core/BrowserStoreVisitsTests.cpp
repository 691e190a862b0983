#include "core/StoreFixture.h"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "core/PageEvaluation.h"
#include "core/PageMenu.h"
#include "core/RealInput.h"
#include "core/Prefs.h"
#include "platform/NotificationBus.h"
#include "platform/Paths.h"
#include "support/Limits.h"

using namespace orvo;
using namespace orvo::test;
using Visit = BrowserStore::Visit;

namespace {

class StoreVisits : public StoreTest {
  protected:
    static BrowserStore::Clock::time_point ago(std::chrono::hours hours) {
        return BrowserStore::Clock::now() - hours;
    }
    Visit visit(const std::string& name, BrowserStore::Clock::time_point date) {
        return {Uuid::random(), page(name), "Page " + name, date};
    }
    void storeVisits(const std::vector<Visit>& list) {
        Records::writeList(Defaults::standard(), key("browserVisits"), list);
    }
    std::vector<Visit> stored() const { return storedVisits(); }

    static std::string names(const std::vector<Visit>& list) {
        std::string out;
        for (const auto& v : list)
            out += (out.empty() ? "" : " ") + v.url.percentEncodedPath().substr(1);
        return out;
    }

    // The address of `path` on the test's server.
    Url served(const std::string& path) { return *Url::parse(server_.url(path)); }
    // Waits until the newest visit is of `path` and the tab has stopped
    // loading.
    bool showsVisitTo(BrowserStore& store, BrowserTab& tab, const std::string& path) {
        return runMainLoopUntil(
            [&] {
                return !store.visits.get().empty() && store.visits.get().back().url == served(path) &&
                       !tab.isLoading.get();
            },
            test::patience);
    }

    // Loads a page in the tab, as the user's typed address does, and waits
    // until the store has written its visits, or, where no visit is to come,
    // until the page has finished and a while longer.
    void visitIn(BrowserStore& store, BrowserTab& tab, const std::string& name, bool recorded = true) {
        int writes = 0;
        auto counting = store.visits.signalChanged().connect([&] { ++writes; });
        tab.load(page(name));
        if (recorded) {
            EXPECT_TRUE(runMainLoopUntil([&] { return writes > 0; }, test::patience)) << name;
        } else {
            EXPECT_TRUE(runMainLoopUntil(
                [&] {
                    return tab.url.get() == page(name) && !tab.isLoading.get() &&
                           tab.title() == "Page " + name;
                },
                test::patience))
                << name;
            // A tab reports its visit as soon as the page has finished with
            // its title; the store's answer runs on this loop.
            EXPECT_TRUE(test::runPendingWork());
        }
        counting.disconnect();
    }
};

}  // namespace

TEST_F(StoreVisits, RecordsFinishedLoadsButNotARepeatOfTheNewest) {
    auto store = makeStore();
    auto t = store->active();
    visitIn(*store, *t, "a");
    visitIn(*store, *t, "b");
    visitIn(*store, *t, "a");
    EXPECT_EQ(names(store->visits.get()), "a b a");

    webkit_web_view_reload(t->webView().view());
    ASSERT_TRUE(runMainLoopUntil([&] { return t->isLoading.get(); }, test::patience));
    ASSERT_TRUE(runMainLoopUntil([&] { return !t->isLoading.get() && t->title() == "Page a"; }, test::patience));
    ASSERT_TRUE(test::runPendingWork());
    auto other = store->newTab(std::nullopt, false);
    visitIn(*store, *other, "a", false);  // the same address finishing in a second tab
    EXPECT_EQ(names(store->visits.get()), "a b a");

    const auto& newest = store->visits.get().back();
    EXPECT_EQ(newest.title, "Page a");
    EXPECT_EQ(names(stored()), "a b a");
    // The session is saved with the visit.
    EXPECT_NE(storedText("browserSession").find("\\/a\""), std::string::npos);
}

TEST_F(StoreVisits, KeepsTheNewest5000) {
    std::vector<Visit> list;
    for (int i = 0; i < 5000; ++i)
        list.push_back(visit("v" + std::to_string(i), ago(std::chrono::hours(24)) + std::chrono::seconds(i)));
    storeVisits(list);
    auto store = makeStore();
    ASSERT_EQ(store->visits.get().size(), 5000u);
    visitIn(*store, *store->active(), "new");
    ASSERT_EQ(store->visits.get().size(), 5000u);
    EXPECT_EQ(store->visits.get().front().url, page("v1"));
    EXPECT_EQ(store->visits.get().back().url, page("new"));
    EXPECT_EQ(stored().size(), 5000u);
}

TEST_F(StoreVisits, LoadsOnlyTheLast30DaysAndDropsOlderOnesAtTheFirstWrite) {
    storeVisits(
        {visit("old", ago(std::chrono::hours(24 * 31))), visit("recent", ago(std::chrono::hours(24 * 29)))});
    auto store = makeStore();
    EXPECT_EQ(names(store->visits.get()), "recent");
    EXPECT_EQ(names(stored()), "old recent");
    visitIn(*store, *store->active(), "a");
    EXPECT_EQ(names(stored()), "recent a");
}

TEST_F(StoreVisits, ClearSinceADateAndRemoveOne) {
    // Stored dates keep microseconds.
    const auto at = std::chrono::time_point_cast<std::chrono::microseconds>(ago(std::chrono::hours(2)));
    storeVisits({visit("a", at - std::chrono::microseconds(1)), visit("b", at),
                 visit("c", at + std::chrono::hours(1))});
    auto store = makeStore();
    store->removeVisit(store->visits.get()[2]);
    EXPECT_EQ(names(store->visits.get()), "a b");
    EXPECT_EQ(names(stored()), "a b");
    store->clearHistory(at);
    EXPECT_EQ(names(store->visits.get()), "a");
    EXPECT_EQ(names(stored()), "a");
}

TEST_F(StoreVisits, ClearAllEmptiesClosedTabsButNotTheSession) {
    storeVisits({visit("a", ago(std::chrono::hours(1)))});
    auto store = makeStore();
    build(*store, "[x] y");
    store->close(*tab(*store, "y"));
    const auto session = storedText("browserSession");
    store->clearHistory(std::nullopt);
    EXPECT_TRUE(store->visits.get().empty());
    EXPECT_TRUE(store->closedTabs.get().empty());
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(storedText("browserSession"), session);
}

TEST_F(StoreVisits, TodayHoldsOnlyVisitsSinceMidnight) {
    GDateTime* now = g_date_time_new_now_local();
    GDateTime* midnight = g_date_time_new_local(g_date_time_get_year(now), g_date_time_get_month(now),
                                                g_date_time_get_day_of_month(now), 0, 0, 0);
    const auto start = BrowserStore::Clock::time_point(std::chrono::microseconds(
        (g_date_time_to_unix(midnight) * 1000000 + g_date_time_get_microsecond(midnight))));
    g_date_time_unref(midnight);
    g_date_time_unref(now);
    storeVisits({visit("yesterday", start - std::chrono::seconds(1)), visit("midnight", start),
                 visit("later", start + std::chrono::seconds(1))});
    auto store = makeStore();
    EXPECT_EQ(names(store->todayVisits()), "midnight later");
}

TEST_F(StoreVisits, NotificationsClearAndReload) {
    storeVisits({visit("a", ago(std::chrono::hours(1)))});
    auto store = makeStore();
    auto privateStore = makeStore(true);
    build(*store, "[x] y");
    store->close(*tab(*store, "y"));

    NotificationBus::shared().post(Prefs::clearHistory);
    EXPECT_TRUE(store->visits.get().empty());
    EXPECT_TRUE(store->closedTabs.get().empty());

    // An import reloads the list whole, older visits included.
    EXPECT_EQ(BrowserStore::importVisits(
                  {visit("old", ago(std::chrono::hours(24 * 60))), visit("b", ago(std::chrono::hours(1)))},
                  profile_),
              2);
    EXPECT_EQ(names(store->visits.get()), "old b");
    EXPECT_TRUE(privateStore->visits.get().empty());
    // From then on the window keeps them.
    visitIn(*store, *store->active(), "c");
    EXPECT_EQ(names(stored()), "old b c");
}

TEST_F(StoreVisits, TwoWindowsOfAProfileKeepEachOthersVisits) {
    auto first = makeStore();
    auto second = makeStore();
    visitIn(*first, *first->active(), "a");
    visitIn(*second, *second->active(), "b");
    EXPECT_EQ(names(stored()), "a b");
    EXPECT_EQ(names(second->visits.get()), "a b");

    // A removal in one window does not come back from the other.
    first->removeVisit(first->visits.get().front());
    visitIn(*second, *second->active(), "c");
    EXPECT_EQ(names(stored()), "b c");

    visitIn(*first, *first->active(), "d");
    EXPECT_EQ(names(stored()), "b c d");
    EXPECT_EQ(names(first->visits.get()), "b c d");
}

TEST_F(StoreVisits, PrivateWindowRecordsNothing) {
    auto store = makeStore(true);
    visitIn(*store, *store->active(), "a", false);
    EXPECT_TRUE(store->visits.get().empty());
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(storedText("browserVisits"), "(none)");
}

TEST_F(StoreVisits, RewindLoadsTheVisitInTheActiveTabOrResolvesIt) {
    auto store = makeStore();
    const Visit back = visit("r", ago(std::chrono::hours(1)));
    store->rewind(back);  // the active tab shows the new-tab page: resolved and loaded there
    ASSERT_TRUE(runMainLoopUntil([&] { return store->active()->url.get() == back.url; }, test::patience));
    EXPECT_EQ(strip(*store), "[r]");
    build(*store, "[a] b");
    store->rewind(back);
    ASSERT_TRUE(runMainLoopUntil([&] { return store->active()->url.get() == back.url; }, test::patience));
    EXPECT_EQ(strip(*store), "[r] b");
}

// A list kept under the old single key becomes rows at the first start, in
// its order, and the key goes; a later start adds nothing twice.
TEST_F(StoreVisits, AnOldStoredListMovesIntoRowsOnce) {
    storeVisits({visit("old", ago(std::chrono::hours(24 * 40))), visit("a", ago(std::chrono::hours(3))),
                 visit("b", ago(std::chrono::hours(2)))});
    {
        auto store = makeStore();
        EXPECT_EQ(names(store->visits.get()), "a b");
        EXPECT_EQ(storedText("browserVisits"), "(none)");
        EXPECT_EQ(names(stored()), "old a b");
        EXPECT_EQ(stored()[1], store->visits.get()[0]);
    }
    auto again = makeStore();
    EXPECT_EQ(names(again->visits.get()), "a b");
    EXPECT_EQ(names(stored()), "old a b");

    // A list that does not read goes, and the rows stay.
    storeText("browserVisits", "garbage");
    auto third = makeStore();
    EXPECT_EQ(storedText("browserVisits"), "(none)");
    EXPECT_EQ(names(third->visits.get()), "a b");
}

// Each window of a profile sees the other's visits as they are written,
// and a removal in one leaves the other's list too.
TEST_F(StoreVisits, TwoWindowsOfAProfileSeeEachOthersChangesAtOnce) {
    storeVisits({visit("a", ago(std::chrono::hours(3)))});
    auto first = makeStore();
    auto second = makeStore();
    visitIn(*first, *first->active(), "b");
    EXPECT_EQ(names(second->visits.get()), "a b");
    EXPECT_EQ(second->visits.get().back(), first->visits.get().back());

    second->removeVisit(second->visits.get().front());
    EXPECT_EQ(names(first->visits.get()), "b");
    first->clearHistory(std::nullopt);
    EXPECT_TRUE(second->visits.get().empty());
    EXPECT_TRUE(stored().empty());

    // Another profile's window is left alone.
    profile_.id = Uuid::random();
    auto other = makeStore();
    visitIn(*other, *other->active(), "c");
    EXPECT_TRUE(first->visits.get().empty());
    EXPECT_EQ(names(other->visits.get()), "c");
}

// A page that names itself only after its visit was recorded (a script that
// sets the title later, a machine too busy to wait for it) gets its visit
// named after all: in the window, in another window of the profile and in
// the database. Later titles of the same page leave the visit as it is.
TEST_F(StoreVisits, ATitleThatComesAfterTheVisitNamesIt) {
    server_.serve("/late", 200, "text/html", "<!doctype html><html><body>No title yet</body></html>");
    const Url late = *Url::parse(server_.url("/late"));
    auto first = makeStore();
    auto second = makeStore();
    auto tab = first->active();
    tab->load(late);
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !first->visits.get().empty() && first->visits.get().back().url == late; }, test::patience));
    EXPECT_EQ(first->visits.get().back().title, "127.0.0.1");

    const auto titled = [&](const std::string& title) {
        EXPECT_EQ(evaluatePageJson(tab->webView().view(), "document.title = " + nlohmann::json(title).dump(),
                                   test::patience),
                  nlohmann::json(title).dump());
        return runMainLoopUntil([&] { return tab->title() == title; }, test::patience) && test::runPendingWork();
    };
    ASSERT_TRUE(titled("Named late"));
    ASSERT_EQ(first->visits.get().size(), 1u);
    EXPECT_EQ(first->visits.get().back().title, "Named late");
    EXPECT_EQ(second->visits.get(), first->visits.get());
    EXPECT_EQ(stored(), first->visits.get());

    ASSERT_TRUE(titled("Renamed"));
    EXPECT_EQ(first->visits.get().back().title, "Named late");
    EXPECT_EQ(stored(), first->visits.get());

    // The next page's visit is its own: a title it gets late names it, not
    // the one before.
    visitIn(*first, *tab, "b");
    EXPECT_EQ(names(first->visits.get()), "late b");
    EXPECT_EQ(first->visits.get().front().title, "Named late");
    EXPECT_EQ(first->visits.get().back().title, "Page b");
}

// At the limit each visit replaces the oldest row, in the window and in the
// database, and a window started later reads the same rows back.
TEST_F(StoreVisits, TheLimitHoldsForTheRowsToo) {
    std::vector<VisitRows::Row> rows;
    for (int i = 0; i < 5000; ++i)
        rows.push_back({0, Uuid::random(), page("v" + std::to_string(i)).absoluteString(), "t",
                        std::chrono::duration_cast<std::chrono::microseconds>(
                            (ago(std::chrono::hours(24)) + std::chrono::seconds(i)).time_since_epoch())
                            .count()});
    ASSERT_TRUE(Defaults::standard().visitRows().addAll(key("browserVisits"), rows, 5000, nullptr));
    auto store = makeStore();
    ASSERT_EQ(store->visits.get().size(), 5000u);
    visitIn(*store, *store->active(), "x");
    visitIn(*store, *store->active(), "y");
    EXPECT_EQ(Defaults::standard().visitRows().count(key("browserVisits")), 5000u);
    ASSERT_EQ(store->visits.get().size(), 5000u);
    EXPECT_EQ(store->visits.get().front().url, page("v2"));
    EXPECT_EQ(store->visits.get().back().url, page("y"));
    auto later = makeStore();
    EXPECT_EQ(later->visits.get(), stored());
    EXPECT_EQ(later->visits.get(), store->visits.get());
}

// While nothing can be written a visit is neither stored nor shown, and the
// user is told; once writes go through again, the same page visited again is
// stored and shown, and the notice goes.
TEST_F(StoreVisits, AVisitThatCantBeStoredIsRecordedWhenThePageIsVisitedAgain) {
    auto store = makeStore();
    auto tab = store->active();
    visitIn(*store, *tab, "a");
    const auto onFile = [](const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((Paths::configDir() / "defaults.sqlite3").c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 10000);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    // Every write fails, as on a full disk.
    onFile("CREATE TRIGGER fullRows BEFORE INSERT ON visitRows BEGIN SELECT RAISE(ABORT, 'disk full'); END; "
           "CREATE TRIGGER fullNew BEFORE INSERT ON defaults BEGIN SELECT RAISE(ABORT, 'disk full'); END; "
           "CREATE TRIGGER fullChanged BEFORE UPDATE ON defaults BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    testing::internal::CaptureStderr();
    visitIn(*store, *tab, "b", false);
    EXPECT_EQ(names(store->visits.get()), "a");
    EXPECT_TRUE(Defaults::standard().trouble());

    onFile("DROP TRIGGER fullRows; DROP TRIGGER fullNew; DROP TRIGGER fullChanged");
    visitIn(*store, *tab, "b");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(names(store->visits.get()), "a b");
    EXPECT_EQ(names(stored()), "a b");
    EXPECT_FALSE(Defaults::standard().trouble());
}

// A page that sends the tab on by itself, again and again, as one that sets
// its own address on every load does, is one visit, of the latest address:
// it no longer pushes the user's own visits out of the list. The user's
// typed address and click each start a visit of their own.
TEST_F(StoreVisits, PagesThatSendTheTabOnByThemselvesAreOneVisit) {
    // Each page goes on to the next of its run by itself, up to the third,
    // which is one big link to the next run.
    const auto run = [&](const std::string& path, const std::string& next) {
        server_.serve(path, 200, "text/html",
                      "<!doctype html><html><head><title>Run</title></head><body style='margin:0'>"
                      "<a href='" + next + "' style='position:fixed;inset:0;display:block'>next</a><script>"
                      "const n = Number(location.search.slice(1) || 0);"
                      "if (n < 3) addEventListener('load', () => setTimeout(() => {"
                      "  location = location.pathname + '?' + (n + 1); }, 20));"
                      "</script></body></html>");
    };
    run("/run", "/other");
    run("/other", "/run");
    const auto url = [&](const std::string& path) { return served(path); };
    storeVisits({visit("mine", ago(std::chrono::hours(1)))});
    auto store = makeStore();
    auto tab = store->active();
    const auto shown = [&](const std::string& path) { return showsVisitTo(*store, *tab, path); };

    tab->load(url("/run"));
    ASSERT_TRUE(shown("/run?3"));
    EXPECT_EQ(names(store->visits.get()), "mine run run");
    EXPECT_EQ(store->visits.get().back().url, url("/run?3"));
    EXPECT_EQ(stored(), store->visits.get());

    // A real click ends the run: the page it leads to is the user's visit,
    // and the run that page starts is one visit of its own.
    ASSERT_TRUE(test::realClick(tab->webView().widget(), false)) << "needs an X display with XTest";
    ASSERT_TRUE(shown("/other?3"));
    EXPECT_EQ(names(store->visits.get()), "mine run run other other");
    EXPECT_EQ(store->visits.get()[2].url, url("/run?3"));
    EXPECT_EQ(store->visits.get()[3].url, url("/other"));
    EXPECT_EQ(stored(), store->visits.get());

    // So does the user's own address.
    tab->load(url("/run"));
    ASSERT_TRUE(shown("/run?3"));
    EXPECT_EQ(names(store->visits.get()), "mine run run other other run run");
    EXPECT_EQ(stored(), store->visits.get());
    auto later = makeStore();
    EXPECT_EQ(later->visits.get(), store->visits.get());
}

// Back, Forward, Reload and Open Link from the page's own context menu are
// the user's, as the window's commands and a click are: the engine runs its
// stock items inside the page's process, where nothing tells them from a
// script's history.back(), and a second Back from the menu once replaced
// the first one's visit. Each page
// is a link on its left, so a right click in the middle meets the page.
TEST_F(StoreVisits, BackForwardReloadAndOpenLinkFromThePagesMenuAreTheUsersOwn) {
    const auto linkTo = [&](const std::string& path, const std::string& next) {
        server_.serve(path, 200, "text/html",
                      "<!doctype html><html><head><title>Page " + path.substr(1) +
                          "</title></head><body style='margin:0'><a href='" + next +
                          "' style='position:fixed;left:0;top:0;width:40%;height:100%;display:block'>next</a>"
                          "</body></html>");
    };
    linkTo("/a", "/b");
    linkTo("/b", "/c");
    linkTo("/c", "/a");
    const auto url = [&](const std::string& path) { return served(path); };
    auto store = makeStore();
    auto tab = store->active();
    const auto shown = [&](const std::string& path) { return showsVisitTo(*store, *tab, path); };
    tab->load(url("/a"));
    ASSERT_TRUE(shown("/a"));
    Gtk::Widget& view = tab->webView().widget();
    const int toTheLink = -view.get_width() / 4;
    ASSERT_TRUE(test::realClickAt(view, toTheLink, 0)) << "needs an X display with XTest";
    ASSERT_TRUE(shown("/b"));
    ASSERT_TRUE(test::realClickAt(view, toTheLink, 0));
    ASSERT_TRUE(shown("/c"));
    ASSERT_EQ(names(store->visits.get()), "a b c");

    // The page's menu opens with a real right click, and its item is
    // picked with a real click.
    ASSERT_NO_FATAL_FAILURE(test::pickFromPageMenu(view, "Back"));
    ASSERT_TRUE(shown("/b"));
    ASSERT_NO_FATAL_FAILURE(test::pickFromPageMenu(view, "Back"));
    ASSERT_TRUE(shown("/a"));
    EXPECT_EQ(names(store->visits.get()), "a b c b a");
    ASSERT_NO_FATAL_FAILURE(test::pickFromPageMenu(view, "Forward"));
    ASSERT_TRUE(shown("/b"));
    EXPECT_EQ(names(store->visits.get()), "a b c b a b");
    EXPECT_EQ(tab->visitCause(), BrowserTab::VisitCause::user);

    // A reload is a repeat of the newest visit, which is not stored again;
    // the tab reports it as the user's, as it does the window's Reload.
    const int loads = server_.hits("/b");
    ASSERT_NO_FATAL_FAILURE(test::pickFromPageMenu(view, "Reload"));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return server_.hits("/b") > loads && !tab->isLoading.get() && tab->title() == "Page b"; },
        test::patience));
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_EQ(tab->visitCause(), BrowserTab::VisitCause::user);
    EXPECT_EQ(names(store->visits.get()), "a b c b a b");

    // Open Link on the page's link, twice.
    ASSERT_NO_FATAL_FAILURE(test::pickFromPageMenu(view, "Open Link", toTheLink));
    ASSERT_TRUE(shown("/c"));
    ASSERT_NO_FATAL_FAILURE(test::pickFromPageMenu(view, "Open Link", toTheLink));
    ASSERT_TRUE(shown("/a"));
    EXPECT_EQ(names(store->visits.get()), "a b c b a b c a");
    EXPECT_EQ(tab->visitCause(), BrowserTab::VisitCause::user);
    EXPECT_EQ(stored(), store->visits.get());
}

// Two pages that send each other back and forth by script, with no act of
// the user's between, pushing, going back and forward in the tab's history
// and replacing its entry, are one run: one visit beside the user's own,
// which all stay.
TEST_F(StoreVisits, PagesThatSendEachOtherBackAndForthAreOneVisit) {
    // The same steps on both pages, one for each time either is shown; a
    // page shown again from the engine's cache fires no load, but pageshow.
    const std::string script =
        "<script>addEventListener('pageshow', () => {"
        "  const step = Number(sessionStorage.getItem('step') || 0);"
        "  const steps = [() => { location = '/q'; }, () => history.back(), () => history.forward(),"
        "                 () => history.back(), () => location.replace('/q?replaced')];"
        "  if (step >= steps.length) return;"
        "  sessionStorage.setItem('step', step + 1);"
        "  setTimeout(steps[step], 20);"
        "});</script>";
    for (const std::string name : {"p", "q"})
        server_.serve("/" + name, 200, "text/html",
                      "<!doctype html><html><head><title>Page " + name + "</title></head><body>" + script +
                          "</body></html>");
    auto store = makeStore();
    auto tab = store->active();
    visitIn(*store, *tab, "a");
    tab->load(*Url::parse(server_.url("/p")));
    const Url last = *Url::parse(server_.url("/q?replaced"));
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return !store->visits.get().empty() && store->visits.get().back().url == last &&
                   !tab->isLoading.get();
        },
        test::patience));
    EXPECT_EQ(evaluatePageJson(tab->webView().view(), "sessionStorage.getItem('step')", test::patience),
              "\"5\"")
        << "every step ran";
    EXPECT_EQ(names(store->visits.get()), "a p q");
    EXPECT_EQ(stored(), store->visits.get());

    // The user's next page is a visit of its own.
    visitIn(*store, *tab, "b");
    EXPECT_EQ(names(store->visits.get()), "a p q b");
    EXPECT_EQ(stored(), store->visits.get());
}
