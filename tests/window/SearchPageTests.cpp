/*
 * Drives a browser window on a search results page with real clicks and checks the strip of search
 * controls and the answer card shown beside the page. The fixture sends the window's traffic to a
 * loopback server through a proxy and has answers come from a scripted model server, so results
 * and replies are fixed. Each test opens the results page, waits on the main loop for a state,
 * then clicks or measures. The strip and card are looked up anew through the widget tree at each
 * use, since a navigation can take them away. Settings and the answer configuration are shared by
 * the process, so they are set before a window opens.
 */
#include <gtest/gtest.h>

#include "../assistant/SearchFixtures.h"
#include "../core/RealInput.h"
#include "BrowserWindowFixture.h"
#include "assistant/SearchAnswer.h"
#include "assistant/SearchAnswerCard.h"
#include "assistant/SearchStrip.h"
#include "kit/BlurFadeRevealer.h"
#include "platform/Defaults.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/ModelServer.h"
#include "window/BrowserPageContent.h"
#include "window/BrowserSplitPages.h"
#include "window/SplitPane.h"

using namespace orvo;
using namespace orvo::test;


namespace {

// A window whose pages reach the loopback server whatever their host, with
// Google's results page for "cats" listing result pages of that server, and
// every page's search answer on a scripted model server.
class SearchPage : public BrowserWindowTest {
  protected:
    // Sets up both servers before a test opens its window: five result pages at /p1 to /p5, a
    // results page linking to them, and the model's streamed reply. The standard answer
    // configuration has to be in place before a results page loads.
    SearchPage() {
        client_ = std::make_unique<LocalModel>(model_.config());
        // The model client finds out about its server through the main loop, so a test starting
        // earlier could meet a model that is not yet available.
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return client_->availability() == LocalModel::Availability::available; }, test::patience));
        SearchAnswer::Config config;
        config.model = client_.get();
        // The result pages live on the loopback server, so its address is allowed by name for the
        // answer to read them.
        config.policy = AddressPolicy::allowing({"127.0.0.1"});
        SearchAnswer::setStandardConfig(config);

        std::vector<FixtureResult> results;
        for (int i = 1; i <= 5; ++i) {
            const std::string n = std::to_string(i);
            // Only the first result carries another address beside its link. The card's test
            // expects the tooltip to give the link itself, /p1, and not that address.
            results.push_back({"Result " + n, server_.url("/p" + n), "Snippet " + n,
                               i == 1 ? "https://www.shown.example" : ""});
            server_.serve(
                "/p" + n, 200, "text/html; charset=utf-8",
                "<html><head><title>Page " + n + "</title></head><body><p>Text " + n + "</p></body></html>");
        }
        server_.serve("/search", 200, "text/html; charset=utf-8",
                      resultsPage(Prefs::Engine::google, results));
        // The reply has two citations and a "Next:" line with two suggestions. The card's test
        // expects these as an answer text and two follow-up buttons.
        model_.server.serveStream(chatPath, reply({"Cats purr [1] and sleep [2].\nNext: cat food | cat toys"},
                                                  std::chrono::milliseconds(300)));
    }
    // The standard configuration holds a bare pointer to the client. It is replaced here, before
    // the members are destroyed, so that it does not outlive what it points to.
    ~SearchPage() override { SearchAnswer::setStandardConfig({}); }

    // Needs an open window, since the proxy is set on the network session of that window's store,
    // and has to run before the first page is opened.
    void routeToServer() {
        WebKitNetworkProxySettings* proxy =
            webkit_network_proxy_settings_new(server_.url("").c_str(), nullptr);
        webkit_network_session_set_proxy_settings(store().configuration().session(),
                                                  WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
        // The session does not take ownership of the settings, so they are freed here.
        webkit_network_proxy_settings_free(proxy);
    }

    // Opens the window, sets the proxy and then loads the results page, in that order, so the
    // first request already goes to the loopback server. The checks are EXPECTs because an ASSERT
    // can't be used in a function that returns a value. The returned reference holds only as long
    // as the store keeps the tab.
    BrowserTab& openResults(bool isPrivate = false, int width = 1100, int height = 700) {
        openWindow(isPrivate, width, height);
        routeToServer();
        // With plain http the proxy receives the request itself and can answer it; an https
        // address would make the browser ask for a tunnel instead.
        const Url url = *Url::parse("http://www.google.com/search?q=cats");
        store().open(url.absoluteString(), false);
        auto tab = store().active();
        EXPECT_TRUE(runMainLoopUntil([&] { return tab->url.get() == url && !tab->isLoading.get(); }, test::patience));
        return *tab;
    }

    // Null while no page content is mapped; the two getters below pass that on as null, so a wait
    // can poll them at any time.
    BrowserPageContent* content() { return find<BrowserPageContent>(view()); }
    SearchStrip* strip() { return content() ? content()->searchStrip() : nullptr; }
    SearchAnswerCard* card() { return content() ? content()->answerCard() : nullptr; }

    // Depth first, a child before its own descendants, and never the starting widget itself. A
    // match that is not mapped is passed over, but its children are still searched.
    template <class T>
    static T* find(Gtk::Widget& widget) {
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
            if (auto* found = dynamic_cast<T*>(child); found && found->get_mapped())
                return found;
            if (auto* found = find<T>(*child))
                return found;
        }
        return nullptr;
    }

    static std::string label(Gtk::Button& button) {
        auto* text = dynamic_cast<Gtk::Label*>(button.get_child());
        return text ? std::string(text->get_text()) : std::string(button.get_label());
    }

    ModelServer model_;
    // Declared after the model server, so it is destroyed first and never outlives the server it
    // talks to.
    std::unique_ptr<LocalModel> client_;
};

}  // namespace

