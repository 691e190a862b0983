/*
 * Opens browser windows through a real controller on a registered GTK application and checks the
 * windows, tabs, profiles and stored settings that result. The tests call newWindow, open or
 * switchProfile, then read the outcome from the controller's window list, whose entries tie a
 * window to its store and sometimes to a size autosave. Pages come from a test server, so titles,
 * addresses and hit counts show what has loaded. Titles, focus, painting and the release of stores
 * arrive through the main loop, so a test waits for a condition before it asserts. The profile
 * store and the standard defaults are shared objects, read directly as evidence.
 */
#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/BrowserWindowController.h"
#include "app/WindowTestSupport.h"
#include "core/ProfileStore.h"
#include "platform/Defaults.h"
#include "platform/FrameAutosave.h"
#include "platform/MainLoop.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/TestServer.h"
#include "window/BrowserView.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// A controller on a registered application, as the application delegate
// makes it, with the standard defaults and profiles of the temporary home.
class ControllerTest : public testing::Test {
  protected:
    // Registration comes before the controller because GTK accepts windows for an application only
    // after its startup, which registering triggers. NON_UNIQUE keeps the process from handing
    // over to another instance that runs under the same id.
    void SetUp() override {
        app_ = Gtk::Application::create("eu.drelk.Orvo.ControllerTests", Gio::Application::Flags::NON_UNIQUE);
        ASSERT_TRUE(app_->register_application());
        controller_ = std::make_unique<BrowserWindowController>(*app_);
        // The titles differ from page to page, so a test can tell by a tab's title which page has
        // arrived.
        server_.serve("/a", 200, "text/html", "<title>A</title>a");
        server_.serve("/b", 200, "text/html", "<title>B</title>b");
        server_.serve("/c", 200, "text/html", "<title>C</title>c");
    }

    // The controller holds windows that belong to the application, so it goes before the
    // application is ended.
    void TearDown() override {
        controller_.reset();
        test::endApplication(app_);
    }

    // The parse result is dereferenced unchecked, so the path has to give a valid address together
    // with the server's own.
    Url link(const std::string& path) const { return *Url::parse(server_.url(path)); }
    // Windows are listed oldest first, and closing one moves the later ones down: after window 1
    // of three closes, the former index 2 is index 1.
    const auto& entries() const { return controller_->windows(); }
    // An index past the end throws instead of reading stray memory. The reference belongs to the
    // store the entry has now; switchProfile puts another store in the same entry, so it must be
    // fetched again after a switch.
    BrowserStore& store(std::size_t index) const { return *entries().at(index).store; }
    Gtk::Window& window(std::size_t index) const { return *entries().at(index).window; }

    // Waits for the tab row to read as expected; the addresses arrive from
    // the web views.
    void expectTabs(const BrowserStore& store, const std::vector<std::string>& expected) {
        // The result of the wait is ignored on purpose: if time runs out, the comparison below
        // fails and prints both lists, which says more than a bare false. A fresh window's own
        // first tab reads as "new".
        runMainLoopUntil([&] { return test::tabAddresses(store) == expected; }, test::patience);
        EXPECT_EQ(test::tabAddresses(store), expected);
    }

    // Runs the main loop through what it has to do, for a write that must not come.
    void settle() { ASSERT_TRUE(test::runPendingWork()); }

    // Works on a copy of the list: the new profile is appended, the whole list is set back and
    // only then saved, so the save includes it. The returned profile carries the random id by
    // which tests recognise it later.
    Profile addProfile(const std::string& name) {
        Profile profile{Uuid::random(), name, "briefcase.fill", 2};
        auto list = ProfileStore::shared().profiles.get();
        list.push_back(profile);
        ProfileStore::shared().profiles.set(list);
        ProfileStore::shared().save();
        return profile;
    }

    // Members are destroyed in reverse order, so the server is declared first to outlive the
    // application and the controller, whose web views load from it.
    test::TestServer server_;
    Glib::RefPtr<Gtk::Application> app_;
    std::unique_ptr<BrowserWindowController> controller_;
};

