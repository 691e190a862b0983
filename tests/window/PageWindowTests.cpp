/*
 * Serves one page from a local test server, loads it in a real window and checks the title,
 * address and request count.
 */
#include <gtest/gtest.h>

#include "platform/MainLoop.h"
#include "support/TestServer.h"
#include "window/PageWindow.h"

using namespace orvo;
using namespace std::chrono_literals;

TEST(PageWindow, LoadsAPageFromTheServerAndShowsItsTitle) {
    test::TestServer server;
    server.serve("/", 200, "text/html",
                 "<html><head><title>Local page</title></head><body>Hello</body></html>");
    PageWindow window;
    window.present();
    window.load(*Url::parse(server.url("/")));
    // Not loading would also hold before the load begins, so the title is what shows that this
    // page arrived.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !webkit_web_view_is_loading(window.webView()) && window.get_title() == "Local page"; },
        60s));
    EXPECT_EQ(server.hits("/"), 1);
    EXPECT_EQ(std::string(webkit_web_view_get_uri(window.webView())), server.url("/"));
}