TEST_F(SearchPage, TheStripSwitchesVerticalsAndEngines) {
    // Set before the window opens, so the results page comes up with the strip alone.
    Defaults::standard().setBool("searchAnswers", false);
    auto& tab = openResults();
    ASSERT_TRUE(runMainLoopUntil([&] { return strip() != nullptr; }, test::patience));
    auto chips = strip()->verticalChips();
    ASSERT_EQ(chips.size(), 5u);
    EXPECT_TRUE(chips[0]->has_css_class("current"));
    EXPECT_EQ(card(), nullptr) << "answers are off";

    ASSERT_TRUE(realClick(*chips[2], false));
    const Url videos = *Url::parse("https://www.google.com/search?q=cats&tbm=vid");
    // Only the address is awaited here, not the end of the load.
    ASSERT_TRUE(runMainLoopUntil([&] { return tab.url.get() == videos; }, test::patience));
    // The chips are fetched again after the navigation, as the pointers in `chips` may belong to a
    // strip that has gone.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return strip() && strip()->verticalChips().size() == 5; }, test::patience));
    ASSERT_TRUE(runMainLoopUntil([&] { return strip()->verticalChips()[2]->has_css_class("current"); },
                                 test::patience));
    EXPECT_FALSE(strip()->verticalChips()[0]->has_css_class("current"));

    // The engine in use is left out: on Google the second button is Bing, and on Bing the buttons
    // are Google, DuckDuckGo and Ecosia.
    auto engines = strip()->engineButtons();
    ASSERT_EQ(engines.size(), 3u);
    // The literal is split after the quotation mark because a hex escape takes in every hex digit
    // that follows: "\x9Ccats" would swallow the "ca" of "cats".
    EXPECT_EQ(std::string(engines[1]->get_tooltip_text()),
              "Search Bing for \xE2\x80\x9C"
              "cats\xE2\x80\x9D");
    ASSERT_TRUE(realClick(*engines[1], false));
    // The search words are carried over and Google's tbm parameter is dropped.
    const Url bing = *Url::parse("https://www.bing.com/search?q=cats");
    ASSERT_TRUE(runMainLoopUntil([&] { return tab.url.get() == bing; }, test::patience));
    // Bing's strip has no vertical chips, so an empty list also tells that the strip has changed
    // over from Google's.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return strip() && strip()->verticalChips().empty(); }, test::patience));
    std::vector<std::string> tips;
    for (auto* button : strip()->engineButtons())
        tips.push_back(button->get_tooltip_text());
    EXPECT_EQ(tips, (std::vector<std::string>{"Search Google for \xE2\x80\x9C"
                                              "cats\xE2\x80\x9D",
                                              "Search DuckDuckGo for \xE2\x80\x9C"
                                              "cats\xE2\x80\x9D",
                                              "Search Ecosia for \xE2\x80\x9C"
                                              "cats\xE2\x80\x9D"}));
    Defaults::standard().setBool("searchAnswers", true);
}

