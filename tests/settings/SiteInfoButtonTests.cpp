/*
 * Drives the site info button of a test window through its popover and checks what it shows and
 * stores. A test calls start(), loads a page with showInActiveTab(), opens the popover by a real
 * click and reads the labels and segments back. Choices are checked in the popover, in the
 * SitePermissions object and in the JSON of the defaults database. Engine and server answers
 * arrive through the main loop, so checks on them wait up to test::patience, while effects
 * expected at once are read without waiting.
 */
#include <functional>

#include <nlohmann/json.hpp>

#include "core/RealInput.h"
#include "core/SitePermissions.h"
#include "notch/NotchFixture.h"
#include "platform/Defaults.h"
#include "platform/Records.h"
#include "platform/SymbolIcons.h"
#include "settings/SettingsView.h"
#include "settings/SiteInfoButton.h"
#include "support/Frames.h"
#include "support/Limits.h"

namespace orvo::test {
namespace {

using Kind = SitePermissions::Kind;
using Choice = SitePermissions::Choice;

// The helpers that use ASSERT return void, as gtest demands; a failure there ends the helper, not
// the test that called it.
class SiteInfoButtonTest : public NotchTest {
  protected:
    SiteInfoButton& button() { return view_->siteInfo(); }

    void click(Gtk::Widget& widget) {
        // A widget in a popover that has just opened may have no size yet, and a click needs a
        // place to land, so this waits for a mapped widget with a width.
        ASSERT_TRUE(
            runMainLoopUntil([&] { return widget.get_mapped() && widget.get_width() > 0; }, test::patience));
        ASSERT_TRUE(waitForFrames(widget)) << "the widget's window drew no frames";
        ASSERT_TRUE(realClick(widget, false)) << "no test input extension on this display";
        // The click is handled by the time the window has drawn after it.
        ASSERT_TRUE(waitForFrames(*view_)) << "the window drew no frames after the click";
    }

    // Needs a site in the active tab: on the new tab page the same click opens nothing, and the
    // wait for the popover would run out.
    void openPopover() {
        click(button().button());
        ASSERT_TRUE(runMainLoopUntil([&] { return button().popover().get_mapped(); }, test::patience));
    }

    static std::string iconOf(Gtk::Image& image) { return image.get_icon_name(); }
    // The button's symbol, shown at the 11 px its sheet gives it.
    static std::string buttonIcon(const char* symbol) { return SymbolIcons::iconName(symbol, 11); }

