#pragma once

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit/webkit.h>

#include "core/BrowserStore.h"
#include "core/BrowserTab.h"
#include "core/Profile.h"
#include "kit/BlurFadeRevealer.h"
#include "notch/AddressNotch.h"
#include "platform/MainLoop.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/TestServer.h"
#include "window/BrowserView.h"

namespace orvo::test {

using namespace std::chrono_literals;

// Whether the keyboard focus of the widget's window lies in the widget (an
// entry's focus is in the text inside it).
inline bool holdsFocus(Gtk::Widget& widget) {
    auto* root = widget.get_root();
    auto* focus = root ? root->get_focus() : nullptr;
    return focus && (focus == &widget || focus->is_ancestor(widget));
}

// A real browser window's root view with its notch, on a store whose web
// requests for any host go to a loopback server (so a search or an https
// address never leaves the machine).
class NotchTest : public testing::Test {
  protected:
    NotchTest() : profile_{Uuid::random(), "Test", "person", 0} {}
    ~NotchTest() override {
        if (window_)
            window_->destroy();
    }

    void start(bool isPrivate = false) {
        store_ = std::make_unique<BrowserStore>(isPrivate, profile_);
        WebKitNetworkProxySettings* proxy =
            webkit_network_proxy_settings_new(server_.url("").c_str(), nullptr);
        webkit_network_session_set_proxy_settings(store_->configuration().session(),
                                                  WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
        webkit_network_proxy_settings_free(proxy);
        window_ = std::make_unique<Gtk::Window>();
        view_ = Gtk::make_managed<BrowserView>(
            *store_, [] {}, [](const Profile&) {});
        window_->set_default_size(1440, 800);
        window_->set_child(*view_);
        window_->present();
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                return body() && body()->get_mapped() && body()->get_width() > 0 && pill().get_width() > 0;
            },
            test::patience));
    }

    WindowState& state() { return view_->state(); }
    AddressNotch& notch() { return view_->notch(); }
    AddressNotchBody* body() { return notch().body(); }
    CommandBar& bar() { return body()->commandBar(); }
    NotchRestingPill& pill() { return body()->pill(); }

    // A page of the loopback server at any address; its title is the path.
    Url page(const std::string& address) {
        auto url = Url::parse(address);
        EXPECT_TRUE(url) << address;
        const std::string path = url->percentEncodedPath();
        if (served_.insert(path).second)
            server_.serve(path, 200, "text/html",
                          "<html><head><title>" + path + "</title></head><body>" + path + "</body></html>");
        return *url;
    }

    // Shows the page in the active tab and waits until it has loaded.
    BrowserTab& showInActiveTab(const std::string& address) {
        auto tab = store_->active();
        const Url url = page(address);
        webkit_web_view_load_uri(tab->webView().view(), url.absoluteString().c_str());
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return tab->url.get() == url && !tab->isLoading.get() && tab->progress.get() >= 1.0; },
            test::patience))
            << address;
        return *tab;
    }

    // Opens the bar as the window does, with `query` as its text, and waits
    // until the field has the keyboard focus.
    void openBar(const std::string& query) {
        state().query.set(query);
        state().commandOpen.update(true);
        ASSERT_TRUE(runMainLoopUntil([&] { return bar().get_mapped() && holdsFocus(bar().field()); },
                                     test::patience));
    }

    // Waits until the bar's entrance has played out, the notch sprung to
    // its full open size and the bar faded in, and the window has drawn it.
    bool waitUntilOpenSettled() {
        auto* fade = dynamic_cast<BlurFadeRevealer*>(bar().get_parent());
        const bool settled = runMainLoopUntil(
            [&] { return !body()->isSpringing() && (!fade || fade->progress() == 1.0); },
            test::patience);
        if (!settled)
            ADD_FAILURE() << "the open notch never settled: " << body()->frameWidth() << " wide";
        else
            EXPECT_EQ(body()->frameWidth(), AddressNotchBody::openWidth) << "settled while closed";
        return settled && waitForFrames(*view_);
    }

    // Text typed into the field, and the rows under it shown for it (they
    // follow the frame that shows the text).
    void type(const std::string& text) {
        bar().field().set_text(text);
        bar().field().set_position(-1);
        ASSERT_TRUE(runMainLoopUntil([&] { return !bar().listPending(); }, test::patience))
            << "the rows never followed the text " << text;
    }

    // The URLs the tab's web view was asked to show, in order, from now on.
    struct UriLog {
        explicit UriLog(BrowserTab& tab) : view(tab.webView().view()) {
            handler = g_signal_connect(view, "notify::uri",
                                       G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer self) {
                                           if (const char* uri = webkit_web_view_get_uri(v))
                                               static_cast<UriLog*>(self)->uris.emplace_back(uri);
                                       }),
                                       this);
        }
        ~UriLog() { g_signal_handler_disconnect(view, handler); }
        bool saw(const std::string& uri) const {
            for (const auto& seen : uris)
                if (seen == uri)
                    return true;
            return false;
        }
        WebKitWebView* view;
        gulong handler = 0;
        std::vector<std::string> uris;
    };

    TestServer server_;
    Profile profile_;
    std::unique_ptr<BrowserStore> store_;
    std::unique_ptr<Gtk::Window> window_;
    BrowserView* view_ = nullptr;
    std::set<std::string> served_;
};

}  // namespace orvo::test