// The page rounds its own corners only while the strip or the card takes
// some of its place; filling the page content, it has the content's corners.
TEST_F(SearchPage, ThePageClipsItsOwnCornersOnlyWhileTheStripSharesItsPlace) {
    BrowserTab& tab = openResults();
    ASSERT_TRUE(runMainLoopUntil([&] { return strip() != nullptr; }, test::patience));
    BrowserPageContent* shown = content();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->host().get_overflow(), Gtk::Overflow::HIDDEN);

    // An ordinary page with no search in it, so the strip has no reason to stay.
    tab.load(*Url::parse(server_.url("/p1")));
    ASSERT_TRUE(runMainLoopUntil([&] { return shown->searchStrip() == nullptr && !tab.isLoading.get(); }, test::patience));
    // Until the strip has slid away it still shares the place.
    EXPECT_TRUE(runMainLoopUntil([&] { return shown->host().get_overflow() == Gtk::Overflow::VISIBLE; },
                                 test::patience));
}

TEST_F(SearchPage, TheCardShimmersThenShowsTheCitedAnswerAndItsSourcesLoad) {
    auto& tab = openResults();
    ASSERT_TRUE(runMainLoopUntil([&] { return card() != nullptr; }, test::patience));
    // Read straight after the wait, with no main loop run in between, so the answer can't arrive
    // before the shimmer is checked.
    EXPECT_EQ(card()->shimmerLines(), 3u);
    EXPECT_EQ(card()->statusText(), "Reading the top results\xE2\x80\xA6");
    ASSERT_TRUE(runMainLoopUntil([&] { return card()->showsAnswer(); }, test::patience));
    EXPECT_EQ(card()->shimmerLines(), 0u);
    EXPECT_EQ(card()->statusText(), "From 4 results \xC2\xB7 on this computer");
    ASSERT_EQ(card()->answerText().labels().size(), 1u);
    Gtk::Label* answer = card()->answerText().labels().front();
    // The markers [1] and [2] lose their brackets, the space after the first is not in the label's
    // text, and the "Next:" line is left out.
    EXPECT_EQ(std::string(answer->get_text()), "Cats purr 1and sleep 2.");
    EXPECT_TRUE(answer->get_use_markup() == false);
    ASSERT_EQ(card()->sourceButtons().size(), 5u);
    ASSERT_EQ(card()->followUpButtons().size(), 2u);
    EXPECT_EQ(std::string(card()->sourceButtons()[0]->get_tooltip_text()), server_.url("/p1"));

    EXPECT_EQ(card()->get_width(), SearchAnswerCard::width);
    // The rows are laid out on the next frames after the answer arrives.
    auto* row = card()->sourceButtons()[0];
    // A real click needs the button's place on the screen, so it has to be mapped and have a size
    // first.
    ASSERT_TRUE(runMainLoopUntil([&] { return row->get_mapped() && row->get_width() > 0; }, test::patience));
    ASSERT_TRUE(test::waitForFrames(*row)) << "the answer card drew no frames";
    ASSERT_TRUE(realClick(*card()->sourceButtons()[0], false));
    const Url first = *Url::parse(server_.url("/p1"));
    ASSERT_TRUE(
        runMainLoopUntil([&] { return tab.url.get() == first && !tab.isLoading.get(); }, test::patience));
    EXPECT_TRUE(runMainLoopUntil([&] { return strip() == nullptr && card() == nullptr; }, test::patience));
}

