#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtkmm.h>

#include "../core/PageEvaluation.h"
#include "../core/RealInput.h"
#include "../core/WindowManager.h"
#include "BrowserWindowFixture.h"
#include "assistant/SkillStore.h"
#include "assistant/Tavvi.h"
#include "assistant/TavviPanel.h"
#include "core/BrowserTab.h"
#include "kit/ContextPopover.h"
#include "kit/PillButton.h"
#include "library/ImportWindow.h"
#include "library/LibrarySidebar.h"
#include "library/LibraryView.h"
#include "notch/AddressNotch.h"
#include "notch/BrowserFindBar.h"
#include "notch/BrowserRewindView.h"
#include "notch/CommandBar.h"
#include "notch/ReaderView.h"
#include "platform/LocalModel.h"
#include "platform/MainLoop.h"
#include "settings/ProfileSwitcher.h"
#include "settings/SiteInfoButton.h"
#include "settings/SettingsWindow.h"
#include "support/Frames.h"
#include "support/CpuLoad.h"
#include "support/Limits.h"
#include "support/ModelServer.h"
#include "window/AssistantPlace.h"
#include "window/BrowserNavButtons.h"
#include "window/BrowserNewTabPage.h"
#include "window/BrowserPageCard.h"
#include "window/BrowserPageContent.h"
#include "window/BrowserSplitPages.h"
#include "window/BrowserTabColumn.h"
#include "window/BrowserTabRow.h"
#include "window/BrowserTopBar.h"
#include "window/GroupHeader.h"
#include "window/SplitPane.h"
#include "window/TabContextMenu.h"

namespace orvo {
namespace {

using namespace std::chrono_literals;

Gtk::Button* buttonReading(Gtk::Widget& root, const std::string& text, Gtk::Button* within);
std::string describe(BrowserView& view, Gtk::Widget* focus);
template <class W>
W* around(Gtk::Widget* widget);

// A real browser window with the assistant, driven with real keys and
// clicks only, as a user at the keyboard would.
class KeyFocusTest : public test::BrowserWindowTest {
  public:
    // The cases of the tables below act through these.
    using BrowserWindowTest::bar;
    using BrowserWindowTest::finished;
    using BrowserWindowTest::page;
    using BrowserWindowTest::store;
    using BrowserWindowTest::view;
    using BrowserWindowTest::window_;

    ~KeyFocusTest() override {
        // The panel observes the engine: the window goes first.
        if (window_)
            window_->destroy();
        window_.reset();
    }

    BrowserView& openAssistedWindow() {
        BrowserView& view = openWindow(false, 1280, 820);
        client_ = std::make_unique<LocalModel>(model_.config());
        tavvi_ = std::make_unique<Tavvi>(*client_);
        EXPECT_TRUE(test::probed(*client_));
        view.setAssistant(*tavvi_);
        return view;
    }

    bool focusIn(const Gtk::Widget& widget) {
        auto* focus = window_->get_focus();
        return focus && (focus == &widget || focus->is_ancestor(const_cast<Gtk::Widget&>(widget)));
    }

    void key(unsigned int keysym, std::initializer_list<unsigned int> modifiers = {}) {
        ASSERT_TRUE(test::realKey(view(), keysym, modifiers)) << "no test input extension on this display";
    }

    // Types plain ASCII text with real keys (US layout, as Xvfb has it).
    void typeText(const std::string& text) {
        for (char c : text) {
            const bool shifted = c == ':' || (c >= 'A' && c <= 'Z');
            const unsigned int keysym = c == ':' ? XK_colon : static_cast<unsigned char>(c);
            if (shifted)
                key(keysym, {XK_Shift_L});
            else
                key(keysym);
        }
    }

    // The keys work: Ctrl+L opens the command bar with the keys in its
    // field, and an address typed there and Return load the page.
    void ctrlLThenTypeAnAddressLoadsIt(const std::string& name) {
        key(XK_l, {XK_Control_L});
        ASSERT_TRUE(runMainLoopUntil([&] { return view().state().commandOpen.get(); }, test::patience))
            << "Ctrl+L did not open the command bar";
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return view().notch().body() && focusIn(view().notch().body()->commandBar().field()); }, test::patience))
            << "the command bar's field has not the keys";
        // Typing replaces the address once the field has selected all of it.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto& field = view().notch().body()->commandBar().field();
                int start = 0, end = 0;
                return field.get_selection_bounds(start, end) && start == 0 &&
                       end == static_cast<int>(field.get_text().length());
            },
            test::patience));
        const Url url = page(name);
        typeText(url.absoluteString());
        key(XK_Return);
        auto tab = store().active();
        ASSERT_TRUE(tab);
        EXPECT_TRUE(finished(*tab, url)) << "the typed address did not load; the field read "
                                         << view().notch().body()->commandBar().field().get_text().raw()
                                         << " and the tab " << (tab->url.get() ? tab->url.get()->absoluteString() : "");
    }

    // Lets every key the page's answers can still hand back to the window
    // arrive. A round trip to the page comes back after its answer to every
    // key it was given before, and that answer puts an unhandled key back in
    // the window's queue at once; a harmless key typed after the round trip
    // queues behind it, so once the window has that one, it has had them all.
    void keysSettle(BrowserTab& tab) {
        test::evaluatePageJson(WEBKIT_WEB_VIEW(tab.webView().widget().gobj()), "1");
        bool seen = false;
        auto marker = Gtk::EventControllerKey::create();
        marker->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
        marker->signal_key_released().connect(
            [&](guint keyval, guint, Gdk::ModifierType) { seen = seen || keyval == GDK_KEY_Shift_L; });
        window_->add_controller(marker);
        key(XK_Shift_L);
        EXPECT_TRUE(runMainLoopUntil([&] { return seen; }, test::patience))
            << "the window never had the Shift key typed";
        window_->remove_controller(marker);
    }

    // The tab rows of the column, of the store's tabs in order.
    BrowserTabRow* rowOf(const BrowserStore::TabPtr& tab) { return view().column().row(tab->id()); }

    // Loads a page the reader can show.
    void loadArticle() {
        server_.serve("/story", 200, "text/html",
                      "<html><head><title>Page story</title></head><body><nav><p>Home</p></nav><article>"
                      "<h1>Story</h1><p>" +
                          std::string(700, 'a') + "</p></article></body></html>");
        store().open(server_.url("/story"), false);
        ASSERT_TRUE(finished(*store().active(), *Url::parse(server_.url("/story"))));
    }

    // Opens the panel, asks for its skills with "/" and picks "New skill…".
    void openSkillForm() {
        key(XK_j, {XK_Control_L});
        TavviPanel* panel = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                panel = view().state().tavviOpen.get() ? view().assistantPanel() : nullptr;
                return panel && focusIn(panel->field());
            },
            test::patience));
        key(XK_slash);
        Gtk::Button* add = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return (add = buttonReading(panel->upperSlot(), "New skill\u2026", nullptr)) != nullptr; }, test::patience))
            << "typing / did not list the skills";
        // Once the list has risen into place.
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return add->get_mapped() && panel->upperSlotPlace().progress() == 1.0; }, test::patience));
        // Where the list is longer than the panel has room for, the wheel
        // brings the row into view, as a user scrolls.
        if (auto* scroller = around<Gtk::ScrolledWindow>(add)) {
            auto adjustment = scroller->get_vadjustment();
            const auto atEnd = [&] {
                return adjustment->get_value() >= adjustment->get_upper() - adjustment->get_page_size() - 0.5;
            };
            const auto inView = [&] {
                graphene_rect_t bounds;
                return gtk_widget_compute_bounds(GTK_WIDGET(add->gobj()), GTK_WIDGET(scroller->gobj()),
                                                 &bounds) &&
                       bounds.origin.y >= 0 && bounds.origin.y + bounds.size.height <= scroller->get_height();
            };
            for (int turn = 0; !inView(); ++turn) {
                ASSERT_LT(turn, 60) << "the wheel did not bring New skill into view";
                if (atEnd()) {
                    ASSERT_TRUE(runMainLoopUntil(inView, test::patience))
                        << "New skill is out of view at the list's end";
                    break;
                }
                const double before = adjustment->get_value();
                ASSERT_TRUE(test::realClicks(*scroller, 5, 1));
                ASSERT_TRUE(
                    runMainLoopUntil([&] { return adjustment->get_value() != before || atEnd(); }, test::patience))
                    << "the wheel did not scroll the list";
            }
        }
        ASSERT_TRUE(runMainLoopUntil([&] { return insideTheWindow(*add); }, test::patience))
            << "the New skill button lies outside the window; the window is " << window_->get_width() << "x"
            << window_->get_height();
        ASSERT_TRUE(clickedInto(*add));
    }

    // Whether the whole of a widget lies within the window, as laid out,
    // and the window within its screen.
    bool insideTheWindow(Gtk::Widget& widget) {
        graphene_rect_t bounds;
        if (!gtk_widget_compute_bounds(widget.gobj(), GTK_WIDGET(window_->gobj()), &bounds))
            return false;
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_->gobj()));
        GdkMonitor* monitor =
            surface ? gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface) : nullptr;
        GdkRectangle screen{};
        if (!monitor)
            return false;
        gdk_monitor_get_geometry(monitor, &screen);
        if (window_->get_width() > screen.width || window_->get_height() > screen.height)
            return false;
        return bounds.origin.x >= 0 && bounds.origin.y >= 0 && bounds.size.width > 0 &&
               bounds.size.height > 0 && bounds.origin.x + bounds.size.width <= window_->get_width() &&
               bounds.origin.y + bounds.size.height <= window_->get_height();
    }

    bool clickedInto(Gtk::Widget& widget) {
        if (!runMainLoopUntil([&] { return widget.get_mapped() && widget.get_width() > 0; }, test::patience))
            return false;
        return test::realClick(widget, false);
    }

    // A page that writes each letter typed into it into its title ("Page
    // keys" before the first).
    void loadKeyPage() {
        server_.serve("/keys", 200, "text/html",
                      "<html><head><title>Page keys</title></head><body style='height:100%'><p>Type here.</p>"
                      "<script>addEventListener('keydown', e => { if (e.key.length == 1) "
                      "document.title = 'Page keys ' + e.key; })</script></body></html>");
        store().open(server_.url("/keys"), false);
        ASSERT_TRUE(finished(*store().active(), *Url::parse(server_.url("/keys"))));
    }

    // Clicks into the active tab's page and waits until it has the keys.
    void clickIntoPage() {
        Gtk::Widget& web = store().active()->webView().widget();
        ASSERT_TRUE(clickedInto(web));
        ASSERT_TRUE(runMainLoopUntil([&] { return focusIn(web); }, test::patience))
            << "the click did not give the page the keys";
    }

    // The shown popover's item whose label reads `text`, once it stands
    // still (a submenu slides in).
    Gtk::Widget* menuItem(Gtk::Widget& popover, const std::string& text) {
        Gtk::Widget* found = nullptr;
        const auto still = [&] {
            found = labelReading(popover, text);
            if (!found || !found->is_drawable())
                return false;
            for (Gtk::Widget* at = found; at; at = at->get_parent())
                if (GTK_IS_STACK(at->gobj()) && gtk_stack_get_transition_running(GTK_STACK(at->gobj())))
                    return false;
            return true;
        };
        return runMainLoopUntil(still, test::patience) ? found : nullptr;
    }

    static std::string shownLabels(Gtk::Widget& root) {
        std::string text;
        if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->is_drawable())
            text = "\"" + label->get_text() + "\" ";
        for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
            text += shownLabels(*child);
        return text;
    }

    static Gtk::Widget* labelReading(Gtk::Widget& root, const std::string& text) {
        if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text().raw() == text)
            return label;
        for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
            if (auto* found = labelReading(*child, text))
                return found;
        return nullptr;
    }

    // Opens the More menu with F10 and picks "Orvo", then `item` in it.
    void pickFromTheApplicationMenu(const std::string& item) {
        key(XK_F10);
        Gtk::Popover* more = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return (more = bar().moreMenu().get_popover()) && more->get_mapped(); }, test::patience))
            << "F10 did not open the More menu";
        ASSERT_NE(menuItem(*more, "Orvo"), nullptr) << "the More menu has no Orvo item";
        // Up from the first item comes round to the last.
        keysOnto("Orvo", XK_Up);
        key(XK_Return);
        ASSERT_NE(menuItem(*more, item), nullptr) << "the Orvo menu has no " << item << "; it shows "
                                                  << shownLabels(*more);
        keysOnto(item, XK_Down);
        key(XK_Return);
    }

    // Moves the keys through the open menu with `arrow` until they are on
    // the item reading `text`.
    void keysOnto(const std::string& text, unsigned int arrow) {
        const auto onIt = [&] {
            Gtk::Widget* focus = window_->get_focus();
            return focus && focus->is_drawable() && labelReading(*focus, text) != nullptr;
        };
        for (int step = 0; !onIt(); ++step) {
            ASSERT_LT(step, 40) << "the arrow keys never reached " << text;
            Gtk::Widget* before = window_->get_focus();
            key(arrow);
            ASSERT_TRUE(runMainLoopUntil([&] { return window_->get_focus() != before; }, test::patience))
                << "the arrow key did not move in the menu";
        }
    }

    // The application's menu at the end of the More menu, its items opening
    // the application's windows over the browser window.
    void giveApplicationMenu() {
        auto actions = Gio::SimpleActionGroup::create();
        actions->add_action("settings", [this] { SettingsWindow::shared().show({}, window_.get()); });
        actions->add_action("import-bookmarks",
                            [this] { ImportWindow::shared().show(std::nullopt, window_.get()); });
        window_->insert_action_group("app", actions);
        auto menu = Gio::Menu::create();
        menu->append("Settings\u2026", "app.settings");
        menu->append("Import from Another Browser\u2026", "app.import-bookmarks");
        view().setApplicationMenu(menu);
    }

    // The close button of a window's title bar.
    static Gtk::Button* closeButtonOf(Gtk::Widget& root) {
        if (auto* button = dynamic_cast<Gtk::Button*>(&root); button && button->has_css_class("close"))
            return button;
        for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
            if (auto* found = closeButtonOf(*child))
                return found;
        return nullptr;
    }

    using Step = std::function<void(KeyFocusTest&)>;
    using Check = std::function<bool(KeyFocusTest&)>;
    // Something opened over a page and closed again, as a user does.
    struct OverlayCase {
        const char* what;
        Step open;     // opens the overlay as a user does, from a loaded page
        Check opened;  // what shows once it is open
        Step close;    // closes it as a user does
        Check closed;
        // The keys were in the page when it opened and go back there, so
        // that a letter typed reaches the page.
        bool backToPage = false;
        // Else, where the keys were when it opened, and go back to.
        Check keysBack = nullptr;
    };

    // Opens and closes each in a window of its own, then checks the keys work.
    void runOverlayCases(const std::vector<OverlayCase>& cases) {
        test::InputHold hold;
        for (const OverlayCase& c : cases) {
            SCOPED_TRACE(c.what);
            model_.server.serveStream(test::chatPath, test::reply({"an answer"}));
            // A profile of its own, so no case restores the tabs of the one before.
            profile_.id = Uuid::random();
            openAssistedWindow();
            loadKeyPage();
            c.open(*this);
            // A step of its own that failed (a page that never loaded) says
            // so itself, rather than as what could not follow it.
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(runMainLoopUntil([&] { return c.opened(*this); }, test::patience))
                << "it did not open; the keys are on " << describe(view(), window_->get_focus());
            c.close(*this);
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(runMainLoopUntil([&] { return c.closed(*this); }, test::patience)) << "it did not close";
            // The window has the keyboard again of itself: the keys typed
            // below ask for nothing first when it has.
            EXPECT_TRUE(runMainLoopUntil([&] { return window_->is_active(); }, test::patience))
                << "the window did not get the keyboard back";
            if (c.backToPage) {
                auto tab = store().active();
                Gtk::Widget& web = tab->webView().widget();
                EXPECT_TRUE(runMainLoopUntil([&] { return focusIn(web); }, test::patience))
                    << "the keys did not go back to the page: they are on " << describe(view(), window_->get_focus());
                keysSettle(*tab);
                EXPECT_TRUE(focusIn(web)) << "the keys moved on to " << describe(view(), window_->get_focus());
                if (tab->title().rfind("Page keys", 0) == 0) {
                    typeText("q");
                    EXPECT_TRUE(runMainLoopUntil([&] { return tab->title() == "Page keys q"; }, test::patience))
                        << "a letter typed did not reach the page";
                }
            }
            if (c.keysBack) {
                EXPECT_TRUE(runMainLoopUntil([&] { return c.keysBack(*this); }, test::patience))
                    << "the keys did not go back to where they were: they are on "
                    << describe(view(), window_->get_focus());
                keysSettle(*store().active());
                EXPECT_TRUE(c.keysBack(*this)) << "the keys moved on to " << describe(view(), window_->get_focus());
            }
            ctrlLThenTypeAnAddressLoadsIt("typed");
            if (HasFatalFailure())
                return;
        }
    }

    test::ModelServer model_;
    std::unique_ptr<LocalModel> client_;
    std::unique_ptr<Tavvi> tavvi_;
};

