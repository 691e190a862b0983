/*
 * Checks which responses a tab turns into downloads and which it shows or reports as failures.
 * Each test serves a response, sends a tab to it, then compares the download list with its size
 * when the fixture was built, along with the title, visits and saved files. Downloads finish
 * asynchronously, so tests that expect one go through a helper that waits for the list to grow and
 * its front item to stop running. The failure cases use a raw server instead, which can refuse a
 * tunnel or break off after the headers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TabFixture.h"
#include "core/DownloadStore.h"
#include "platform/Paths.h"
#include "support/Limits.h"
#include "support/RawServer.h"

using namespace orvo;
using namespace std::chrono_literals;
using State = DownloadItem::State;

namespace {

// The fixture's tabs are a private window's: their downloads go to that
// window's own list.
class BrowserTabDownloads : public test::TabFixture {
  protected:
    BrowserTabDownloads() { countBefore = configuration.downloads().items().size(); }

    // Counts from the size at construction, so items already listed don't matter. The difference
    // is unsigned, so the list must not shrink below that size during a test.
    std::size_t newDownloads() const { return configuration.downloads().items().size() - countBefore; }

    // Waits for the newest download to end and returns it.
    std::shared_ptr<DownloadItem> finishedDownload(std::size_t count = 1) {
        // EXPECT is used because ASSERT can't return from a function with a result. When too few
        // downloads arrive the caller gets null and has to check for it.
        EXPECT_TRUE(waitUntil([&] { return newDownloads() >= count; }, test::patience));
        if (newDownloads() < count)
            return nullptr;
        // The newest item is at the front. A caller starting a second download must pass 2, or the
        // wait is met at once and the first item comes back.
        auto item = configuration.downloads().items().front();
        EXPECT_TRUE(waitUntil([&] { return item->state() != State::running; }, test::patience));
        return item;
    }

    // Gives an empty string when the file can't be opened, so a comparison with a non-empty body
    // fails.
    static std::string contents(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::size_t countBefore = 0;
};

struct DownloadCase {
    const char* contentType;
    const char* disposition;  // "" for none
    const char* path;
    const char* savedName;
};

void PrintTo(const DownloadCase& c, std::ostream* os) {
    *os << c.contentType << " " << c.disposition;
}

class BrowserTabDownloadCase : public BrowserTabDownloads,
                               public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(BrowserTabDownloadCase, ResponsesTheViewShouldNotShowAreSaved) {
    const auto& c = GetParam();
    std::map<std::string, std::string> headers;
    // An empty disposition leaves the header out altogether instead of sending it without a value.
    if (*c.disposition)
        headers["Content-Disposition"] = c.disposition;
    const std::string body = "saved body of " + std::string(c.path);
    server.serve(c.path, 200, c.contentType, body, headers);
    server.serve("/page", 200, "text/html", "<html><head><title>Page</title></head></html>");
    BrowserTab& tab = makeTab();
    load(tab, "/page");

    // The view is driven directly and the wait is on the download list, since the page on show
    // isn't expected to change.
    webkit_web_view_load_uri(tab.webView().view(), server.url(c.path).c_str());
    auto item = finishedDownload();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->state(), State::done);
    EXPECT_EQ(item->name(), c.savedName);
    ASSERT_TRUE(item->filePath());
    EXPECT_EQ(item->filePath()->parent_path(), Paths::downloadsDir());
    EXPECT_EQ(contents(*item->filePath()), body);
    roundTrip(tab);
    EXPECT_EQ(tab.title(), "Page") << "the page stays";
    EXPECT_EQ(recorded(tab).visits.size(), 1u) << "a download is no visit";
    // Removes the file so that it isn't left in the downloads folder for later tests.
    std::filesystem::remove(*item->filePath());
}

// The first three are types a view could show, saved because of the attachment disposition,
// whatever its letter case or quoting. Without a filename the name comes from the path, so
// "/bare.txt" gives bare.txt. The last two are saved for their type, even when marked inline.
INSTANTIATE_TEST_SUITE_P(
    Responses,
    BrowserTabDownloadCase,
    ::testing::Values(DownloadCase{"text/html", "attachment; filename=\"report.html\"", "/report",
                                   "report.html"},
                      DownloadCase{"text/plain", "ATTACHMENT;filename=notes.txt", "/notes", "notes.txt"},
                      DownloadCase{"text/plain", "attachment", "/bare.txt", "bare.txt"},
                      DownloadCase{"application/x-tar", "", "/bundle.tar", "bundle.tar"},
                      DownloadCase{"application/octet-stream", "inline", "/blob.bin", "blob.bin"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(BrowserTabDownloads, ShowableInlineResponsesAreShown) {
    // A filename beside "inline" must not be enough to make a showable page a download.
    server.serve("/inline", 200, "text/html", "<html><head><title>Inline</title></head></html>",
                 {{"Content-Disposition", "inline; filename=x.html"}});
    BrowserTab& tab = makeTab();
    load(tab, "/inline");
    EXPECT_EQ(tab.title(), "Inline");
    EXPECT_EQ(newDownloads(), 0u);
}

TEST_F(BrowserTabDownloads, SubFrameResponsesAreLeftToTheEngine) {
    server.serve("/frame.bin", 200, "application/x-tar", "not for a frame");
    server.serve(
        "/framed", 200, "text/html",
        "<html><head><title>Framed</title></head><body><iframe src='/frame.bin'></iframe></body></html>");
    BrowserTab& tab = makeTab();
    load(tab, "/framed");
    // Without proof that the frame asked, the check for no downloads could pass merely because
    // nothing was requested.
    ASSERT_TRUE(waitUntil([&] { return server.hits("/frame.bin") == 1; })) << "the frame never asked";
    roundTrip(tab);
    EXPECT_EQ(server.hits("/frame.bin"), 1);
    EXPECT_EQ(newDownloads(), 0u);
    EXPECT_EQ(tab.title(), "Framed");
}

TEST_F(BrowserTabDownloads, TheLaterDownloadComesFirstAndOtherTabsDoNotTakeIt) {
    server.serve("/one.tar", 200, "application/x-tar", "one");
    server.serve("/two.tar", 200, "application/x-tar", "two");
    BrowserTab& tab = makeTab();
    makeTab();  // shares the session, and so hears of the same downloads
    webkit_web_view_load_uri(tab.webView().view(), server.url("/one.tar").c_str());
    // Waiting for the first download to end before starting the second fixes the order the list is
    // checked for.
    auto first = finishedDownload(1);
    webkit_web_view_load_uri(tab.webView().view(), server.url("/two.tar").c_str());
    auto second = finishedDownload(2);
    ASSERT_TRUE(first && second);
    roundTrip(tab);
    EXPECT_EQ(newDownloads(), 2u) << "each download is handed over once";
    EXPECT_EQ(configuration.downloads().items()[0]->name(), "two.tar");
    EXPECT_EQ(configuration.downloads().items()[1]->name(), "one.tar");
}

// A load that fails at its answer is no file: a proxy that won't open the
// tunnel to an https site answers the tunnel's request with a refusal and no
// body, and a server may send the headers and then nothing. None of them is
// saved; the tab shows the engine's failure at the address asked for.
struct FailedLoadCase {
    const char* name;
    const char* reply;
    bool throughProxy;   // the reply is the proxy's answer to the tunnel's request
    const char* shown;   // what the failure page says
};

void PrintTo(const FailedLoadCase& c, std::ostream* os) {
    *os << c.name;
}

class BrowserTabFailedLoad : public BrowserTabDownloads, public ::testing::WithParamInterface<FailedLoadCase> {
  protected:
    // Sorted because directory order is unspecified and two listings are compared as a whole. With
    // the error code, a missing folder gives an empty list instead of an exception.
    static std::vector<std::filesystem::path> savedFiles() {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(Paths::downloadsDir(), error))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST_P(BrowserTabFailedLoad, IsShownAsAFailureAndSavesNothing) {
    const auto& c = GetParam();
    test::RawServer raw(c.reply);
    std::string address = raw.url("/results");
    if (c.throughProxy) {
        // The proxy is set on the session before the load starts, and the null list of ignored
        // hosts lets no host bypass it. The session doesn't take over the settings, so they are
        // freed here.
        WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(raw.url("").c_str(), nullptr);
        webkit_network_session_set_proxy_settings(configuration.session(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                  proxy);
        webkit_network_proxy_settings_free(proxy);
        // An https address makes the engine ask the proxy for a tunnel first, so the reply under
        // test answers that CONNECT request.
        address = "https://orvo.example/whats-new";
    }
    const auto filesBefore = savedFiles();
    BrowserTab& tab = makeTab();
    webkit_web_view_load_uri(tab.webView().view(), address.c_str());

    // The body can be missing while a document is being replaced; an empty string then keeps the
    // wait going.
    const std::string body = "document.body ? document.body.innerText : ''";
    // Loading must have ended and the text be present, as the failure page may appear a moment
    // later. The message's second evaluation runs only if the wait fails.
    ASSERT_TRUE(waitUntil(
        [&] { return !tab.isLoading.get() && evaluateJson(tab, body).find(c.shown) != std::string::npos; },
        test::patience))
        << "the tab shows " << evaluateJson(tab, body);
    ASSERT_FALSE(raw.requestLines().empty());
    if (c.throughProxy) {
        EXPECT_EQ(raw.requestLines().front(), "CONNECT orvo.example:443 HTTP/1.1");
    }
    ASSERT_TRUE(tab.url.get());
    // The tab keeps the address that was asked for, not one belonging to the failure page.
    EXPECT_EQ(tab.url.get()->absoluteString(), address);
    roundTrip(tab);
    EXPECT_EQ(newDownloads(), 0u) << "the failed load became a download";
    EXPECT_EQ(savedFiles(), filesBefore);
    EXPECT_TRUE(recorded(tab).visits.empty()) << "a failed load is no visit";
}

// The 403 carries a 24-byte HTML body, yet the tab must show the status and not that body. The
// last reply promises 4096 bytes as an attachment and sends none, so it looks like a download
// until the connection ends.
INSTANTIATE_TEST_SUITE_P(
    Answers,
    BrowserTabFailedLoad,
    ::testing::Values(
        FailedLoadCase{"proxy refuses with 403",
                       "HTTP/1.1 403 Forbidden\r\nContent-Type: text/html\r\nContent-Length: 24\r\n"
                       "Connection: close\r\n\r\n<html>Not allowed</html>",
                       true, "403 Forbidden"},
        FailedLoadCase{"proxy fails with 502",
                       "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", true,
                       "502 Bad Gateway"},
        FailedLoadCase{"server drops the connection after the headers",
                       "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 4096\r\n"
                       "Content-Disposition: attachment; filename=results.bin\r\n\r\n",
                       false, "Connection terminated unexpectedly"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
