/*
 * Runs HttpDownload against a local test server and checks what reaches the result and the disk:
 * size and digest on success, otherwise the kind of failure and the absence of a partial file.
 * Download starts a transfer on construction and collects its result through a callback, which
 * arrives while wait runs the main loop. The last test checks Ed25519 signatures and uses no
 * server.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Ed25519.h"
#include "platform/HttpDownload.h"
#include "platform/MainLoop.h"
#include "support/Limits.h"
#include "support/SigningKey.h"
#include "support/TestEnvironment.h"
#include "support/TestServer.h"

using namespace orvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The callback keeps a pointer to this object, so it has to stay at one address for as long as the
// transfer can still report.
struct Download {
    std::optional<HttpDownload::Result> result;
    HttpDownload::Handle handle;

    Download(const std::string& url,
             const fs::path& file,
             std::uint64_t cap = 1 << 20,
             std::chrono::milliseconds timeout = test::patience) {
        handle = HttpDownload::start({*Url::parse(url), file, timeout, cap},
                                     [this](HttpDownload::Result r) { result = std::move(r); });
    }
    bool wait() {
        return runMainLoopUntil([this] { return result.has_value(); }, test::patience);
    }
};

}  // namespace

TEST(HttpDownload, StreamsToAFileWithItsDigest) {
    test::TestServer server;
    const std::string body(300 * 1024, 'q');
    server.serve("/big", 200, "application/octet-stream", body);
    const auto file = test::makeTempDir("dl") / "big";
    Download download(server.url("/big"), file);
    ASSERT_TRUE(download.wait());
    ASSERT_TRUE(download.result->ok()) << download.result->error;
    EXPECT_EQ(download.result->size, body.size());
    gchar* digest =
        g_compute_checksum_for_string(G_CHECKSUM_SHA256, body.data(), static_cast<gssize>(body.size()));
    EXPECT_EQ(download.result->sha256, digest);
    g_free(digest);
    EXPECT_EQ(fs::file_size(file), body.size());
}

TEST(HttpDownload, FailuresRemoveThePartialFile) {
    test::TestServer server;
    server.serve("/big", 200, "application/octet-stream", std::string(300 * 1024, 'q'));
    server.serveStream("/slow", {200, "application/octet-stream", {"a", "b", "c"}, 2000ms, true});
    const auto folder = test::makeTempDir("dl");
    struct Case {
        const char* what;
        std::string path;
        std::uint64_t cap;
        std::chrono::milliseconds timeout;
        HttpDownload::Failure failure;
    };
    // Each case trips one limit: 307,200 bytes pass the cap of 1000 under the usual timeout, while
    // the slow stream's few bytes stay far below 1,048,576 when its 300 ms end.
    const std::vector<Case> cases{
        {"over the cap", "/big", 1000, test::patience, HttpDownload::Failure::tooLarge},
        {"past the deadline", "/slow", 1 << 20, 300ms, HttpDownload::Failure::timedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases write to the same name, so a file left by the first would make the second
        // fail as Failure::file, as the taken file below does.
        Download download(server.url(c.path), folder / "file", c.cap, c.timeout);
        ASSERT_TRUE(download.wait());
        EXPECT_EQ(download.result->failure, c.failure);
        EXPECT_FALSE(fs::exists(folder / "file"));
    }
    // An existing file is never written over.
    std::ofstream(folder / "taken") << "mine";
    Download taken(server.url("/big"), folder / "taken");
    ASSERT_TRUE(taken.wait());
    EXPECT_EQ(taken.result->failure, HttpDownload::Failure::file);
    EXPECT_EQ(fs::file_size(folder / "taken"), 4u);
}

TEST(HttpDownload, CancellingStopsAndRemovesTheFile) {
    test::TestServer server;
    server.serveStream("/slow", {200, "application/octet-stream", {"a", "b", "c"}, 200ms, true});
    const auto file = test::makeTempDir("dl") / "file";
    {
        Download download(server.url("/slow"), file);
        // Waits for the file to appear, so that its absence later shows a removal and not a
        // download that never began.
        runMainLoopUntil([&] { return fs::exists(file); }, test::patience);
        download.handle.cancel();
        EXPECT_FALSE(download.result.has_value());
    }
    // The loop has not run since the cancel, so the file must be gone through cancel itself or the
    // end of the Download.
    EXPECT_FALSE(fs::exists(file));
}

TEST(Ed25519, VerifiesOnlyTheExactBytesUnderTheRightKey) {
    test::SigningKey key;
    test::SigningKey other;
    const std::string message = R"({"version": "2.0"})";
    const std::string signature = key.sign(message);
    const auto bytes = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    EXPECT_TRUE(Ed25519::verify(key.publicKey(), message, bytes(signature)));
    EXPECT_FALSE(Ed25519::verify(other.publicKey(), message, bytes(signature)));
    EXPECT_FALSE(Ed25519::verify(key.publicKey(), message + " ", bytes(signature)));
    std::string flipped = signature;
    // Changes one bit and keeps the length, unlike the cut to 63 bytes below, which is one short
    // of an Ed25519 signature.
    flipped[10] ^= 1;
    EXPECT_FALSE(Ed25519::verify(key.publicKey(), message, bytes(flipped)));
    EXPECT_FALSE(Ed25519::verify(key.publicKey(), message, bytes(signature.substr(0, 63))));
    EXPECT_FALSE(Ed25519::verify({}, message, bytes(signature)));
}