// The links are added in order after the window's own tab and the last one ends up selected, here
// /b. The window title stays "Orvo" although the pages have titles of their own.
TEST_F(ControllerTest, OpeningLinksBecomeSelectedTabsAfterTheStoresOwn) {
    controller_->newWindow(false, std::nullopt, {link("/a"), link("/b")});
    ASSERT_EQ(entries().size(), 1u);
    expectTabs(store(0), {"new", server_.url("/a"), server_.url("/b")});
    EXPECT_EQ(test::activeAddress(store(0)), server_.url("/b"));
    EXPECT_EQ(window(0).get_title(), "Orvo");
    EXPECT_TRUE(window(0).get_visible());
    EXPECT_EQ(window(0).get_application(), app_);
}

// Index 0 and 1 are normal windows and 2 is private. The link must skip 2, the newest, because it
// is private, and land in 1, although 0 was presented last.
TEST_F(ControllerTest, ALinkGoesToTheNewestVisibleNormalWindow) {
    controller_->newWindow(false, std::nullopt, {});
    controller_->newWindow(false, std::nullopt, {});
    controller_->newWindow(true, std::nullopt, {});
    // The older window is in front, which does not matter.
    window(0).present();

    controller_->open({link("/a")});
    ASSERT_EQ(entries().size(), 3u);
    expectTabs(store(1), {"new", server_.url("/a")});
    EXPECT_EQ(test::activeAddress(store(1)), server_.url("/a"));
    expectTabs(store(0), {"new"});
    expectTabs(store(2), {"new"});
}

// Neither window qualifies: 0 is normal but hidden, 1 is visible but private. The controller
// therefore makes a third, normal window for the link instead of falling back to one of them.
TEST_F(ControllerTest, PrivateAndHiddenWindowsAreNeverChosen) {
    controller_->newWindow(false, std::nullopt, {});
    controller_->newWindow(true, std::nullopt, {});
    window(0).set_visible(false);

    controller_->open({link("/a")});
    ASSERT_EQ(entries().size(), 3u);
    EXPECT_FALSE(store(2).isPrivate());
    expectTabs(store(2), {"new", server_.url("/a")});
    expectTabs(store(0), {"new"});
    expectTabs(store(1), {"new"});
}

// Web links open; so would a file of this computer (see the delegate's
// tests), but not one that is not there, and no other scheme.
TEST_F(ControllerTest, OnlyWebLinksAndExistingFilesAreOpened) {
    // The scheme of /b is put in capitals by replacing the first four characters, "http". The tab
    // is still expected under the lower-case address, so the scheme must be matched without regard
    // to case. Of the five links two remain, in their given order, and the last of them is
    // selected.
    controller_->newWindow(false, std::nullopt, {});
    std::string upper = server_.url("/b");
    upper.replace(0, 4, "HTTP");
    controller_->open({*Url::parse("mailto:someone@example.com"), link("/a"),
                       *Url::parse("file:///nowhere/saved.html"), *Url::parse(upper),
                       *Url::parse("ftp://example.com/x")});
    ASSERT_EQ(entries().size(), 1u);
    expectTabs(store(0), {"new", server_.url("/a"), server_.url("/b")});
    EXPECT_EQ(test::activeAddress(store(0)), server_.url("/b"));
}

// The file link counts as unusable because nothing is expected to exist at that path; a file that
// exists would be opened.
TEST_F(ControllerTest, ALinkListWithoutWebLinksDoesNothing) {
    const std::vector<Url> links{*Url::parse("mailto:someone@example.com"), *Url::parse("file:///tmp/x.html"),
                                 *Url::parse("about:blank")};
    controller_->open(links);
    EXPECT_TRUE(entries().empty()) << "no window is made for nothing";

    controller_->newWindow(false, std::nullopt, {});
    // With a window already open the same list must not add a tab to it either.
    controller_->open(links);
    ASSERT_EQ(entries().size(), 1u);
    expectTabs(store(0), {"new"});
}