// The cases where the keys come back as something closes, run on the bare
// display and under a window manager, which gives out the keyboard itself
// as windows come and go: it activates the window below one that closes,
// and holds back each click on a window it manages until it has acted on it.
class KeyReturnTest : public test::OnDesk<KeyFocusTest> {};

TavviPanel* panelOf(BrowserView& view) {
    return view.state().tavviOpen.get() ? view.assistantPanel() : nullptr;
}

// The button under `root` one of whose labels reads `text`.
Gtk::Button* buttonReading(Gtk::Widget& root, const std::string& text, Gtk::Button* within) {
    if (auto* button = dynamic_cast<Gtk::Button*>(&root))
        within = button;
    if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && within && label->get_text().raw() == text)
        return within;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = buttonReading(*child, text, within))
            return found;
    return nullptr;
}

// The part of the window a widget is in, by reading order: 0 the tab
// column, 1 the top row (the top bar and the notch hanging in it), 2 the
// page card, 3 the assistant panel; -1 elsewhere.
int partOf(BrowserView& view, Gtk::Widget* widget) {
    Gtk::Widget* const parts[] = {&view.column(), &view.topBar(), &view.notch(), &view.card(),
                                  view.assistantPanel()};
    const int reading[] = {0, 1, 1, 2, 3};
    for (int i = 0; i < 5; ++i)
        for (Gtk::Widget* at = widget; at && parts[i]; at = at->get_parent())
            if (at == parts[i])
                return reading[i];
    return -1;
}

// Where the keys are, for a failure's message.
std::string describe(BrowserView& view, Gtk::Widget* focus) {
    std::ostringstream text;
    text << "a " << (focus ? G_OBJECT_TYPE_NAME(focus->gobj()) : "nothing") << " in part " << partOf(view, focus)
         << " (\"" << (focus ? focus->get_tooltip_text().raw() : "") << "\")";
    return text.str();
}

// Whatever a user opens and closes, or however they move to another tab,
// the keyboard keeps working: Ctrl+L and an address typed after it load.
TEST_P(KeyReturnTest, AfterEachOverlayClosesOrTheTabChangesTheKeysStillWork) {
    // The reader is open once it has the keys: it takes them as it comes to
    // show, with a frame, and a key typed before then waits in the window
    // for it.
    const auto readerShows = [](KeyFocusTest& t) {
        auto* content = t.view().card().pageContent();
        return content && content->reader() && t.store().readerArticle(*content->tab()).has_value() &&
               t.focusIn(content->reader()->keyTarget());
    };
    const auto readerGone = [](KeyFocusTest& t) {
        auto* content = t.view().card().pageContent();
        return content && !t.store().readerArticle(*content->tab()).has_value();
    };
    const auto panelShown = [](KeyFocusTest& t) {
        auto* panel = panelOf(t.view());
        return panel && t.focusIn(panel->field()) && t.view().assistantPlace().progress() == 1.0;
    };
    const auto panelGone = [](KeyFocusTest& t) { return t.view().assistantPanel() == nullptr; };
    const auto libraryShown = [](KeyFocusTest& t) {
        auto* library = t.view().card().library();
        return library && t.focusIn(library->searchField());
    };
    const auto libraryGone = [](KeyFocusTest& t) { return t.view().card().library() == nullptr; };
    const auto findShown = [](KeyFocusTest& t) {
        auto* bar = t.view().card().findBar();
        return bar && t.focusIn(bar->field());
    };
    const auto findGone = [](KeyFocusTest& t) { return !t.view().state().findOpen.get(); };
    const auto skillFormShown = [](KeyFocusTest& t) {
        auto* panel = panelOf(t.view());
        return panel && panel->makingSkill() && t.focusIn(panel->skillForm().nameField());
    };
    const auto skillFormGone = [](KeyFocusTest& t) {
        auto* panel = panelOf(t.view());
        return panel && !panel->makingSkill();
    };
    const auto secondTabShown = [](KeyFocusTest& t) { return t.store().active()->title() == "Page second"; };
    const std::vector<OverlayCase> cases = {
        {"the command bar, by Escape", [](KeyFocusTest& t) { t.key(XK_l, {XK_Control_L}); },
         [](KeyFocusTest& t) { return t.view().state().commandOpen.get(); },
         [](KeyFocusTest& t) { t.key(XK_Escape); },
         [](KeyFocusTest& t) { return !t.view().state().commandOpen.get(); }},
        {"the find bar, by Escape", [](KeyFocusTest& t) { t.key(XK_f, {XK_Control_L}); }, findShown,
         [](KeyFocusTest& t) { t.key(XK_Escape); }, findGone},
        {"the find bar, by its button", [](KeyFocusTest& t) { t.key(XK_f, {XK_Control_L}); }, findShown,
         [](KeyFocusTest& t) { ASSERT_TRUE(t.clickedInto(t.view().card().findBar()->closeButton())); },
         findGone},
        {"the reader, by Exit Reader",
         [](KeyFocusTest& t) {
             t.loadArticle();
             t.key(XK_R, {XK_Control_L, XK_Shift_L});
         },
         readerShows,
         [](KeyFocusTest& t) {
             ASSERT_TRUE(t.clickedInto(t.view().card().pageContent()->reader()->exitButton()));
         },
         readerGone},
        {"the reader, by its key, after a click into the page",
         [](KeyFocusTest& t) {
             t.loadArticle();
             ASSERT_TRUE(t.clickedInto(t.store().active()->webView().widget()));
             ASSERT_TRUE(runMainLoopUntil([&] { return t.focusIn(t.store().active()->webView().widget()); }, test::patience));
             t.key(XK_R, {XK_Control_L, XK_Shift_L});
         },
         readerShows, [](KeyFocusTest& t) { t.key(XK_R, {XK_Control_L, XK_Shift_L}); }, readerGone},
        {"the library, by Back to the page", [](KeyFocusTest& t) { t.key(XK_h, {XK_Control_L}); },
         libraryShown,
         [](KeyFocusTest& t) {
             ASSERT_TRUE(t.clickedInto(t.view().card().library()->sidebar().backButton()));
         },
         libraryGone},
        {"the assistant panel, by its key", [](KeyFocusTest& t) { t.key(XK_j, {XK_Control_L}); }, panelShown,
         [](KeyFocusTest& t) { t.key(XK_j, {XK_Control_L}); }, panelGone},
        {"the assistant panel, by its close button", [](KeyFocusTest& t) { t.key(XK_j, {XK_Control_L}); },
         panelShown,
         [](KeyFocusTest& t) { ASSERT_TRUE(t.clickedInto(panelOf(t.view())->closeButton())); }, panelGone},
        {"the skill form, by Escape", [](KeyFocusTest& t) { t.openSkillForm(); }, skillFormShown,
         [](KeyFocusTest& t) { t.key(XK_Escape); }, skillFormGone},
        {"another tab, by a click on its row",
         [](KeyFocusTest& t) { t.store().newTab(t.page("second"), false); },
         [](KeyFocusTest& t) { return t.rowOf(t.store().tabs.get().back()) != nullptr; },
         [](KeyFocusTest& t) { ASSERT_TRUE(t.clickedInto(*t.rowOf(t.store().tabs.get().back()))); },
         secondTabShown},
        {"another tab, by Ctrl+2",
         [](KeyFocusTest& t) { t.store().newTab(t.page("second"), false); },
         [](KeyFocusTest& t) { return t.store().tabs.get().size() == 2; },
         [](KeyFocusTest& t) { t.key(XK_2, {XK_Control_L}); }, secondTabShown},
        {"a closed tab, by Ctrl+W",
         [](KeyFocusTest& t) {
             auto first = t.store().active();
             t.store().newTab(t.page("second"), true);
             ASSERT_TRUE(finished(*t.store().active(), t.page("second")));
             t.store().select(*first);
             ASSERT_TRUE(runMainLoopUntil([&] { return t.view().card().pageContent()->tab() == first; }, test::patience));
             ASSERT_TRUE(t.clickedInto(first->webView().widget()));
         },
         [](KeyFocusTest& t) { return t.focusIn(t.store().active()->webView().widget()); },
         [](KeyFocusTest& t) { t.key(XK_w, {XK_Control_L}); },
         [](KeyFocusTest& t) { return t.store().tabs.get().size() == 1; }},
        {"a tab clicked while the panel answers from the new-tab page",
         [](KeyFocusTest& t) {
             t.key(XK_j, {XK_Control_L});
             ASSERT_TRUE(runMainLoopUntil([&] { return panelOf(t.view()) != nullptr; }, test::patience));
             t.key(XK_t, {XK_Control_L});
             ASSERT_TRUE(runMainLoopUntil([&] { return t.view().state().commandOpen.get(); }, test::patience));
             t.key(XK_Escape);
             BrowserNewTabPage* page = nullptr;
             ASSERT_TRUE(runMainLoopUntil(
                 [&] {
                     auto* content = t.view().card().pageContent();
                     page = content ? content->newTabPage() : nullptr;
                     return page && t.focusIn(page->field());
                 },
                 test::patience));
             t.typeText("hello");
             ASSERT_TRUE(runMainLoopUntil([&] { return page->field().get_text().raw() == "hello"; }, test::patience));
             // What the page's Ask button hands over.
             t.view().ask("hello");
             ASSERT_TRUE(runMainLoopUntil(
                 [&] { return panelOf(t.view()) && panelOf(t.view())->lastQuestion() == "hello"; }, test::patience));
         },
         [](KeyFocusTest& t) { return t.tavvi_->answer().get().find("an answer") != std::string::npos; },
         [](KeyFocusTest& t) {
             ASSERT_TRUE(t.clickedInto(*t.rowOf(t.store().tabs.get().front())));
         },
         [](KeyFocusTest& t) { return t.store().active() == t.store().tabs.get().front(); }},
    };
    runOverlayCases(cases);
}

