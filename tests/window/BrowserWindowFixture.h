#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <gtkmm.h>

#include "core/BrowserStore.h"
#include "core/BrowserTab.h"
#include "platform/MainLoop.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/TestServer.h"
#include "window/BrowserTopBar.h"
#include "window/BrowserView.h"

namespace orvo::test {

using namespace std::chrono_literals;

// What a click on a button emits. (Activating a button emits it only after
// a pause for the pressed look.)
inline void click(Gtk::Button& button) {
    g_signal_emit_by_name(button.gobj(), "clicked");
}

// A real browser window: a store of a fresh profile shown by its root view
// in a GTK window, with pages named by one word ("a" is "/a" titled
// "Page a") served from the loopback.
class BrowserWindowTest : public testing::Test {
  protected:
    BrowserWindowTest() : profile_{Uuid::random(), "Test", "person", 0} {}
    ~BrowserWindowTest() override {
        // The view reads the store until it is gone.
        if (window_)
            window_->destroy();
        window_.reset();
        store_.reset();
    }

    BrowserView& openWindow(bool isPrivate = false, int width = 1100, int height = 700) {
        // The view reads the store until it is gone.
        if (window_)
            window_->destroy();
        window_.reset();
        store_ = std::make_unique<BrowserStore>(isPrivate, profile_);
        window_ = std::make_unique<Gtk::Window>();
        window_->set_default_size(width, height);
        view_ = Gtk::make_managed<BrowserView>(
            *store_, [this] { ++privateWindowsOpened_; }, [](const Profile&) {});
        window_->set_child(*view_);
        window_->present();
        runMainLoopUntil([this] { return view_->get_width() > 0; }, test::patience);
        return *view_;
    }

    BrowserStore& store() { return *store_; }
    BrowserView& view() { return *view_; }
    BrowserTopBar& bar() { return view_->topBar(); }

    Url page(const std::string& name) { return *Url::parse(server_.servePage(name)); }

    // Loads a page in the active tab and waits until it has finished.
    BrowserTab& load(const std::string& name) {
        store_->open(page(name).absoluteString(), false);
        auto tab = store_->active();
        EXPECT_TRUE(finished(*tab, page(name))) << name;
        return *tab;
    }

    // Waits until the tab shows the page, loaded and titled "Page <name>".
    static bool finished(const BrowserTab& tab, const Url& url) {
        const std::string title = "Page " + url.percentEncodedPath().substr(1);
        return runMainLoopUntil(
            [&] {
                return tab.url.get() == url && !tab.isLoading.get() && tab.progress.get() >= 1.0 &&
                       tab.title() == title;
            },
            test::patience);
    }

    TestServer server_;
    Profile profile_;
    std::unique_ptr<BrowserStore> store_;
    std::unique_ptr<Gtk::Window> window_;
    BrowserView* view_ = nullptr;
    int privateWindowsOpened_ = 0;
};

}  // namespace orvo::test