// Walks through the three answers of frontStore: null without windows, the active browser window's
// store, and the newest store when the active window is not a browser window. Private windows
// count here, unlike in the choice of a window for a link.
TEST_F(ControllerTest, FrontStoreIsTheActiveWindowsElseTheNewest) {
    EXPECT_EQ(controller_->frontStore(), nullptr);
    controller_->newWindow(false, std::nullopt, {});
    controller_->newWindow(true, std::nullopt, {});
    ASSERT_TRUE(runMainLoopUntil([&] { return window(1).is_active(); }, test::patience));
    EXPECT_EQ(controller_->frontStore(), &store(1)) << "the private window is in front";

    window(0).present();
    // Focus moves asynchronously, so the wait asks for both halves of the change. Without the
    // second one the check could run while both windows still report themselves active.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return window(0).is_active() && !window(1).is_active(); }, test::patience));
    EXPECT_EQ(controller_->frontStore(), &store(0));

    // Another window of the application in front: the newest browser window.
    Gtk::Window other;
    // Added to the application but not to the controller's list, so no entry matches the active
    // window. The newest entry, the private window 1, is then the answer.
    app_->add_window(other);
    other.present();
    ASSERT_TRUE(
        runMainLoopUntil([&] { return other.is_active() && !window(0).is_active(); }, test::patience));
    EXPECT_EQ(controller_->frontStore(), &store(1));
    other.set_visible(false);
}

// The window object, its title and its size must survive the switch, while the store and the view
// inside are replaced. Two windows start out on the personal profile, so its count has to fall
// from 2 to 1 as that of the other profile rises to 1.
TEST_F(ControllerTest, SwitchingProfileKeepsTheWindowAndRemembersTheProfile) {
    const Profile work = addProfile("Work");
    controller_->newWindow(false, std::nullopt, {link("/a")});
    controller_->newWindow(false, std::nullopt, {});
    Gtk::Window* first = &window(0);
    BrowserStore* old = &store(0);
    EXPECT_TRUE(store(0).profile().isPersonal());
    int width = 0, height = 0;
    first->get_default_size(width, height);
    // Waits until a widget has the focus, so that the switch takes away a view from a window with
    // live focus.
    ASSERT_TRUE(runMainLoopUntil([&] { return first->get_focus() != nullptr; }, test::patience));
    // GObject sets oldView to null when the view is disposed of, which is how the test learns that
    // it is gone. The registration refers to this local variable, so it has to be removed before
    // the function returns if the view is still alive.
    GObject* oldView = G_OBJECT(first->get_child()->gobj());
    g_object_add_weak_pointer(oldView, reinterpret_cast<gpointer*>(&oldView));

    controller_->switchProfile(*old, work);
    ASSERT_EQ(entries().size(), 2u);
    EXPECT_EQ(&window(0), first);
    EXPECT_EQ(window(0).get_title(), "Orvo");
    EXPECT_EQ(store(0).profile().id, work.id);
    EXPECT_FALSE(store(0).isPrivate());
    // The pages of the old profile stay behind.
    expectTabs(store(0), {"new"});
    auto* view = dynamic_cast<BrowserView*>(window(0).get_child());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(&view->store(), &store(0));
    int afterWidth = 0, afterHeight = 0;
    first->get_default_size(afterWidth, afterHeight);
    EXPECT_EQ(afterWidth, width);
    EXPECT_EQ(afterHeight, height);

    EXPECT_EQ(Defaults::standard().stringValue("lastProfile"), work.id.string());
    // The old store is released soon after.
    runMainLoopUntil([&] { return ProfileStore::shared().windowCount(Profile::personalID()) == 1; }, test::patience);
    EXPECT_EQ(ProfileStore::shared().windowCount(work.id), 1);
    EXPECT_EQ(ProfileStore::shared().windowCount(Profile::personalID()), 1);
    EXPECT_EQ(oldView, nullptr) << "the old view outlives its store";
    if (oldView)
        g_object_remove_weak_pointer(oldView, reinterpret_cast<gpointer*>(&oldView));

    // Index 2 and 3 are the next windows, as two are already open. The private one starts from the
    // remembered profile too.
    controller_->newWindow(false, std::nullopt, {});
    EXPECT_EQ(store(2).profile().id, work.id) << "the next window opens for the last used profile";
    controller_->newWindow(true, std::nullopt, {});
    EXPECT_EQ(store(3).profile().id, work.id);
}

