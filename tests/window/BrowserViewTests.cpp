/*
 * Runs a whole browser window against pages from a local server and checks what its commands, keys
 * and clicks do to the store, the window state and the keyboard focus. The fixture builds a store,
 * a window and a view on that store; tests then fire an action by name or send real input, and
 * read the result from the store or the view's state. Effects of an action are mostly read at
 * once, while page loads, real input and focus are waited for with the main loop. Bookmarks,
 * settings and the profile list outlive a window, so tests that change the last two put them back.
 */
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm.h>
#include <sqlite3.h>

#include "../core/RealInput.h"
#include "core/BookmarkStore.h"
#include "core/BrowserStore.h"
#include "core/BrowserTab.h"
#include "core/ProfileLook.h"
#include "core/ProfileStore.h"
#include "kit/PillButton.h"
#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "support/Limits.h"
#include "support/TestServer.h"
#include "window/BrowserFrame.h"
#include "window/BrowserNewTabPage.h"
#include "window/BrowserPageCard.h"
#include "window/BrowserPageContent.h"
#include "window/BrowserView.h"
#include "window/StoredDataNotice.h"

namespace orvo {
namespace {

using namespace std::chrono_literals;

// A real window showing a BrowserView over pages from a local server.
class BrowserViewTest : public testing::Test {
  public:
    // Can be called several times in one test, with TearDown() between the calls. The store must
    // exist before the view, which is built on it. Without a profile the window gets a fresh one
    // with a random id, so it matches no listed profile.
    void open(bool isPrivate = false, std::optional<Profile> profile = std::nullopt) {
        profile_ = profile ? *profile : Profile{Uuid::random(), "Test", "person", 0};
        store_ = std::make_unique<BrowserStore>(isPrivate, profile_);
        window_ = std::make_unique<Gtk::Window>();
        window_->set_default_size(1100, 700);
        // The window owns the view once it is set as its child. `view_` is a plain pointer that
        // TearDown() does not clear, so it must not be used between TearDown() and the next
        // open().
        view_ = Gtk::make_managed<BrowserView>(
            *store_, [this] { ++privateWindows_; }, [this](const Profile& p) { switched_.push_back(p); });
        window_->set_child(*view_);
        window_->present();
    }
    // Tests call this themselves between windows, and the framework calls it once more at the end,
    // so it has to cope with pointers that are already empty. The window goes before the store
    // because its view works on that store.
    void TearDown() override {
        if (window_)
            window_->destroy();
        window_.reset();
        store_.reset();
    }

    // Serving a name again gives an address equal to the first one, which lets a test compare a
    // tab's address with page("b") later on.
    Url page(const std::string& name) { return *Url::parse(server_.servePage(name)); }
    // Waits for the title as well as the end of loading, since a tab whose load has not started
    // yet is not loading either. On a timeout the failure is recorded and the tab is still
    // returned, so the caller runs on.
    BrowserStore::TabPtr loaded(const std::string& name) {
        auto tab = store_->newTab(page(name), true);
        EXPECT_TRUE(
            runMainLoopUntil([&] { return !tab->isLoading.get() && tab->title() == "Page " + name; }, test::patience));
        return tab;
    }
    // Goes through the widget's action by its full name, such as "browser.select-tab", so the
    // view's own wiring is tested too. An action that takes a number gets it as an int variant;
    // the others must be called without one.
    void run(const std::string& action, std::optional<int> argument = std::nullopt) {
        const std::string name = "browser." + action;
        if (argument)
            view_->activate_action(name, Glib::Variant<int>::create(*argument));
        else
            view_->activate_action(name);
    }
    WindowState& state() { return view_->state(); }
    // Reads the level from WebKit itself and not from the app's state, so a command that failed to
    // reach the page would show.
    double zoom() { return webkit_web_view_get_zoom_level(store_->active()->webView().view()); }
    // The field of the new-tab page the card shows, if it shows one.
    Gtk::Entry* newTabField() {
        // Null both while the card has no content yet and while the content shows a page. The
        // field can belong to another new-tab page after a switch of tabs, so callers ask again
        // each time and do not keep the pointer.
        auto* content = view_->card().pageContent();
        return content && content->newTabPage() ? &content->newTabPage()->field() : nullptr;
    }
    // In GTK 4 an entry hands the focus to a text widget inside it, so comparing with the entry
    // alone would miss it. Widgets inside the given one count as well.
    bool focusIn(Gtk::Widget& widget) {
        auto* focus = window_->get_focus();
        return focus && (focus == &widget || focus->is_ancestor(widget));
    }