// Ctrl+W leaves the keys on the page shown next, whichever tab it closes
// and wherever the keys were: a middle tab, the last one, one in a group, or
// one whose row had the keys.
TEST_P(KeyReturnTest, AfterCtrlWTheKeysAreOnThePageShownNext) {
    const std::vector<OverlayCase> cases = {
        {"the middle of three tabs closed by Ctrl+W, its page clicked into",
         [](KeyFocusTest& t) {
             auto middle = t.store().newTab(t.page("second"), true);
             ASSERT_TRUE(finished(*middle, t.page("second")));
             t.store().newTab(t.page("third"), false);
             ASSERT_TRUE(runMainLoopUntil([&] { return t.view().card().pageContent()->tab() == middle; },
                                          test::patience));
             t.clickIntoPage();
         },
         [](KeyFocusTest& t) { return t.store().tabs.get().size() == 3; },
         [](KeyFocusTest& t) { t.key(XK_w, {XK_Control_L}); },
         [](KeyFocusTest& t) {
             return t.store().tabs.get().size() == 2 && t.view().card().pageContent()->tab() == t.store().active();
         },
         true},
        {"the last tab closed by Ctrl+W, its page clicked into",
         [](KeyFocusTest& t) {
             auto last = t.store().newTab(t.page("second"), true);
             ASSERT_TRUE(finished(*last, t.page("second")));
             t.clickIntoPage();
         },
         [](KeyFocusTest& t) { return t.store().tabs.get().size() == 2; },
         [](KeyFocusTest& t) { t.key(XK_w, {XK_Control_L}); },
         [](KeyFocusTest& t) {
             return t.store().tabs.get().size() == 1 && t.view().card().pageContent()->tab() == t.store().active();
         },
         true},
        {"a tab of a group closed by Ctrl+W, its page clicked into",
         [](KeyFocusTest& t) {
             auto first = t.store().active();
             auto second = t.store().newTab(t.page("second"), true);
             ASSERT_TRUE(finished(*second, t.page("second")));
             const auto group = t.store().newGroup(*first);
             t.store().moveToGroup(*second, group.id);
             t.clickIntoPage();
         },
         [](KeyFocusTest& t) { return t.store().tabs.get().size() == 2; },
         [](KeyFocusTest& t) { t.key(XK_w, {XK_Control_L}); },
         [](KeyFocusTest& t) {
             return t.store().tabs.get().size() == 1 && t.view().card().pageContent()->tab() == t.store().active();
         },
         true},
        {"a tab closed by Ctrl+W with the keys on its row",
         [](KeyFocusTest& t) {
             auto second = t.store().newTab(t.page("second"), true);
             ASSERT_TRUE(finished(*second, t.page("second")));
             BrowserTabRow* row = t.rowOf(second);
             ASSERT_NE(row, nullptr);
             row->grab_focus();
         },
         [](KeyFocusTest& t) { return t.focusIn(*t.rowOf(t.store().active())); },
         [](KeyFocusTest& t) { t.key(XK_w, {XK_Control_L}); },
         [](KeyFocusTest& t) {
             return t.store().tabs.get().size() == 1 && t.view().card().pageContent()->tab() == t.store().active();
         },
         true},
    };
    runOverlayCases(cases);
}

// The popovers, menus and windows the browser opens over a page hand the
// keys back to the page they were in when they close, however they were
// opened and closed: the keys reach the page at once, with no click.
TEST_P(KeyReturnTest, AfterEachMenuOrWindowClosesTheKeysGoBackToThePage) {
    const auto moreShown = [](KeyFocusTest& t) {
        auto* popover = t.bar().moreMenu().get_popover();
        return popover && popover->get_mapped();
    };
    const auto moreGone = [](KeyFocusTest& t) { return !t.bar().moreMenu().get_popover()->get_visible(); };
    const auto tabMenu = [](KeyFocusTest& t) {
        auto* row = t.rowOf(t.store().active());
        return row ? ContextPopover::find(*row, TabContextMenu::actionPrefix) : nullptr;
    };
    const auto tabMenuShown = [tabMenu](KeyFocusTest& t) { return tabMenu(t) && tabMenu(t)->isOpen(); };
    const auto tabMenuGone = [tabMenu](KeyFocusTest& t) { return tabMenu(t) && !tabMenu(t)->isOpen(); };
    const auto groupMenu = [](KeyFocusTest& t) -> ContextPopover* {
        const auto& groups = t.store().groups.get();
        GroupHeader* header = groups.empty() ? nullptr : t.view().column().header(groups.front().id);
        return header ? ContextPopover::find(*header, "group") : nullptr;
    };
    const auto groupMenuShown = [groupMenu](KeyFocusTest& t) { return groupMenu(t) && groupMenu(t)->isOpen(); };
    const auto groupMenuGone = [groupMenu](KeyFocusTest& t) { return groupMenu(t) && !groupMenu(t)->isOpen(); };
    const auto windowShown = [](Gtk::Window* (*window)()) {
        return [window](KeyFocusTest&) { return window() && window()->get_mapped(); };
    };
    const auto windowGone = [](Gtk::Window* (*window)()) {
        return [window](KeyFocusTest&) { return window() && !window()->get_visible(); };
    };
    const auto escapeIn = [](Gtk::Window* (*window)()) {
        return [window](KeyFocusTest&) { ASSERT_TRUE(test::realKey(*window(), XK_Escape, {})); };
    };
    const auto closeButtonIn = [](Gtk::Window* (*window)()) {
        return [window](KeyFocusTest& t) {
            Gtk::Button* close = closeButtonOf(*window());
            ASSERT_NE(close, nullptr) << "the window has no close button";
            ASSERT_TRUE(t.clickedInto(*close));
        };
    };
    const auto siteInfoShown = [](KeyFocusTest& t) { return t.view().siteInfo().popover().get_mapped(); };
    const auto siteInfoGone = [](KeyFocusTest& t) { return !t.view().siteInfo().popover().get_visible(); };
    // The menu hangs from the chip it was opened on, inside the switcher.
    const auto profileMenu = [](KeyFocusTest& t) -> Gtk::PopoverMenu* {
        ProfileSwitcher* switcher = t.view().profileSwitcher();
        std::vector<Gtk::Widget*> pending;
        if (switcher)
            pending.push_back(switcher);
        while (!pending.empty()) {
            Gtk::Widget* widget = pending.back();
            pending.pop_back();
            if (auto* menu = dynamic_cast<Gtk::PopoverMenu*>(widget))
                return menu;
            for (Gtk::Widget* child = widget->get_first_child(); child; child = child->get_next_sibling())
                pending.push_back(child);
        }
        return nullptr;
    };
    const auto profileMenuShown = [profileMenu](KeyFocusTest& t) {
        return profileMenu(t) && profileMenu(t)->get_mapped();
    };
    const auto profileMenuGone = [profileMenu](KeyFocusTest& t) {
        return profileMenu(t) && !profileMenu(t)->get_visible();
    };
    Gtk::Window* (*settings)() = [] { return SettingsWindow::shared().window(); };
    Gtk::Window* (*import)() = [] { return ImportWindow::shared().window(); };
    const auto fromTheApplicationMenu = [](std::string item) {
        return [item](KeyFocusTest& t) {
            t.giveApplicationMenu();
            t.clickIntoPage();
            t.pickFromTheApplicationMenu(item);
        };
    };
    const std::vector<OverlayCase> cases = {
        {"the More menu from F10, by Escape",
         [](KeyFocusTest& t) {
             t.clickIntoPage();
             t.key(XK_F10);
         },
         moreShown, [](KeyFocusTest& t) { t.key(XK_Escape); }, moreGone, true},
        {"the More menu from its button, by Escape",
         [](KeyFocusTest& t) {
             t.clickIntoPage();
             ASSERT_TRUE(t.clickedInto(t.bar().moreMenu()));
         },
         moreShown, [](KeyFocusTest& t) { t.key(XK_Escape); }, moreGone, true},
        {"a tab's menu, by Escape",
         [](KeyFocusTest& t) {
             t.clickIntoPage();
             ASSERT_TRUE(test::realClicks(*t.rowOf(t.store().active()), 3, 1));
         },
         tabMenuShown, [](KeyFocusTest& t) { t.key(XK_Escape); }, tabMenuGone, true},
        {"a group's menu, by Escape",
         [](KeyFocusTest& t) {
             const auto group = t.store().newGroup(*t.store().active());
             GroupHeader* header = nullptr;
             ASSERT_TRUE(runMainLoopUntil(
                 [&] { return (header = t.view().column().header(group.id)) && header->get_mapped(); },
                 test::patience));
             t.clickIntoPage();
             ASSERT_TRUE(test::realClicks(*header, 3, 1));
         },
         groupMenuShown, [](KeyFocusTest& t) { t.key(XK_Escape); }, groupMenuGone, true},
        {"site information from a click, by Escape",
         [](KeyFocusTest& t) {
             t.clickIntoPage();
             ASSERT_TRUE(t.clickedInto(t.view().siteInfo().button()));
         },
         siteInfoShown, [](KeyFocusTest& t) { t.key(XK_Escape); }, siteInfoGone, true},
        {"site information from its key, by Escape",
         [](KeyFocusTest& t) {
             t.clickIntoPage();
             // The page has had the click (it takes the keys again as it
             // answers a press) before the keys move on, as a hand's do.
             t.keysSettle(*t.store().active());
             Gtk::Button& button = t.view().siteInfo().button();
             button.grab_focus();
             ASSERT_TRUE(runMainLoopUntil([&] { return t.window_->get_focus() == &button; }, test::patience));
             t.key(XK_space);
         },
         siteInfoShown, [](KeyFocusTest& t) { t.key(XK_Escape); }, siteInfoGone, false,
         [](KeyFocusTest& t) { return t.window_->get_focus() == &t.view().siteInfo().button(); }},
        {"a profile's menu, by Escape",
         [](KeyFocusTest& t) {
             ProfileSwitcher* switcher = t.view().profileSwitcher();
             ASSERT_TRUE(switcher && !switcher->chips().empty()) << "the window shows no profile";
             t.clickIntoPage();
             ASSERT_TRUE(test::realClicks(*switcher->chips().front(), 3, 1));
         },
         profileMenuShown, [](KeyFocusTest& t) { t.key(XK_Escape); }, profileMenuGone, true},
        {"Settings from the More menu, by Escape", fromTheApplicationMenu("Settings\u2026"),
         windowShown(settings), escapeIn(settings), windowGone(settings), true},
        {"Settings from the More menu, by its close button", fromTheApplicationMenu("Settings\u2026"),
         windowShown(settings), closeButtonIn(settings), windowGone(settings), true},
        {"Import from the More menu, by Escape", fromTheApplicationMenu("Import from Another Browser\u2026"),
         windowShown(import), escapeIn(import), windowGone(import), true},
        {"Settings shown over the page, by Escape",
         [](KeyFocusTest& t) {
             t.clickIntoPage();
             SettingsWindow::shared().show({}, t.window_.get());
         },
         windowShown(settings), escapeIn(settings), windowGone(settings), true},
    };
    runOverlayCases(cases);
}

