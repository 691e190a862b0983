#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm.h>

#include "../core/RealInput.h"
#include "../core/WindowManager.h"
#include "BrowserWindowFixture.h"
#include "assistant/Tavvi.h"
#include "assistant/TavviPanel.h"
#include "core/ProfileStore.h"
#include "platform/LocalModel.h"
#include "settings/ProfileSwitcher.h"
#include "support/CpuLoad.h"
#include "support/ModelServer.h"
#include "window/AssistantPlace.h"
#include "window/BrowserTabColumn.h"
#include "window/BrowserTabRow.h"
#include "window/GroupHeader.h"

namespace orvo {
namespace {

template <class W>
W* around(Gtk::Widget* widget) {
    for (; widget; widget = widget->get_parent())
        if (auto* found = dynamic_cast<W*>(widget))
            return found;
    return nullptr;
}

Gtk::Label* labelReading(Gtk::Widget& root, const std::string& text) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text().raw() == text)
        return label;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = labelReading(*child, text))
            return found;
    return nullptr;
}

bool showsRing(Gtk::Widget& widget) {
    return (widget.get_state_flags() & Gtk::StateFlags::FOCUS_VISIBLE) == Gtk::StateFlags::FOCUS_VISIBLE;
}

// A real browser window driven with real keys, where every control a user
// reaches from the keyboard is checked for what it shows.
class KeyReachTest : public test::BrowserWindowTest {
  public:
    // The cases of the tables below act through these.
    using BrowserWindowTest::store;
    using BrowserWindowTest::view;