// Once the window is closed no entry has this store any more, so the switch must neither bring
// back a window nor write the lastProfile key.
TEST_F(ControllerTest, ASwitchForAClosedWindowIsIgnored) {
    const Profile work = addProfile("Work");
    controller_->newWindow(false, std::nullopt, {});
    BrowserStore* old = &store(0);
    window(0).close();
    controller_->switchProfile(*old, work);
    EXPECT_TRUE(entries().empty());
    EXPECT_FALSE(Defaults::standard().contains("lastProfile"));
}

// A stored id is used only if it names a profile that still exists, in either letter case. A
// missing key, a removed profile, text that is no id and an unknown id all fall back to the
// personal profile.
TEST_F(ControllerTest, TheStoredLastProfileChoosesTheWindowsProfile) {
    const Profile work = addProfile("Work");
    const Profile gone = addProfile("Gone");
    ProfileStore::shared().remove(gone);
    std::string lower = work.id.string();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // An empty optional stands for a key that is absent, which is a different case from a key with
    // unusable text.
    struct Case {
        std::optional<std::string> stored;
        Uuid expected;
    };
    const Case cases[] = {
        {std::nullopt, Profile::personalID()},
        {work.id.string(), work.id},
        {lower, work.id},
        {gone.id.string(), Profile::personalID()},
        {"not a uuid", Profile::personalID()},
        {Uuid::random().string(), Profile::personalID()},
    };
    // Windows stay open from case to case, so the newest window of case n is at index n. The key
    // is set or removed before each one, so no case depends on the value left by the case before.
    std::size_t index = 0;
    for (const auto& c : cases) {
        if (c.stored)
            Defaults::standard().setString("lastProfile", *c.stored);
        else
            Defaults::standard().remove("lastProfile");
        controller_->newWindow(false, std::nullopt, {});
        EXPECT_EQ(store(index++).profile().id, c.expected) << c.stored.value_or("(absent)");
    }
}

TEST_F(ControllerTest, EveryWindowSharesTheOneAssistant) {
    const Profile work = addProfile("Work");
    controller_->newWindow(false, std::nullopt, {});
    controller_->newWindow(true, std::nullopt, {});
    ASSERT_EQ(entries().size(), 2u);
    // Compares addresses, so an equal but separate assistant would fail. The cast to a reference
    // throws if the window's child is not a BrowserView.
    auto assistantOf = [&](std::size_t index) {
        return dynamic_cast<BrowserView&>(*window(index).get_child()).assistant();
    };
    EXPECT_EQ(assistantOf(0), &controller_->tavvi());
    EXPECT_EQ(assistantOf(1), &controller_->tavvi()) << "private windows share it too";

    // A window switched to another profile gets a new view with the same engine.
    controller_->switchProfile(store(0), work);
    EXPECT_EQ(assistantOf(0), &controller_->tavvi());
}

// Only the middle window has the other profile, so that profile's window count follows its store
// alone.
TEST_F(ControllerTest, ClosingAWindowRemovesExactlyItsEntry) {
    const Profile work = addProfile("Work");
    controller_->newWindow(false, std::nullopt, {});
    controller_->newWindow(false, work, {});
    controller_->newWindow(false, std::nullopt, {});
    BrowserStore* first = &store(0);
    BrowserStore* last = &store(2);
    EXPECT_EQ(ProfileStore::shared().windowCount(work.id), 1);

    window(1).close();
    ASSERT_EQ(entries().size(), 2u);
    EXPECT_EQ(&store(0), first);
    EXPECT_EQ(&store(1), last);
    // The entry disappears at once, but the store is released later from the main loop, so its
    // profile count needs a wait. The two personal windows must still be counted afterwards.
    runMainLoopUntil([&] { return ProfileStore::shared().windowCount(work.id) == 0; }, test::patience);
    EXPECT_EQ(ProfileStore::shared().windowCount(work.id), 0) << "its store and web views are gone";
    EXPECT_EQ(ProfileStore::shared().windowCount(Profile::personalID()), 2);
    EXPECT_EQ(app_->get_windows().size(), 2u);
}