// The rewind panel opened by the pointer resting on Back leaves the keys in
// the page while it shows, and what they type reaches the page; it closes
// on Escape with the pointer still on Back, or on a click into the page,
// and stays closed, and what is typed next reaches the page.
TEST_P(KeyReturnTest, TheRewindPanelLeavesTheKeysInThePage) {
    openWindow(false, 1280, 820);
    loadKeyPage();
    test::InputHold hold;
    BrowserNavButtons& nav = bar().navButtons();
    auto tab = store().active();
    Gtk::Widget& web = tab->webView().widget();
    struct Closing {
        const char* what;
        Step close;
    };
    const Closing closings[] = {
        {"by Escape with the pointer on Back", [](KeyFocusTest& t) { t.key(XK_Escape); }},
        {"by a click into the page",
         [](KeyFocusTest& t) { ASSERT_TRUE(t.clickedInto(t.store().active()->webView().widget())); }},
    };
    for (std::size_t i = 0; i < std::size(closings); ++i) {
        SCOPED_TRACE(closings[i].what);
        clickIntoPage();
        // From the page onto Back, as a hand moves.
        ASSERT_TRUE(test::realPointerOver(view(), 0, 100));
        ASSERT_TRUE(test::waitForFrames(view()));
        ASSERT_TRUE(test::realPointerMove(nav.backButton()));
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return nav.rewindOpen() && nav.rewindView() && nav.rewindView()->get_mapped(); }, test::patience))
            << "resting on Back did not open the rewind panel";
        EXPECT_TRUE(focusIn(web)) << "the panel took the keys: they are on " << describe(view(), window_->get_focus());
        // What is typed meanwhile reaches the page.
        const std::string letter = i == 0 ? "r" : "s";
        typeText(letter);
        EXPECT_TRUE(runMainLoopUntil([&] { return tab->title() == "Page keys " + letter; }, test::patience))
            << "a letter typed while it showed did not reach the page";

        closings[i].close(*this);
        ASSERT_TRUE(runMainLoopUntil([&] { return !nav.rewindOpen(); }, test::patience)) << "it did not close";
        // Closed it stays, though the pointer may still be on Back.
        ASSERT_TRUE(test::waitForFrames(view(), 3));
        ASSERT_TRUE(test::runPendingWork());
        EXPECT_FALSE(nav.rewindOpen()) << "it opened again by itself";
        EXPECT_TRUE(runMainLoopUntil([&] { return focusIn(web); }, test::patience))
            << "the keys did not stay in the page: they are on " << describe(view(), window_->get_focus());
        keysSettle(*tab);
        typeText("q");
        EXPECT_TRUE(runMainLoopUntil([&] { return tab->title() == "Page keys q"; }, test::patience))
            << "a letter typed after it closed did not reach the page";
        if (HasFailure())
            return;
    }
    ctrlLThenTypeAnAddressLoadsIt("typed");
}

// The page's own pop-ups (a <select> list, a script's question) are the
// page's: when one closes, the keys stay in the page, where the page puts
// them, and Tab, Space and a word typed next go on through its form.
TEST_P(KeyReturnTest, APagesOwnPopUpLeavesTheKeysInThePage) {
    openWindow(false, 1280, 820);
    test::InputHold hold;
    // Return in the first field asks the page's question; its answer goes
    // into the title. Each case has the form at an address of its own, so
    // that the wait for its load can't be met by the page before.
    const auto serveForm = [this](const std::string& name) {
        server_.serve("/" + name, 200, "text/html",
                      "<html><head><title>Page " + name + "</title></head><body>"
                      "<input id=f><select id=s><option>one</option><option>two</option><option>three</option>"
                      "</select><input type=checkbox id=c><input id=g>"
                      "<script>f.addEventListener('keydown', e => { if (e.key == 'Enter') "
                      "document.title += ' ' + confirm('Sure?'); });"
                      "addEventListener('click', () => document.body.dataset.clicked = 'yes');</script></body></html>");
    };
    const auto read = [this](const std::string& expression) {
        return test::evaluatePageJson(WEBKIT_WEB_VIEW(store().active()->webView().widget().gobj()), expression);
    };
    // The page's pop-up: a popover or a dialog WebKit puts in the web view
    // (beside the text view it always has for input methods).
    const auto popUpShows = [](Gtk::Widget& web) {
        for (Gtk::Widget* child = web.get_first_child(); child; child = child->get_next_sibling())
            if (child->get_mapped() && !GTK_IS_TEXT_VIEW(child->gobj()))
                return true;
        return false;
    };
    // Tab from the first field onto the select, and Space opens its list.
    const auto openTheList = [&](KeyFocusTest& t) {
        t.key(XK_Tab);
        ASSERT_TRUE(runMainLoopUntil([&] { return read("document.activeElement.id") == "\"s\""; }, test::patience));
        t.key(XK_space);
        ASSERT_TRUE(runMainLoopUntil([&] { return popUpShows(t.store().active()->webView().widget()); },
                                     test::patience))
            << "Space did not open the list";
    };
    struct Case {
        const char* what;
        Step openAndClose;
        // Tabs from where the pop-up leaves the page's focus to the checkbox.
        int tabsToCheckbox;
    };
    const Case cases[] = {
        {"a select list, an option picked by keys",
         [&](KeyFocusTest& t) {
             openTheList(t);
             if (t.HasFatalFailure())
                 return;
             Gtk::Widget& web = t.store().active()->webView().widget();
             t.key(XK_Down);
             t.key(XK_Return);
             ASSERT_TRUE(runMainLoopUntil([&] { return read("s.value") == "\"two\""; }, test::patience))
                 << "the option was not picked";
             ASSERT_TRUE(runMainLoopUntil([&] { return !popUpShows(web); }, test::patience))
                 << "the list did not close";
         },
         1},
        {"a select list, closed by Escape",
         [&](KeyFocusTest& t) {
             openTheList(t);
             if (t.HasFatalFailure())
                 return;
             Gtk::Widget& web = t.store().active()->webView().widget();
             t.key(XK_Escape);
             ASSERT_TRUE(runMainLoopUntil([&] { return !popUpShows(web); }, test::patience))
                 << "Escape did not close the list";
         },
         1},
        {"the page's confirm(), answered by Return",
         [&](KeyFocusTest& t) {
             t.key(XK_Return);
             Gtk::Widget& web = t.store().active()->webView().widget();
             ASSERT_TRUE(runMainLoopUntil([&] { return popUpShows(web); }, test::patience))
                 << "Return did not ask the page's question";
             t.key(XK_Return);
             ASSERT_TRUE(runMainLoopUntil([&] { return t.store().active()->title().ends_with(" true"); },
                                          test::patience))
                 << "Return did not answer the question";
         },
         2},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string form = "form" + std::to_string(i);
        serveForm(form);
        store().open(server_.url("/" + form), false);
        auto tab = store().active();
        ASSERT_TRUE(finished(*tab, *Url::parse(server_.url("/" + form))));
        Gtk::Widget& web = tab->webView().widget();
        clickIntoPage();
        // The click has reached the page, and blurs nothing after the focus
        // given below.
        ASSERT_TRUE(runMainLoopUntil([&] { return read("document.body.dataset.clicked") == "\"yes\""; },
                                     test::patience))
            << "the page never had the click";
        ASSERT_EQ(read("(f.focus(), document.activeElement.id)"), "\"f\"");
        typeText("ab");
        ASSERT_TRUE(runMainLoopUntil([&] { return read("f.value") == "\"ab\""; }, test::patience))
            << "the page's field did not take the keys";
        c.openAndClose(*this);
        if (HasFatalFailure())
            return;
        // GTK moves the keys out of a pop-up that went with the next frame.
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return window_->get_focus() && window_->get_focus()->get_root() == window_.get(); },
            test::patience));
        EXPECT_TRUE(focusIn(web)) << "the keys left the page for " << describe(view(), window_->get_focus());
        for (int i = 0; i < c.tabsToCheckbox; ++i)
            key(XK_Tab);
        key(XK_space);
        EXPECT_TRUE(runMainLoopUntil([&] { return read("c.checked") == "true"; }, test::patience))
            << "Space did not tick the page's checkbox; the keys are on "
            << describe(view(), window_->get_focus());
        key(XK_Tab);
        typeText("word");
        EXPECT_TRUE(runMainLoopUntil([&] { return read("g.value") == "\"word\""; }, test::patience))
            << "the word did not reach the page's field; it reads " << read("g.value") << " and the keys are on "
            << describe(view(), window_->get_focus());
        EXPECT_EQ(store().tabs.get().size(), 1u) << "the keys opened a tab";
        EXPECT_FALSE(view().state().commandOpen.get());
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Desks, KeyReturnTest, testing::Values(test::Desk::bare, test::Desk::openbox), test::deskName);

// The window's own keys on a page whose web process its own script keeps
// busy, run on the bare display and under a window manager.
class BusyPageKeysTest : public test::OnDesk<KeyFocusTest> {
  protected:
    // A page titled "Page <name>" with a text field over the whole of it
    // that has the page's keys. It notes every printable key it is given,
    // "^" before one typed with Control; `script` runs after.
    BrowserStore::TabPtr loadFieldPage(const std::string& name, const std::string& script = "") {
        server_.serve("/" + name, 200, "text/html",
                      "<html><head><title>Page " + name + "</title></head><body style='margin:0'>"
                      "<input id='field' autofocus "
                      "style='position:fixed;left:0;top:0;width:100%;height:100%;border:0'>"
                      "<script>var typed = '';"
                      "addEventListener('keydown', e => { if (e.key.length == 1) "
                      "typed += (e.ctrlKey ? '^' : '') + e.key; }, true);" +
                          script + "</script></body></html>");
        store().open(server_.url("/" + name), false);
        auto tab = store().active();
        EXPECT_TRUE(finished(*tab, *Url::parse(server_.url("/" + name))));
        return tab;
    }

    // A field page that keeps its web process busy 1.2 s of every 1.3 s.
    BrowserStore::TabPtr loadBusyPage() {
        return loadFieldPage("busy",
                             "function spin() { const end = Date.now() + 1200; while (Date.now() < end) {} "
                             "setTimeout(spin, 100); }"
                             "addEventListener('load', () => { document.getElementById('field').focus(); "
                             "setTimeout(spin, 100); });");
    }

    // What the page was given: its notes of the keys and its field's text.
    static std::string pageGot(BrowserTab& tab) {
        return test::evaluatePageJson(WEBKIT_WEB_VIEW(tab.webView().widget().gobj()),
                                      "[typed, document.getElementById('field').value]");
    }

    // The same, leaving out the notes of `key` typed with Control: the page
    // is given such a key itself, and may answer it after a script the test
    // runs (WebKit sends a page a key once it has answered the one before,
    // and a script at once).
    static std::string pageGotBesides(BrowserTab& tab, char key) {
        return test::evaluatePageJson(WEBKIT_WEB_VIEW(tab.webView().widget().gobj()),
                                      std::string("[typed.split('^") + key +
                                          "').join(''), document.getElementById('field').value]");
    }

    // Types text at a hand's pace, a key every `pace`, the window at its
    // work between them.
    void typePaced(const std::string& text, std::chrono::milliseconds pace) {
        for (char c : text) {
            typeText(std::string(1, c));
            runMainLoopUntil([] { return false; }, pace);
        }
    }

    // Whether a page has answered: see stall().
    struct Answer {
        bool given = false;
    };
    // Runs a script in the page that goes on without a break for 15 s, long
    // past the window's answer to a key, and answers once it ends: the page
    // answers no key before.
    static std::shared_ptr<Answer> stall(BrowserTab& tab) {
        const auto answer = std::make_shared<Answer>();
        webkit_web_view_evaluate_javascript(
            WEBKIT_WEB_VIEW(tab.webView().widget().gobj()),
            "const end = Date.now() + 15000; while (Date.now() < end) {} 1", -1, nullptr, nullptr, nullptr,
            [](GObject*, GAsyncResult*, gpointer data) {
                auto* held = static_cast<std::shared_ptr<Answer>*>(data);
                (*held)->given = true;
                delete held;
            },
            new std::shared_ptr<Answer>(answer));
        return answer;
    }