  protected:
    ~KeyReachTest() override {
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

    void key(unsigned int keysym, std::initializer_list<unsigned int> modifiers = {}) {
        ASSERT_TRUE(test::realKey(view(), keysym, modifiers)) << "no test input extension on this display";
    }

    bool focusIn(const Gtk::Widget& widget) {
        auto* focus = window_->get_focus();
        return focus && (focus == &widget || focus->is_ancestor(const_cast<Gtk::Widget&>(widget)));
    }

    std::string focusName() {
        Gtk::Widget* focus = window_->get_focus();
        if (!focus)
            return "nothing";
        std::string text;
        for (auto* label : labelsIn(*focus))
            text += " \"" + label->get_text() + "\"";
        return std::string(G_OBJECT_TYPE_NAME(focus->gobj())) + " \"" + focus->get_tooltip_text().raw() + "\"" +
               text;
    }

    static std::vector<Gtk::Label*> labelsIn(Gtk::Widget& root) {
        std::vector<Gtk::Label*> found;
        if (auto* label = dynamic_cast<Gtk::Label*>(&root))
            found.push_back(label);
        for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
            for (auto* label : labelsIn(*child))
                found.push_back(label);
        return found;
    }

    // The keys are on a drawn item of an open menu reading `text`.
    bool keysOnMenuItem(const std::string& text) {
        Gtk::Widget* focus = window_->get_focus();
        return focus && focus->is_drawable() && around<Gtk::PopoverMenu>(focus) && labelReading(*focus, text);
    }

    // Moves the keys down the open menu until they are on `text`.
    void keysOnto(const std::string& text) {
        for (int step = 0; !keysOnMenuItem(text); ++step) {
            ASSERT_LT(step, 20) << "the arrow keys never reached " << text << "; they are on " << focusName();
            Gtk::Widget* before = window_->get_focus();
            key(XK_Down);
            ASSERT_TRUE(runMainLoopUntil([&] { return window_->get_focus() != before; }, test::patience))
                << "Down did not move in the menu";
        }
    }

    test::ModelServer model_;
    std::unique_ptr<LocalModel> client_;
    std::unique_ptr<Tavvi> tavvi_;
};

class ContextMenuKeysTest : public test::OnDesk<KeyReachTest> {};

// Shift+F10 and the Menu key open the context menu of the item that has
// the keys, pointing at that item, with the keys on its first item; Escape
// hands them back to the item, and an item chosen with the keys acts.
TEST_P(ContextMenuKeysTest, ShiftF10AndTheMenuKeyOpenTheFocusedItemsMenu) {
    using Check = std::function<bool(ContextMenuKeysTest&)>;
    struct Case {
        const char* what;
        std::function<Gtk::Widget*(ContextMenuKeysTest&)> item;
        // Which key opens the menu that Escape closes; the other one opens
        // it again to choose an item.
        bool menuKeyFirst;
        std::string first;  // the menu's first item
        std::string chosen;   // the item then chosen with the keys
        Check acted;
    };
    const Profile work{Uuid::random(), "Work", "star.fill", 0};
    const std::vector<Case> cases = {
        {"a tab row",
         [](ContextMenuKeysTest& t) -> Gtk::Widget* { return t.view().column().row(t.store().tabs.get()[1]->id()); },
         false, "Open Side by Side", "Duplicate Tab",
         [](ContextMenuKeysTest& t) { return t.store().tabs.get().size() == 3; }},
        {"a group's header",
         [](ContextMenuKeysTest& t) -> Gtk::Widget* {
             return t.view().column().header(t.store().groups.get().front().id);
         },
         true, "Rename\u2026", "Change Colour",
         [](ContextMenuKeysTest& t) { return t.store().groups.get().front().color != 0; }},
        {"a profile's avatar",
         [](ContextMenuKeysTest& t) -> Gtk::Widget* { return t.view().profileSwitcher()->chips().back(); },
         false, "Edit Work\u2026", "Delete Work\u2026",
         [](ContextMenuKeysTest& t) { return t.view().profileSwitcher()->deleteDialog() != nullptr; }},
    };
    ProfileStore::shared().profiles.set({Profile::makePersonal(), work});
    openAssistedWindow();
    load("a");
    auto b = store().newTab(page("b"), false);
    ASSERT_TRUE(finished(*b, page("b")));
    test::InputHold hold;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.chosen == "Change Colour" && store().groups.get().empty()) {
            store().newGroup(*b);
            store().recolor(store().groups.get().front());
            // Back to the first colour, so that a change shows.
            while (store().groups.get().front().color != 0)
                store().recolor(store().groups.get().front());
        }
        Gtk::Widget* item = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                item = c.item(*this);
                return item && item->get_mapped() && item->get_width() > 0;
            },
            test::patience))
            << "the item does not show";
        item->grab_focus();
        ASSERT_TRUE(runMainLoopUntil([&] { return window_->get_focus() == item; }, test::patience))
            << "the item does not take the keys";

        // Opened and closed with one key, opened again with the other.
        for (const bool menuKey : {c.menuKeyFirst, !c.menuKeyFirst}) {
            const char* const name = menuKey ? "the Menu key" : "Shift+F10";
            if (menuKey)
                key(XK_Menu);
            else
                key(XK_F10, {XK_Shift_L});
            ASSERT_TRUE(runMainLoopUntil([&] { return keysOnMenuItem(c.first); }, test::patience))
                << name << " did not open the menu with the keys on its first item \"" << c.first
                << "\"; they are on " << focusName();
            auto* menu = around<Gtk::PopoverMenu>(window_->get_focus());
            ASSERT_NE(menu, nullptr);
            // Once it has laid itself out, the arrows go by its items' places.
            ASSERT_TRUE(test::waitForFrames(*menu)) << "the menu drew no frames";
            EXPECT_TRUE(menu->get_parent() == item) << name << ": the menu hangs from another widget";
            Gdk::Rectangle place;
            ASSERT_TRUE(menu->get_pointing_to(place));
            graphene_rect_t whole;
            ASSERT_TRUE(gtk_widget_compute_bounds(item->gobj(), item->gobj(), &whole));
            EXPECT_TRUE(place.get_width() == static_cast<int>(whole.size.width) &&
                        place.get_height() == static_cast<int>(whole.size.height))
                << name << ": the menu points at " << place.get_width() << "x" << place.get_height()
                << ", not at the whole item";
            if (menuKey != c.menuKeyFirst)
                break;
            // The menu goes whole once closed.
            key(XK_Escape);
            EXPECT_TRUE(runMainLoopUntil([&] { return window_->get_focus() == item; }, test::patience))
                << "the keys did not go back to the item: they are on " << focusName();
        }
        keysOnto(c.chosen);
        if (HasFatalFailure())
            return;
        key(XK_Return);
        EXPECT_TRUE(runMainLoopUntil([&] { return c.acted(*this); }, test::patience))
            << c.chosen << " chosen with the keys did not act";
        if (auto* dialog = view().profileSwitcher()->deleteDialog())
            adw_message_dialog_response(dialog, "cancel");
    }
}