// The answer text comes in with the kit's blur and fade: blurred, faded
// and a little smaller at first, sharp and whole at rest.
TEST_F(SearchPage, TheAnswerTextComesInWithItsBlurFade) {
    openResults();
    ASSERT_TRUE(runMainLoopUntil([&] { return card() != nullptr; }, test::patience));
    BlurFadeRevealer* reveal = nullptr;
    // Below zero means not read yet. The progress is taken in the same poll that first sees the
    // answer, so later polls can't replace it with a more advanced value.
    double first = -1;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            if (!card() || !card()->showsAnswer())
                return false;
            reveal = dynamic_cast<BlurFadeRevealer*>(card()->answerText().get_parent());
            if (reveal && first < 0)
                first = reveal->progress();
            return true;
        },
        test::patience));
    // Checked before `first`: without a revealer it would still be -1 and pass the test for being
    // below 0.9.
    ASSERT_NE(reveal, nullptr) << "the answer text has no blur-fade";
    // True while the progress is still short of 1, so it tells where the animation is heading and
    // not that it has ended.
    EXPECT_TRUE(reveal->revealed());
    EXPECT_LT(first, 0.9) << "the answer was shown at once";
    EXPECT_TRUE(runMainLoopUntil([&] { return reveal->progress() == 1.0; }, test::patience));
}

TEST_F(SearchPage, ClosingTheCardBringsBackTheToggle) {
    openResults();
    ASSERT_TRUE(runMainLoopUntil([&] { return card() != nullptr && strip() != nullptr; }, test::patience));
    EXPECT_FALSE(strip()->showsAnswerToggle());
    ASSERT_TRUE(realClick(card()->closeButton(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return card() == nullptr; }, test::patience));
    // The fallback is the opposite of the expected value, so a setting that was never written
    // fails the check; the same holds for the one after reopening.
    EXPECT_FALSE(Defaults::standard().boolValue("searchAnswerOpen").value_or(true));
    EXPECT_TRUE(strip()->showsAnswerToggle());
    ASSERT_TRUE(runMainLoopUntil([&] { return strip()->answerToggle().get_mapped(); }, test::patience));
    ASSERT_TRUE(realClick(strip()->answerToggle(), false));
    EXPECT_TRUE(runMainLoopUntil([&] { return card() != nullptr; }, test::patience));
    EXPECT_TRUE(Defaults::standard().boolValue("searchAnswerOpen").value_or(false));
}

TEST_F(SearchPage, APrivateWindowShowsTheStripButNoCard) {
    openResults(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return strip() != nullptr; }, test::patience));
    // Nothing can be waited for when no card should come. Ready work is run first, then a request
    // of the test's own goes to the model server and back, and then frames are drawn, giving a
    // stray card or chat the time to show up.
    ASSERT_TRUE(test::runPendingWork());
    ASSERT_TRUE(model_.server.roundTrip()) << "the model's server never answered a request of the test's own";
    ASSERT_TRUE(test::waitForFrames(*strip())) << "the window drew no frames";
    EXPECT_EQ(card(), nullptr);
    EXPECT_TRUE(model_.chats().empty());
}