    // Puts the keys into the busy page's field with a click, as a user does.
    void keysIntoField(BrowserTab& tab) {
        Gtk::Widget& web = tab.webView().widget();
        ASSERT_TRUE(clickedInto(web));
        ASSERT_TRUE(runMainLoopUntil([&] { return focusIn(web); }, test::patience))
            << "the click did not give the page the keys";
        // The page takes the click in one of its breaks.
        EXPECT_TRUE(runMainLoopUntil(
            [&] {
                return test::evaluatePageJson(WEBKIT_WEB_VIEW(web.gobj()), "document.activeElement.id") ==
                       "\"field\"";
            },
            test::patience))
            << "the page's field never had the keys";
    }

    // The same once the page has given its field the keys itself, and until
    // the page has had the click: the field's autofocus or a click that
    // reaches the page late would take the keys back from whatever the page
    // has given them to since.
    void keysIntoFieldByClick(BrowserTab& tab) {
        WebKitWebView* web = WEBKIT_WEB_VIEW(tab.webView().widget().gobj());
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return test::evaluatePageJson(web, "document.activeElement.id") == "\"field\""; },
            test::patience))
            << "the page's field never took the keys of itself";
        test::evaluatePageJson(web, "addEventListener('click', () => document.body.dataset.clicked = 'yes')");
        keysIntoField(tab);
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return test::evaluatePageJson(web, "document.body.dataset.clicked") == "\"yes\""; },
            test::patience))
            << "the page never had the click";
    }
};

// Ctrl+T and Ctrl+L are the window's as they are pressed: on a page kept
// busy by its script, with a field in it that has the keys, what is typed
// right after goes whole and in order into the command bar, and none of it
// reaches the page, then or when the page catches up with its keys.
TEST_P(BusyPageKeysTest, WhatIsTypedAfterCtrlTOrCtrlLGoesToTheCommandBarAndNotToThePage) {
    struct Case {
        const char* what;
        unsigned int keysym;
        std::string typed;
    };
    const Case cases[] = {
        {"Ctrl+T", XK_t, "zqwert0yuiop"},
        {"Ctrl+L", XK_l, "zqwert1yuiop"},
    };
    openWindow(false, 1280, 820);
    auto busy = loadBusyPage();
    test::InputHold hold;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store().select(*busy);
        keysIntoField(*busy);
        if (HasFatalFailure())
            return;
        key(c.keysym, {XK_Control_L});
        typeText(c.typed);
        const auto barReads = [&] {
            auto* body = view().notch().body();
            return body ? body->commandBar().field().get_text().raw() : std::string("(no bar)");
        };
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return view().state().commandOpen.get() && barReads() == c.typed; }, test::patience))
            << "the command bar reads \"" << barReads() << "\"";
        // Once the page has answered every key it was given, none of them
        // has reached the bar out of turn.
        keysSettle(*busy);
        EXPECT_EQ(barReads(), c.typed);
        EXPECT_EQ(pageGot(*busy), "[\"\",\"\"]") << "the busy page was given keys typed after " << c.what;
        key(XK_Escape);
        ASSERT_TRUE(runMainLoopUntil([&] { return !view().state().commandOpen.get(); }, test::patience));
    }
}

// Ctrl+W closes a page busy with its script at once, without waiting for the
// page to answer its keys.
TEST_P(BusyPageKeysTest, CtrlWClosesABusyPageAtOnce) {
    openWindow(false, 1280, 820);
    load("a");
    auto busy = loadBusyPage();
    test::InputHold hold;
    keysIntoField(*busy);
    if (HasFatalFailure())
        return;
    const auto answer = stall(*busy);
    bool answeredAtClose = true;
    bool closed = false;
    auto watch = store().tabs.signalChanged().connect([&] {
        const auto& tabs = store().tabs.get();
        if (!closed && std::find(tabs.begin(), tabs.end(), busy) == tabs.end()) {
            closed = true;
            answeredAtClose = answer->given;
        }
    });
    key(XK_w, {XK_Control_L});
    EXPECT_TRUE(runMainLoopUntil([&] { return closed; }, test::patience))
        << "Ctrl+W did not close the busy page";
    watch.disconnect();
    EXPECT_FALSE(answeredAtClose) << "the tab closed only once its page had answered";
}

// The window keys a page may use first, each with the field of what it
// opens and how a user closes it again.
struct Opening {
    const char* what;
    unsigned int keysym;
    std::function<Gtk::Entry*(KeyFocusTest&)> field;
    std::function<void(KeyFocusTest&)> close;
    std::function<bool(KeyFocusTest&)> closed;
};

std::vector<Opening> openings() {
    return {
        {"Ctrl+F", XK_f,
         [](KeyFocusTest& t) { return t.view().card().findBar() ? &t.view().card().findBar()->field() : nullptr; },
         [](KeyFocusTest& t) { t.key(XK_Escape); },
         [](KeyFocusTest& t) { return !t.view().state().findOpen.get(); }},
        {"Ctrl+J", XK_j, [](KeyFocusTest& t) { return panelOf(t.view()) ? &panelOf(t.view())->field() : nullptr; },
         [](KeyFocusTest& t) { t.key(XK_j, {XK_Control_L}); },
         [](KeyFocusTest& t) { return t.view().assistantPanel() == nullptr; }},
        {"Ctrl+H", XK_h,
         [](KeyFocusTest& t) {
             return t.view().card().library() ? &t.view().card().library()->searchField() : nullptr;
         },
         [](KeyFocusTest& t) {
             ASSERT_TRUE(t.clickedInto(t.view().card().library()->sidebar().backButton()));
         },
         [](KeyFocusTest& t) { return t.view().card().library() == nullptr; }},
    };
}

// What the field of what a key opened reads, for a failure's message.
std::string reads(KeyFocusTest& t, const Opening& opening) {
    Gtk::Entry* field = opening.field(t);
    return field ? "\"" + field->get_text().raw() + "\"" : std::string("(not open)");
}

// Ctrl+F, Ctrl+J and Ctrl+H go to the page first, which may use them; on a
// page kept busy by its script, with a field in it that has the keys, what
// is typed right after at a hand's pace goes whole into what the key opens
// once the page hands the key back or takes too long, and none of it into
// the page, then or when the page catches up with its keys.
TEST_P(BusyPageKeysTest, WhatIsTypedAfterAKeyThePageMayUseFirstGoesWholeToWhatItOpens) {
    openAssistedWindow();
    auto busy = loadBusyPage();
    test::InputHold hold;
    for (const Opening& opening : openings()) {
        SCOPED_TRACE(opening.what);
        const std::string word = std::string("gamut") + opening.what[5];
        keysIntoField(*busy);
        if (HasFatalFailure())
            return;
        key(opening.keysym, {XK_Control_L});
        typePaced(word, 100ms);
        EXPECT_TRUE(runMainLoopUntil(
            [&] {
                Gtk::Entry* field = opening.field(*this);
                return field && focusIn(*field) && field->get_text().raw() == word;
            },
            test::patience))
            << "it reads " << reads(*this, opening) << "; the keys are on "
            << describe(view(), window_->get_focus());
        keysSettle(*busy);
        EXPECT_EQ(reads(*this, opening), "\"" + word + "\"");
        // The page was given the key itself, and nothing after it.
        EXPECT_EQ(pageGotBesides(*busy, static_cast<char>(opening.keysym)), "[\"\",\"\"]")
            << "the busy page was given keys typed after " << opening.what;
        opening.close(*this);
        ASSERT_TRUE(runMainLoopUntil([&] { return opening.closed(*this); }, test::patience)) << "it did not close";
        test::evaluatePageJson(WEBKIT_WEB_VIEW(busy->webView().widget().gobj()), "typed = ''");
    }
}

// A page that answers no key for a long while loses a window key it may use
// first: the window opens the panel at once, with what was typed after the
// key in it, and when the page at last hands the key back it is dropped:
// the panel stays open with the word.
TEST_P(BusyPageKeysTest, APageThatDoesNotAnswerLosesTheKeyAndItsLateAnswerIsDropped) {
    openAssistedWindow();
    auto busy = loadBusyPage();
    test::InputHold hold;
    keysIntoField(*busy);
    if (HasFatalFailure())
        return;
    const auto answer = stall(*busy);
    key(XK_j, {XK_Control_L});
    typePaced("quorum", 100ms);
    const auto panelReads = [&] {
        auto* panel = panelOf(view());
        return panel ? "\"" + panel->field().get_text().raw() + "\"" : std::string("(no panel)");
    };
    EXPECT_TRUE(runMainLoopUntil([&] { return panelReads() == "\"quorum\"" || answer->given; }, test::patience));
    EXPECT_FALSE(answer->given) << "the panel opened only once the page had answered; it reads " << panelReads();
    EXPECT_EQ(panelReads(), "\"quorum\"");
    ASSERT_TRUE(runMainLoopUntil([&] { return answer->given; }, test::patience)) << "the page never answered";
    keysSettle(*busy);
    EXPECT_TRUE(view().state().tavviOpen.get()) << "the page's late answer closed the panel again";
    EXPECT_EQ(panelReads(), "\"quorum\"");
    EXPECT_EQ(pageGotBesides(*busy, 'j'), "[\"\",\"\"]");
}

// On an ordinary page with the keys in its field, under load: Ctrl+L, a few
// letters and Escape bring the keys back to the page's field, and Ctrl+F
// and a word typed fast after it put the word whole into the find bar;
// Ctrl+F straight from the page's field the same.
TEST_P(BusyPageKeysTest, AWordTypedFastAfterCtrlFGoesWholeToTheFindBar) {
    openWindow(false, 1280, 820);
    auto tab = loadFieldPage("field");
    if (HasFailure())
        return;
    test::InputHold hold;
    test::CpuLoad load;
    ASSERT_TRUE(load.running()) << load.trouble();
    keysIntoField(*tab);
    if (HasFatalFailure())
        return;
    const std::string words[] = {"lantern", "meadow", "harbour", "cobalt"};
    for (std::size_t i = 0; i < std::size(words); ++i) {
        const bool throughTheBar = i % 2 == 0;
        SCOPED_TRACE(std::string(throughTheBar ? "after Ctrl+L and Escape: " : "from the page's field: ") + words[i]);
        if (throughTheBar) {
            key(XK_l, {XK_Control_L});
            typePaced("xyz", 30ms);
            key(XK_Escape);
        }
        key(XK_f, {XK_Control_L});
        typePaced(words[i], 30ms);
        const auto findReads = [&] {
            auto* bar = view().card().findBar();
            return bar ? "\"" + bar->field().get_text().raw() + "\"" : std::string("(no find bar)");
        };
        EXPECT_TRUE(runMainLoopUntil([&] { return findReads() == "\"" + words[i] + "\""; }, test::patience))
            << "the find bar reads " << findReads();
        keysSettle(*tab);
        EXPECT_EQ(findReads(), "\"" + words[i] + "\"");
        // The page may have been given Ctrl+F itself (after Escape, the keys
        // may reach it only after the key), never what followed.
        EXPECT_EQ(pageGotBesides(*tab, 'f'), "[\"\",\"\"]") << "the page was given keys typed after Ctrl+F";
        // Back to the page's field, its notes cleared.
        key(XK_Escape);
        ASSERT_TRUE(runMainLoopUntil([&] { return !view().state().findOpen.get(); }, test::patience));
        ASSERT_TRUE(runMainLoopUntil([&] { return focusIn(tab->webView().widget()); }, test::patience))
            << "the keys did not go back to the page";
        test::evaluatePageJson(WEBKIT_WEB_VIEW(tab->webView().widget().gobj()), "typed = ''");
        if (HasFailure())
            return;
    }
}