    // Declared first and so destroyed last, after the store and window whose pages load from it.
    test::TestServer server_;
    Profile profile_;
    std::unique_ptr<BrowserStore> store_;
    std::unique_ptr<Gtk::Window> window_;
    BrowserView* view_ = nullptr;
    int privateWindows_ = 0;
    // Profiles the view asked to switch to, in order. Neither open() nor TearDown() empties it, so
    // it adds up over all windows of one test.
    std::vector<Profile> switched_;
};

// Each command through the window's own action, from a window with two
// pages, the second selected.
TEST_F(BrowserViewTest, EachKeyCommandActsOnTheStoreAndTheWindowState) {
    struct Case {
        const char* action;
        std::function<void(BrowserViewTest&)> before;
        std::function<void(BrowserViewTest&)> check;
    };
    // A window starts with one new tab, so with the two pages there are three tabs before each
    // command: four after opening one, two after closing one. `before` may be empty when a command
    // needs no special start.
    const std::vector<Case> cases = {
        {"new-tab", nullptr,
         [](BrowserViewTest& t) {
             EXPECT_EQ(t.store_->tabs.get().size(), 4u);
             EXPECT_TRUE(t.store_->active()->isNewTab());
             EXPECT_EQ(t.state().query.get(), "");
             EXPECT_TRUE(t.state().commandOpen.get());
         }},
        {"close-tab", nullptr,
         [](BrowserViewTest& t) {
             EXPECT_EQ(t.store_->tabs.get().size(), 2u);
             EXPECT_EQ(t.store_->closedTabs.get().size(), 1u);
         }},
        {"reopen-closed", [](BrowserViewTest& t) { t.store_->close(*t.store_->active()); },
         [](BrowserViewTest& t) {
             // The tab was closed in `before`, leaving two. Reopening brings the count back to
             // three and selects the page that was closed.
             EXPECT_EQ(t.store_->tabs.get().size(), 3u);
             EXPECT_EQ(t.store_->active()->url.get(), t.page("b"));
         }},
        {"open-location", [](BrowserViewTest& t) { t.state().query.set("left over"); },
         [](BrowserViewTest& t) {
             // The leftover text must be replaced by the address of the selected page, not added
             // to or kept.
             EXPECT_EQ(t.state().query.get(), t.store_->active()->url.get()->absoluteString());
             EXPECT_TRUE(t.state().commandOpen.get());
         }},
        {"find", nullptr, [](BrowserViewTest& t) { EXPECT_TRUE(t.state().findOpen.get()); }},
        {"escape",
         [](BrowserViewTest& t) {
             // Both are opened so that a single escape has to close the two of them.
             t.state().findOpen.set(true);
             t.state().commandOpen.set(true);
         },
         [](BrowserViewTest& t) {
             EXPECT_FALSE(t.state().findOpen.get());
             EXPECT_FALSE(t.state().commandOpen.get());
         }},
        {"toggle-assistant", nullptr, [](BrowserViewTest& t) { EXPECT_TRUE(t.state().tavviOpen.get()); }},
        {"side-by-side", nullptr, [](BrowserViewTest& t) { EXPECT_TRUE(t.store_->splitTabs().has_value()); }},
        {"bookmark", nullptr,
         [](BrowserViewTest& t) {
             EXPECT_TRUE(t.store_->bookmarks().contains(t.store_->active()->url.get()));
         }},
        {"history", nullptr,
         [](BrowserViewTest& t) { EXPECT_EQ(t.store_->librarySection.get(), LibrarySection::history); }},
        {"bookmarks", nullptr,
         [](BrowserViewTest& t) { EXPECT_EQ(t.store_->librarySection.get(), LibrarySection::bookmarks); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        open();
        store_->newTab(page("a"), true);
        store_->newTab(page("b"), true);
        if (c.before)
            c.before(*this);
        run(c.action);
        c.check(*this);
        // Each command starts from a new store and window, so the tab counts in the table don't
        // depend on the cases before it.
        TearDown();
    }
}

TEST_F(BrowserViewTest, TheAssistantKeyTogglesAndEscapeLeavesAClosedWindowAlone) {
    open();
    run("toggle-assistant");
    run("toggle-assistant");
    EXPECT_FALSE(state().tavviOpen.get());
    // Connected after the toggles, so it counts what escape alone causes. With nothing open,
    // escape must not even announce a change.
    int changes = 0;
    state().commandOpen.signalChanged().connect([&] { ++changes; });
    state().findOpen.signalChanged().connect([&] { ++changes; });
    run("escape");
    EXPECT_EQ(changes, 0);
}

TEST_F(BrowserViewTest, LocationOfANewTabIsEmpty) {
    open();
    // Old text is put in first, because a query that started out empty would pass without the
    // command doing anything.
    state().query.set("stale");
    run("open-location");
    EXPECT_EQ(state().query.get(), "");
    EXPECT_TRUE(state().commandOpen.get());
}

TEST_F(BrowserViewTest, ClosingTheLastTabLeavesAFreshOne) {
    open();
    store_->newTab(page("a"), true);
    // Closes down to a single tab first, so that the next close is the one that hits the last tab.
    while (store_->tabs.get().size() > 1)
        run("close-tab");
    run("close-tab");
    ASSERT_EQ(store_->tabs.get().size(), 1u);
    EXPECT_TRUE(store_->active()->isNewTab());
}

TEST_F(BrowserViewTest, NavigationKeysDriveTheActiveWebView) {
    open();
    auto tab = loaded("a");
    // With false the address opens in the selected tab and not in a new one. That gives this one
    // tab a history of a then b, which back and forward need.
    store_->open(page("b").absoluteString(), false);
    ASSERT_TRUE(runMainLoopUntil([&] { return !tab->isLoading.get() && tab->title() == "Page b"; }, test::patience));
    run("back");
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->title() == "Page a" && !tab->isLoading.get(); }, test::patience));
    run("forward");
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->title() == "Page b" && !tab->isLoading.get(); }, test::patience));
    // Page b has been fetched before, so the number of requests is noted here and reload is judged
    // by its growth.
    const int hits = server_.hits("/b");
    run("reload");
    EXPECT_TRUE(runMainLoopUntil([&] { return server_.hits("/b") > hits; }, test::patience));
}

