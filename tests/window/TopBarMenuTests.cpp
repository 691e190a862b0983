/*
 * Drives the two menus of the top bar, the shelf menu and the more menu, in a browser window, and
 * checks what they list and what choosing an item does. State moves both ways through the window's
 * store: a test changes the store and reads the menu back, or chooses an item and reads the store,
 * the window state or the web view. Each menu test opens its window before it asks for a menu.
 * Items are compared as plain lines of text, with "-" for a separator, so order and grouping are
 * checked along with titles. Which addresses may leave for another browser is checked without a
 * window.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <webkit/webkit.h>

#include "core/FaviconStore.h"
#include "platform/Workspace.h"
#include "support/Limits.h"
#include "support/TestImages.h"
#include "window/BrowserWindowFixture.h"

using namespace orvo;
using namespace orvo::test;

namespace {

using Lines = std::vector<std::string>;

class ShelfMenu : public BrowserWindowTest {
  protected:
    BrowserShelfMenu& menu() { return bar().shelfMenu(); }

    // Chooses an item as a click would and waits for the store to follow.
    void choose(const std::string& text) {
        // Items are found by their visible text, so a title that is missing or has changed fails
        // here. An ASSERT in a helper leaves only the helper: the calling test runs on after the
        // failure.
        Gtk::Button* item = menu().item(text);
        ASSERT_TRUE(item) << text;
        // The size has to be read before the click, as the wait below looks for any difference
        // from it. Parking adds one entry and unparking takes one away; an item that left the size
        // alone would run into the timeout.
        const auto before = store().shelf.get().size();
        click(*item);
        ASSERT_TRUE(runMainLoopUntil([&] { return store().shelf.get().size() != before; }, test::patience))
            << text;
    }
};

TEST_F(ShelfMenu, AnEmptyShelfOffersToParkAPageButNotANewTabPage) {
    openWindow();
    ASSERT_TRUE(store().active()->isNewTab());
    // With a new-tab page active there is nothing to park, so the note stands alone, without the
    // park item or its separator.
    EXPECT_EQ(menu().describeItems(), Lines{"(Nothing on the shelf yet)"});
    // An empty shelf gives an empty count, not "0".
    EXPECT_EQ(menu().countText(), "");

    load("a");
    EXPECT_EQ(menu().describeItems(),
              (Lines{"Park This Tab on the Shelf", "-", "(Nothing on the shelf yet)"}));
    EXPECT_EQ(menu().countText(), "");
    EXPECT_EQ(menu().get_tooltip_text(), "Park tabs in the notch; they use no memory until you open them");
}

// Parks b and then a, and takes them back in the order b, a. The count runs "1", "2", "1" and then
// empty, and the park item is missing only while the new-tab page is active.
TEST_F(ShelfMenu, ParkingAndUnparkingChangeTheItemsAndTheCount) {
    openWindow();
    load("a");
    auto b = store().newTab(page("b"), true);
    ASSERT_TRUE(finished(*b, page("b")));

    choose("Park This Tab on the Shelf");
    EXPECT_EQ(menu().countText(), "1");
    EXPECT_EQ(store().shelf.get().front().url, page("b"));
    // Parking b made a active, and a is a page too, so the menu still offers to park.
    EXPECT_EQ(menu().describeItems(), (Lines{"Park This Tab on the Shelf", "-", "Page b"}));

    choose("Park This Tab on the Shelf");
    EXPECT_EQ(menu().countText(), "2");
    // Newest first; the last tab parked left a new-tab page behind.
    EXPECT_TRUE(store().active()->isNewTab());
    EXPECT_EQ(menu().describeItems(), (Lines{"Page a", "Page b"}));

    // Page b is the second entry here, so this also shows that an entry other than the newest can
    // be taken out. It becomes the active tab, which brings the park item back.
    choose("Page b");
    EXPECT_EQ(menu().countText(), "1");
    EXPECT_EQ(store().active()->url.get(), page("b"));
    EXPECT_EQ(menu().describeItems(), (Lines{"Park This Tab on the Shelf", "-", "Page a"}));

    choose("Page a");
    EXPECT_EQ(menu().countText(), "");
    EXPECT_EQ(store().active()->url.get(), page("a"));
    EXPECT_EQ(menu().describeItems(),
              (Lines{"Park This Tab on the Shelf", "-", "(Nothing on the shelf yet)"}));
}

TEST_F(ShelfMenu, EntriesShowAKnownIconAtSixteenPointsAndNoneOtherwise) {
    // Icon searches for the loopback host reach the test server, which has
    // no icons; "localhost" gets an icon of its own, wider than high.
    FaviconStore::shared().setNetworkBaseForTesting("http", server_.port());
    // The icon is stored under the bare host, while the entries below have a port and a path in
    // their addresses: the menu has to look it up by host.
    FaviconStore::shared().set(solidTexture(40, 20, Color{200, 30, 30}), "localhost");
    openWindow();
    const std::string port = std::to_string(server_.port());
    // One entry for each case: a host with an icon, a host without one and an address that has no
    // host at all. The last two must still be listed, just without an icon.
    store().shelf.set({
        {Uuid::random(), *Url::parse("http://localhost:" + port + "/x"), "With icon"},
        {Uuid::random(), *Url::parse("http://127.0.0.1:" + port + "/y"), "Unknown icon"},
        {Uuid::random(), *Url::parse("about:blank"), "No host"},
    });
    EXPECT_EQ(menu().describeItems(), (Lines{"[icon] With icon", "Unknown icon", "No host"}));
    EXPECT_EQ(menu().countText(), "3");
    auto icon = menu().itemIcon("With icon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->get_intrinsic_width(), BrowserShelfMenu::iconSize);
    EXPECT_EQ(icon->get_intrinsic_height(), BrowserShelfMenu::iconSize);
    // The whole source fills the square: red from edge to edge.
    auto texture = std::dynamic_pointer_cast<Gdk::Texture>(icon);
    ASSERT_TRUE(texture);
    // Index 15 is the last pixel of a side of 16. A 40 by 20 source fitted with its shape kept
    // would be 16 by 8, leaving the corners clear, so red at the corners proves that it fills the
    // square. Only the first pair names its type; the braced ones after it take the same.
    for (auto [x, y] : {std::pair{0, 0}, {15, 15}, {0, 15}, {8, 8}}) {
        const Color c = pixelAt(texture, x, y);
        EXPECT_EQ(c.red, 200) << x << "," << y;
    }
    EXPECT_FALSE(menu().itemIcon("Unknown icon"));
    EXPECT_FALSE(menu().itemIcon("No host"));
}

// The items shown in the open menu, read from its list without asking the
// menu to make them.
std::vector<std::string> listed(BrowserShelfMenu& menu) {
    std::vector<std::string> lines;
    // A menu without a popover, or a popover without a child, gives an empty list instead of a
    // crash.
    auto* list = menu.get_popover() ? menu.get_popover()->get_child() : nullptr;
    for (auto* child = list ? list->get_first_child() : nullptr; child; child = child->get_next_sibling()) {
        if (auto* button = dynamic_cast<Gtk::Button*>(child)) {
            std::string text;
            // The loop does not stop at the first label, so the last one among the button's parts
            // gives the text; parts that are not labels, such as an icon, are passed over.
            for (auto* part = button->get_child()->get_first_child(); part; part = part->get_next_sibling())
                if (auto* label = dynamic_cast<Gtk::Label*>(part))
                    text = label->get_text();
            lines.push_back(text);
        } else {
            // A label outside a button is a note, reported as "(label)" whatever it says. Anything
            // else counts as a separator.
            lines.push_back(dynamic_cast<Gtk::Label*>(child) ? "(label)" : "-");
        }
    }
    return lines;
}

TEST_F(ShelfMenu, AnOpenMenuFollowsTheStoreAndOpeningShowsWhatChangedWhileClosed) {
    openWindow();
    load("a");
    store().shelf.set({{Uuid::random(), page("d"), "Page d"}});
    menu().popup();
    // The popover has to be visible before the list is read, since this test is about the items of
    // an open menu.
    ASSERT_TRUE(runMainLoopUntil([&] { return menu().get_popover()->get_visible(); }, test::patience));
    EXPECT_EQ(listed(menu()), (Lines{"Park This Tab on the Shelf", "-", "Page d"}));

    // While it is open the items change with the store at once.
    store().shelf.set({{Uuid::random(), page("e"), "Page e"}, {Uuid::random(), page("d"), "Page d"}});
    // Read straight after the store changed, with no turn of the main loop between, so the open
    // menu has to follow within the call to set().
    EXPECT_EQ(listed(menu()), (Lines{"Park This Tab on the Shelf", "-", "Page e", "Page d"}));
    EXPECT_EQ(menu().countText(), "2");

    // Closed, the title still counts at once; the next opening shows the rest.
    menu().popdown();
    // The changes below must meet a closed menu; made while it was still visible, they would only
    // repeat the check above.
    ASSERT_TRUE(runMainLoopUntil([&] { return !menu().get_popover()->get_visible(); }, test::patience));
    store().shelf.set({});
    // Selects a new-tab page, so the reopened menu has neither entries nor a park item and the
    // note is all that is left.
    store().newTab(std::nullopt, true);
    EXPECT_EQ(menu().countText(), "");
    menu().popup();
    ASSERT_TRUE(runMainLoopUntil([&] { return menu().get_popover()->get_visible(); }, test::patience));
    EXPECT_EQ(listed(menu()), Lines{"(label)"});
    menu().popdown();
}

class MoreMenu : public BrowserWindowTest {
  protected:
    BrowserMenu& menu() { return bar().moreMenu(); }

    void choose(const std::string& title) {
        // Looks up the action behind the title and runs it by name on the menu, without opening it
        // or clicking. An empty name means the title leads to no action. Unlike the shelf
        // fixture's helper this one waits for nothing, so a test that needs a later effect has to
        // wait itself.
        const std::string action = menu().actionFor(title);
        ASSERT_FALSE(action.empty()) << title;
        menu().activate_action(action);
    }

    // Reads the level from the web view itself, so the tests see what the page is really shown at.
    double zoom() { return webkit_web_view_get_zoom_level(store().active()->webView().view()); }

    // Builds the expected menu: 14 lines, of which only the split and reader titles vary, and
    // three more, a separator and two items, when the active tab has an address to offer.
    static Lines itemsWith(const std::string& split, const std::string& reader, bool link) {
        Lines lines{"New Tab",
                    "New Private Window",
                    "Reopen Closed Tab",
                    "-",
                    split,
                    reader,
                    "Find in Page…",
                    "-",
                    "History",
                    "Bookmarks",
                    "Recently Closed",
                    "Zoom In",
                    "Zoom Out",
                    "Actual Size"};
        if (link)
            lines.insert(lines.end(), {"-", "Copy Link", "Open in Default Browser"});
        return lines;
    }
};

TEST_F(MoreMenu, TitlesFollowTheSplitAndReaderStatesAndLinkItemsNeedAnAddress) {
    openWindow();
    ASSERT_TRUE(store().active()->isNewTab());
    EXPECT_EQ(menu().describeItems(), itemsWith("Side by Side", "Reader", false));
    EXPECT_EQ(menu().get_tooltip_text(), "More");

    BrowserTab& a = load("a");
    EXPECT_EQ(menu().describeItems(), itemsWith("Side by Side", "Reader", true));

    auto b = store().newTab(page("b"), true);
    ASSERT_TRUE(finished(*b, page("b")));
    choose("Side by Side");
    ASSERT_TRUE(store().splitTabs());
    EXPECT_EQ(menu().describeItems(), itemsWith("Back to One Page", "Reader", true));
    choose("Back to One Page");
    EXPECT_FALSE(store().splitTabs());

    // A reader article of another tab is enough for "Exit Reader".
    store().reader.set(BrowserStore::Reader{a.id(), ReaderArticle{page("a"), "Page a", "127.0.0.1", {}, 1}});
    // Makes sure the article belongs to a tab that is not active; otherwise the next check would
    // not show that another tab's article is enough.
    ASSERT_EQ(store().active(), b);
    EXPECT_EQ(menu().describeItems(), itemsWith("Side by Side", "Exit Reader", true));
}

// The store announces every change of any field; the menu makes its items
// again only when what they show changes.
TEST_F(MoreMenu, ItemsAreMadeAgainOnlyWhenWhatTheyShowChanges) {
    openWindow();
    load("a");
    auto* popover = dynamic_cast<Gtk::PopoverMenu*>(menu().get_popover());
    ASSERT_NE(popover, nullptr);
    // Held for the whole test, so the old model stays alive and a new one cannot turn up at the
    // same address. Comparing pointers therefore tells whether the items were made again.
    const auto model = popover->get_menu_model();
    ASSERT_TRUE(model);

    // Opened without being selected, so page a stays active. It is the tab selected at the end of
    // the test.
    store().newTab(std::nullopt, false);
    store().closedTabs.set({{Uuid::random(), page("c"), "Page c", BrowserStore::Clock::now()}});
    store().shelf.set({{Uuid::random(), page("d"), "Page d"}});
    store().newGroup(*store().tabs.get().back());
    EXPECT_EQ(popover->get_menu_model(), model);
    EXPECT_EQ(menu().describeItems(), itemsWith("Side by Side", "Reader", true));

    // Another address still has a link to offer: a page may change its own
    // thousands of times a second.
    load("b");
    EXPECT_EQ(popover->get_menu_model(), model);

    // A new-tab page selected has no link to offer.
    store().select(*store().tabs.get().back());
    EXPECT_NE(popover->get_menu_model(), model);
    EXPECT_EQ(menu().describeItems(), itemsWith("Side by Side", "Reader", false));
}

TEST_F(MoreMenu, APrivateWindowOffersTheSameCommands) {
    openWindow(true);
    load("a");
    EXPECT_EQ(menu().describeItems(), itemsWith("Side by Side", "Reader", true));
    choose("New Private Window");
    EXPECT_EQ(privateWindowsOpened_, 1);
}

TEST_F(MoreMenu, EndsWithTheApplicationMenuOnceGivenOne) {
    openWindow();
    auto application = Gio::Menu::create();
    application->append("About Orvo", "app.about");
    view().setApplicationMenu(application);
    auto lines = itemsWith("Side by Side", "Reader", false);
    // The application menu adds a separator and one line for the submenu; its own item, "About
    // Orvo", is not listed.
    lines.insert(lines.end(), {"-", "Orvo >"});
    EXPECT_EQ(menu().describeItems(), lines);
}

struct Choice {
    const char* title;
    // Called directly after the choice, with no wait, so the effect has to be in place by the time
    // the action returns.
    std::function<bool(BrowserStore&, WindowState&, int privateWindows)> happened;
};

class MoreMenuChoice : public MoreMenu, public testing::WithParamInterface<Choice> {};

// Every case starts from one tab with a loaded page. For "Reopen Closed Tab" nothing has been
// closed, so the tab count must stay at 1.
TEST_P(MoreMenuChoice, ChoosingAnItemActsOnTheWindow) {
    openWindow();
    load("a");
    choose(GetParam().title);
    EXPECT_TRUE(GetParam().happened(store(), view().state(), privateWindowsOpened_)) << GetParam().title;
}

// The cases are named by index because titles such as "Find in Page…" contain characters that a
// test name may not have.
INSTANTIATE_TEST_SUITE_P(
    Items,
    MoreMenuChoice,
    testing::Values(Choice{"New Tab",
                           [](BrowserStore& s, WindowState& w, int) {
                               return s.tabs.get().size() == 2 && s.active()->isNewTab() &&
                                      !w.commandOpen.get();
                           }},
                    Choice{"New Private Window",
                           [](BrowserStore& s, WindowState&, int opened) {
                               return opened == 1 && s.tabs.get().size() == 1;
                           }},
                    Choice{"Reopen Closed Tab",
                           [](BrowserStore& s, WindowState&, int) { return s.tabs.get().size() == 1; }},
                    Choice{"Find in Page…",
                           [](BrowserStore&, WindowState& w, int) { return w.findOpen.get(); }},
                    Choice{"History",
                           [](BrowserStore& s, WindowState&, int) {
                               return s.librarySection.get() == LibrarySection::history;
                           }},
                    Choice{"Bookmarks",
                           [](BrowserStore& s, WindowState&, int) {
                               return s.librarySection.get() == LibrarySection::bookmarks;
                           }},
                    Choice{"Recently Closed",
                           [](BrowserStore& s, WindowState&, int) {
                               return s.librarySection.get() == LibrarySection::closed;
                           }}),
    [](const testing::TestParamInfo<Choice>& info) { return std::to_string(info.index); });

TEST_F(MoreMenu, ZoomStepsByATenthWithinTheBoundsOfTheKeys) {
    openWindow();
    load("a");
    for (int i = 0; i < 3; ++i)
        choose("Zoom In");
    // Three steps up from 1.0. Tenths have no exact binary form, so the sum is compared with a
    // tolerance, while the reset below must give exactly 1.0.
    EXPECT_NEAR(zoom(), 1.3, 1e-9);
    choose("Actual Size");
    EXPECT_EQ(zoom(), 1.0);
    // Forty steps of a tenth from 1.0 would reach 5.0 if nothing held them back, so landing on the
    // maximum shows the bound at work.
    for (int i = 0; i < 40; ++i)
        choose("Zoom In");
    EXPECT_NEAR(zoom(), BrowserTab::maximumZoom, 1e-9);
    for (int i = 0; i < 40; ++i)
        choose("Zoom Out");
    EXPECT_NEAR(zoom(), BrowserTab::minimumZoom, 1e-9);
    // One more step at the lower bound must change nothing.
    choose("Zoom Out");
    EXPECT_NEAR(zoom(), BrowserTab::minimumZoom, 1e-9);
}

// The window's commands in the menu are the browser view's own actions, the
// ones its keys run; only what the menu does differently is its own.
TEST_F(MoreMenu, WindowCommandsRunTheBrowserViewsActions) {
    openWindow();
    // A page has to be loaded, or "Copy Link" and "Open in Default Browser" would not be in the
    // menu to look up.
    load("a");
    struct Case {
        const char* title;
        const char* action;
    };
    const Case cases[] = {
        {"New Tab", "more.new-tab"},  // unlike the key, it leaves the command bar closed
        {"New Private Window", "more.new-private-window"},
        {"Reopen Closed Tab", "browser.reopen-closed"},
        {"Side by Side", "browser.side-by-side"},
        {"Reader", "browser.reader"},
        {"Find in Page…", "browser.find"},
        {"History", "browser.history"},
        {"Bookmarks", "browser.bookmarks"},
        {"Recently Closed", "more.recently-closed"},
        {"Zoom In", "browser.zoom-in"},
        {"Zoom Out", "browser.zoom-out"},
        {"Actual Size", "browser.zoom-reset"},
        {"Copy Link", "more.copy-link"},
        {"Open in Default Browser", "more.open-in-default-browser"},
    };
    const auto keys = view().keyCommands();
    for (const Case& c : cases) {
        EXPECT_EQ(menu().actionFor(c.title), c.action) << c.title;
        const std::string action = c.action;
        if (action.starts_with("browser.")) {
            // Each key command is a pair with the action's name second. A shared action has to
            // appear there, which ties the menu item to a key.
            const bool hasKey =
                std::any_of(keys.begin(), keys.end(), [&](const auto& key) { return key.second == action; });
            EXPECT_TRUE(hasKey) << c.title << " runs " << action << ", which no key runs";
            // No copy of it is left among the menu's own actions.
            EXPECT_FALSE(menu().activate_action("more." + action.substr(8))) << c.title;
        }
    }
}

TEST_F(MoreMenu, MenuAndKeysZoomTheSamePageTheSameWay) {
    openWindow();
    load("a");
    choose("Zoom In");
    view().activate_action("browser.zoom-in");
    // One step from the menu and one from the view's action add up: 1.0, 1.1, 1.2. The three steps
    // down then give 1.1, 1.0 and 0.9, so both ways work on one shared level.
    EXPECT_NEAR(zoom(), 1.2, 1e-9);
    view().activate_action("browser.zoom-out");
    choose("Zoom Out");
    choose("Zoom Out");
    EXPECT_NEAR(zoom(), 0.9, 1e-9);
    choose("Actual Size");
    EXPECT_EQ(zoom(), 1.0);
}

struct Handover {
    const char* address;
    bool handedOver;
};

// Needs no window: the check looks only at the address, and nothing is opened.
class OpenInDefaultBrowser : public testing::TestWithParam<Handover> {};

TEST_P(OpenInDefaultBrowser, OnlyWebPagesAreHandedOver) {
    auto url = Url::parse(GetParam().address);
    // Refused addresses have to parse as well, so that a false result comes from the check and not
    // from a malformed address.
    ASSERT_TRUE(url) << GetParam().address;
    EXPECT_EQ(Workspace::canOpenExternally(*url), GetParam().handedOver) << GetParam().address;
}

// In these cases the scheme decides: http and https pass, also in capitals or with a loopback host
// and port, while local files, scripts, inline data and schemes of other programs are refused.
INSTANTIATE_TEST_SUITE_P(Addresses,
                         OpenInDefaultBrowser,
                         testing::Values(Handover{"https://example.com/a?b=c", true},
                                         Handover{"http://127.0.0.1:8080/", true},
                                         Handover{"HTTPS://Example.COM/", true},
                                         Handover{"file:///etc/passwd", false},
                                         Handover{"about:blank", false},
                                         Handover{"javascript:alert(1)", false},
                                         Handover{"data:text/html,hi", false},
                                         Handover{"ftp://example.com/file", false},
                                         Handover{"mailto:someone@example.com", false},
                                         Handover{"vscode://file/etc/passwd", false}));

TEST_F(MoreMenu, CopyLinkReplacesTheClipboardWithTheAddressAlone) {
    openWindow();
    load("a");
    auto clipboard = menu().get_clipboard();
    // Puts an image on the clipboard first, so that the test can tell replacing the contents from
    // adding text beside them. The check below confirms that it arrived.
    clipboard->set_texture(solidTexture(4, 4, Color{1, 2, 3}));
    ASSERT_TRUE(clipboard->get_formats()->contain_gtype(GDK_TYPE_TEXTURE));

    choose("Copy Link");
    EXPECT_FALSE(clipboard->get_formats()->contain_gtype(GDK_TYPE_TEXTURE));
    // Stays empty until the read has ended, which sets "no answer yet" apart from an empty text.
    std::optional<std::string> text;
    clipboard->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
        try {
            text = clipboard->read_text_finish(result).raw();
        } catch (const Glib::Error&) {
            // A failed read still sets a value, so the wait ends at once and the comparison fails
            // with something readable.
            text = "(unreadable)";
        }
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return text.has_value(); }, test::patience));
    EXPECT_EQ(*text, page("a").absoluteString());
}

}  // namespace