// A page that uses Ctrl+F itself (a web editor's own find) keeps it and the
// word typed after it, and the window opens nothing.
TEST_P(BusyPageKeysTest, APageThatClaimsCtrlFKeepsItAndTheWordTypedAfter) {
    openWindow(false, 1280, 820);
    // The page's answer alone decides here, however slow the machine: the
    // window's own limit on it is tested above.
    view().setAnswerLimit(std::chrono::duration_cast<std::chrono::milliseconds>(test::patience));
    auto tab = loadFieldPage("editor", "addEventListener('keydown', e => { "
                                       "if (e.ctrlKey && e.key == 'f') { e.preventDefault(); typed += '!'; } });");
    if (HasFailure())
        return;
    test::InputHold hold;
    test::CpuLoad load;
    ASSERT_TRUE(load.running()) << load.trouble();
    keysIntoField(*tab);
    if (HasFatalFailure())
        return;
    key(XK_f, {XK_Control_L});
    typePaced("tundra", 30ms);
    EXPECT_TRUE(runMainLoopUntil([&] { return pageGot(*tab) == "[\"^f!tundra\",\"tundra\"]"; }, test::patience))
        << "the page got " << pageGot(*tab);
    keysSettle(*tab);
    EXPECT_FALSE(view().state().findOpen.get()) << "the window opened the find bar over the page's own find";
    EXPECT_TRUE(focusIn(tab->webView().widget())) << "the keys left the page";
    EXPECT_EQ(pageGot(*tab), "[\"^f!tundra\",\"tundra\"]");
}

// A page whose handler of a window key it may use first shows a dialog (a
// web app's "go to line" box) answers the key with it: the window opens
// nothing, and what is typed after the key goes to the dialog, Return
// included, however long the page's script waits inside it. The dialog's
// answer reaches the page's script, which then titles the page with it.
TEST_P(BusyPageKeysTest, ADialogThePageShowsForAWindowKeyTakesWhatIsTypedAfter) {
    struct Case {
        const char* what;
        unsigned int keysym;
        // Runs in the page's keydown handler of the key, `e`.
        const char* handler;
        std::string typed;
        std::string title;
    };
    const Case cases[] = {
        {"prompt() for Ctrl+F", XK_f, "document.title = 'Answer ' + prompt('Go to line');", "42", "Answer 42"},
        {"prompt() for Ctrl+J", XK_j, "document.title = 'Answer ' + prompt('Ask');", "gamut", "Answer gamut"},
        {"alert() for Ctrl+F after cancelling it", XK_f,
         "e.preventDefault(); alert('Saved'); document.title = 'Answer closed';", "tundra", "Answer closed"},
    };
    openAssistedWindow();
    // Only the dialog answers the key, however slow the machine: the limit
    // on a page that does not answer at all is tested above.
    view().setAnswerLimit(std::chrono::duration_cast<std::chrono::milliseconds>(test::patience));
    test::InputHold hold;
    int count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char letter = static_cast<char>(c.keysym);
        auto tab = loadFieldPage("dialog" + std::to_string(++count),
                                 std::string("addEventListener('keydown', e => { if (e.ctrlKey && e.key == '") +
                                     letter + "') { " + c.handler + " } });");
        keysIntoFieldByClick(*tab);
        if (HasFatalFailure())
            return;
        key(c.keysym, {XK_Control_L});
        typePaced(c.typed, 30ms);
        key(XK_Return);
        EXPECT_TRUE(runMainLoopUntil([&] { return tab->title() == c.title; }, test::patience))
            << "the page is titled \"" << tab->title() << "\"; the keys are on "
            << describe(view(), window_->get_focus());
        const auto windowOpenedNothing = [&] {
            EXPECT_FALSE(view().state().findOpen.get()) << "the find bar opened over the page's dialog";
            EXPECT_EQ(view().card().findBar(), nullptr);
            EXPECT_FALSE(view().state().tavviOpen.get()) << "the assistant opened over the page's dialog";
            EXPECT_EQ(view().assistantPanel(), nullptr);
        };
        windowOpenedNothing();
        // A dialog still up would hold every step below.
        if (HasFailure())
            return;
        // Back into the page as a user puts them there, wherever the closing
        // dialog left them, and once the page has handed the key back.
        clickIntoPage();
        keysSettle(*tab);
        EXPECT_EQ(tab->title(), c.title);
        windowOpenedNothing();
        // Nothing typed for the dialog reached the page behind it.
        EXPECT_EQ(pageGotBesides(*tab, letter), "[\"\",\"\"]");
        EXPECT_TRUE(focusIn(tab->webView().widget())) << "the keys left the page for "
                                                       << describe(view(), window_->get_focus());
        if (HasFailure())
            return;
    }
}

// A page that takes a window key in its keypress handler rather than its
// keydown one (an editor opening its own search box there) keeps it: the
// word typed after goes whole into the page's box, and the window opens
// nothing.
TEST_P(BusyPageKeysTest, APageThatCancelsTheKeypressOfAWindowKeyKeepsIt) {
    struct Case {
        const char* what;
        unsigned int keysym;
        std::string word;
    };
    const Case cases[] = {
        {"Ctrl+F", XK_f, "tundra"},
        {"Ctrl+J", XK_j, "quorum"},
        {"Ctrl+H", XK_h, "meadow"},
    };
    openAssistedWindow();
    // The page's answer alone decides here, however slow the machine.
    view().setAnswerLimit(std::chrono::duration_cast<std::chrono::milliseconds>(test::patience));
    test::InputHold hold;
    int count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char letter = static_cast<char>(c.keysym);
        auto tab = loadFieldPage("search" + std::to_string(++count),
                                 "const box = document.createElement('input');"
                                 "box.style = 'position:fixed;left:0;top:0;z-index:1;display:none';"
                                 "document.body.append(box);"
                                 "addEventListener('keypress', e => { if (e.ctrlKey && e.key == '" +
                                     std::string(1, letter) +
                                     "') { e.preventDefault(); box.style.display = 'block'; box.focus(); } });");
        keysIntoFieldByClick(*tab);
        if (HasFatalFailure())
            return;
        key(c.keysym, {XK_Control_L});
        typePaced(c.word, 30ms);
        const auto boxReads = [&] {
            return test::evaluatePageJson(WEBKIT_WEB_VIEW(tab->webView().widget().gobj()), "box.value");
        };
        EXPECT_TRUE(runMainLoopUntil([&] { return boxReads() == "\"" + c.word + "\""; }, test::patience))
            << "the page's box reads " << boxReads() << "; the keys are on " << describe(view(), window_->get_focus());
        keysSettle(*tab);
        EXPECT_EQ(boxReads(), "\"" + c.word + "\"");
        EXPECT_FALSE(view().state().findOpen.get()) << "the window opened the find bar over the page's box";
        EXPECT_FALSE(view().state().tavviOpen.get()) << "the window opened the assistant over the page's box";
        EXPECT_EQ(view().card().library(), nullptr) << "the window opened the library over the page's box";
        EXPECT_TRUE(focusIn(tab->webView().widget())) << "the keys left the page for "
                                                       << describe(view(), window_->get_focus());
        // The page's field behind the box has none of it.
        EXPECT_EQ(test::evaluatePageJson(WEBKIT_WEB_VIEW(tab->webView().widget().gobj()),
                                         "document.getElementById('field').value"),
                  "\"\"");
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Desks,
                         BusyPageKeysTest,
                         testing::Values(test::Desk::bare, test::Desk::openbox),
                         test::deskName);

// Whether a widget and every widget around it show: mapped, not see-through.
bool visiblyShown(Gtk::Widget& widget) {
    if (!widget.is_drawable())
        return false;
    for (Gtk::Widget* at = &widget; at; at = at->get_parent())
        if (at->get_opacity() <= 0.0)
            return false;
    return true;
}

template <class W>
W* around(Gtk::Widget* widget) {
    for (; widget; widget = widget->get_parent())
        if (auto* found = dynamic_cast<W*>(widget))
            return found;
    return nullptr;
}

// Tab from the page goes through the window's own controls, each showing
// where it lands, and comes round; Shift+Tab goes back; F10 opens the More
// menu.
TEST_F(KeyFocusTest, TabReachesTheWindowsControlsAndF10OpensTheMoreMenu) {
    openAssistedWindow();
    load("a");
    store().newTab(page("b"), false);
    test::InputHold hold;
    // From the first tab row, so the walk reaches the top bar before the page
    // (leaving a page is checked on its own below).
    BrowserTabRow* first = rowOf(store().tabs.get().front());
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return first->get_mapped(); }, test::patience));
    first->grab_focus();
    ASSERT_TRUE(runMainLoopUntil([&] { return focusIn(*first); }, test::patience));

    bool more = false, row = false, tavvi = false;
    std::vector<Gtk::Widget*> walk;
    for (int step = 0; step < 80 && !(more && row && tavvi); ++step) {
        Gtk::Widget* before = window_->get_focus();
        key(XK_Tab);
        ASSERT_TRUE(runMainLoopUntil([&] { return window_->get_focus() && window_->get_focus() != before; }, test::patience))
            << "Tab left the focus where it was, or nowhere, after " << walk.size() << " steps";
        Gtk::Widget* focus = window_->get_focus();
        EXPECT_TRUE(visiblyShown(*focus)) << "Tab landed on a " << G_OBJECT_TYPE_NAME(focus->gobj())
                                          << " that does not show";
        walk.push_back(focus);
        more = more || focusIn(bar().moreMenu());
        tavvi = tavvi || focusIn(bar().assistantButton());
        row = row || around<BrowserTabRow>(focus) != nullptr;
    }
    EXPECT_TRUE(more) << "Tab never reached the More button";
    EXPECT_TRUE(row) << "Tab never reached a tab row";
    EXPECT_TRUE(tavvi) << "Tab never reached the Tavvi button";

    // Shift+Tab goes back the way Tab came.
    ASSERT_GE(walk.size(), 2u);
    key(XK_Tab, {XK_Shift_L});
    EXPECT_TRUE(runMainLoopUntil([&] { return window_->get_focus() == walk[walk.size() - 2]; }, test::patience));

    // A row selects its tab with Return.
    BrowserTabRow* second = rowOf(store().tabs.get().back());
    ASSERT_NE(second, nullptr);
    second->grab_focus();
    ASSERT_TRUE(runMainLoopUntil([&] { return focusIn(*second); }, test::patience));
    key(XK_Return);
    EXPECT_TRUE(runMainLoopUntil([&] { return store().active() == store().tabs.get().back(); }, test::patience));

    key(XK_F10);
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return bar().moreMenu().get_popover() && bar().moreMenu().get_popover()->get_visible(); }, test::patience))
        << "F10 did not open the More menu";
    bar().moreMenu().popdown();
    EXPECT_TRUE(runMainLoopUntil([&] { return !bar().moreMenu().get_popover()->get_visible(); }, test::patience));
}