TEST_F(BrowserViewTest, TabNumbersSelectByPositionAndNineTheLast) {
    open();
    for (const char* name : {"a", "b", "c"})
        store_->newTab(page(name), true);
    // Four tabs: the new tab the window starts with, then a, b and c. Number 1 is therefore the
    // new tab and not page a.
    const auto tabs = store_->tabs.get();
    run("select-tab", 1);
    EXPECT_EQ(store_->active(), tabs[0]);
    run("select-tab", 9);
    EXPECT_EQ(store_->active(), tabs.back());
    // There is no fifth tab. A number past the end leaves the selection as it was, here on the
    // last tab; 9 alone stands for the last one.
    run("select-tab", 5);
    EXPECT_EQ(store_->active(), tabs.back());
}

TEST_F(BrowserViewTest, ZoomKeysChangeThePageZoomWithinBounds) {
    open();
    loaded("a");
    run("zoom-in");
    EXPECT_NEAR(zoom(), 1.1, 1e-6);
    // More steps than the range needs, so the level runs into its upper bound of 3.0 and stays
    // there. The loop below does the same towards 0.5.
    for (int i = 0; i < 30; ++i)
        run("zoom-in");
    EXPECT_NEAR(zoom(), 3.0, 1e-6);
    for (int i = 0; i < 40; ++i)
        run("zoom-out");
    EXPECT_NEAR(zoom(), 0.5, 1e-6);
    run("zoom-reset");
    // Compared exactly, unlike the stepped levels: reset sets the level outright, so no rounding
    // from earlier steps may remain.
    EXPECT_EQ(zoom(), 1.0);
}