// The private window takes the id of the last used profile but does not add to that profile's
// window count.
TEST_F(ControllerTest, APrivateWindowIsDarkAndLeavesNoTrace) {
    const Profile work = addProfile("Work");
    Defaults::standard().setString("lastProfile", work.id.string());
    controller_->newWindow(true, std::nullopt, {});
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_TRUE(store(0).isPrivate());
    EXPECT_EQ(store(0).profile().id, work.id);
    EXPECT_EQ(window(0).get_title(), "Orvo — Private");
    EXPECT_TRUE(window(0).has_css_class("private"));
    EXPECT_EQ(entries()[0].autosave, nullptr);
    EXPECT_EQ(ProfileStore::shared().windowCount(work.id), 0) << "private windows keep no profile data";

    // A size change would set off a write if the window had an autosave. There is no event to wait
    // for when nothing should happen, so pending work is run to its end before the key is looked
    // up.
    window(0).set_default_size(1000, 700);
    settle();
    EXPECT_FALSE(Defaults::standard().contains("OrvoWindow"));

    controller_->newWindow(false, std::nullopt, {});
    EXPECT_FALSE(window(1).has_css_class("private"));
    EXPECT_EQ(window(1).get_title(), "Orvo");
}

// The stored size goes to a normal window opened while no other normal one is showing. That window
// alone has an autosave; the second one starts at 1280 by 820 and its size is never stored.
TEST_F(ControllerTest, OnlyTheFirstNormalWindowKeepsItsSize) {
    const std::string stored = R"({"width":1000,"height":700,"maximized":false})";
    Defaults::standard().setData("OrvoWindow", Bytes(stored.begin(), stored.end()));
    controller_->newWindow(false, std::nullopt, {});
    controller_->newWindow(false, std::nullopt, {});
    int width = 0, height = 0;
    window(0).get_default_size(width, height);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 700);
    window(1).get_default_size(width, height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 820);
    EXPECT_NE(entries()[0].autosave, nullptr);
    EXPECT_EQ(entries()[1].autosave, nullptr);

    // Both windows change size, but only 1100 by 750 may reach the defaults. The main loop does
    // not run between the change and the close, so the close itself has to write the waiting size.
    window(1).set_default_size(1500, 900);
    window(0).set_default_size(1100, 750);
    window(0).close();
    // Closing writes what is still waiting.
    auto frame = FrameAutosave::stored(Defaults::standard(), "OrvoWindow");
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, (FrameAutosave::Frame{1100, 750, false}));

    // With the second window still showing, a new window is not the first.
    controller_->newWindow(false, std::nullopt, {});
    EXPECT_EQ(entries().back().autosave, nullptr);
    // With none showing, the next one is.
    window(1).close();
    // Index 1 was closed first, so index 0 still names the remaining window. The size stored
    // earlier, 1100 by 750, is what the next first window must open with.
    window(0).close();
    ASSERT_TRUE(entries().empty());
    controller_->newWindow(false, std::nullopt, {});
    EXPECT_NE(entries().back().autosave, nullptr);
    entries().back().window->get_default_size(width, height);
    EXPECT_EQ(width, 1100);
    EXPECT_EQ(height, 750);
}

