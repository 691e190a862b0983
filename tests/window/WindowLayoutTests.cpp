#include <gtest/gtest.h>

#include <set>

#include "BrowserWindowFixture.h"
#include "assistant/Tavvi.h"
#include "assistant/TavviPanel.h"
#include "platform/LocalModel.h"
#include "support/Limits.h"
#include "window/AssistantPlace.h"
#include "window/BrowserNewTabPage.h"
#include "window/BrowserNewTabTile.h"
#include "window/BrowserPageCard.h"
#include "window/BrowserPageContent.h"

namespace orvo::test {
namespace {

// Where a widget lies within another.
graphene_rect_t boundsIn(Gtk::Widget& widget, Gtk::Widget& within) {
    graphene_rect_t r;
    EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), within.gobj(), &r));
    return r;
}

// A browser window at the default size, its assistant asking no server.
class WindowLayout : public BrowserWindowTest {
  protected:
    ~WindowLayout() override {
        if (window_)
            window_->destroy();
        window_.reset();
    }

    void openDefaultWindow() {
        LocalModel::Config nowhere;
        nowhere.candidates = {"http://127.0.0.1:1"};
        model_ = std::make_unique<LocalModel>(nowhere);
        tavvi_ = std::make_unique<Tavvi>(*model_);
        openWindow(false, 1280, 820);
        view().setAssistant(*tavvi_);
    }

    std::unique_ptr<LocalModel> model_;
    std::unique_ptr<Tavvi> tavvi_;
};

// With the assistant panel open the page is at its narrowest: eight site
// tiles no longer fit in one row, and every one of them stays whole inside
// the page, the rows centred.
TEST_F(WindowLayout, TheNewTabPagesTilesStayWholeBesideTheAssistantPanel) {
    openDefaultWindow();
    std::vector<BrowserStore::Visit> visits;
    for (int i = 0; i < 8; ++i)
        visits.push_back({Uuid::random(), *Url::parse("https://site" + std::to_string(i) + ".test/"),
                          "Site", BrowserStore::Clock::now()});
    store().visits.set(visits);
    view().state().tavviOpen.update(true);
    ASSERT_TRUE(
        runMainLoopUntil([&] { return view().assistantPlace().progress() == 1.0; }, test::patience));
    auto* content = view().card().pageContent();
    ASSERT_NE(content, nullptr);
    BrowserNewTabPage* page = content->newTabPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return page->get_width() > 0 && page->get_width() + TavviPanel::width < 1280; },
        test::patience));
    // Laid out at the page's final width.
    ASSERT_TRUE(test::waitForFrames(*page)) << "the window drew no frames";

    const auto tiles = page->tiles();
    ASSERT_EQ(tiles.size(), 8u);
    std::set<int> rows;
    for (auto* tile : tiles) {
        const auto frame = boundsIn(*tile, *page);
        SCOPED_TRACE(std::string(tile->label()));
        EXPECT_GE(frame.origin.x, 0);
        EXPECT_LE(frame.origin.x + frame.size.width, page->get_width());
        EXPECT_GE(frame.origin.y, 0);
        EXPECT_LE(frame.origin.y + frame.size.height, page->get_height());
        EXPECT_EQ(static_cast<int>(frame.size.width), BrowserNewTabTile::labelWidth);
        rows.insert(static_cast<int>(frame.origin.y));
    }
    EXPECT_GT(rows.size(), 1u) << "eight tiles cannot share one row at this width";
    // Each row is centred on the page.
    for (int y : rows) {
        float left = 1e9f, right = -1e9f;
        for (auto* tile : tiles) {
            const auto frame = boundsIn(*tile, *page);
            if (static_cast<int>(frame.origin.y) != y)
                continue;
            left = std::min(left, frame.origin.x);
            right = std::max(right, frame.origin.x + frame.size.width);
        }
        EXPECT_NEAR(left, page->get_width() - right, 1.5) << "row at " << y;
    }
}

}  // namespace
}  // namespace orvo::test
