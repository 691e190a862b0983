#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "core/BrowserTab.h"
#include "core/WebViewConfiguration.h"
#include "platform/MainLoop.h"
#include "support/Frames.h"
#include "support/TestServer.h"

namespace orvo::test {

// Tabs on a private window's configuration, shown in a real window, with
// pages from a loopback server. Every tab records its visits and the URLs it
// asks to open in new tabs.
class TabFixture : public ::testing::Test {
  protected:
    struct Recorded {
        std::vector<std::string> visits;  // the URL of each reported visit
        std::vector<std::string> visitTitles;
        std::vector<BrowserTab::VisitCause> visitCauses;
        std::vector<std::optional<Url>> opened;
    };

    TabFixture();
    ~TabFixture() override;

    BrowserTab& makeTab(std::optional<Url> url = std::nullopt);
    BrowserTab& makeTab(const std::string& path) { return makeTab(Url::parse(server.url(path))); }
    Recorded& recorded(const BrowserTab& tab);

    // Loads a path of the server and waits until the load has finished.
    void load(BrowserTab& tab, const std::string& path);
    bool waitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
        return runMainLoopUntil(done, deadline);
    }
    // The anchor for checking that something did not happen: runs this
    // loop's ready work, then a script's answer from the tab's page and a
    // request of the test's own to the server come back, so whatever the
    // web process, the server and this loop were given before has been
    // handled. Fails the test when either never answers.
    void roundTrip(BrowserTab& tab);
    // Runs a script in the page's own world, as the page's scripts would.
    void runPageScript(BrowserTab& tab, const std::string& script);
    // The result of a script in the page's own world, as JSON text.
    std::string evaluateJson(BrowserTab& tab, const std::string& expression);
    // Sends the configuration's requests for any host to the loopback server.
    void routeAllHostsToServer();

    TestServer server;
    WebViewConfiguration configuration;
    Gtk::Window window;
    Gtk::Box box{Gtk::Orientation::VERTICAL};
    std::vector<std::unique_ptr<BrowserTab>> tabs;
    std::vector<std::unique_ptr<Recorded>> records;
};

// A small valid PNG image.
std::string pngImage(int size = 4);

}  // namespace orvo::test