TEST_F(BrowserViewTest, BookmarkKeyChangesNothingInAPrivateWindow) {
    open(true);
    // A real page is loaded, so the bookmark is refused because the window is private and not for
    // want of an address.
    auto tab = loaded("a");
    run("bookmark");
    EXPECT_FALSE(store_->bookmarks().contains(tab->url.get()));
}

// A bookmark that can't be stored (another program holds the database's
// write lock past the wait) leaves the star as stored, and the window says
// so once, in plain words, until the user has read it.
TEST_F(BrowserViewTest, ABookmarkThatCantBeStoredIsSaidInTheWindowAndNotShown) {
    open();
    auto tab = loaded("a");
    EXPECT_FALSE(view_->storedDataNotice().isShown());
    // A second connection to the same database file plays the other program. While its exclusive
    // transaction is open, SQLite lets no other connection write.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((Paths::configDir() / "defaults.sqlite3").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    // What is written to the error output while the saves fail is collected and dropped, to keep
    // it out of the test log.
    testing::internal::CaptureStderr();
    // Tried twice, so a second failure happens while the notice is already up. One press of its
    // button must still be enough to dismiss it.
    run("bookmark");
    run("bookmark");
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(store_->bookmarks().contains(tab->url.get()));
    StoredDataNotice& notice = view_->storedDataNotice();
    EXPECT_TRUE(notice.isShown());
    EXPECT_NE(notice.text().find("couldn't save"), std::string::npos) << notice.text();
    // The lock has to be released here, or the last attempt below would fail as well.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // The signal is sent straight to the button, so this step does not depend on the pointer or on
    // the notice being laid out.
    g_signal_emit_by_name(notice.okButton().gobj(), "clicked");
    EXPECT_FALSE(notice.isShown());
    // With the lock gone the same command succeeds. This shows the earlier failure left nothing
    // behind that blocks saving, and that a success does not bring the notice back.
    run("bookmark");
    EXPECT_TRUE(store_->bookmarks().contains(tab->url.get()));
    EXPECT_FALSE(notice.isShown());
}

// Each entry pairs a key with an action, such as "<Alt>3" with "browser.switch-profile(3)". The
// number differs from entry to entry, so the match is on the start of the action; rfind from
// position 0 can find it nowhere else.
int profileKeys(const BrowserView& view) {
    const auto list = view.keyCommands();
    return static_cast<int>(std::count_if(list.begin(), list.end(), [](const auto& entry) {
        return entry.second.rfind("browser.switch-profile", 0) == 0;
    }));
}

TEST_F(BrowserViewTest, ProfileKeysExistInNormalWindowsForEachListedProfile) {
    // This list is shared by the whole process and is saved, so the test has to restore it at the
    // end for the tests that follow.
    auto& profiles = ProfileStore::shared();
    const Profile personal = profiles.personal();
    const Profile work{Uuid::random(), "Work", "briefcase", 2};
    const Profile play{Uuid::random(), "Play", "gamecontroller", 5};
    profiles.profiles.set({personal, work, play});
    profiles.save();

    // The window gets the first profile of the list, which makes number 1 its own profile, 2 Work
    // and 3 Play.
    open(false, personal);
    EXPECT_EQ(profileKeys(*view_), 3);
    const auto list = view_->keyCommands();
    EXPECT_NE(std::find(list.begin(), list.end(),
                        std::pair<std::string, std::string>{"<Alt>3", "browser.switch-profile(3)"}),
              list.end());
    run("switch-profile", 1);
    EXPECT_TRUE(switched_.empty()) << "the window's own profile changes nothing";
    run("switch-profile", 2);
    ASSERT_EQ(switched_.size(), 1u);
    EXPECT_EQ(switched_[0].id, work.id);
    // Three profiles are listed, so 4 names none and the callback must not run.
    run("switch-profile", 4);
    EXPECT_EQ(switched_.size(), 1u);

    // The keys follow the list.
    profiles.profiles.set({personal, work});
    // Asked of the same open window, so the keys can't be a copy made when it was built.
    EXPECT_EQ(profileKeys(*view_), 2);
    TearDown();

    open(true, personal);
    EXPECT_EQ(profileKeys(*view_), 0);
    run("switch-profile", 2);
    // The one entry is the switch to Work in the normal window above. The list is kept across
    // windows, so a size of 1 means the private window added nothing.
    EXPECT_TRUE(switched_.size() == 1u) << "a private window has no profile switching";
    profiles.profiles.set({personal});
    profiles.save();
}

