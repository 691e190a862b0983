/*
 * Drives an Updater through checking, downloading, staging, swapping and relaunching against a
 * loopback server, with a fake installation in a temporary folder. A test sets what the server
 * answers through serveFeed() or offer(), calls check(), and lets settle() turn the main loop
 * until the state is no longer checking or downloading. The results are then read from the
 * updater's state, the server's hit counts and the files on disk. Defaults::standard() is shared
 * between tests, so SetUp() clears the two updater keys before it builds the first updater.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/SigningKey.h"
#include "support/TarWriter.h"
#include "support/TestEnvironment.h"
#include "support/TestServer.h"
#include "updater/Updater.h"

using namespace orvo;
using namespace std::chrono_literals;
using orvo::test::TarWriter;
using Kind = Updater::State::Kind;
namespace fs = std::filesystem;

namespace orvo {

// Failures name the state, not its bytes.
void PrintTo(const Updater::State& state, std::ostream* out) {
    // Indexed by the kind's numeric value, so the seven names must stay in the order of Kind's
    // enumerators. A kind added in the middle would shift the names after it, and one added at the
    // end would read past the array.
    static const char* names[] = {"idle",        "checking", "upToDate", "available",
                                  "downloading", "ready",    "failed"};
    *out << names[static_cast<int>(state.kind)] << "(" << state.text << ")";
}

}  // namespace orvo

namespace {

std::string sha256(const std::string& bytes) {
    // GLib returns a newly allocated string of lower-case hex digits, which is copied before it is
    // freed.
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                                reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out = digest;
    g_free(digest);
    return out;
}

// A file that doesn't exist reads as an empty string, because the stream fails to open and the
// iterator starts at its end. RestartSwapsInTheNewCopyAndStartsIt polls a file this way before it
// exists.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An installed release of build 10 ("1.0") in a folder of the user's, a
// loopback server playing the maker's site and a key pair of the test's own.
struct UpdaterTest : ::testing::Test {
    // The updater is declared last so that it is destroyed first, while the server it talks to and
    // the counter its quit callback writes to still exist.
    test::TestServer server;
    test::SigningKey key;
    // The installation is one level down, in root/orvo, which leaves root itself as the place
    // where staging folders appear and can be counted.
    fs::path root = test::makeTempDir("install");
    fs::path app = root / "orvo";
    int quits = 0;
    std::unique_ptr<Updater> updater;

    // The "test-arch" part has to agree with the arch set in config(), or the updater would ask
    // for a path the server doesn't serve.
    static constexpr const char* feedPath = "/orvo/linux/test-arch/update.json";
    static constexpr const char* archivePath = "/downloads/orvo-2.0.tar.gz";

    void SetUp() override {
        // The marker file and the executable bin/orvo make this folder an installation that can
        // update itself. The marker's "1.0" is also what later tells the old copy from a
        // swapped-in one.
        fs::create_directories(app / "bin");
        std::ofstream(app / "orvo-release") << "1.0\n";
        std::ofstream(app / "bin/orvo") << "#!/bin/sh\n";
        fs::permissions(app / "bin/orvo", fs::perms::owner_all);
        Defaults::standard().remove(Updater::automaticKey);
        Defaults::standard().remove(Updater::whatsNewKey);
        updater = std::make_unique<Updater>(config());
    }

    // Tests that need other timings, another key or failing file operations change the returned
    // value and build a new Updater from it. The site is the bare host that the messages name,
    // while the origin is the server's full URL.
    Updater::Config config(Installation::FileOps ops = Installation::FileOps::system()) {
        Updater::Config c;
        c.site = "127.0.0.1";
        c.origin = server.url("");
        c.arch = "test-arch";
        c.publicKey = key.publicKey();
        c.installation = app;
        c.fileOps = std::move(ops);
        c.currentVersion = "1.0";
        c.currentBuild = 10;
        // Counts instead of quitting, so a test can tell that a restart was asked for and that it
        // was asked for once.
        c.quit = [this] { ++quits; };
        return c;
    }

    // Serves a feed signed by `signer` (the test's key when none).
    void serveFeed(const std::string& json, const test::SigningKey* signer = nullptr) {
        server.serve(feedPath, 200, "application/json", json);
        // The signature covers exactly the bytes served as the feed and has its own path, the
        // feed's plus ".sig". Changing one without the other gives a feed that fails verification.
        server.serve(std::string(feedPath) + ".sig", 200, "application/octet-stream",
                     (signer ? signer : &key)->sign(json));
    }

    std::string feedFor(std::int64_t build, const std::string& url, const std::string& digest) {
        // The version is "2.0" whatever the build, so only the build number separates an update
        // from the installed copy. The digest goes in as given: feedFor(10, u, "00") ends in
        // "sha256": "00", which no real archive has.
        return R"({"version": "2.0", "build": )" + std::to_string(build) + R"(, "url": ")" + url +
               R"(", "sha256": ")" + digest + R"("})";
    }

    // Offers build 11 with `archive` at the archive path.
    void offer(const std::string& archive, std::optional<std::string> digest = std::nullopt) {
        server.serve(archivePath, 200, "application/gzip", archive);
        // Without a digest the feed carries the archive's true one. Passing another makes the feed
        // and the archive disagree while the feed's signature stays valid.
        serveFeed(feedFor(11, server.url(archivePath), digest.value_or(sha256(archive))));
    }

    // False means the time ran out. Idle counts as settled like the final states do, so this is
    // meant to follow a call that has already put the updater to work.
    bool settle(std::chrono::milliseconds limit = test::patience) {
        return runMainLoopUntil(
            [this] {
                const auto kind = updater->state().kind;
                return kind != Kind::checking && kind != Kind::downloading;
            },
            limit);
    }

    std::vector<std::string> stagingLeftovers() const {
        std::vector<std::string> found;
        // Everything in root but the installation counts, files as well as folders. Directory
        // order is unspecified, so callers compare the number of entries or test for none.
        for (const auto& entry : fs::directory_iterator(root)) {
            if (entry.path().filename() != "orvo")
                found.push_back(entry.path().filename().string());
        }
        return found;
    }
};

}  // namespace

TEST_F(UpdaterTest, SameBuildIsUpToDateAndNewerIsOnOfferWithoutDownloadingInTheBackground) {
    // Build 10 equals the running build, so this is no update although its version reads "2.0".
    // The digest "00" doesn't matter, as nothing is downloaded to compare it with.
    serveFeed(feedFor(10, server.url(archivePath), "00"));
    updater->check(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(updater->state(), Updater::State::upToDate());
    EXPECT_TRUE(updater->lastChecked().has_value());

    offer(TarWriter::release("orvo-2.0").gzip());
    updater->check(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(updater->state(), Updater::State::available("2.0"));
    // The available state came from the feed alone: a background check without the automatic
    // setting leaves the archive unrequested.
    EXPECT_EQ(server.hits(archivePath), 0);
}

TEST_F(UpdaterTest, UserCheckDownloadsVerifiesAndStages) {
    offer(TarWriter::release("orvo-2.0", "echo new\n").gzip());
    updater->check(true);
    ASSERT_TRUE(settle());
    ASSERT_EQ(updater->state(), Updater::State::ready("2.0"));
    EXPECT_EQ(server.hits(archivePath), 1);
    // One staging folder beside the installation, without the downloaded archive.
    const auto leftovers = stagingLeftovers();
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_FALSE(fs::exists(root / leftovers[0] / "update.tar.gz"));
    // The archive's own top folder is kept inside "copy", so the new release is the folder
    // copy/orvo-2.0 and not copy itself.
    EXPECT_TRUE(fs::exists(root / leftovers[0] / "copy/orvo-2.0/bin/orvo"));
}

TEST_F(UpdaterTest, AutomaticModeDownloadsInTheBackground) {
    // Set after SetUp() has built the updater, so the test also needs the setting to be read when
    // it is used and not once at construction.
    Defaults::standard().setBool(Updater::automaticKey, true);
    offer(TarWriter::release("orvo-2.0").gzip());
    updater->check(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(updater->state(), Updater::State::ready("2.0"));
}

TEST_F(UpdaterTest, AFeedNotSignedByTheKeyIsNeverTrusted) {
    test::SigningKey stranger;
    const std::string archive = TarWriter::release("orvo-2.0").gzip();
    server.serve(archivePath, 200, "application/gzip", archive);
    // The feed is right in everything else, with a newer build, a reachable archive and its true
    // digest. The refusal can therefore come only from the signature.
    serveFeed(feedFor(11, server.url(archivePath), sha256(archive)), &stranger);
    updater->check(true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(updater->state(),
              Updater::State::failed("The update isn't signed by Drelk, so Orvo didn't install it."));
    // The same bad feed met by a background check ends in idle, so a user who asked for nothing
    // sees no error.
    updater->check(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(updater->state(), Updater::State::idle());
    // A feed with one changed byte after signing fails the same way.
    const std::string json = feedFor(11, server.url(archivePath), sha256(archive));
    // serveFeed() signs what it serves, so both paths are set by hand here: the signature is made
    // over the JSON plus one blank, and the body is the JSON alone.
    server.serve(std::string(feedPath) + ".sig", 200, "application/octet-stream", key.sign(json + " "));
    server.serve(feedPath, 200, "application/json", json);
    updater->check(true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(updater->state().kind, Kind::failed);
    // Covers all three checks above: a feed whose signature fails doesn't lead to a request for
    // its archive.
    EXPECT_EQ(server.hits(archivePath), 0);
}

TEST_F(UpdaterTest, FeedsThatDontDecodeOrComeFromElsewhere) {
    struct Case {
        const char* what;
        std::string json;
        Updater::State user;
    };
    // A signed feed that can't be decoded is reported in the same words as a site that can't be
    // reached.
    const auto unreachable =
        Updater::State::failed("Couldn't reach 127.0.0.1. Check your connection and try again.");
    const std::string url = server.url(archivePath);
    // The first three feeds don't decode and fail. The last three decode and offer a newer build,
    // but their URL has another host or scheme than the site, so they count as no update at all.
    const std::vector<Case> cases{
        {"no sha256", R"({"version": "2.0", "build": 11, "url": ")" + url + R"("})", unreachable},
        {"build as text", R"({"version": "2.0", "build": "11", "url": ")" + url + R"(", "sha256": "00"})",
         unreachable},
        {"not json", "<html>", unreachable},
        {"another host", feedFor(11, "http://127.0.0.2/x.tar.gz", "00"), Updater::State::upToDate()},
        {"a subdomain", feedFor(11, "http://a.127.0.0.1/x.tar.gz", "00"), Updater::State::upToDate()},
        {"another scheme", feedFor(11, "ftp://127.0.0.1/x.tar.gz", "00"), Updater::State::upToDate()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        serveFeed(c.json);
        updater->check(true);
        ASSERT_TRUE(settle());
        EXPECT_EQ(updater->state(), c.user);
        updater->check(false);
        ASSERT_TRUE(settle());
        // Only the failures differ between the two kinds of check. "not json" gives failed for the
        // user and idle in the background, while "another host" gives upToDate for both.
        EXPECT_EQ(updater->state(), c.user.kind == Kind::failed ? Updater::State::idle() : c.user);
    }
}

TEST_F(UpdaterTest, ADigestThatDiffersFailsAndLeavesNothing) {
    const std::string archive = TarWriter::release("orvo-2.0").gzip();
    struct Case {
        const char* what;
        std::string served;
        std::string digest;
        std::string message;
    };
    // The first three fail at the digest, where one trailing blank is enough because the text
    // isn't trimmed. The last publishes the digest of the truncated bytes themselves, so it passes
    // that step and fails on unpacking.
    const std::vector<Case> cases{
        {"other bytes", archive, sha256(archive + "x"),
         "The download didn't match what 127.0.0.1 published."},
        {"trailing blank", archive, sha256(archive) + " ",
         "The download didn't match what 127.0.0.1 published."},
        {"truncated body", archive.substr(0, archive.size() / 2), sha256(archive),
         "The download didn't match what 127.0.0.1 published."},
        {"truncated but as published", archive.substr(0, archive.size() / 2),
         sha256(archive.substr(0, archive.size() / 2)), "The update couldn't be unpacked."},
    };
    // One updater runs through all the cases, so a failed check must also leave it able to start
    // the next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        offer(c.served, c.digest);
        updater->check(true);
        ASSERT_TRUE(settle());
        EXPECT_EQ(updater->state(), Updater::State::failed(c.message));
        EXPECT_EQ(stagingLeftovers(), std::vector<std::string>{});
    }
    // The digest is compared without regard to letter case.
    offer(archive, [&] {
        std::string upper = sha256(archive);
        for (auto& ch : upper)
            ch = static_cast<char>(g_ascii_toupper(ch));
        return upper;
    }());
    updater->check(true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(updater->state(), Updater::State::ready("2.0"));
}

TEST_F(UpdaterTest, ABodyCutShortByTheServerFailsTheDownload) {
    const std::string archive = TarWriter::release("orvo-2.0").gzip();
    // The handler runs later from the main loop, so it holds its own copy of the archive.
    server.route(archivePath, [archive](SoupServerMessage* message) {
        // Taking the connection away from libsoup lets the test write a response libsoup wouldn't
        // produce. The stream then belongs to the handler, which closes and releases it.
        GIOStream* io = soup_server_message_steal_connection(message);
        // The header promises the whole length and half of it follows: for 1000 bytes it announces
        // 1000 and sends 500. "truncated body" above differs in being a complete response with a
        // shorter body.
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(archive.size()) +
                                 "\r\nConnection: close\r\n\r\n" + archive.substr(0, archive.size() / 2);
        g_output_stream_write_all(g_io_stream_get_output_stream(io), head.data(), head.size(), nullptr,
                                  nullptr, nullptr);
        g_io_stream_close(io, nullptr, nullptr);
        g_object_unref(io);
    });
    serveFeed(feedFor(11, server.url(archivePath), sha256(archive)));
    updater->check(true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(updater->state().kind, Kind::failed);
    // rfind() from position 0 tests for a prefix. What follows is the reason for the failure,
    // printed if the check fails but not compared.
    EXPECT_EQ(updater->state().text.rfind("The update couldn't be downloaded. ", 0), 0u)
        << updater->state().text;
    EXPECT_EQ(stagingLeftovers(), std::vector<std::string>{});
}

TEST_F(UpdaterTest, MaliciousOrInvalidArchivesNeverReachTheInstallation) {
    struct Case {
        const char* what;
        TarWriter archive;
        std::string message;
    };
    // The first two archives try to write outside their folder, one through a symbolic link and
    // one through a name with "..". The other two unpack but lack what makes a release: the marker
    // file, or the executable bit on bin/orvo.
    std::vector<Case> cases;
    cases.push_back(
        {"escaping link",
         TarWriter::release("orvo-2.0").symlink("orvo-2.0/l", "../../../x").file("orvo-2.0/l/y", "x"),
         "The update couldn't be unpacked."});
    cases.push_back({"climbing name", TarWriter::release("orvo-2.0").file("orvo-2.0/../../../evil", "x"),
                     "The update couldn't be unpacked."});
    cases.push_back({"no marker", TarWriter().folder("orvo-2.0/").file("orvo-2.0/bin/orvo", "x", 0755),
                     "The update isn't a valid app."});
    cases.push_back(
        {"binary not executable",
         TarWriter().folder("orvo-2.0/").file("orvo-2.0/orvo-release", "").file("orvo-2.0/bin/orvo", "x"),
         "The update isn't a valid app."});
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        offer(c.archive.gzip());
        updater->check(true);
        ASSERT_TRUE(settle());
        EXPECT_EQ(updater->state(), Updater::State::failed(c.message));
        // Three steps up from copy/orvo-2.0 lead through copy and the staging folder to root, so a
        // file that got out there would be listed here.
        EXPECT_EQ(stagingLeftovers(), std::vector<std::string>{});
        EXPECT_EQ(readFile(app / "orvo-release"), "1.0\n");
        EXPECT_FALSE(fs::exists(root.parent_path() / "evil"));
        EXPECT_FALSE(fs::exists(root.parent_path() / "x"));
    }
}

TEST_F(UpdaterTest, ACopyThatCantUpdateItselfDownloadsNothing) {
    // The marker goes after the updater was built, and canUpdateItself() has to notice, so the
    // answer depends on the folder as it is now.
    fs::remove(app / "orvo-release");
    EXPECT_FALSE(updater->canUpdateItself());
    offer(TarWriter::release("orvo-2.0").gzip());
    updater->check(true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(
        updater->state(),
        Updater::State::failed("This copy of Orvo can't update itself. Download Orvo from 127.0.0.1/orvo."));
    EXPECT_EQ(server.hits(archivePath), 0);
    EXPECT_EQ(stagingLeftovers(), std::vector<std::string>{});
}

// A build without the signing key could trust no feed: it asks the site for
// nothing, and a check the user asks for says so at once.
TEST_F(UpdaterTest, ABuildWithoutTheSigningKeyContactsNothing) {
    offer(TarWriter::release("orvo-2.0").gzip());
    auto keyless = config();
    keyless.publicKey.clear();
    // With no pause and a short interval, any timer start() had set would fall due while the
    // request at the end of the test is being answered.
    keyless.firstCheckDelay = 0ms;
    keyless.checkInterval = 10ms;
    updater = std::make_unique<Updater>(keyless);
    EXPECT_FALSE(updater->hasSigningKey());

    updater->start();
    updater->check(false);
    EXPECT_EQ(updater->state(), Updater::State::idle());
    updater->check(true);
    EXPECT_EQ(
        updater->state(),
        Updater::State::failed("This copy of Orvo can't update itself. Download Orvo from 127.0.0.1/orvo."));
    // The state is failed at this point and not available, so there is no offer to download.
    updater->download();

    // A request of the test's own, made after them all, has its answer only
    // after anything they had sent would have reached the server.
    server.serve("/after", 200, "text/plain", "after");
    bool answered = false;
    Http::Request after;
    after.url = *Url::parse(server.url("/after"));
    auto request = Http::fetch(after, [&](Http::Response) { answered = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return answered; }, test::patience)) << "the server never answered";
    // The server's log holds every request since the test began, so a size of one proves that
    // start(), both checks and download() sent nothing.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().front().path, "/after");
    EXPECT_EQ(updater->state().kind, Kind::failed);
}

TEST_F(UpdaterTest, OverlappingChecksMakeOneRequestAndTheUserJoins) {
    offer(TarWriter::release("orvo-2.0").gzip());
    // All three calls come before the main loop runs again, so the second and third find the first
    // still under way. The last one, a background check, doesn't take back the user's wish to
    // download.
    updater->check(false);
    updater->check(true);
    updater->check(false);
    ASSERT_TRUE(settle());
    // The user's request made the running check download what it found.
    EXPECT_EQ(updater->state(), Updater::State::ready("2.0"));
    EXPECT_EQ(server.hits(feedPath), 1);
    EXPECT_EQ(server.hits(archivePath), 1);
    // Checks change nothing once an update is ready, and a second download can't start.
    updater->check(true);
    updater->download();
    EXPECT_EQ(updater->state(), Updater::State::ready("2.0"));
    EXPECT_EQ(server.hits(feedPath), 1);
}

TEST_F(UpdaterTest, DownloadOnlyFromAnOfferAndOnlyOnce) {
    updater->download();
    EXPECT_EQ(updater->state(), Updater::State::idle());
    offer(TarWriter::release("orvo-2.0").gzip());
    updater->check(false);
    ASSERT_TRUE(settle());
    ASSERT_EQ(updater->state(), Updater::State::available("2.0"));
    updater->download();
    updater->download();
    // The main loop hasn't run since download(), so the state is still downloading. The single
    // archive hit below shows that the second call started nothing.
    EXPECT_EQ(updater->state(), Updater::State::downloading("2.0"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(updater->state(), Updater::State::ready("2.0"));
    EXPECT_EQ(server.hits(archivePath), 1);
    EXPECT_EQ(stagingLeftovers().size(), 1u);
}

TEST_F(UpdaterTest, RestartSwapsInTheNewCopyAndStartsIt) {
    // Kept outside root, where stagingLeftovers() would count it. That is also why the test
    // removes it by hand at the end.
    const auto started = root.parent_path() / "started-marker";
    // The release's bin/orvo is a script that writes this file, which makes the start of the new
    // copy visible. The path is in single quotes for the shell.
    offer(TarWriter::release("orvo-2.0", "echo started > '" + started.string() + "'\n").gzip());
    updater->check(true);
    ASSERT_TRUE(settle());
    ASSERT_EQ(updater->state(), Updater::State::ready("2.0"));
    updater->installAndRestart();
    // The install finishes on the main loop, and the quit callback is the sign that the swap is
    // done.
    ASSERT_TRUE(runMainLoopUntil([this] { return quits == 1; }, test::patience));
    EXPECT_EQ(readFile(app / "orvo-release"), "release\n");
    EXPECT_EQ(stagingLeftovers(), std::vector<std::string>{});
    EXPECT_EQ(Defaults::standard().stringValue(Updater::whatsNewKey), "2.0");
    // A second press does nothing: the staged copy is gone.
    updater->installAndRestart();
    // installAndRestart() asks the application to quit but leaves starting the new copy to this
    // call. It works once per install, so a second call starts no second copy.
    EXPECT_TRUE(updater->relaunchIfInstalled());
    EXPECT_FALSE(updater->relaunchIfInstalled());
    // The started script is a process of its own. Comparing the whole text also waits out the
    // moment when the file exists but is still empty.
    ASSERT_TRUE(runMainLoopUntil([&] { return readFile(started) == "started\n"; }, test::patience));
    fs::remove(started);
}

TEST_F(UpdaterTest, AFailedSwapRollsBackAndKeepsTheRunningCopy) {
    int renames = 0;
    Installation::FileOps ops{
        [](const fs::path&, const fs::path&) {
            // A failing exchange of the two folders makes the installation fall back to plain
            // renames, which the second function counts.
            errno = EINVAL;
            return -1;
        },
        [&renames](const fs::path& from, const fs::path& to) {
            // The installation goes aside, the new copy fails to follow, and
            // the installation comes back.
            if (++renames == 2) {
                errno = EIO;
                return -1;
            }
            return ::rename(from.c_str(), to.c_str());
        },
    };
    updater = std::make_unique<Updater>(config(ops));
    offer(TarWriter::release("orvo-2.0").gzip());
    updater->check(true);
    ASSERT_TRUE(settle());
    updater->installAndRestart();
    ASSERT_TRUE(runMainLoopUntil([this] { return updater->state().kind == Kind::failed; }, test::patience));
    EXPECT_EQ(updater->state(),
              Updater::State::failed("Orvo couldn't restart to update. " + std::string(g_strerror(EIO))));
    // One rename aside, one that fails and one back. Fewer than three would mean that the old copy
    // never returned to its place.
    EXPECT_EQ(renames, 3);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(readFile(app / "orvo-release"), "1.0\n");
    // The new version is noted only by a swap that worked. Otherwise the old copy would hold a
    // note about an update it never got.
    EXPECT_FALSE(Defaults::standard().stringValue(Updater::whatsNewKey).has_value());
    EXPECT_EQ(stagingLeftovers(), std::vector<std::string>{});
    EXPECT_FALSE(updater->relaunchIfInstalled());
}

TEST_F(UpdaterTest, WithoutTheExchangeTwoRenamesStillSwap) {
    Installation::FileOps ops = Installation::FileOps::system();
    // Only the exchange is replaced, and the rename stays the system's own. ENOSYS is what a
    // kernel without the call answers.
    ops.exchange = [](const fs::path&, const fs::path&) {
        errno = ENOSYS;
        return -1;
    };
    updater = std::make_unique<Updater>(config(ops));
    offer(TarWriter::release("orvo-2.0").gzip());
    updater->check(true);
    ASSERT_TRUE(settle());
    updater->installAndRestart();
    ASSERT_TRUE(runMainLoopUntil([this] { return quits == 1; }, test::patience));
    EXPECT_EQ(readFile(app / "orvo-release"), "release\n");
    EXPECT_EQ(stagingLeftovers(), std::vector<std::string>{});
}

TEST_F(UpdaterTest, QuitInstallsOnlyInAutomaticMode) {
    offer(TarWriter::release("orvo-2.0").gzip());
    updater->check(true);
    ASSERT_TRUE(settle());
    ASSERT_EQ(updater->state(), Updater::State::ready("2.0"));
    // Without the automatic setting this does nothing and leaves the update staged, so the second
    // call below still has something to install.
    updater->installOnQuitIfReady();
    EXPECT_EQ(readFile(app / "orvo-release"), "1.0\n");

    Defaults::standard().setBool(Updater::automaticKey, true);
    updater->installOnQuitIfReady();
    // Read without running the main loop in between: on quit the swap must be finished when the
    // call returns, as the loop may not run again.
    EXPECT_EQ(readFile(app / "orvo-release"), "release\n");
    EXPECT_EQ(Defaults::standard().stringValue(Updater::whatsNewKey), "2.0");
    EXPECT_EQ(stagingLeftovers(), std::vector<std::string>{});
    // The application is quitting already, so it isn't asked to, and the new copy isn't started
    // behind a user who wanted to leave.
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(updater->relaunchIfInstalled());
}

TEST_F(UpdaterTest, WhatsNewShowsOnceForTheRunningVersion) {
    Defaults::standard().setString(Updater::whatsNewKey, "2.0");
    // The running version is 1.0, so the note about 2.0 isn't shown, and it stays stored for the
    // copy it is meant for.
    EXPECT_FALSE(updater->takeWhatsNewToShow());
    EXPECT_EQ(Defaults::standard().stringValue(Updater::whatsNewKey), "2.0");

    auto c = config();
    c.currentVersion = "2.0";
    Updater newer(c);
    EXPECT_TRUE(newer.takeWhatsNewToShow());
    // The first call used the note up, so the page opens once per update.
    EXPECT_FALSE(newer.takeWhatsNewToShow());
    EXPECT_EQ(newer.whatsNew().absoluteString(), server.url("/orvo/whats-new/"));
}

TEST_F(UpdaterTest, TheScheduleChecksAfterAPauseAndThenAtEveryInterval) {
    serveFeed(feedFor(10, server.url(archivePath), "00"));
    auto c = config();
    c.firstCheckDelay = 200ms;
    c.checkInterval = 500ms;
    updater = std::make_unique<Updater>(c);
    // Taken before start(), so the measured time can't come out shorter than the real pause.
    const auto started = std::chrono::steady_clock::now();
    updater->start();
    EXPECT_EQ(server.hits(feedPath), 0);
    ASSERT_TRUE(runMainLoopUntil([this] { return server.hits(feedPath) >= 1; }, test::patience))
        << "no first check";
    EXPECT_GE(std::chrono::steady_clock::now() - started, c.firstCheckDelay) << "the first check came before the pause";
    // The pause, then the first two intervals.
    ASSERT_TRUE(runMainLoopUntil([this] { return server.hits(feedPath) >= 3; }, test::patience));
    // The server counts a request before the updater has handled its answer, so the state needs a
    // wait of its own.
    EXPECT_TRUE(
        runMainLoopUntil([this] { return updater->state() == Updater::State::upToDate(); }, test::patience));

    // A copy that can't replace itself never checks behind the user's back.
    fs::remove(app / "orvo-release");
    // The first updater keeps checking on its schedule, so the second gets a server of its own
    // where its requests can't be confused with those.
    test::TestServer quiet;
    c.origin = quiet.url("");
    Updater packaged(c);
    packaged.start();
    // The rule is about time: the pause and an interval pass, then a timer
    // that fell due runs and anything it asked reaches the server.
    runMainLoopUntil([] { return false; }, c.firstCheckDelay + c.checkInterval + 100ms);
    ASSERT_TRUE(test::runPendingWork());
    ASSERT_TRUE(quiet.roundTrip()) << "the server never answered a request of the test's own";
    EXPECT_EQ(quiet.requests().size(), 0u);
}