    // The choices as written to the defaults database, key by key.
    static nlohmann::json stored() {
        // No value and a value that doesn't decode both come back as an empty object, since
        // json::value() throws on anything but an object.
        auto data = Defaults::standard().dataValue(SitePermissions::key);
        if (!data)
            return nlohmann::json::object();
        auto json = Records::decode(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
        return json ? *json : nlohmann::json::object();
    }
};

TEST(SiteInfoHostTest, ShownHostLosesOnlyALeadingWww) {
    const std::pair<const char*, const char*> cases[] = {
        {"www.example.com", "example.com"},
        {"example.com", "example.com"},
        {"meet.cwww.om", "meet.cwww.om"},
        {"xwww.example.com", "xwww.example.com"},
        {"a.www.b.c", "a.www.b.c"},
        {"www.www.b.c", "www.b.c"},
        {"WWW.example.com", "WWW.example.com"},
        {"", ""},
    };
    for (const auto& [host, shown] : cases)
        EXPECT_EQ(SiteInfoButton::shownHost(host), shown) << host;
}

TEST_F(SiteInfoButtonTest, NewTabPageOffersSearchAndAClickOpensNothing) {
    start();
    EXPECT_EQ(iconOf(button().symbol()), buttonIcon("magnifyingglass"));
    EXPECT_EQ(button().button().get_tooltip_text(), "Search");
    EXPECT_EQ(button().accessibleLabel(), "Search");
    EXPECT_TRUE(button().button().has_css_class("new-tab"));
    EXPECT_EQ(button().get_parent(), &pill().siteInfoPlace());

    // click() returns after the window has drawn again, so a popover opened by the click would
    // show by the check below.
    click(button().button());
    EXPECT_FALSE(button().popover().get_visible());
    EXPECT_FALSE(state().commandOpen.get()) << "the button keeps its click";
}

TEST_F(SiteInfoButtonTest, PlainPageShowsTheSiteAndKeysChoicesByItsExactHost) {
    start();
    showInActiveTab("http://www.example.com/a");
    EXPECT_EQ(iconOf(button().symbol()), buttonIcon("exclamationmark.triangle.fill"));
    EXPECT_TRUE(button().button().has_css_class("insecure"));
    EXPECT_EQ(button().button().get_tooltip_text(), "Site info");
    EXPECT_EQ(button().accessibleLabel(), "Site info for example.com");

    openPopover();
    EXPECT_EQ(button().hostLabel().get_text(), "example.com");
    EXPECT_EQ(button().connectionLabel().get_text(), "Connection isn't secure");
    for (Kind kind : {Kind::camera, Kind::microphone})
        EXPECT_TRUE(button().segment(kind, Choice::ask).get_active());

    click(button().segment(Kind::camera, Choice::block));
    auto& permissions = SitePermissions::shared();
    EXPECT_EQ(permissions.choice(Kind::camera, "www.example.com"), Choice::block);
    EXPECT_EQ(permissions.choice(Kind::camera, "example.com"), Choice::ask);
    EXPECT_TRUE(button().segment(Kind::camera, Choice::block).get_active());
    EXPECT_FALSE(button().segment(Kind::camera, Choice::ask).get_active());

    // Choosing the segment already shown still stores it.
    click(button().segment(Kind::microphone, Choice::ask));
    const auto written = stored();
    // Keys are the host, a bar and the kind. The empty default turns a missing key into a failed
    // comparison instead of an exception.
    EXPECT_EQ(written.value("www.example.com|camera", ""), "block");
    EXPECT_EQ(written.value("www.example.com|microphone", ""), "ask");
    EXPECT_FALSE(written.contains("example.com|camera"));

    // A change made elsewhere shows at once.
    permissions.set(Choice::allow, Kind::microphone, "www.example.com");
    // No main loop runs between set() and this check, so the segment has to change within the
    // call.
    EXPECT_TRUE(button().segment(Kind::microphone, Choice::allow).get_active());
}

TEST_F(SiteInfoButtonTest, TrackerLineFollowsTheSetting) {
    for (bool blocking : {true, false}) {
        Defaults::standard().setBool("blockTrackers", blocking);
        start();
        showInActiveTab("http://tracked.test/");
        openPopover();
        EXPECT_EQ(button().trackerLine().get_visible(), blocking);
        // The window goes before its store, and both are gone before the second round calls
        // start() again with blocking off.
        window_->destroy();
        window_.reset();
        store_.reset();
    }
}

TEST_F(SiteInfoButtonTest, TrackerLineFollowsTheSettingsFormWhileOpen) {
    start();
    showInActiveTab("http://tracked.test/");
    openPopover();
    ASSERT_TRUE(button().trackerLine().get_visible()) << "on while nothing is stored";

    SettingsView form([] {});
    Gtk::Switch* blocking = form.toggle(SiteInfoButton::blockTrackersKey);
    ASSERT_TRUE(blocking);
    // Each step changes the setting while the popover stays open; the line
    // follows at once, and a number counts as on unless it is zero.
    struct Step {
        const char* what;
        std::function<void()> change;
        bool shown;
    };
    // The steps run in order, each from the value the last one left. The expected results
    // alternate, starting from a visible line, so a step that changed nothing would fail. The last
    // leaves false stored, which the check in the second tab relies on.
    const Step steps[] = {
        {"the form's switch off", [&] { blocking->set_active(false); }, false},
        {"the form's switch on", [&] { blocking->set_active(true); }, true},
        {"zero stored", [] { Defaults::standard().setInteger(SiteInfoButton::blockTrackersKey, 0); }, false},
        {"the value removed", [] { Defaults::standard().remove(SiteInfoButton::blockTrackersKey); }, true},
        {"off stored", [] { Defaults::standard().setBool(SiteInfoButton::blockTrackersKey, false); }, false},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_TRUE(button().popover().get_visible()) << step.what;
        EXPECT_EQ(button().trackerLine().get_visible(), step.shown) << step.what;
    }

    // In another tab the line keeps to the setting as it now stands.
    button().popover().popdown();
    store_->newTab(std::nullopt, true);
    showInActiveTab("http://other.test/");
    openPopover();
    EXPECT_FALSE(button().trackerLine().get_visible());
    Defaults::standard().remove(SiteInfoButton::blockTrackersKey);
    EXPECT_TRUE(button().trackerLine().get_visible());
}

TEST_F(SiteInfoButtonTest, ClearedShowsForTheClearedHostOnly) {
    start();
    showInActiveTab("http://a.test/page");
    openPopover();
    EXPECT_EQ(button().clearButton().get_label(), SiteInfoButton::clearTitle);
    // Read before the click, because the reload may reach the server before the button's label
    // changes.
    const int before = server_.hits("/page");

    click(button().clearButton());
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return button().clearButton().get_label() == SiteInfoButton::clearedTitle; }, test::patience));
    EXPECT_FALSE(button().clearButton().get_sensitive());
    EXPECT_TRUE(runMainLoopUntil([&] { return server_.hits("/page") > before; }, test::patience))
        << "the page reloads";