TEST_F(ControllerTest, TheWindowShowsTheActiveTabsPage) {
    server_.serve(
        "/page", 200, "text/html",
        "<html><head><title>Local page</title></head>"
        "<body style='background:#e8f0ff;font:32px sans-serif'><h1>Hello from Orvo</h1></body></html>");
    controller_->newWindow(false, std::nullopt, {link("/page")});
    auto* view = dynamic_cast<BrowserView*>(window(0).get_child());
    ASSERT_NE(view, nullptr);
    auto tab = store(0).active();
    // A page counts as shown if it is mapped and its root is this window. A page that is in the
    // window but hidden has the root without being mapped, so both halves are needed.
    auto shown = [&](const BrowserStore::TabPtr& t) {
        Gtk::Widget& page = t->webView().widget();
        return page.get_mapped() && page.get_root() == &window(0);
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return shown(tab); }, test::patience));
    // The title alone could arrive while the page is still loading, so the end of the load is
    // awaited too. The single hit then shows that putting the page in the window did not load it
    // twice.
    ASSERT_TRUE(runMainLoopUntil([&] { return !tab->isLoading.get() && tab->title() == "Local page"; }, test::patience));
    EXPECT_EQ(server_.hits("/page"), 1);

    // Selecting another tab shows its page instead; the other page stays in
    // the window, hidden.
    auto first = store(0).tabs.get().front();
    store(0).select(*first);
    ASSERT_TRUE(runMainLoopUntil([&] { return shown(first) && !tab->webView().widget().get_mapped(); },
                                 test::patience));
    EXPECT_EQ(tab->webView().widget().get_root(), &window(0));

    // Closing the shown tab shows the one the store selects next and takes
    // the closed tab's page out of the window.
    store(0).close(*first);
    ASSERT_EQ(store(0).active(), tab);
    ASSERT_TRUE(runMainLoopUntil([&] { return shown(tab); }, test::patience));
    // The local pointer keeps the closed tab alive, so its page can still be asked for a parent.
    EXPECT_EQ(first->webView().widget().get_parent(), nullptr);
}

// A window whose profile saved many tabs opens with all of them listed and
// only the selected one's page made and shown; another tab's page is made
// when it is selected, and it stays in the window when deselected.
TEST_F(ControllerTest, AWindowOfManySavedTabsLoadsOnlyTheShownOne) {
    // Builds the saved session as a JSON array of 300 tabs, with a comma before each entry but the
    // first. Each address has its own title and hit count, so a page loaded by mistake can be told
    // apart.
    constexpr int count = 300;
    std::string session = "[";
    for (int i = 0; i < count; ++i) {
        const std::string path = "/saved" + std::to_string(i);
        server_.serve(path, 200, "text/html", "<title>Saved " + std::to_string(i) + "</title>x");
        session += std::string(i ? "," : "") + "{\"url\":\"" + server_.url(path) + "\",\"pinned\":false}";
    }
    session += "]";
    Defaults::standard().setData("browserSession", Bytes(session.begin(), session.end()));

    controller_->newWindow(false, Profile::makePersonal(), {});
    ASSERT_EQ(entries().size(), 1u);
    const auto& tabs = store(0).tabs.get();
    ASSERT_EQ(tabs.size(), static_cast<std::size_t>(count));
    EXPECT_TRUE(window(0).get_visible());
    // Counts the tabs that have a web view, without making one for those that do not. The list is
    // a reference into the store, so it always reads the present state.
    const auto loaded = [&] {
        return std::count_if(tabs.begin(), tabs.end(), [](const auto& t) { return t->hasWebView(); });
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return loaded() == 1; }, test::patience));
    const auto first = tabs.front();
    ASSERT_TRUE(runMainLoopUntil([&] { return first->title() == "Saved 0"; }, test::patience)) << first->title();
    EXPECT_EQ(server_.hits("/saved0"), 1);
    EXPECT_EQ(server_.hits("/saved150"), 0);

    auto shown = [&](const BrowserStore::TabPtr& t) {
        Gtk::Widget& page = t->webView().widget();
        return page.get_mapped() && page.get_root() == &window(0);
    };
    // Tab 150 lies far from the selected tab 0 and had no hits until now. Selecting it raises the
    // count of web views to 2, as the first tab keeps its own while hidden.
    const auto middle = tabs[150];
    store(0).select(*middle);
    ASSERT_TRUE(runMainLoopUntil([&] { return shown(middle) && middle->title() == "Saved 150"; }, test::patience));
    EXPECT_EQ(loaded(), 2);
    EXPECT_EQ(first->webView().widget().get_root(), &window(0));
    EXPECT_FALSE(first->webView().widget().get_mapped());
    Defaults::standard().remove("browserSession");
}