// Tab walks the window in reading order: the tab column, the top row from
// left to right (the bar's buttons, the notch's in its place between them),
// the page, then the open panel; Shift+Tab walks the same way back. The
// resting address is one stop, and Return on it opens the command bar; a
// profile's avatar is one stop too. The page is a stop by its link.
TEST_F(KeyFocusTest, TabWalksThePartsInReadingOrderAndShiftTabWalksBack) {
    openAssistedWindow();
    server_.serve("/a", 200, "text/html",
                  "<html><head><title>Page a</title></head><body><a href='#1'>a link</a></body></html>");
    load("a");
    store().newTab(page("b"), false);
    test::InputHold hold;
    key(XK_j, {XK_Control_L});
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto* panel = panelOf(view());
            return panel && focusIn(panel->field()) && view().assistantPlace().progress() == 1.0;
        },
        test::patience))
        << "Ctrl+J did not open the panel";
    Gtk::Widget& first = view().column().newTabButton();
    first.grab_focus();
    ASSERT_TRUE(runMainLoopUntil([&] { return window_->get_focus() == &first; }, test::patience));

    const char* const names[] = {"the tab column", "the top row", "the page", "the panel"};
    Gtk::Widget& address = view().notch().body()->pill().addressButton();
    std::vector<Gtk::Widget*> walk{&first};
    std::vector<int> parts{0};
    std::string path = names[0];
    double rowX = -1;
    while (parts.back() != 3) {
        ASSERT_LT(walk.size(), 120u) << "Tab never reached the panel: " << path;
        Gtk::Widget* before = window_->get_focus();
        key(XK_Tab);
        ASSERT_TRUE(
            runMainLoopUntil([&] { return window_->get_focus() && window_->get_focus() != before; }, test::patience))
            << "Tab left the focus where it was, or nowhere, after " << path;
        Gtk::Widget* focus = window_->get_focus();
        const int part = partOf(view(), focus);
        path += std::string(" > ") + (part < 0 ? G_OBJECT_TYPE_NAME(focus->gobj()) : names[part]);
        if (focus == &address)
            path += " (address)";
        ASSERT_GE(part, parts.back()) << "Tab went back against the reading order: " << path;
        EXPECT_EQ(dynamic_cast<Gtk::FlowBoxChild*>(focus), nullptr)
            << "Tab stopped on an avatar's place as well as on its button: " << path;
        if (part == 1) {
            graphene_rect_t bounds;
            ASSERT_TRUE(gtk_widget_compute_bounds(focus->gobj(), GTK_WIDGET(view().gobj()), &bounds));
            EXPECT_GT(bounds.origin.x, rowX) << "the top row is not walked from left to right: " << path;
            rowX = bounds.origin.x;
        }
        walk.push_back(focus);
        parts.push_back(part);
    }
    for (int part = 0; part < 3; ++part)
        EXPECT_NE(std::find(parts.begin(), parts.end(), part), parts.end())
            << "Tab passed over " << names[part] << ": " << path;
    const auto stops = [&](Gtk::Widget& widget) {
        return std::count_if(walk.begin(), walk.end(), [&](Gtk::Widget* w) { return w == &widget || w->is_ancestor(widget); });
    };
    EXPECT_EQ(stops(address), 1) << "the resting address is not one stop: " << path;
    // The notch stands in its place: after Reload, before the shelf.
    const auto at = [&](Gtk::Widget& widget) {
        return std::find_if(walk.begin(), walk.end(), [&](Gtk::Widget* w) { return w == &widget || w->is_ancestor(widget); }) -
               walk.begin();
    };
    EXPECT_LT(at(bar().navButtons().reloadButton()), at(address)) << path;
    EXPECT_LT(at(address), at(bar().shelfMenu())) << path;
    EXPECT_LT(at(bar().shelfMenu()), at(bar().assistantButton())) << path;
    EXPECT_LT(at(bar().assistantButton()), at(bar().moreMenu())) << path;

    // Back from the panel's last control, through the same controls.
    const std::size_t last = walk.size() - 1;
    for (std::size_t at = last; at-- > 0;) {
        key(XK_Tab, {XK_Shift_L});
        EXPECT_TRUE(runMainLoopUntil([&] { return window_->get_focus() == walk[at]; }, test::patience))
            << "Shift+Tab did not come back to step " << at << " (" << names[parts[at]] << ") of " << path;
        if (window_->get_focus() != walk[at])
            return;
    }

    // Return on the address opens the command bar with the keys in its field.
    const std::size_t beforeAddress = static_cast<std::size_t>(at(address)) - 1;
    walk[beforeAddress]->grab_focus();
    ASSERT_TRUE(runMainLoopUntil([&] { return window_->get_focus() == walk[beforeAddress]; }, test::patience));
    key(XK_Tab);
    ASSERT_TRUE(runMainLoopUntil([&] { return window_->get_focus() == &address; }, test::patience))
        << "Tab did not reach the address";
    key(XK_Return);
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return view().state().commandOpen.get() && focusIn(view().notch().body()->commandBar().field()); },
        test::patience))
        << "Return on the address did not open the command bar";
}

// In the tab column: Tab reaches a group's header, Return and Space fold
// and unfold the group, and Up and Down move between headers and rows.
TEST_F(KeyFocusTest, GroupHeadersTakeTabAndTheArrowsMoveThroughTheColumn) {
    openWindow();
    load("a");
    auto a = store().active();
    auto b = store().newTab(page("b"), false);
    auto c = store().newTab(page("c"), false);
    const auto group = store().newGroup(*b);
    store().moveToGroup(*c, group.id);
    // The column reads: the group's header, b, c, then a (ungrouped).
    GroupHeader* header = nullptr;
    const auto top = [&](Gtk::Widget* widget) {
        graphene_rect_t bounds;
        if (!widget || !widget->get_mapped() ||
            !gtk_widget_compute_bounds(widget->gobj(), GTK_WIDGET(view().column().gobj()), &bounds))
            return -1.0f;
        return bounds.origin.y;
    };
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            header = view().column().header(group.id);
            const float h = top(header), rb = top(rowOf(b)), rc = top(rowOf(c)), ra = top(rowOf(a));
            return h >= 0 && h < rb && rb < rc && rc < ra;
        },
        test::patience))
        << "the column was not laid out as the header, b, c, a";
    const auto collapsed = [&] {
        for (const auto& shown : store().groups.get())
            if (shown.id == group.id)
                return shown.collapsed;
        return false;
    };
    test::InputHold hold;

    // Tab from the column's first control comes to the header before any row.
    Gtk::Widget& first = view().column().newTabButton();
    first.grab_focus();
    ASSERT_TRUE(runMainLoopUntil([&] { return window_->get_focus() == &first; }, test::patience));
    for (int step = 0; window_->get_focus() != header; ++step) {
        ASSERT_LT(step, 20) << "Tab never reached the group's header";
        ASSERT_EQ(around<BrowserTabRow>(window_->get_focus()), nullptr)
            << "Tab reached a row before the header";
        Gtk::Widget* before = window_->get_focus();
        key(XK_Tab);
        ASSERT_TRUE(runMainLoopUntil([&] { return window_->get_focus() != before; }, test::patience))
            << "Tab did not move";
    }

    // Reached from the keyboard, the header shows the focus ring.
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return (header->get_state_flags() & Gtk::StateFlags::FOCUS_VISIBLE) ==
                   Gtk::StateFlags::FOCUS_VISIBLE;
        },
        test::patience))
        << "the header holds the keys without showing it";

    struct Press {
        const char* what;
        unsigned int keysym;
        std::function<Gtk::Widget*()> focus;  // where the keys are after it
        bool collapsed;
    };
    const auto at = [&](const BrowserStore::TabPtr& tab) {
        return [&, tab]() -> Gtk::Widget* { return rowOf(tab); };
    };
    const auto onHeader = [&]() -> Gtk::Widget* { return header; };
    const Press presses[] = {
        {"Return on the header folds the group", XK_Return, onHeader, true},
        {"Space on the header unfolds it", XK_space, onHeader, false},
        {"Down from the header", XK_Down, at(b), false},
        {"Down from a row of the group", XK_Down, at(c), false},
        {"Down past the group's end", XK_Down, at(a), false},
        {"Up into the group", XK_Up, at(c), false},
        {"Up within the group", XK_Up, at(b), false},
        {"Up to the header", XK_Up, onHeader, false},
    };
    for (const Press& press : presses) {
        key(press.keysym);
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return window_->get_focus() == press.focus() && collapsed() == press.collapsed; }, test::patience))
            << press.what << ": the keys are on a "
            << (window_->get_focus() ? G_OBJECT_TYPE_NAME(window_->get_focus()->gobj()) : "nothing")
            << (collapsed() ? ", the group folded" : ", the group open");
    }
}

// The panel's list of skills stays inside a window smaller than the
// screen, which keeps its size, so its "New skill…" row takes a real click.
TEST_F(KeyFocusTest, TheSkillListStaysInTheWindowAndNewSkillTakesARealClick) {
    // More skills of the user's than the panel has room for.
    SkillStore& skills = SkillStore::shared();
    std::vector<TavviSkill> added;
    for (int i = 0; i < 24; ++i)
        if (auto skill = skills.add("mine" + std::to_string(i), "Do thing number " + std::to_string(i) + "."))
            added.push_back(*skill);
    struct Forget {
        SkillStore& skills;
        std::vector<TavviSkill>& added;
        ~Forget() {
            for (const auto& skill : added)
                skills.remove(skill);
        }
    } forget{skills, added};
    ASSERT_EQ(added.size(), 24u);
    openAssistedWindow();
    load("a");
    test::InputHold hold;
    openSkillForm();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            auto* panel = panelOf(view());
            return panel && panel->makingSkill() && focusIn(panel->skillForm().nameField());
        },
        test::patience))
        << "the click on New skill did not open the form";
    EXPECT_EQ(window_->get_width(), 1280);
    EXPECT_EQ(window_->get_height(), 820);
    auto* panel = panelOf(view());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(insideTheWindow(*panel)) << "the panel reaches outside the window";
}

// Tab past a page's last link goes on to the window's next control in
// reading order, round to the tab column's first ("New tab"), and Shift+Tab
// from its first link back to the control before the page (the top row's
// last: "More"); a page with nothing to
// focus passes Tab and Shift+Tab straight on. Side by side, the right page's
// "Back to one page" button lies between the two pages: Tab from the left
// page and Shift+Tab from the right one reach it, whether the page was
// clicked into or has the keys from Ctrl+Alt+S, and the next key in the
// same direction goes on into the page beyond it. One key moves the focus
// one step: the page's hand-out is the move, whatever WebKit does with the
// key afterwards.
TEST_F(KeyFocusTest, TabOutOfAPageGoesOnToTheWindowsControls) {
    // Where the keys land: the first control, the last before the page, or
    // the button between two pages side by side.
    enum class Lands { first, beforePage, betweenPages };
    // The page typed into: the one page clicked into, one of two side by
    // side clicked into, or the left one holding the keys Ctrl+Alt+S left
    // it.
    enum class Page { single, left, right, leftByKeys };
    struct Case {
        const char* what;
        bool links;                   // the page's two links, or none
        Page page;
        std::vector<bool> backwards;  // the Tabs typed into the page
        std::string lastInPage;       // the title after the last link it focused ("" none)
        Lands lands;
    };
    const Case cases[] = {
        {"Tab after the last link", true, Page::single, {false, false, false}, "two", Lands::first},
        {"Shift+Tab from the first link", true, Page::single, {false, true}, "one", Lands::beforePage},
        {"Tab from a page with no link", false, Page::single, {false}, "", Lands::first},
        {"Shift+Tab from a page with no link", false, Page::single, {true}, "", Lands::beforePage},
        {"side by side, Tab after the left page's last link", true, Page::left, {false, false, false}, "two",
         Lands::betweenPages},
        {"side by side, Tab after the last link of the left page the keys are on", true, Page::leftByKeys,
         {false, false, false}, "two", Lands::betweenPages},
        {"side by side, Shift+Tab from the right page's first link", true, Page::right, {false, true}, "one",
         Lands::betweenPages},
    };
    openWindow(false, 1280, 820);
    test::InputHold hold;
    int loaded = 0;
    // A page whose links name themselves in its title when focused, as
    // does a press of the pointer on it.
    const auto serveLinks = [&](bool links) {
        const std::string path = "/links" + std::to_string(loaded++);
        const std::string body = links ? "<p>Two links.</p>"
                                         "<a href='#1' onfocus=\"document.title='one'\">one</a> "
                                         "<a href='#2' onfocus=\"document.title='two'\">two</a>"
                                       : "<p>Nothing here takes the focus.</p>";
        server_.serve(path, 200, "text/html",
                      "<html><head><title>Page " + path.substr(1) +
                          "</title></head><body style='height:100%'>" + body +
                          "<script>addEventListener('mousedown', () => document.title = 'pressed', true)</script>"
                          "</body></html>");
        return *Url::parse(server_.url(path));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case in a tab of its own, so nothing of the last one's page
        // carries over.
        const Url url = serveLinks(c.links);
        auto tab = store().newTab(url, true);
        ASSERT_TRUE(finished(*tab, url));
        BrowserStore::TabPtr other;
        BrowserSplitPages* split = nullptr;
        if (c.page != Page::single) {
            const Url otherUrl = serveLinks(c.links);
            other = store().newTab(otherUrl, false);
            ASSERT_TRUE(finished(*other, otherUrl));
            key(XK_s, {XK_Control_L, XK_Alt_L});
            ASSERT_TRUE(runMainLoopUntil(
                [&] {
                    split = view().card().splitPages();
                    return split && split->pair()[1] == other && split->right().closeButton() &&
                           split->right().closeButton()->get_mapped();
                },
                test::patience))
                << "Ctrl+Alt+S did not put the pages side by side";
        }
        auto typedInto = c.page == Page::right ? other : tab;
        Gtk::Widget& web = typedInto->webView().widget();
        if (c.page != Page::leftByKeys) {
            ASSERT_TRUE(clickedInto(web));
            // WebKit hands a page each pointer event only once the page has
            // answered the one before, and keys by a queue of their own: a
            // key typed at once can reach the page before the press, which
            // then starts the page's Tab order afresh. The keys wait for the
            // page to show the click, as a user's do.
            ASSERT_TRUE(runMainLoopUntil([&] { return typedInto->title() == "pressed"; }, test::patience))
                << "the page never had the click";
        }
        ASSERT_TRUE(runMainLoopUntil([&] { return focusIn(web); }, test::patience))
            << "the page has not the keys: they are on " << describe(view(), window_->get_focus());
        const std::string title = typedInto->title();
        for (std::size_t i = 0; i < c.backwards.size(); ++i) {
            if (c.backwards[i])
                key(XK_Tab, {XK_Shift_L});
            else
                key(XK_Tab);
            // Inside the page the focused link names itself in the title.
            if (i + 1 == c.backwards.size())
                break;
            ASSERT_TRUE(
                runMainLoopUntil([&] { return typedInto->title() == (i == 0 ? "one" : c.lastInPage); }, test::patience))
                << "Tab did not reach the page's link " << i + 1 << ": the keys are on "
                << describe(view(), window_->get_focus());
        }
        Gtk::Widget* expected = nullptr;
        switch (c.lands) {
            case Lands::first:
                expected = &view().column().newTabButton();
                break;
            case Lands::beforePage:
                expected = bar().moreMenu().get_first_child();
                break;
            case Lands::betweenPages:
                expected = split->right().closeButton();
                break;
        }
        ASSERT_TRUE(runMainLoopUntil([&] { return window_->get_focus() && !focusIn(web); }, test::patience))
            << "the keys did not leave the page: they are on " << describe(view(), window_->get_focus());
        keysSettle(*typedInto);
        Gtk::Widget* focus = window_->get_focus();
        EXPECT_EQ(focus, expected) << "the keys are on " << describe(view(), focus);
        EXPECT_EQ(typedInto->title(), c.lastInPage.empty() ? title : c.lastInPage);
        if (c.lands != Lands::betweenPages || focus != expected)
            continue;
        // On past the button, into the page on its other side.
        const bool backwards = c.backwards.back();
        Gtk::Widget& beyond = (backwards ? tab : other)->webView().widget();
        if (backwards)
            key(XK_Tab, {XK_Shift_L});
        else
            key(XK_Tab);
        EXPECT_TRUE(runMainLoopUntil([&] { return focusIn(beyond); }, test::patience))
            << "the next key did not go on into the page beyond the button: the keys are on "
            << describe(view(), window_->get_focus());
    }
}