TEST_F(BrowserViewTest, AskingClosesTheCommandBarAndHandsTheQuestionOn) {
    open();
    state().commandOpen.set(true);
    view_->ask("what is this page about?");
    EXPECT_FALSE(state().commandOpen.get());
    EXPECT_TRUE(state().tavviOpen.get());
    EXPECT_EQ(state().pendingQuestion.get(), "what is this page about?");
    // A second question replaces the first and leaves the assistant open. If asking merely toggled
    // the assistant, this call would close it.
    view_->ask("and this?");
    EXPECT_TRUE(state().tavviOpen.get());
    EXPECT_EQ(state().pendingQuestion.get(), "and this?");
}

TEST_F(BrowserViewTest, NarrowStartsFromTheSettingAndIsNeverWrittenBack) {
    // Has to be set before the window opens, because the state takes its starting value from it
    // then.
    Defaults::standard().setBool("narrowTabs", true);
    open();
    EXPECT_TRUE(state().narrow.get());
    EXPECT_EQ(view_->columnTargetWidth(), BrowserView::narrowColumnWidth);
    state().narrow.set(false);
    EXPECT_EQ(view_->columnTargetWidth(), BrowserView::columnWidth);
    // The state is now false while the setting is still true: changing one window does not alter
    // how later windows start.
    EXPECT_EQ(Defaults::standard().boolValue("narrowTabs"), std::optional<bool>(true));
    // Removing it gives the second window no setting to start from, and also cleans up for other
    // tests.
    Defaults::standard().remove("narrowTabs");
    TearDown();
    open();
    EXPECT_FALSE(state().narrow.get());
}

TEST_F(BrowserViewTest, TheGroundTakesTheClampedProfileLookOrThePrivateColour) {
    const auto& looks = ProfileLook::all();
    struct Case {
        int color;
        Color expected;
    };
    // Indexes outside the list are drawn to its nearest end: -1 takes the first look, 12 and 400
    // take the last, and 3 is used as it is.
    for (const Case& c : {Case{-1, looks.front().frame}, Case{3, looks[3].frame},
                          Case{12, looks.back().frame}, Case{400, looks.back().frame}}) {
        SCOPED_TRACE(c.color);
        open(false, Profile{Uuid::random(), "Tinted", "person", c.color});
        EXPECT_EQ(view_->frame().tint(), c.expected);
        EXPECT_FALSE(view_->frame().isPrivate());
        TearDown();
    }
    open(true);
    EXPECT_TRUE(view_->frame().isPrivate());
    EXPECT_TRUE(view_->has_css_class("private"));
}

TEST_F(BrowserViewTest, AClickOnTheScrimClosesTheCommandBar) {
    open();
    state().commandOpen.set(true);
    // The pick below is given as a share of the view's size, so the view must have been laid out
    // first.
    ASSERT_TRUE(runMainLoopUntil([&] { return view_->get_width() > 0; }, test::patience));
    // The scrim takes clicks only while the command bar is open.
    auto* picked = view_->pick(view_->get_width() / 2.0, view_->get_height() / 2.0, Gtk::PickFlags::DEFAULT);
    ASSERT_NE(picked, nullptr);
    EXPECT_TRUE(picked->has_css_class("browser-scrim"));
    ASSERT_TRUE(test::realClick(*picked, false));
    EXPECT_TRUE(runMainLoopUntil([&] { return !state().commandOpen.get(); }, test::patience));
    // Picks the same point again. With the command bar closed the scrim must let clicks through to
    // whatever is under it.
    auto* after = view_->pick(view_->get_width() / 2.0, view_->get_height() / 2.0, Gtk::PickFlags::DEFAULT);
    EXPECT_TRUE(after == nullptr || !after->has_css_class("browser-scrim"));
}