// The window shows before its restored page loads: the selected tab makes
// its web view (starting a web process) only once the window has painted.
TEST_F(ControllerTest, TheWindowPaintsBeforeItsRestoredPageStartsLoading) {
    server_.serve("/restored", 200, "text/html", "<title>Restored</title>r");
    server_.serve("/other", 200, "text/html", "<title>Other</title>o");
    const std::string session = "[{\"url\":\"" + server_.url("/restored") + "\",\"pinned\":false},{\"url\":\"" +
                                server_.url("/other") + "\",\"pinned\":false}]";
    Defaults::standard().setData("browserSession", Bytes(session.begin(), session.end()));

    // Taken before the window is made, so the measured time includes all of its opening.
    const auto opened = std::chrono::steady_clock::now();
    controller_->newWindow(false, Profile::makePersonal(), {});
    ASSERT_EQ(entries().size(), 1u);
    const auto selected = store(0).active();
    ASSERT_TRUE(selected);
    // The main loop has not run since the window was made, so nothing can have been painted yet
    // and the tab must still be without a web view.
    EXPECT_FALSE(selected->hasWebView());
    auto clock = window(0).get_frame_clock();
    ASSERT_TRUE(clock);
    int frames = 0;
    clock->signal_paint().connect([&] { ++frames; });
    // Stays empty if the web view is never made, which differs from 0, a web view made before the
    // first frame.
    std::optional<int> framesAtWebView;
    std::chrono::steady_clock::duration madeAfter{};
    // Connected before the main loop runs, so the moment is not missed. Comparing addresses
    // ignores web views made for other tabs; for the selected tab the handler notes the frames
    // painted and the time passed so far.
    store(0).signalWebViewMade().connect([&](BrowserTab& made) {
        if (&made == selected.get()) {
            framesAtWebView = frames;
            madeAfter = std::chrono::steady_clock::now() - opened;
        }
    });

    ASSERT_TRUE(runMainLoopUntil([&] { return selected->title() == "Restored"; }, test::patience)) << selected->title();
    ASSERT_TRUE(framesAtWebView);
    // A window whose first frame is slow to come (a busy machine) loads its
    // page after the controller's half-second wait all the same.
    EXPECT_TRUE(*framesAtWebView >= 1 || madeAfter >= 500ms)
        << "the web view was made before the window's first frame, after "
        << std::chrono::duration_cast<std::chrono::milliseconds>(madeAfter).count() << " ms";
    EXPECT_EQ(server_.hits("/other"), 0);
    Defaults::standard().remove("browserSession");
}

TEST_F(ControllerTest, ABackgroundTabNavigatesInsideTheWindow) {
    server_.serve("/one", 200, "text/html", "<html><head><title>One</title></head><body>1</body></html>");
    server_.serve("/two", 200, "text/html", "<html><head><title>Two</title></head><body>2</body></html>");
    controller_->newWindow(false, std::nullopt, {link("/one")});
    auto background = store(0).active();
    ASSERT_TRUE(
        runMainLoopUntil([&] { return !background->isLoading.get() && background->title() == "One"; }, test::patience));
    // The new tab takes over the selection, which leaves the first tab loaded but hidden.
    store(0).newTab(std::nullopt, true);
    ASSERT_NE(store(0).active(), background);

    // The hidden tab loads a second page, as a script or redirect would.
    webkit_web_view_load_uri(background->webView().view(), link("/two").absoluteString().c_str());
    ASSERT_TRUE(
        runMainLoopUntil([&] { return !background->isLoading.get() && background->title() == "Two"; }, test::patience));
    EXPECT_EQ(server_.hits("/two"), 1);
}

}  // namespace