// An address typed into the new-tab page's field loads in its tab; the field
// goes with the new-tab page, and the keys stay on the page that loads,
// frames after it too.
TEST_F(KeyFocusTest, AnAddressTypedInTheNewTabPageLeavesTheKeysOnThePage) {
    openWindow(false, 1280, 820);
    test::InputHold hold;
    key(XK_t, {XK_Control_L});
    ASSERT_TRUE(runMainLoopUntil([&] { return view().state().commandOpen.get(); }, test::patience));
    key(XK_Escape);
    BrowserNewTabPage* newTab = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto* content = view().card().pageContent();
            newTab = content ? content->newTabPage() : nullptr;
            return newTab && focusIn(newTab->field());
        },
        test::patience))
        << "the new-tab page's field has not the keys";
    const Url url = page("typed");
    typeText(url.absoluteString());
    ASSERT_TRUE(runMainLoopUntil([&] { return newTab->field().get_text().raw() == url.absoluteString(); }, test::patience));
    key(XK_Return);
    auto tab = store().active();
    ASSERT_TRUE(tab);
    ASSERT_TRUE(finished(*tab, url)) << "the typed address did not load";
    Gtk::Widget& web = tab->webView().widget();
    ASSERT_TRUE(runMainLoopUntil([&] { return focusIn(web); }, test::patience)) << "the page never had the keys: they are on " << describe(view(), window_->get_focus());
    keysSettle(*tab);
    ASSERT_TRUE(test::waitForFrames(*window_, 3));
    Gtk::Widget* focus = window_->get_focus();
    EXPECT_TRUE(focusIn(web)) << "the keys moved on to " << describe(view(), focus);
}

// A tab closed with its command bar open takes the bar with it, and Ctrl+L
// opens the bar on the page's address with all of it selected, so that what
// is typed replaces it: after a new tab's bar went with its tab, and with
// the bar already open on other text.
TEST_F(KeyFocusTest, CtrlLSelectsTheWholeAddressAndAClosedTabTakesItsCommandBar) {
    struct Case {
        const char* what;
        Step before;
    };
    const Case cases[] = {
        {"after Ctrl+T and Ctrl+W",
         [](KeyFocusTest& t) {
             t.key(XK_t, {XK_Control_L});
             ASSERT_TRUE(runMainLoopUntil(
                 [&] { return t.view().state().commandOpen.get() && t.store().tabs.get().size() == 2; },
                 test::patience))
                 << "Ctrl+T did not open a new tab with its command bar";
             t.key(XK_w, {XK_Control_L});
             ASSERT_TRUE(runMainLoopUntil([&] { return t.store().tabs.get().size() == 1; }, test::patience))
                 << "Ctrl+W did not close the new tab";
             EXPECT_TRUE(runMainLoopUntil([&] { return !t.view().state().commandOpen.get(); }, test::patience))
                 << "the closed tab's command bar stayed open";
         }},
        {"with the command bar open on typed text",
         [](KeyFocusTest& t) {
             t.key(XK_l, {XK_Control_L});
             auto& field = t.view().notch().body()->commandBar().field();
             ASSERT_TRUE(runMainLoopUntil(
                 [&] { return t.view().state().commandOpen.get() && t.focusIn(field); }, test::patience));
             t.typeText("xyz");
             ASSERT_TRUE(runMainLoopUntil([&] { return field.get_text().raw() == "xyz"; }, test::patience))
                 << "the field reads " << field.get_text().raw();
         }},
    };
    openWindow(false, 1280, 820);
    test::InputHold hold;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BrowserTab& tab = load("a");
        clickIntoPage();
        c.before(*this);
        if (HasFatalFailure())
            return;
        key(XK_l, {XK_Control_L});
        auto& field = view().notch().body()->commandBar().field();
        const std::string address = page("a").absoluteString();
        EXPECT_TRUE(runMainLoopUntil(
            [&] {
                int start = 0, end = 0;
                return view().state().commandOpen.get() && focusIn(field) && field.get_text().raw() == address &&
                       field.get_selection_bounds(start, end) && start == 0 &&
                       end == static_cast<int>(field.get_text().length());
            },
            test::patience))
            << "Ctrl+L did not select the whole address; the field reads " << field.get_text().raw();
        typeText("alp");
        EXPECT_TRUE(runMainLoopUntil([&] { return field.get_text().raw() == "alp"; }, test::patience))
            << "typing did not replace the address: the field reads " << field.get_text().raw();
        key(XK_Escape);
        ASSERT_TRUE(runMainLoopUntil([&] { return !view().state().commandOpen.get(); }, test::patience));
        EXPECT_TRUE(runMainLoopUntil([&] { return focusIn(tab.webView().widget()); }, test::patience))
            << "the keys did not go back to the page: they are on " << describe(view(), window_->get_focus());
    }
}

// Side by side ended from the keyboard on its "Back to one page" button:
// the keys go to the page left showing and stay there, frames later too,
// and the other tab stays unselected.
TEST_F(KeyFocusTest, EndingSideBySideOnItsButtonLeavesTheKeysOnThePage) {
    openWindow(false, 1280, 820);
    load("a");
    auto a = store().active();
    auto b = store().newTab(page("b"), false);
    ASSERT_TRUE(finished(*b, page("b")));
    test::InputHold hold;
    key(XK_s, {XK_Control_L, XK_Alt_L});
    BrowserSplitPages* split = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            split = view().card().splitPages();
            return split && split->right().closeButton() && split->right().closeButton()->get_mapped();
        },
        test::patience))
        << "Ctrl+Alt+S did not put the pages side by side";
    ASSERT_EQ(store().active(), a);
    // The button takes no focus from a click: the keys are put on it, as
    // Tab would.
    Gtk::Button& close = *split->right().closeButton();
    close.grab_focus();
    ASSERT_TRUE(runMainLoopUntil([&] { return window_->get_focus() == &close; }, test::patience));
    key(XK_Return);
    ASSERT_TRUE(runMainLoopUntil([&] { return view().card().splitPages() == nullptr; }, test::patience))
        << "Return on the button did not end side by side";
    Gtk::Widget& web = a->webView().widget();
    ASSERT_TRUE(runMainLoopUntil([&] { return focusIn(web); }, test::patience))
        << "the page never had the keys: they are on " << describe(view(), window_->get_focus());
    keysSettle(*a);
    ASSERT_TRUE(test::waitForFrames(*window_, 3));
    EXPECT_TRUE(focusIn(web)) << "the keys moved on to " << describe(view(), window_->get_focus());
    EXPECT_EQ(store().active(), a) << "the other tab was selected";
}

// The desktop's tab keys go through the tabs in the column's order, pinned
// first, round from either end; F5 reloads.
TEST_F(KeyFocusTest, CtrlTabCtrlPageKeysAndF5) {
    openWindow();
    load("a");
    auto a = store().active();
    auto b = store().newTab(page("b"), false);
    auto c = store().newTab(page("c"), false);
    // Pinned, c comes first: the order is c a b.
    store().togglePin(*c);
    ASSERT_EQ(store().tabs.get().front(), c);
    test::InputHold hold;
    ASSERT_TRUE(clickedInto(a->webView().widget()));
    ASSERT_TRUE(runMainLoopUntil([&] { return focusIn(a->webView().widget()); }, test::patience));

    struct Press {
        unsigned int keysym;
        bool shift;  // Control is held for every one
        const char* what;
        BrowserStore::TabPtr expected;
    };
    const Press presses[] = {
        {XK_Tab, false, "Ctrl+Tab", b},
        {XK_Tab, false, "Ctrl+Tab at the end", c},
        {XK_Page_Down, false, "Ctrl+Page Down", a},
        {XK_Tab, true, "Ctrl+Shift+Tab", c},
        {XK_Page_Up, false, "Ctrl+Page Up at the start", b},
        {XK_Page_Up, false, "Ctrl+Page Up", a},
    };
    for (const Press& press : presses) {
        if (press.shift)
            key(press.keysym, {XK_Control_L, XK_Shift_L});
        else
            key(press.keysym, {XK_Control_L});
        EXPECT_TRUE(runMainLoopUntil([&] { return store().active() == press.expected; }, test::patience)) << press.what;
    }

    ASSERT_TRUE(finished(*a, page("a")));
    const auto loadsOfA = [&] {
        const auto& requests = server_.requests();
        return std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/a"; });
    };
    const auto before = loadsOfA();
    key(XK_F5);
    EXPECT_TRUE(runMainLoopUntil([&] { return loadsOfA() > before; }, test::patience)) << "F5 did not reload";
    EXPECT_TRUE(finished(*a, page("a")));
}

// Every form a keyboard types the zoom keys in zooms the page the keys are
// in: Ctrl with =, plus (Shift and = on most keyboards), minus and 0, on the
// main keys and on the keypad.
TEST_F(KeyFocusTest, EveryFormOfTheZoomKeysZoomsThePage) {
    struct Press {
        const char* what;
        unsigned int keysym;
        bool shift;   // Control is held for every one
        double zoom;  // after the press
    };
    const Press presses[] = {
        {"Ctrl+=", XK_equal, false, 1.1},
        {"Ctrl+plus (Shift+Ctrl+=)", XK_plus, true, 1.2},
        {"Ctrl and the keypad's plus", XK_KP_Add, false, 1.3},
        {"Ctrl+-", XK_minus, false, 1.2},
        {"Ctrl and the keypad's minus", XK_KP_Subtract, false, 1.1},
        {"Ctrl+0", XK_0, false, 1.0},
        {"Ctrl and the keypad's minus again", XK_KP_Subtract, false, 0.9},
        {"Ctrl and the keypad's 0", XK_KP_0, false, 1.0},
    };
    openWindow(false, 1280, 820);
    BrowserTab& tab = load("a");
    WebKitWebView* web = WEBKIT_WEB_VIEW(tab.webView().widget().gobj());
    test::InputHold hold;
    clickIntoPage();
    // The keypad types digits with Num Lock on.
    const auto numLock = [&] {
        GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default()));
        return gdk_device_get_num_lock_state(keyboard);
    };
    const auto setNumLock = [&](bool on) {
        if (numLock() == on)
            return;
        key(XK_Num_Lock);
        ASSERT_TRUE(runMainLoopUntil([&] { return numLock() == on; }, test::patience))
            << "Num Lock did not turn";
    };
    setNumLock(true);
    for (const Press& press : presses) {
        const double before = webkit_web_view_get_zoom_level(web);
        if (press.shift)
            key(press.keysym, {XK_Control_L, XK_Shift_L});
        else
            key(press.keysym, {XK_Control_L});
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return std::abs(webkit_web_view_get_zoom_level(web) - press.zoom) < 1e-6; },
            test::patience))
            << press.what << " left the zoom at " << webkit_web_view_get_zoom_level(web) << " from "
            << before;
    }
    setNumLock(false);
}

}  // namespace
}  // namespace orvo