    button().popover().popdown();
    showInActiveTab("http://b.test/other");
    EXPECT_EQ(button().clearButton().get_label(), SiteInfoButton::clearTitle);
    EXPECT_TRUE(button().clearButton().get_sensitive());

    // Coming back to a.test brings "Cleared" back, so the clear is remembered by host and outlasts
    // a visit elsewhere.
    showInActiveTab("http://a.test/page");
    EXPECT_EQ(button().clearButton().get_label(), SiteInfoButton::clearedTitle);
}

// Whether the tab's session holds data the host stored, as the engine
// answers now; the answer comes after those of every look asked before.
bool holdsData(BrowserTab& tab, const std::string& host) {
    // Stays empty until the callback runs, which tells an answer of false from no answer. After a
    // timeout the function records a failure and returns false.
    std::optional<bool> holds;
    tab.holdsSiteData(host, [&](bool answer) { holds = answer; });
    EXPECT_TRUE(runMainLoopUntil([&] { return holds.has_value(); }, test::patience))
        << "the engine never answered";
    return holds.value_or(false);
}

// "Cleared" stands for what the site holds when the popover opens: it stays
// while the site stores nothing, and gives way to the clear again once the
// site has stored cookies and storage since.
TEST_F(SiteInfoButtonTest, EachOpeningShowsTheClearForWhatTheSiteHoldsNow) {
    start();
    BrowserTab& tab = showInActiveTab("http://a.test/page");
    openPopover();
    const int before = server_.hits("/page");
    click(button().clearButton());
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return button().clearButton().get_label() == SiteInfoButton::clearedTitle; }, test::patience));
    // The hit is counted while the page may still be loading, so the end of the load is awaited
    // too before the popover is closed and opened again.
    ASSERT_TRUE(runMainLoopUntil([&] { return server_.hits("/page") > before && !tab.isLoading.get(); },
                                 test::patience));
    button().popover().popdown();

    // The page stored nothing on its reload: "Cleared" holds at the next opening.
    openPopover();
    // This look has to come before the label checks: its answer follows that of the look made when
    // the popover opened, so the label read below already reflects that one.
    EXPECT_FALSE(holdsData(tab, "a.test"));
    EXPECT_EQ(button().clearButton().get_label(), SiteInfoButton::clearedTitle);
    EXPECT_FALSE(button().clearButton().get_sensitive());
    button().popover().popdown();

    // Another page of the site sets a cookie and keeps something in storage.
    server_.serve("/store", 200, "text/html",
                  "<html><head><title>store</title></head><body>"
                  "<script>localStorage.setItem('kept', 'yes');</script></body></html>",
                  {{"Set-Cookie", "session=1; Path=/; Max-Age=3600"}});
    const Url stored = *Url::parse("http://a.test/store");
    webkit_web_view_load_uri(tab.webView().view(), stored.absoluteString().c_str());
    // Right after load_uri() the tab may still show the earlier page as loaded, so the address has
    // to match as well.
    ASSERT_TRUE(runMainLoopUntil([&] { return tab.url.get() == stored && !tab.isLoading.get(); }, test::patience));
    ASSERT_TRUE(runMainLoopUntil([&] { return holdsData(tab, "a.test"); }, test::patience))
        << "the site's cookie never reached the session";

    openPopover();
    // The popover may open on "Cleared" and change once the engine answers, so this waits for the
    // title and the sensitivity together.
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            return button().clearButton().get_label() == SiteInfoButton::clearTitle &&
                   button().clearButton().get_sensitive();
        },
        test::patience))
        << "the popover still reads " << button().clearButton().get_label();
}

TEST_F(SiteInfoButtonTest, PrivateWindowChoicesStayInTheWindow) {
    start(true);
    showInActiveTab("http://meet.test/");
    openPopover();
    click(button().segment(Kind::camera, Choice::block));

    EXPECT_EQ(store_->permissions().choice(Kind::camera, "meet.test"), Choice::block);
    // Compares addresses: the tab has to use the window's own object, not a copy with equal
    // choices.
    EXPECT_EQ(store_->active()->sitePermissions.get(), &store_->permissions());
    EXPECT_EQ(SitePermissions::shared().choice(Kind::camera, "meet.test"), Choice::ask);
    // Even an empty set of choices written under the key would fail this.
    EXPECT_FALSE(Defaults::standard().dataValue(SitePermissions::key).has_value());
}

}  // namespace
}  // namespace orvo::test