INSTANTIATE_TEST_SUITE_P(Desks, ContextMenuKeysTest, testing::Values(test::Desk::bare, test::Desk::openbox),
                         test::deskName);

class TabStopsTest : public test::OnDesk<KeyReachTest> {};

// Tab from the top row goes straight into the page's first link and
// Shift+Tab from the panel straight into its last, the web view itself
// being no stop, and the keys go into the page as surely right after it
// handed them out as the first time; the panel's scroll areas are no stops
// either. Where the keys leave a page the pointer clicked into, the next
// control shows its ring, and every ring stays for as long as the keys are
// in use, however long a user (or a screen reader) takes between two keys.
// The page's web process answers its keys and scripts while the window goes
// on, so the walk runs beside a load on every processor, which makes the
// answers come late as on a busy machine.
TEST_P(TabStopsTest, EveryStopIsAControlThatShowsItsRing) {
    openAssistedWindow();
    // Each link names itself and how often the page has had the focus in
    // its title when it takes the keys.
    server_.serve("/links", 200, "text/html",
                  "<html><head><title>Page links</title></head><body style='height:100%'><p>Two links.</p>"
                  "<script>var n = 0; addEventListener('mousedown', () => document.title = 'pressed', true);</script>"
                  "<a href='#1' onfocus=\"document.title='one ' + (++n)\">one</a> "
                  "<a href='#2' onfocus=\"document.title='two ' + (++n)\">two</a></body></html>");
    const Url url = *Url::parse(server_.url("/links"));
    store().open(url.absoluteString(), false);
    auto tab = store().active();
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->url.get() == url && !tab->isLoading.get(); }, test::patience));
    Gtk::Widget& web = tab->webView().widget();
    test::InputHold hold;
    key(XK_j, {XK_Control_L});
    TavviPanel* panel = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            panel = view().state().tavviOpen.get() ? view().assistantPanel() : nullptr;
            return panel && focusIn(panel->field()) && view().assistantPlace().progress() == 1.0;
        },
        test::patience))
        << "Ctrl+J did not open the panel";

    // The link that last took the keys, and how often the page had them by
    // then: the page gives a focused link the focus event again when it
    // gets the keys back.
    const auto count = [&] {
        const std::string title = tab->title();
        const auto space = title.rfind(' ');
        return space == std::string::npos ? 0 : std::atoi(title.c_str() + space + 1);
    };
    const auto onLink = [&](const std::string& link, int after) {
        return focusIn(web) && tab->title().rfind(link + " ", 0) == 0 && count() > after;
    };
    Gtk::Widget& more = *bar().moreMenu().get_first_child();
    // Tab from the top row's last control into the page's first link.
    const auto tabIntoPage = [&](const char* after) {
        const int seen = count();
        key(XK_Tab);
        EXPECT_TRUE(runMainLoopUntil([&] { return onLink("one", seen); }, test::patience))
            << "Tab from More " << after << " did not go into the page's first link: the keys are on "
            << focusName() << " and the page reads \"" << tab->title() << "\"";
    };
    // Shift+Tab from the page's first link out to the top row's last control.
    const auto shiftTabOutOfPage = [&] {
        key(XK_Tab, {XK_Shift_L});
        EXPECT_TRUE(runMainLoopUntil([&] { return window_->get_focus() == &more; }, test::patience))
            << "Shift+Tab from the first link did not go back to More: the keys are on " << focusName();
    };

    test::CpuLoad load;
    ASSERT_TRUE(load.running()) << load.trouble();

    // Into the page from the top row's last control, both ways, and in
    // again right after the page handed the keys out.
    more.grab_focus();
    ASSERT_TRUE(runMainLoopUntil([&] { return window_->get_focus() == &more; }, test::patience));
    tabIntoPage("");
    shiftTabOutOfPage();
    tabIntoPage("right after Shift+Tab left the page");
    shiftTabOutOfPage();

    // Out of a page the pointer clicked into, which shows no ring.
    // Keys typed before the page has had the click would reach it first.
    bool pressed = false;
    auto watch = tab->changed.connect([&] { pressed = pressed || tab->title() == "pressed"; });
    ASSERT_TRUE(test::realClick(web, false));
    ASSERT_TRUE(runMainLoopUntil([&] { return focusIn(web) && pressed; }, test::patience))
        << "the page never had the click: the keys are on " << focusName();
    watch.disconnect();
    window_->set_focus_visible(false);
    // Through its links and out.
    for (int step = 0; focusIn(web); ++step) {
        ASSERT_LT(step, 4) << "Tab never left the page";
        const std::string before = tab->title();
        key(XK_Tab);
        ASSERT_TRUE(runMainLoopUntil([&] { return tab->title() != before || !focusIn(web); }, test::patience))
            << "Tab did not move in the page; it reads \"" << before << "\"";
    }
    Gtk::Widget& close = panel->closeButton();
    ASSERT_EQ(window_->get_focus(), &close)
        << "Tab out of the page did not reach the panel's first control: the keys are on " << focusName();
    EXPECT_TRUE(runMainLoopUntil([&] { return showsRing(close); }, test::patience))
        << "the first control after the page shows no ring";
    // GTK's own rings go three seconds after they show; this one stays.
    EXPECT_FALSE(runMainLoopUntil([&] { return !showsRing(close); }, std::chrono::seconds(5)))
        << "the ring went while the keys rest on the control";

    // On through the panel and round: every stop a control with its ring.
    std::vector<Gtk::Widget*> walk;
    for (int step = 0; !focusIn(view().column()); ++step) {
        ASSERT_LT(step, 40) << "Tab never came round to the tab column";
        Gtk::Widget* before = window_->get_focus();
        key(XK_Tab);
        ASSERT_TRUE(runMainLoopUntil([&] { return window_->get_focus() && window_->get_focus() != before; },
                                     test::patience))
            << "Tab did not move on from " << focusName();
        Gtk::Widget* focus = window_->get_focus();
        EXPECT_EQ(dynamic_cast<Gtk::ScrolledWindow*>(focus), nullptr)
            << "Tab stopped on a scroll area";
        EXPECT_TRUE(runMainLoopUntil([&] { return showsRing(*focus); }, test::patience))
            << "the stop " << focusName() << " shows no ring";
        walk.push_back(focus);
    }

    // Back into the page from the panel's first control: its last link.
    close.grab_focus();
    ASSERT_TRUE(runMainLoopUntil([&] { return window_->get_focus() == &close; }, test::patience));
    int seen = count();
    key(XK_Tab, {XK_Shift_L});
    EXPECT_TRUE(runMainLoopUntil([&] { return onLink("two", seen); }, test::patience))
        << "Shift+Tab from the panel did not go into the page's last link: the keys are on " << focusName()
        << " and the page reads \"" << tab->title() << "\"";
    // And out of it backwards from its first link, to the top row's last
    // control, and straight back in.
    seen = count();
    key(XK_Tab, {XK_Shift_L});
    ASSERT_TRUE(runMainLoopUntil([&] { return onLink("one", seen); }, test::patience))
        << "Shift+Tab in the page did not reach its first link; it reads \"" << tab->title() << "\"";
    shiftTabOutOfPage();
    tabIntoPage("right after Shift+Tab left the page from the panel's side");
}

INSTANTIATE_TEST_SUITE_P(Desks, TabStopsTest, testing::Values(test::Desk::bare, test::Desk::openbox),
                         test::deskName);

}  // namespace
}  // namespace orvo
