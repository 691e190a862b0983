#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "../core/RealInput.h"
#include "BrowserWindowFixture.h"
#include "core/PageEvaluation.h"
#include "notch/ReaderView.h"
#include "support/Limits.h"

using namespace orvo;
using namespace orvo::test;

namespace {

class ReaderPage : public BrowserWindowTest {
  protected:
    // The reader the window shows, if any: one that is mapped and not fading out.
    ReaderView* shownReader() { return find(view()); }

    static ReaderView* find(Gtk::Widget& widget) {
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
            if (auto* reader = dynamic_cast<ReaderView*>(child)) {
                auto* fade = dynamic_cast<Gtk::Revealer*>(reader->get_parent());
                if (reader->get_mapped() && (!fade || fade->get_reveal_child()))
                    return reader;
            }
            if (auto* found = find(*child))
                return found;
        }
        return nullptr;
    }

    BrowserTab& loadArticle() {
        server_.serve("/story", 200, "text/html",
                      "<html><head><title>Story</title></head><body><nav><p>Home</p></nav><article>"
                      "<h1>Story</h1><p>" +
                          std::string(700, 'a') + "</p></article></body></html>");
        const Url url = *Url::parse(server_.url("/story"));
        store().open(url.absoluteString(), false);
        auto tab = store().active();
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return tab->url.get() == url && !tab->isLoading.get() && tab->title() == "Story"; }, test::patience));
        return *tab;
    }
};

}  // namespace

TEST_F(ReaderPage, TheShortcutShowsTheArticleAndExitLeavesIt) {
    openWindow();
    BrowserTab& tab = loadArticle();
    EXPECT_FALSE(shownReader());

    ASSERT_TRUE(realKey(view(), XK_R, {XK_Control_L, XK_Shift_L}));
    ASSERT_TRUE(runMainLoopUntil([&] { return shownReader() != nullptr; }, test::patience));
    ReaderView* reader = shownReader();
    EXPECT_EQ(reader->titleLabel().get_text(), "Story");
    EXPECT_EQ(store().reader.get()->tab, tab.id());
    EXPECT_FALSE(reader->controlsShown());

    click(reader->exitButton());
    EXPECT_FALSE(store().reader.get());
    EXPECT_TRUE(runMainLoopUntil([&] { return shownReader() == nullptr; }, test::patience));
}

TEST_F(ReaderPage, LeavingThePageEndsTheReaderAndAPageWithoutArticleKeepsThePage) {
    openWindow();
    loadArticle();
    store().toggleReader();
    ASSERT_TRUE(runMainLoopUntil([&] { return shownReader() != nullptr; }, test::patience));

    load("plain");
    EXPECT_TRUE(runMainLoopUntil([&] { return shownReader() == nullptr; }, test::patience));

    // Nothing to read: the toggle beeps and the page stays.
    store().reader.set(std::nullopt);
    store().toggleReader();
    // The page answers a later script after the toggle's question.
    ASSERT_EQ(test::evaluatePageJson(store().active()->webView().view(), "1"), "1") << "the page never answered";
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_FALSE(store().reader.get());
    EXPECT_FALSE(shownReader());
}