// Two results pages side by side at the default window size: each pane's
// strip and answer card lie inside that pane, the card narrowed to its
// share of the pane, and nothing of either pane reaches into the other.
TEST_F(SearchPage, SideBySideEachPaneKeepsItsStripAndCardInside) {
    BrowserTab& cats = openResults(false, 1280, 820);
    const Url dogsPage = *Url::parse("http://www.google.com/search?q=dogs");
    auto dogs = store().newTab(dogsPage, true);
    ASSERT_TRUE(runMainLoopUntil([&] { return dogs->url.get() == dogsPage && !dogs->isLoading.get(); },
                                 test::patience));
    // The cats tab is selected before the toggle, and the pair is then expected to hold it first,
    // on the left.
    store().select(cats);
    store().toggleSideBySide();
    auto pair = store().splitTabs();
    ASSERT_TRUE(pair);
    ASSERT_EQ((*pair)[0].get(), &cats);

    BrowserSplitPages* split = nullptr;
    // Strip and card must both exist and be mapped, since bounds taken earlier would say nothing
    // about the final layout.
    auto settled = [&](SplitPane& pane) {
        BrowserPageContent& shown = pane.content();
        return shown.answerCard() && shown.searchStrip() && shown.answerCard()->get_mapped() &&
               shown.searchStrip()->get_mapped();
    };
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            // Looked up on each poll, because the split view is not found until it is mapped.
            split = find<BrowserSplitPages>(view());
            return split && settled(split->left()) && settled(split->right());
        },
        test::patience))
        << "the panes never showed their strips and cards";
    // The cards have slid in whole.
    auto slid = [](SplitPane& pane) {
        // The revealer is two levels above the card. Its child counts as revealed only once the
        // transition has ended, whereas the wish to reveal it is set from the start.
        auto* revealer = dynamic_cast<Gtk::Revealer*>(pane.content().answerCard()->get_parent()->get_parent());
        return revealer && revealer->get_child_revealed();
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return slid(split->left()) && slid(split->right()); }, test::patience));
    ASSERT_TRUE(test::waitForFrames(view())) << "the window drew no frames";

    // All bounds are taken relative to the window's view, so widgets from different depths and
    // panes can be compared directly.
    auto bounds = [&](Gtk::Widget& widget) {
        graphene_rect_t rect{};
        EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), GTK_WIDGET(view().gobj()), &rect));
        return rect;
    };
    // Allows half a pixel on each side for rounding: in a pane from 0 to 600, a part ending at
    // 600.5 is inside and one ending at 601 is not.
    auto inside = [](const graphene_rect_t& inner, const graphene_rect_t& outer) {
        return inner.origin.x >= outer.origin.x - 0.5 &&
               inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width + 0.5 &&
               inner.origin.y >= outer.origin.y - 0.5 &&
               inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height + 0.5;
    };
    const auto left = bounds(split->left());
    const auto right = bounds(split->right());
    EXPECT_LE(left.origin.x + left.size.width, right.origin.x) << "the panes overlap";
    for (SplitPane* pane : {&split->left(), &split->right()}) {
        const auto paneBounds = bounds(*pane);
        const char* which = pane == &split->left() ? "left" : "right";
        BrowserPageContent& shown = pane->content();
        // Everything the pane draws is laid out within it: its clip, the
        // page content, the strip's place and the card.
        for (Gtk::Widget* part = &shown; part && part != pane; part = part->get_parent())
            EXPECT_TRUE(inside(bounds(*part), paneBounds)) << G_OBJECT_TYPE_NAME(part->gobj()) << " of the " << which
                                                           << " pane reaches out of it";
        EXPECT_TRUE(inside(bounds(*shown.answerCard()), paneBounds)) << "the " << which << " card";
        // Below the full width shows that the card gave way to the narrow pane; the minimum is the
        // limit to how far it may shrink.
        EXPECT_LT(shown.answerCard()->get_width(), SearchAnswerCard::width) << "the " << which << " card";
        EXPECT_GE(shown.answerCard()->get_width(), SearchAnswerCard::minimumWidth) << "the " << which << " card";
        // Climbs from the strip to the scrolled window around it. That window is what has to fit
        // in the pane, as the strip itself may be wider and scroll within it.
        Gtk::Widget* stripPlace = shown.searchStrip()->get_parent();
        while (stripPlace && !dynamic_cast<Gtk::ScrolledWindow*>(stripPlace))
            stripPlace = stripPlace->get_parent();
        ASSERT_NE(stripPlace, nullptr) << "the " << which << " strip can't scroll";
        EXPECT_TRUE(inside(bounds(*stripPlace), paneBounds)) << "the " << which << " strip";
        // The strip's last control can be scrolled to, and then shows whole.
        Gtk::Widget& last = *shown.searchStrip()->engineButtons().back();
        auto scrolled = dynamic_cast<Gtk::ScrolledWindow*>(stripPlace);
        auto adjustment = scrolled->get_hadjustment();
        // The furthest the strip can scroll: with an upper end of 700 and a visible width of 500,
        // the value is 200.
        adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
        // The new scroll position reaches the children's places with the next layout, so the last
        // button is measured only after frames have been drawn.
        ASSERT_TRUE(test::waitForFrames(view()));
        EXPECT_TRUE(inside(bounds(last), bounds(*stripPlace))) << "the " << which << " strip's last engine";
    }
}