// A key typed while the page has the focus reaches the window's commands
// when the page does not take it.
TEST_F(BrowserViewTest, RealKeysReachTheWindowFromAFocusedPage) {
    open();
    auto tab = loaded("a");
    // A real click needs the widget on screen, and the page's widget may be mapped later than its
    // load ends.
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->webView().widget().get_mapped(); }, test::patience));
    ASSERT_TRUE(test::realClick(tab->webView().widget(), false));
    // Without this wait the key could be sent before the click has moved the focus, and the test
    // would no longer cover a focused page.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return window_->get_focus() == &tab->webView().widget(); }, test::patience));
    // Counted before the key is sent, because the new tab may appear as soon as the main loop
    // runs.
    const size_t before = store_->tabs.get().size();
    ASSERT_TRUE(test::realKey(*view_, XK_t, true));
    EXPECT_TRUE(runMainLoopUntil([&] { return store_->tabs.get().size() == before + 1; }, test::patience));
    EXPECT_TRUE(state().commandOpen.get());
}

// History moves with Alt and the arrows as well as Ctrl and the brackets,
// typed while the page has the focus.
TEST_F(BrowserViewTest, RealAltArrowsGoBackAndForward) {
    open();
    auto tab = loaded("a");
    // Opened in the same tab, so that there is a page to go back to.
    store_->open(page("b").absoluteString(), false);
    ASSERT_TRUE(runMainLoopUntil([&] { return !tab->isLoading.get() && tab->title() == "Page b"; }, test::patience));
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->webView().widget().get_mapped(); }, test::patience));
    ASSERT_TRUE(test::realClick(tab->webView().widget(), false));
    ASSERT_TRUE(
        runMainLoopUntil([&] { return window_->get_focus() == &tab->webView().widget(); }, test::patience));

    // The braces list the keys held down with the arrow, here Alt. The other form of the call
    // takes a flag for Ctrl.
    ASSERT_TRUE(test::realKey(*view_, XK_Left, {XK_Alt_L}));
    EXPECT_TRUE(runMainLoopUntil([&] { return tab->title() == "Page a" && !tab->isLoading.get(); }, test::patience));
    ASSERT_TRUE(test::realKey(*view_, XK_Right, {XK_Alt_L}));
    EXPECT_TRUE(runMainLoopUntil([&] { return tab->title() == "Page b" && !tab->isLoading.get(); }, test::patience));
}

// Whatever closes the command bar, the keys go on to something that takes
// them: the new-tab page's field on a new tab, the page otherwise.
TEST_F(BrowserViewTest, KeysStillWorkAfterEscapeClosesTheCommandBar) {
    open();
    ASSERT_TRUE(runMainLoopUntil([&] { return view_->card().pageContent() != nullptr; }, test::patience));
    ASSERT_TRUE(
        runMainLoopUntil([&] { return newTabField() && newTabField()->get_mapped(); }, test::patience));
    // Counted once the starting new tab is ready. Of the two keys below, Ctrl+T adds a tab and
    // Ctrl+L does not, which is why the total after the loop is one more.
    const size_t before = store_->tabs.get().size();

    // Ctrl+T, then Ctrl+L, each closed again with Escape.
    for (unsigned int key : {XK_t, XK_l}) {
        ASSERT_TRUE(test::realKey(*view_, key, true));
        ASSERT_TRUE(runMainLoopUntil([&] { return state().commandOpen.get(); }, test::patience)) << key;
        ASSERT_TRUE(test::realKey(*view_, XK_Escape, false));
        ASSERT_TRUE(runMainLoopUntil([&] { return !state().commandOpen.get(); }, test::patience)) << key;
        // Looks the field up afresh on each turn, since Ctrl+T puts another new tab, with its own
        // empty field, on show. The focus must come to the field that is visible now.
        ASSERT_TRUE(
            runMainLoopUntil([&] { return newTabField() && focusIn(*newTabField()); }, test::patience))
            << key;
    }
    EXPECT_EQ(store_->tabs.get().size(), before + 1);

    // Typing goes into the new tab's field, and the window's keys still work.
    ASSERT_TRUE(test::realKey(*view_, XK_q, false));
    EXPECT_TRUE(runMainLoopUntil([&] { return newTabField()->get_text() == "q"; }, test::patience));
    ASSERT_TRUE(test::realKey(*view_, XK_t, true));
    EXPECT_TRUE(runMainLoopUntil([&] { return store_->tabs.get().size() == before + 2; }, test::patience));
    EXPECT_TRUE(state().commandOpen.get());

    // On a page, a click on the scrim hands the keys to the page.
    auto tab = loaded("a");
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->webView().widget().get_mapped(); }, test::patience));
    ASSERT_TRUE(test::realKey(*view_, XK_l, true));
    ASSERT_TRUE(runMainLoopUntil([&] { return state().commandOpen.get(); }, test::patience));
    auto* scrim = view_->pick(view_->get_width() / 2.0, view_->get_height() * 0.75, Gtk::PickFlags::DEFAULT);
    ASSERT_NE(scrim, nullptr);
    ASSERT_TRUE(test::realClick(*scrim, false));
    ASSERT_TRUE(runMainLoopUntil([&] { return !state().commandOpen.get(); }, test::patience));
    // The focus may sit on a widget inside the web view, which focusIn() accepts too.
    EXPECT_TRUE(runMainLoopUntil([&] { return focusIn(tab->webView().widget()); }, test::patience));
    // Proves that the window's keys still get through while the page holds the focus.
    ASSERT_TRUE(test::realKey(*view_, XK_l, true));
    EXPECT_TRUE(runMainLoopUntil([&] { return state().commandOpen.get(); }, test::patience));
}


