/*
 * Runs real downloads from local servers through a WebKit network session and checks both the
 * items in the download list and the files on disk. The session's started downloads pass through
 * watch_ into store_, where a test picks up its item and waits until it stops running. A download
 * begins either from a view that meets an attachment or directly from the session. The item and
 * the engine can finish at different times, so tests that look for leftovers also wait for the
 * engine. The download folder is shared and emptied before each test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <webkit/webkit.h>

#include "core/DownloadStore.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "support/DownloadWatch.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/TestEnvironment.h"
#include "support/TestServer.h"

using namespace orvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using State = DownloadItem::State;

namespace {

// A bare HTTP/1.1 server for answers that SoupServer won't give: it sends the
// headers and the first part of a body, then holds the connection open or
// drops it.
class PartialServer {
  public:
    // With hold the rest of the body never comes and the download keeps running. With drop the
    // connection closes short of the announced length, which the client sees as a broken transfer.
    enum class Then { hold, drop };

    // The first number goes into Content-Length and the second is how much body is really sent, so
    // a partial answer needs sent to be below announced.
    PartialServer(std::size_t announced, std::size_t sent, Then then)
        : announced_(announced), sent_(sent), then_(then) {
        service_ = g_socket_service_new();
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        // Port 0 asks the system for any free port; the real number is read back from the bound
        // address.
        GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
        GSocketAddress* bound = nullptr;
        g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr);
        port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_object_unref(bound);
        g_object_unref(address);
        g_object_unref(loopback);
        g_signal_connect(service_, "incoming", G_CALLBACK(&PartialServer::onIncoming), this);
        // Connections are accepted by the main loop, so this server answers only while a test is
        // turning it.
        g_socket_service_start(service_);
    }
    ~PartialServer() {
        // Stopping the service ends the accepting but leaves the listening socket open, so the
        // listener is closed separately.
        g_socket_service_stop(service_);
        g_socket_listener_close(G_SOCKET_LISTENER(service_));
        for (auto* connection : held_) {
            g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
            g_object_unref(connection);
        }
        g_object_unref(service_);
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    static gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
        auto* self = static_cast<PartialServer*>(data);
        // The client is another process, so reading its request here blocks
        // nothing it needs.
        GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
        std::string request;
        char buffer[1024];
        // A request can arrive in pieces, so reading goes on until the blank line that ends its
        // headers. Without that line the request isn't complete.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const gssize n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
            // Zero means the client has closed the connection and a negative number is an error;
            // either way there is nobody to answer.
            if (n <= 0)
                return TRUE;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        // With 1000000 announced and 4000 sent, the client is left expecting another 996000 bytes.
        // The file name in the header is the one the download will ask for.
        const std::string response =
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
            "Content-Disposition: attachment; filename=\"partial.bin\"\r\n"
            "Content-Length: " +
            std::to_string(self->announced_) + "\r\n\r\n" + std::string(self->sent_, 'p');
        GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
        g_output_stream_write_all(out, response.data(), response.size(), nullptr, nullptr, nullptr);
        g_output_stream_flush(out, nullptr, nullptr);
        // The extra reference keeps the connection open after this handler returns; without it,
        // hold would end like drop. The destructor closes and releases what is collected here.
        if (self->then_ == Then::hold)
            self->held_.push_back(G_SOCKET_CONNECTION(g_object_ref(connection)));
        else
            g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        return TRUE;
    }

    std::size_t announced_;
    std::size_t sent_;
    Then then_;
    GSocketService* service_ = nullptr;
    int port_ = 0;
    std::vector<GSocketConnection*> held_;
};

// A file that can't be opened reads as an empty string, so a missing file fails a comparison with
// any non-empty text.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Downloads through a real network session whose started downloads are
// handed to a download list, as the browser's tabs hand them over.
class RealDownload : public testing::Test {
  protected:
    void SetUp() override {
        session_ = webkit_network_session_new_ephemeral();
        // The watch has to be in place before a test starts anything, since it is what puts a
        // download into the list.
        watch_.emplace(session_, [this](WebKitDownload* download) { store_.add(download); });
        // Leftovers would shift the numbers in later names. The iteration throws if the folder
        // doesn't exist, so a test that removes the folder has to put it back.
        for (const auto& entry : fs::directory_iterator(downloads()))
            fs::remove_all(entry.path());
    }
    void TearDown() override {
        // The watch was built on the session and goes before the session is released.
        watch_.reset();
        // Only tests that call loadInView have a view.
        if (view_)
            g_object_unref(view_);
        g_object_unref(session_);
    }

    static fs::path downloads() { return test::home() / "Downloads"; }

    // Like a tab: a main-frame response that is an attachment becomes a download.
    static gboolean onDecidePolicy(WebKitWebView*,
                                   WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type,
                                   gpointer) {
        // Navigation decisions come through the same signal and are left to WebKit's default.
        if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
            return FALSE;
        auto* response =
            webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
        SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
        // A response that didn't come over HTTP has no headers to look into.
        const char* disposition =
            headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
        // The length of "attachment" is 10, so the comparison covers the type, in any letter case,
        // and ignores the file name that follows it.
        if (disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0) {
            webkit_policy_decision_download(decision);
            return TRUE;
        }
        return FALSE;
    }

    void loadInView(const std::string& url) {
        // The view has to share this session, because downloads started in another one would never
        // reach the watch. The session can only be given when the view is constructed.
        view_ = WEBKIT_WEB_VIEW(
            g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session_, nullptr)));
        g_signal_connect(view_, "decide-policy", G_CALLBACK(&RealDownload::onDecidePolicy), nullptr);
        webkit_web_view_load_uri(view_, url.c_str());
    }

    void downloadUri(const std::string& url) {
        // The call returns a reference that belongs to the caller. It isn't needed, as the test
        // follows the download through the list.
        g_object_unref(webkit_network_session_download_uri(session_, url.c_str()));
    }

    bool waitForItems(std::size_t count) {
        // The count is a minimum, so a surplus item doesn't fail the wait; tests that care check
        // the exact size later.
        return runMainLoopUntil([&] { return store_.items().size() >= count; }, test::patience);
    }
    static bool waitUntilEnded(DownloadItem& item) {
        // Any end will do, including failure and cancellation, so callers still have to check
        // which state was reached.
        return runMainLoopUntil([&] { return item.state() != State::running; }, test::patience);
    }
    // Waits until the web engine has said all it has to say about every download.
    bool engineDone() {
        return runMainLoopUntil([&] { return watch_->allFinished(); }, test::patience) && test::runPendingWork();
    }

    test::TestServer server_;
    DownloadStore store_;
    WebKitNetworkSession* session_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::optional<test::DownloadWatch> watch_;
};

}  // namespace

TEST_F(RealDownload, DownloadsFolderIsTheTemporaryHomes) {
    // SetUp deletes everything in downloads(), and the tests look for their files there, so it has
    // to be the folder the application itself uses.
    EXPECT_EQ(Paths::downloadsDir(), downloads());
}

TEST_F(RealDownload, AttachmentFinishesInDownloadsUnderItsSuggestedName) {
    const std::string body(300000, 'r');
    server_.serve("/get", 200, "application/pdf", body,
                  {{"Content-Disposition", "attachment; filename=\"report.pdf\""}});
    std::optional<std::string> nameWhenAdded;
    // The list announces the item before the server's file name is known. Keeping only the first
    // name seen catches the placeholder, which the final name would otherwise replace.
    store_.signalChanged().connect([&] {
        if (!nameWhenAdded && !store_.items().empty())
            nameWhenAdded = store_.items().front()->name();
    });
    loadInView(server_.url("/get"));
    ASSERT_TRUE(waitForItems(1));
    auto item = store_.items().front();
    ASSERT_TRUE(waitUntilEnded(*item));
    EXPECT_EQ(nameWhenAdded, "Download");

    EXPECT_EQ(item->state(), State::done);
    EXPECT_EQ(item->fraction(), 1.0);
    EXPECT_EQ(item->name(), "report.pdf");
    ASSERT_TRUE(item->fileURL());
    EXPECT_EQ(item->fileURL()->absoluteString(), "file://" + (downloads() / "report.pdf").string());
    EXPECT_EQ(contents(downloads() / "report.pdf"), body);
    EXPECT_EQ(store_.items().size(), 1u);
}

TEST_F(RealDownload, PlainFileStartedBySessionTakesTheNextFreeName) {
    std::ofstream(downloads() / "data.csv") << "kept";
    // No Content-Disposition is sent, so the name comes from the end of the address. As "data.csv"
    // is taken, the file becomes "data 2.csv".
    server_.serve("/files/data.csv", 200, "text/csv", "a,b\n1,2\n");
    downloadUri(server_.url("/files/data.csv"));
    ASSERT_TRUE(waitForItems(1));
    auto item = store_.items().front();
    ASSERT_TRUE(waitUntilEnded(*item));

    EXPECT_EQ(item->state(), State::done);
    EXPECT_EQ(item->name(), "data 2.csv");
    EXPECT_EQ(contents(downloads() / "data 2.csv"), "a,b\n1,2\n");
    EXPECT_EQ(contents(downloads() / "data.csv"), "kept");
    // The count is taken after the engine has finished, so a second item added late for the same
    // download would be seen.
    ASSERT_TRUE(engineDone()) << "the engine never finished a download";
    EXPECT_EQ(store_.items().size(), 1u) << "one item per download";
}

TEST_F(RealDownload, NameTooLongForTheFileSystemIsCutAndTheDownloadCompletes) {
    // The name has 407 bytes, well past the 255 that common file systems allow. Cutting keeps only
    // the last extension, hence the check for ".gz" and not ".tar.gz".
    const std::string longName = std::string(400, 'n') + ".tar.gz";
    server_.serve("/long", 200, "application/gzip", "zipped",
                  {{"Content-Disposition", "attachment; filename=\"" + longName + "\""}});
    downloadUri(server_.url("/long"));
    ASSERT_TRUE(waitForItems(1));
    auto item = store_.items().front();
    ASSERT_TRUE(waitUntilEnded(*item));

    EXPECT_EQ(item->state(), State::done);
    EXPECT_LT(item->name().size(), 256u);
    EXPECT_TRUE(item->name().starts_with("nnnn"));
    EXPECT_TRUE(item->name().ends_with(".gz"));
    ASSERT_TRUE(item->filePath());
    EXPECT_EQ(contents(*item->filePath()), "zipped");
}

TEST_F(RealDownload, TwoDownloadsOfOneNameWriteTwoFiles) {
    server_.serve("/one", 200, "application/octet-stream", std::string(200000, '1'),
                  {{"Content-Disposition", "attachment; filename=same.bin"}});
    server_.serve("/two", 200, "application/octet-stream", std::string(100000, '2'),
                  {{"Content-Disposition", "attachment; filename=same.bin"}});
    downloadUri(server_.url("/one"));
    downloadUri(server_.url("/two"));
    ASSERT_TRUE(waitForItems(2));
    // The list has the newest item first, so index 0 is the one added last.
    auto newer = store_.items()[0];
    auto older = store_.items()[1];
    ASSERT_TRUE(waitUntilEnded(*newer));
    ASSERT_TRUE(waitUntilEnded(*older));

    EXPECT_EQ(newer->state(), State::done);
    EXPECT_EQ(older->state(), State::done);
    ASSERT_TRUE(newer->filePath() && older->filePath());
    EXPECT_NE(*newer->filePath(), *older->filePath());
    const std::string a = contents(*older->filePath());
    const std::string b = contents(*newer->filePath());
    // The two requests run side by side and either may be added first, so both pairings are
    // accepted. What matters is that each file holds one body whole, with no mixture of 1s and 2s.
    EXPECT_TRUE((a == std::string(200000, '1') && b == std::string(100000, '2')) ||
                (a == std::string(100000, '2') && b == std::string(200000, '1')));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(downloads()))
        names.push_back(entry.path().filename().string());
    // A directory is read in no fixed order. After sorting, "same 2.bin" comes first because a
    // space sorts before a dot.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"same 2.bin", "same.bin"}));
}

TEST_F(RealDownload, CancelledDownloadEndsCancelled) {
    PartialServer partial(1000000, 4000, PartialServer::Then::hold);
    downloadUri(partial.url("/slow"));
    ASSERT_TRUE(waitForItems(1));
    auto item = store_.items().front();
    ASSERT_TRUE(runMainLoopUntil([&] { return item->fraction() > 0; }, test::patience)) << "progress is followed";
    // 4000 of 1000000 bytes is 0.004: above zero, so progress has been seen, yet under this bound.
    EXPECT_LT(item->fraction(), 0.01);
    EXPECT_EQ(item->state(), State::running);

    item->cancel();
    // The state changes within the call, without waiting for the engine.
    EXPECT_EQ(item->state(), State::cancelled);
    ASSERT_TRUE(engineDone()) << "the engine never finished a download";
    // The engine reports the cancelled download as well, and that later report must not turn the
    // state into failed.
    EXPECT_EQ(item->state(), State::cancelled);
    EXPECT_EQ(item->name(), "partial.bin");
    EXPECT_TRUE(fs::is_empty(downloads())) << "neither the partial file nor the claimed name is left";
}

TEST_F(RealDownload, DroppedConnectionEndsFailed) {
    PartialServer partial(1000000, 4000, PartialServer::Then::drop);
    downloadUri(partial.url("/broken"));
    ASSERT_TRUE(waitForItems(1));
    auto item = store_.items().front();
    // The wait ends on any final state, so a short file taken for a complete one would show up as
    // done in the check below.
    ASSERT_TRUE(waitUntilEnded(*item));
    ASSERT_TRUE(engineDone()) << "the engine never finished a download";
    EXPECT_EQ(item->state(), State::failed);
    EXPECT_LT(item->fraction(), 1.0);
    EXPECT_TRUE(fs::is_empty(downloads()));
}

TEST_F(RealDownload, ClearFinishedKeepsOnlyRunningDownloads) {
    PartialServer held(1000000, 100, PartialServer::Then::hold);
    PartialServer dropped(1000000, 100, PartialServer::Then::drop);
    server_.serve("/done.txt", 200, "text/plain", "done");
    downloadUri(held.url("/running"));
    // Waiting after each start fixes the order of the list: newest first, the failed download is
    // at 0, the finished one at 1 and the running one at 2.
    ASSERT_TRUE(waitForItems(1));
    downloadUri(server_.url("/done.txt"));
    ASSERT_TRUE(waitForItems(2));
    downloadUri(dropped.url("/failed"));
    ASSERT_TRUE(waitForItems(3));
    // The item itself is kept, because its index changes once the others are cleared.
    auto running = store_.items()[2];
    ASSERT_TRUE(waitUntilEnded(*store_.items()[0]));
    ASSERT_TRUE(waitUntilEnded(*store_.items()[1]));
    ASSERT_EQ(running->state(), State::running);

    // Counting starts after the other downloads have ended, so the one signal expected is from
    // clearFinished, although it removes two items.
    int announced = 0;
    store_.signalChanged().connect([&] { ++announced; });
    store_.clearFinished();
    ASSERT_EQ(store_.items().size(), 1u);
    EXPECT_EQ(store_.items().front(), running);
    EXPECT_EQ(announced, 1);

    // A cancelled download counts as finished, so the second clearing empties the list.
    running->cancel();
    store_.clearFinished();
    EXPECT_TRUE(store_.items().empty());
}

TEST_F(RealDownload, DownloadsFolderThatCantBeMadeEndsFailed) {
    // This removes only an empty folder, which SetUp has seen to. The file put in its place keeps
    // the folder from being made again.
    fs::remove(downloads());
    std::ofstream(downloads()) << "a file where the folder should be";
    server_.serve("/x.txt", 200, "text/plain", "x");
    downloadUri(server_.url("/x.txt"));
    ASSERT_TRUE(waitForItems(1));
    auto item = store_.items().front();
    ASSERT_TRUE(waitUntilEnded(*item));
    ASSERT_TRUE(engineDone()) << "the engine never finished a download";
    EXPECT_EQ(item->state(), State::failed);
    // No name was ever claimed, so the item has no path and still shows its placeholder name.
    EXPECT_FALSE(item->filePath());
    EXPECT_EQ(item->name(), "Download");
    // The folder is restored because the next test's SetUp iterates over it.
    fs::remove(downloads());
    fs::create_directory(downloads());
}

TEST_F(RealDownload, DownloadsFolderNamedInUserDirsIsUsed) {
    const fs::path chosen = test::home() / "Fetched";
    const fs::path userDirs = test::home() / ".config/user-dirs.dirs";
    std::ofstream(userDirs) << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
    // GLib caches the special folders for the whole process, so the new setting has no effect
    // until the cache is reloaded.
    g_reload_user_special_dirs_cache();
    server_.serve("/f.txt", 200, "text/plain", "fetched");
    downloadUri(server_.url("/f.txt"));
    ASSERT_TRUE(waitForItems(1));
    auto item = store_.items().front();
    ASSERT_TRUE(waitUntilEnded(*item));

    EXPECT_EQ(item->state(), State::done);
    EXPECT_EQ(item->filePath(), chosen / "f.txt") << "the folder is made when missing";
    EXPECT_EQ(contents(chosen / "f.txt"), "fetched");
    // Both steps are needed to undo the change: with the file gone but the cache kept, later tests
    // would still download into "Fetched".
    fs::remove(userDirs);
    g_reload_user_special_dirs_cache();
}