namespace orvo {
namespace {

// Closing a window while its pages are still busy must leave nothing behind
// that later trips up the pages of other windows.
TEST_F(ControllerTest, AWindowClosedWhilePagesLoadLeavesOtherWindowsWorking) {
    // Serves the three paths again with lower-case titles: name + 1 skips the slash, so "/a" gets
    // the title "a".
    for (const char* name : {"/a", "/b", "/c"})
        server_.serve(name, 200, "text/html",
                      std::string("<html><head><title>") + (name + 1) + "</title></head><body>x</body></html>");
    // A round closes a window in the middle of a navigation and then checks that a new window
    // still loads its page. Repeating it lets leftovers of one round show up in the next.
    for (int round = 0; round < 3; ++round) {
        controller_->newWindow(false, std::nullopt, {link("/a")});
        auto tab = store(0).active();
        ASSERT_TRUE(runMainLoopUntil([&] { return !tab->isLoading.get() && tab->title() == "a"; }, test::patience));
        store(0).open(link("/b").absoluteString(), false);
        ASSERT_TRUE(runMainLoopUntil([&] { return !tab->isLoading.get() && tab->title() == "b"; }, test::patience));
        // Going back starts a navigation, and the window closes before the main loop can finish
        // it. The test drops its own hold on the tab first, so that it does not keep the tab alive
        // beyond its store.
        webkit_web_view_go_back(tab->webView().view());
        tab.reset();
        window(0).close();
        ASSERT_TRUE(runMainLoopUntil([&] { return entries().empty(); }, test::patience));
        // Lets callbacks left over from the closed window run before the next window exists.
        ASSERT_TRUE(test::runPendingWork());

        controller_->newWindow(false, std::nullopt, {link("/c")});
        auto other = store(0).active();
        ASSERT_TRUE(runMainLoopUntil([&] { return !other->isLoading.get() && other->title() == "c"; }, test::patience));
        other.reset();
        window(0).close();
        ASSERT_TRUE(runMainLoopUntil([&] { return entries().empty(); }, test::patience));
    }
}

// Anything may keep a closed window's object a while (a hand-back of the
// keys still to run, a dialog, the accessibility tree): its view reads the
// store, so the view must go with the store whoever holds the window.
TEST_F(ControllerTest, AClosedWindowsViewGoesWithItsStoreWhileAnotherHoldsTheWindow) {
    server_.serve("/slow", 200, "text/html", "<title>S</title><img src=/never>");
    controller_->newWindow(false, std::nullopt, {link("/slow")});
    GtkWidget* window = GTK_WIDGET(this->window(0).gobj());
    // Stands in for the other holder: this reference keeps the window object alive after the
    // controller has let go of it.
    g_object_ref(window);
    GObject* view = G_OBJECT(gtk_window_get_child(GTK_WINDOW(window)));
    ASSERT_NE(view, nullptr);
    g_object_add_weak_pointer(view, reinterpret_cast<gpointer*>(&view));

    this->window(0).close();
    ASSERT_TRUE(runMainLoopUntil([&] { return entries().empty(); }, test::patience));
    // The profile count reaches 0 when the store is released, which may come after the entry is
    // gone. Only then must the weak pointer read null, although the window itself is still held.
    ASSERT_TRUE(runMainLoopUntil([&] { return ProfileStore::shared().windowCount(Profile::personalID()) == 0; },
                                 test::patience));
    EXPECT_EQ(view, nullptr) << "the view outlives its store";
    ASSERT_TRUE(test::runPendingWork());
    if (view)
        g_object_remove_weak_pointer(view, reinterpret_cast<gpointer*>(&view));
    // Given back last, so that the window object was alive through all the checks above.
    g_object_unref(window);
}

}  // namespace
}  // namespace orvo
