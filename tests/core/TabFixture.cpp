/*
 * Builds browser tabs in a shown window, points them at the fixture's local server and lets a test
 * wait on what they do. The callbacks set on a new tab write into a record kept at the same index
 * as the tab, and the waiting helpers read that record back. Loading, script answers and visits
 * arrive through the main loop, so a test sees them only while one of these helpers runs it.
 */
#include "TabFixture.h"

#include "PageEvaluation.h"
#include "support/Frames.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace orvo::test {

TabFixture::TabFixture()
    : configuration(WebViewConfiguration::make(true, Uuid(), "Version/26.0 Safari/605.1.15")) {
    window.set_default_size(800, 600);
    window.set_child(box);
    window.present();
}

TabFixture::~TabFixture() {
    // Members are destroyed in reverse order, which would free the records before the tabs whose
    // callbacks point into them. Clearing the tabs here ends those callbacks first.
    tabs.clear();
    window.destroy();
}

BrowserTab& TabFixture::makeTab(std::optional<Url> url) {
    auto tab = std::make_unique<BrowserTab>(configuration, std::move(url));
    auto record = std::make_unique<Recorded>();
    // The raw pointer stays good when the vector of records grows, since only the owning pointers
    // move and not the record itself.
    Recorded* sink = record.get();
    tab->onVisit = [sink](BrowserTab& visited) {
        sink->visits.push_back(visited.url.get() ? visited.url.get()->absoluteString() : "");
        sink->visitTitles.push_back(visited.title());
        sink->visitCauses.push_back(visited.visitCause());
    };
    tab->onOpenInNewTab = [sink](const std::optional<Url>& url) { sink->opened.push_back(url); };
    auto& widget = tab->webView().widget();
    widget.set_vexpand(true);
    box.append(widget);
    tabs.push_back(std::move(tab));
    records.push_back(std::move(record));
    return *tabs.back();
}

TabFixture::Recorded& TabFixture::recorded(const BrowserTab& tab) {
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i].get() == &tab)
            return *records[i];
    }
    throw std::logic_error("not a tab of this fixture");
}

void TabFixture::load(BrowserTab& tab, const std::string& path) {
    // Counting from the visits already there lets a path be loaded twice: with 2 recorded, the
    // wait ends at the third, not at once.
    const auto before = recorded(tab).visits.size();
    webkit_web_view_load_uri(tab.webView().view(), server.url(path).c_str());
    ASSERT_TRUE(waitUntil([&] { return recorded(tab).visits.size() > before && !tab.isLoading.get(); }))
        << "no finished load of " << path;
}

void TabFixture::roundTrip(BrowserTab& tab) {
    ASSERT_TRUE(runPendingWork()) << "this loop's ready work never ran out";
    ASSERT_EQ(evaluateJson(tab, "1"), "1") << "the page never answered a script";
    ASSERT_TRUE(server.roundTrip()) << "the server never answered a request of the test's own";
    ASSERT_TRUE(runPendingWork()) << "this loop's ready work never ran out";
}

void TabFixture::runPageScript(BrowserTab& tab, const std::string& script) {
    // The function wrapper keeps the script's declarations out of the page's globals, and null
    // gives a result that JSON can hold whatever the script does.
    evaluateJson(tab, "(() => { " + script + "; return null; })()");
}

std::string TabFixture::evaluateJson(BrowserTab& tab, const std::string& expression) {
    return evaluatePageJson(tab.webView().view(), expression);
}

void TabFixture::routeAllHostsToServer() {
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(server.url("").c_str(), nullptr);
    webkit_network_session_set_proxy_settings(configuration.session(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                              proxy);
    webkit_network_proxy_settings_free(proxy);
}

std::string pngImage(int size) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    gchar* buffer = nullptr;
    gsize length = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", nullptr, nullptr);
    // PNG data contains zero bytes, so the length has to be passed along.
    std::string bytes(buffer, length);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

}  // namespace orvo::test