// Between new tabs and pages the new-tab page shown is the selected tab's:
// empty, with its button off, taking the keys; a page selected in between
// takes nothing of it.
TEST_F(BrowserViewTest, EachNewTabShowsAnEmptyFieldThatTakesTheKeys) {
    open();
    auto first = store_->newTab(std::nullopt, true);
    ASSERT_TRUE(runMainLoopUntil([&] { return newTabField() && focusIn(*newTabField()); }, test::patience));
    // Leaves text in the first new tab. It must be gone when the loop below comes back to that
    // tab.
    ASSERT_TRUE(test::realKey(*view_, XK_q, false));
    ASSERT_TRUE(runMainLoopUntil([&] { return newTabField()->get_text() == "q"; }, test::patience));
    ASSERT_TRUE(view_->card().pageContent()->newTabPage()->askButton().get_sensitive());

    // This tab hides the fixture's page() for the rest of the test.
    auto page = loaded("a");
    ASSERT_EQ(view_->card().pageContent()->tab(), page);
    EXPECT_EQ(newTabField(), nullptr) << "a loaded page is not covered";

    // The list is built before the first turn, so the second new tab is already made and selected
    // by then. The first turn looks at that new tab, the second returns to the one where "q" was
    // typed.
    for (const auto& tab : {store_->newTab(std::nullopt, true), first}) {
        SCOPED_TRACE(tab == first ? "back to the first new tab" : "a second new tab");
        store_->select(*tab);
        ASSERT_EQ(view_->card().pageContent()->tab(), tab);
        // The card changes its tab at once, as the line above checks, but the field is mapped
        // later by the main loop.
        ASSERT_TRUE(
            runMainLoopUntil([&] { return newTabField() && newTabField()->get_mapped(); }, test::patience));
        EXPECT_EQ(newTabField()->get_text(), "");
        EXPECT_FALSE(view_->card().pageContent()->newTabPage()->askButton().get_sensitive());
        ASSERT_TRUE(runMainLoopUntil([&] { return focusIn(*newTabField()); }, test::patience));
        // Typing here shows the focus is real, and it also leaves text behind that must not turn
        // up in the new tab of the next turn.
        ASSERT_TRUE(test::realKey(*view_, XK_x, false));
        EXPECT_TRUE(runMainLoopUntil([&] { return newTabField()->get_text() == "x"; }, test::patience));

        // Going through a page between the new tabs means the field has to be shown again each
        // time. It must not stay over the page meanwhile.
        store_->select(*page);
        ASSERT_EQ(view_->card().pageContent()->tab(), page);
        EXPECT_EQ(newTabField(), nullptr);
        // Lets the page really come on screen before the next turn, so that the switch back starts
        // from a shown page.
        ASSERT_TRUE(runMainLoopUntil([&] { return page->webView().widget().get_mapped(); }, test::patience));
    }
}

}  // namespace
}  // namespace orvo
