/*
 * Runs the icon store and its fetches against an HTTP server on loopback and a temporary folder,
 * and checks what is requested, held, signalled and written. Asking a store for an icon answers at
 * once with what it holds and may start a search: the cached file, then the touch icon, then the
 * favicon. Tests therefore ask, run the main loop until a condition holds, and ask again. Writes
 * go through a queue shared by the process, so a test that expects a file first calls finishWrites
 * or destroys the store. A second store on the same folder then shows what really reached the
 * disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>

#include "core/FaviconStore.h"
#include "platform/MainLoop.h"
#include "platform/WriteQueue.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/TestEnvironment.h"
#include "support/TestImages.h"
#include "support/TestServer.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

constexpr Color red{255, 0, 0};
constexpr Color green{0, 255, 0};
constexpr Color blue{0, 0, 255};
const std::string touchIcon = "/apple-touch-icon.png";
const std::string favicon = "/favicon.ico";

// The type is image/png whatever the body holds, including ICO, SVG and empty bodies, so a case
// served this way turns on the status and the bytes, not on the label.
void serveBytes(test::TestServer& server, const std::string& path, int status, const Bytes& body) {
    server.serve(path, status, "image/png", test::text(body));
}

// The anchor for checks that something did not happen: the store's fetches
// run on this loop over loopback, so once its ready work has run and a
// request of the test's own has come back, whatever the store was going to
// ask has been asked.
void settle(test::TestServer& server) {
    // A failed ASSERT leaves only this helper: the test is marked as failed, but the caller
    // carries on with its next statement.
    ASSERT_TRUE(test::runPendingWork());
    ASSERT_TRUE(server.roundTrip()) << "the server never answered a request of the test's own";
    ASSERT_TRUE(test::runPendingWork());
}

// Paths come in the order the server lists its requests. Tests compare the whole list after
// settle, so the request settle makes must not appear among them.
std::vector<std::string> paths(const test::TestServer& server) {
    std::vector<std::string> out;
    for (const auto& request : server.requests())
        out.push_back(request.path);
    return out;
}

// Keeps the process's write queue busy until the promise is kept (or the
// test's patience runs out, so a failing test ends): whatever is handed to
// the queue meanwhile waits behind it.
std::promise<void> holdWrites() {
    std::promise<void> release;
    // The shared future is copyable, so the job can hold it by value and outlive this call. The
    // caller must keep the returned promise: dropping it also makes the future ready and lets the
    // queue run on.
    WriteQueue::shared().add([released = release.get_future().share()] { released.wait_for(test::patience); });
    return release;
}

// Each test gets its own fixture object, and so its own folder and server. Stores made within one
// test share both, which is how one store can read what another wrote.
class FaviconStoreTest : public testing::Test {
  protected:
    std::unique_ptr<FaviconStore> makeStore() {
        auto store = std::make_unique<FaviconStore>(folder);
        store->setNetworkBaseForTesting("http", server.port());
        return store;
    }

    // Asks until the icon arrives; none when it does not come in time.
    FaviconStore::Image waitForIcon(FaviconStore& store, const std::string& host) {
        FaviconStore::Image image;
        // The condition assigns on purpose: each turn asks the store again and keeps the answer.
        // The first ask is also what starts the search. A timeout is not reported here, it just
        // leaves the image empty, so callers assert on the result.
        runMainLoopUntil([&] { return bool(image = store.icon(host)); }, test::patience);
        return image;
    }

    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // A directory is walked in no particular order, so the names are sorted to compare equal
        // to a fixed list. Since every entry is listed, a leftover temporary file would fail those
        // comparisons too.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path folder = test::makeTempDir("favicons");
    test::TestServer server;
};

}  // namespace

TEST(FaviconStoreKey, LowerCasesAndDropsOneLeadingWww) {
    const std::pair<const char*, const char*> cases[] = {
        {"Example.COM", "example.com"},
        {"WWW.Example.com", "example.com"},
        {"www.www.example.com", "www.example.com"},
        {"wwwexample.com", "wwwexample.com"},
        {"ww.example.com", "ww.example.com"},
        {"www.", ""},
        {"ÉCOLE.fr", "école.fr"},
        {"", ""},
    };
    for (const auto& [host, key] : cases)
        EXPECT_EQ(FaviconStore::key(host), key) << host;
}

TEST_F(FaviconStoreTest, TriesTheTouchIconThenTheFaviconAndStopsAtTheFirstImage) {
    struct Case {
        const char* name;
        int touchStatus;
        Bytes touchBody;
        int faviconStatus;
        Bytes faviconBody;
        // The exact list of requests, in order. A lone touch icon here also means that the favicon
        // must not be asked for.
        std::vector<std::string> tried;
        int width;  // 0: no icon
    };
    // The bomb images declare 65535 by 65535 pixels, about 4.29 billion, which at four bytes each
    // would take some 17 GB once decoded. They must give no icon, and refusing the first must
    // still lead on to the favicon. An image that is merely too large, 600 by 600, is scaled down
    // to keptSide instead of refused.
    const Case cases[] = {
        {"touch icon found",
         200,
         test::encodedImage("png", 180, 180, red),
         200,
         test::encodedImage("ico", 16, 16, blue),
         {touchIcon},
         180},
        {"no touch icon", 404, {}, 200, test::encodedImage("ico", 16, 16, blue), {touchIcon, favicon}, 16},
        {"touch icon is no image",
         200,
         test::svgImage(),
         200,
         test::encodedImage("png", 32, 32, blue),
         {touchIcon, favicon},
         32},
        {"nothing anywhere", 404, {}, 500, {}, {touchIcon, favicon}, 0},
        {"bombs declaring 65535 by 65535 pixels",
         200,
         test::pngBomb(65535, 65535),
         200,
         test::icoHolding(test::pngBomb(65535, 65535)),
         {touchIcon, favicon},
         0},
        {"touch icon larger than the store keeps",
         200,
         test::encodedImage("png", 600, 600, red),
         200,
         {},
         {touchIcon},
         FaviconStore::keptSide},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A server and a folder of its own for each case: requests start from none, and an icon
        // cached by an earlier case cannot answer for this one.
        test::TestServer site;
        serveBytes(site, touchIcon, c.touchStatus, c.touchBody);
        serveBytes(site, favicon, c.faviconStatus, c.faviconBody);
        FaviconStore store(test::makeTempDir("case"));
        store.setNetworkBaseForTesting("http", site.port());

        EXPECT_FALSE(store.icon("127.0.0.1"));
        // The result is left unchecked because the comparison after settle reports a wrong list
        // with both sides shown. That later comparison also catches a request too many, which this
        // wait would miss by stopping as soon as the list matches.
        runMainLoopUntil([&] { return paths(site) == c.tried; }, test::patience);
        // An image is decoded on a worker after its download.
        ASSERT_TRUE(runMainLoopUntil([&] { return !store.isLoading("127.0.0.1"); }, test::patience));
        settle(site);
        EXPECT_EQ(paths(site), c.tried);
        const auto image = store.icon("127.0.0.1");
        if (c.width == 0) {
            EXPECT_FALSE(image);
        } else {
            ASSERT_TRUE(image);
            EXPECT_EQ(image->get_width(), c.width);
        }
        for (const auto& request : site.requests())
            EXPECT_EQ(request.headers.count("cookie"), 0u);
    }
}

TEST_F(FaviconStoreTest, FetchKeepsOnlyStatus200WithOneTo999999BytesOfAnImage) {
    struct Case {
        const char* name;
        int status;
        Bytes body;
        bool chunked;
        bool kept;
    };
    const Case cases[] = {
        {"200 with an image", 200, test::encodedImage("png", 8, 8, red), false, true},
        {"exactly 999,999 bytes", 200, test::paddedPng(999'999, red), false, true},
        {"exactly 999,999 bytes, streamed", 200, test::paddedPng(999'999, red), true, true},
        {"1,000,000 bytes", 200, test::paddedPng(1'000'000, red), false, false},
        {"1,000,000 bytes, streamed", 200, test::paddedPng(1'000'000, red), true, false},
        {"203", 203, test::encodedImage("png", 8, 8, red), false, false},
        {"304", 304, {}, false, false},
        {"404 with an image", 404, test::encodedImage("png", 8, 8, red), false, false},
        {"empty 200", 200, {}, false, false},
        {"200 with an svg", 200, test::svgImage(), false, false},
        {"200 with text", 200, Bytes{'n', 'o', 'p', 'e'}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the fixture's server, so each gets its own route from its name. Two
        // cases with the same name would collide.
        const std::string path = "/" + std::string(c.name);
        const Bytes body = c.body;
        const int status = c.status;
        const bool chunked = c.chunked;
        // Captured by value because the handler stays with the server, which is destroyed after
        // this loop and its table are gone.
        server.route(path, [=](SoupServerMessage* message) {
            soup_server_message_set_status(message, static_cast<guint>(status), nullptr);
            auto* headers = soup_server_message_get_response_headers(message);
            // A chunked answer declares no length up front, so the limit has to hold for the bytes
            // as they arrive and not just for a Content-Length header.
            if (chunked)
                soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
            auto* out = soup_server_message_get_response_body(message);
            // Written in pieces, as a server that streams would.
            for (std::size_t at = 0; at < body.size(); at += 64 * 1024) {
                // The last piece is shorter: 999,999 bytes make 15 pieces of 65,536 and one of
                // 16,959.
                const std::size_t n = std::min<std::size_t>(64 * 1024, body.size() - at);
                soup_message_body_append(out, SOUP_MEMORY_COPY, body.data() + at, n);
            }
            // Marks the end of the body; a chunked answer needs this to send its closing chunk.
            soup_message_body_complete(out);
        });
        // Two levels of emptiness: no value means the callback has not run yet, while a value
        // holding an empty image means the fetch ended without an icon.
        std::optional<FaviconStore::Image> result;
        auto url = Url::make("http", "127.0.0.1", path, {}, server.port());
        ASSERT_TRUE(url);
        // The returned download has to be kept in a variable, since destroying it cancels the
        // callback and the wait below would time out. It is declared after result, so it goes
        // before the variable its callback writes to.
        auto download = FaviconStore::fetch(*url, [&](FaviconStore::Image image) { result = image; });
        ASSERT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, test::patience));
        EXPECT_EQ(bool(*result), c.kept);
    }
}

TEST_F(FaviconStoreTest, FetchAsksOnlyForHttpAndHttpsAndAnswersLater) {
    for (const char* text :
         {"ftp://127.0.0.1/favicon.ico", "file:///etc/passwd", "data:image/png;base64,AAAA"}) {
        SCOPED_TRACE(text);
        auto url = Url::parse(text);
        ASSERT_TRUE(url);
        std::optional<FaviconStore::Image> result;
        auto download = FaviconStore::fetch(*url, [&](FaviconStore::Image image) { result = image; });
        // Even a refusal that needs no network must not call back from inside fetch, or the caller
        // would get the answer before holding the download it belongs to.
        EXPECT_FALSE(result.has_value());
        ASSERT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, test::patience));
        EXPECT_FALSE(*result);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FaviconStoreTest, FetchGivesUpAtItsDeadline) {
    // The server takes the request and never answers.
    server.route("/slow.ico", [](SoupServerMessage* message) { soup_server_message_pause(message); });
    std::optional<FaviconStore::Image> result;
    const auto start = std::chrono::steady_clock::now();
    auto download = FaviconStore::fetch(*Url::parse(server.url("/slow.ico")),
                                        [&](FaviconStore::Image image) { result = image; });
    ASSERT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, test::patience));
    EXPECT_FALSE(*result);
    // The lower bound shows that the fetch waited for its deadline and did not fail early for some
    // other reason. The wait above works only while the test's patience is longer than that
    // deadline.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 7s);
}

TEST_F(FaviconStoreTest, DestroyingADownloadSilencesIt) {
    serveBytes(server, favicon, 200, test::encodedImage("png", 8, 8, red));
    bool called = false;
    {
        auto download = FaviconStore::fetch(*Url::parse(server.url(favicon)),
                                            [&](FaviconStore::Image) { called = true; });
        // The main loop does not run between fetch and the end of this block, so the download is
        // destroyed before its answer can be delivered.
        EXPECT_TRUE(download.isRunning());
    }
    settle(server);
    EXPECT_FALSE(called);
}

TEST_F(FaviconStoreTest, AMissingSiteIsSearchedOnceUntilAnIconIsHandedIn) {
    auto store = makeStore();
    EXPECT_FALSE(store->icon("127.0.0.1"));
    // The favicon is the last place tried, so one hit on it means the touch icon has been asked
    // for already. That makes the two requests counted below.
    ASSERT_TRUE(runMainLoopUntil([&] { return server.hits(favicon) == 1; }, test::patience));
    settle(server);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(store->icon("127.0.0.1"));
    settle(server);
    EXPECT_EQ(server.requests().size(), 2u);

    // A tab that finds the page's icon ends the missing state.
    const auto handedIn = test::solidTexture(16, 16, green);
    store->set(handedIn, "127.0.0.1");
    // The very object handed in comes back, not a copy: the comparison is between the images
    // themselves, not their pixels.
    EXPECT_EQ(store->icon("127.0.0.1"), handedIn);
    EXPECT_EQ(server.requests().size(), 2u);
    store->finishWrites();
    EXPECT_EQ(files(), std::vector<std::string>{"127.0.0.1.png"});
}

TEST_F(FaviconStoreTest, AnEmptyHostIsNeverSearchedNorStored) {
    auto store = makeStore();
    EXPECT_FALSE(store->icon(""));
    // A different route to the same empty key, as the prefix is all there is to this host.
    EXPECT_FALSE(store->icon("www."));
    store->set(test::solidTexture(4, 4, red), "");
    settle(server);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(store->icons().empty());
    EXPECT_TRUE(files().empty());
}

TEST_F(FaviconStoreTest, WwwAndCapitalsShareOneSearchAndOneFile) {
    serveBytes(server, touchIcon, 200, test::encodedImage("png", 60, 60, red));
    auto store = makeStore();
    int changes = 0;
    store->signalIconsChanged().connect([&] { ++changes; });
    EXPECT_FALSE(store->icon("WWW.Alpha.LOCALHOST"));
    // Asked before the main loop has run, so the first search is still under way and this call
    // must join it instead of starting a second.
    EXPECT_FALSE(store->icon("alpha.localhost"));
    const auto image = waitForIcon(*store, "alpha.localhost");
    ASSERT_TRUE(image);
    EXPECT_EQ(store->icon("WWW.Alpha.LOCALHOST"), image);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(server.hits(touchIcon), 1);
    ASSERT_EQ(server.requests().size(), 1u);
    // rfind with position 0 tests for a prefix; the port follows the colon. The host sent is the
    // lower-cased one without www, not the spelling first asked for.
    EXPECT_EQ(server.requests()[0].headers.at("host").rfind("alpha.localhost:", 0), 0u);
    store->finishWrites();
    EXPECT_EQ(files(), std::vector<std::string>{"alpha.localhost.png"});
}

TEST_F(FaviconStoreTest, ANewStoreReadsTheCachedIconFromDiskWithoutTheNetwork) {
    serveBytes(server, touchIcon, 200, test::encodedImage("png", 24, 12, blue));
    {
        auto first = makeStore();
        ASSERT_TRUE(waitForIcon(*first, "127.0.0.1"));
    }
    // The first store is gone by now and its write is finished, so the second one finds the file
    // in place.
    ASSERT_EQ(server.requests().size(), 1u);

    auto second = makeStore();
    int changes = 0;
    second->signalIconsChanged().connect([&] { ++changes; });
    const auto image = waitForIcon(*second, "127.0.0.1");
    ASSERT_TRUE(image);
    // An icon read from disk is signalled like one that was downloaded, so views that asked too
    // early learn of it.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(image->get_width(), 24);
    EXPECT_EQ(image->get_height(), 12);
    // Sides of 24 and 12 differ so that swapped dimensions would show: column 20 exists only if
    // the image is 24 wide.
    EXPECT_EQ(test::pixelAt(image, 20, 10), blue);
    settle(server);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(FaviconStoreTest, AFileThatIsNoPngFallsThroughToTheNetwork) {
    const Bytes svg = test::svgImage();
    // An SVG under a .png name: the file exists and can be read, but must be judged by its
    // content.
    ASSERT_TRUE(g_file_set_contents((folder / "127.0.0.1.png").c_str(), test::text(svg).c_str(),
                                    static_cast<gssize>(svg.size()), nullptr));
    serveBytes(server, favicon, 200, test::encodedImage("ico", 16, 16, green));
    auto store = makeStore();
    const auto image = waitForIcon(*store, "127.0.0.1");
    ASSERT_TRUE(image);
    EXPECT_EQ(test::pixelAt(image, 8, 8), green);
    EXPECT_EQ(paths(server), (std::vector<std::string>{touchIcon, favicon}));
    // The icon found replaces the bad file.
    store->finishWrites();
    gchar* contents = nullptr;
    gsize length = 0;
    ASSERT_TRUE(g_file_get_contents((folder / "127.0.0.1.png").c_str(), &contents, &length, nullptr));
    // These eight bytes are the PNG signature. The icon came as an ICO, so finding them shows that
    // it was encoded anew for the cache and not stored as received.
    EXPECT_EQ(std::string(contents, 8), "\x89PNG\r\n\x1A\n");
    g_free(contents);
}

TEST_F(FaviconStoreTest, TwoHostsNeverShareACacheFile) {
    // Pairs that would meet if the characters a file name cannot hold were
    // simply dropped, or if escapes could be forged.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"a_b.test", "ab.test"},           {"a:b.test", "ab.test"},    {"a/b.test", "ab.test"},
        {"a_5fb.test", "a_b.test"},        {"a%5Fb.test", "a_b.test"}, {"..", "...."},
        {"xn--caf-dma.test", "café.test"},
    };
    std::map<std::string, Color> colours;
    const Color palette[] = {red,           green,       blue,        {10, 20, 30},  {200, 100, 50},
                             {1, 2, 3},     {90, 90, 0}, {0, 90, 90}, {250, 250, 5}, {7, 7, 7},
                             {128, 0, 128}, {0, 128, 0}};
    std::size_t next = 0;
    {
        auto writer = makeStore();
        for (const auto& [one, other] : pairs) {
            for (const auto& host : {one, other}) {
                // Several names occur in more than one pair, ab.test in three of them. Each key is
                // set once, so its expected colour stays the one first given.
                if (colours.contains(FaviconStore::key(host)))
                    continue;
                ASSERT_LT(next, std::size(palette));
                colours[FaviconStore::key(host)] = palette[next];
                // The index advances only here, after the line above has used it, so the map and
                // the store get the same colour.
                writer->set(test::solidTexture(4, 4, palette[next++]), host);
            }
        }
    }
    // Two keys sharing a file would leave fewer files than keys. Reading the colours back then
    // shows that each key leads to its own file.
    EXPECT_EQ(files().size(), colours.size());

    auto reader = makeStore();
    for (const auto& [key, colour] : colours) {
        SCOPED_TRACE(key);
        const auto image = waitForIcon(*reader, key);
        ASSERT_TRUE(image);
        EXPECT_EQ(test::pixelAt(image, 1, 1), colour);
    }
}

TEST_F(FaviconStoreTest, AHostThatIsNoPlainHostIsNotSentAnywhere) {
    auto store = makeStore();
    for (const char* host : {"127.0.0.1/evil?", "user@127.0.0.1", "127.0.0.1#x", "127.0.0.1:1"}) {
        SCOPED_TRACE(host);
        EXPECT_FALSE(store->icon(host));
    }
    settle(server);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FaviconStoreTest, HandingInAnIconReplacesTheFileAndTellsObservers) {
    auto store = makeStore();
    int changes = 0;
    store->signalIconsChanged().connect([&] { ++changes; });
    store->set(test::solidTexture(8, 8, red), "www.Beta.test");
    store->set(test::solidTexture(8, 8, blue), "beta.test");
    // Both spellings are one key, yet each call counts as a change because the pixels differ.
    EXPECT_EQ(changes, 2);
    store->finishWrites();
    EXPECT_EQ(files(), std::vector<std::string>{"beta.test.png"});

    auto reader = makeStore();
    const auto image = waitForIcon(*reader, "beta.test");
    ASSERT_TRUE(image);
    EXPECT_EQ(test::pixelAt(image, 4, 4), blue);
    EXPECT_TRUE(server.requests().empty());
}

// Icons of one host handed in one after another are written in that order,
// so the file ends with the last one; none of them waits for the disk.
TEST_F(FaviconStoreTest, IconsHandedInQuicklyAreWrittenInOrderWithoutWaitingForTheDisk) {
    auto store = makeStore();
    const Color colours[] = {red, green, blue, red, {10, 20, 30}};
    // The queue has to be held before the first icon is handed in, or a quick write could finish
    // before the folder is checked.
    auto release = holdWrites();
    for (const auto& colour : colours)
        store->set(test::solidTexture(8, 8, colour), "delta.test");
    // The newest icon is available from memory while its write is still held back.
    EXPECT_EQ(test::pixelAt(store->icon("delta.test"), 4, 4), colours[4]);
    EXPECT_TRUE(files().empty()) << "an icon was written while the caller waited";
    // Released before finishWrites, which would otherwise wait behind the held job until the
    // test's patience ran out.
    release.set_value();
    store->finishWrites();
    EXPECT_EQ(files(), std::vector<std::string>{"delta.test.png"});

    auto reader = makeStore();
    const auto image = waitForIcon(*reader, "delta.test");
    ASSERT_TRUE(image);
    EXPECT_EQ(test::pixelAt(image, 4, 4), colours[4]);
    EXPECT_TRUE(server.requests().empty());
}

// A store that goes (the browser quitting) right after an icon was handed in
// leaves that icon on disk, whole.
TEST_F(FaviconStoreTest, AStoreThatGoesRightAfterAnIconWasHandedInLeavesItOnDisk) {
    auto store = makeStore();
    auto release = holdWrites();
    store->set(test::solidTexture(12, 6, green), "epsilon.test");
    release.set_value();
    // finishWrites is deliberately not called: the file is looked for right after this line, so
    // destroying the store must itself wait for the pending write.
    store.reset();
    EXPECT_EQ(files(), std::vector<std::string>{"epsilon.test.png"});

    auto reader = makeStore();
    const auto image = waitForIcon(*reader, "epsilon.test");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->get_width(), 12);
    EXPECT_EQ(image->get_height(), 6);
    EXPECT_EQ(test::pixelAt(image, 10, 5), green);
    EXPECT_TRUE(server.requests().empty());
}

// A page that reloads names its icon again and again: the same pixels,
// decoded into a new image each time, are no change, so nothing is written
// and no view of the site is told to redraw; other pixels are.
TEST_F(FaviconStoreTest, AnIconWithTheSamePixelsAsTheHeldOneIsNoChange) {
    auto store = makeStore();
    int changes = 0;
    store->signalIconsChanged().connect([&] { ++changes; });
    const auto first = store->set(test::solidTexture(8, 8, red), "gamma.test");
    ASSERT_TRUE(first);
    ASSERT_EQ(changes, 1);
    // Gone from disk, so a write would bring it back.
    store->finishWrites();
    std::filesystem::remove(folder / "gamma.test.png");

    const auto again = store->set(test::solidTexture(8, 8, red), "www.gamma.test");
    // The store returns the image it holds, so a caller that uses the returned one keeps sharing a
    // single object even after handing in an equal copy.
    EXPECT_EQ(again, first) << "the held image was replaced by a copy of itself";
    EXPECT_EQ(store->icon("gamma.test"), first);
    EXPECT_EQ(changes, 1) << "observers were told of an unchanged icon";
    store->finishWrites();
    EXPECT_TRUE(files().empty()) << "an unchanged icon was written again";

    // Order matters, as each row is compared with the one before. The second is blue like the
    // first and differs only in size, so comparing colour alone would miss it.
    const std::pair<const char*, FaviconStore::Image> changed[] = {
        {"other pixels", test::solidTexture(8, 8, blue)},
        {"another size", test::solidTexture(16, 16, blue)},
    };
    for (const auto& [what, image] : changed) {
        const int before = changes;
        EXPECT_EQ(store->set(image, "gamma.test"), image) << what;
        EXPECT_EQ(store->icon("gamma.test"), image) << what;
        EXPECT_EQ(changes, before + 1) << what;
    }
    store->finishWrites();
    EXPECT_EQ(files(), std::vector<std::string>{"gamma.test.png"});
}

// Only a regular file within the download's cap is read from the cache; a
// link to a device, a pipe, a folder or a huge file reads as nothing, so the
// search goes on to the site instead of hanging or filling memory.
TEST_F(FaviconStoreTest, OnlyRegularFilesWithinTheCapAreReadFromTheCache) {
    const auto cached = folder / "127.0.0.1.png";
    const std::string png = test::text(test::encodedImage("png", 10, 10, blue));
    struct Case {
        const char* name;
        std::function<void()> make;
        bool fromDisk;
    };
    // A link is acceptable if it leads to an ordinary small file. /dev/zero never ends, and
    // opening a pipe that has no writer blocks, so both have to be turned down before any reading
    // starts.
    const Case cases[] = {
        {"a small png",
         [&] { g_file_set_contents(cached.c_str(), png.data(), static_cast<gssize>(png.size()), nullptr); },
         true},
        {"a link to a small png",
         [&] {
             const auto target = folder / "elsewhere";
             g_file_set_contents(target.c_str(), png.data(), static_cast<gssize>(png.size()), nullptr);
             std::filesystem::create_symlink(target, cached);
         },
         true},
        {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", cached); }, false},
        {"a pipe", [&] { ASSERT_EQ(mkfifo(cached.c_str(), 0600), 0); }, false},
        {"a folder", [&] { std::filesystem::create_directory(cached); }, false},
        {"a png past the cap",
         [&] {
             std::string big = png;
             // Zeros after a complete PNG bring it to 1,000,000 bytes, one more than the 999,999 a
             // download may have. The image itself is still good, so only the size can rule it
             // out.
             big.resize(1'000'000, '\0');
             g_file_set_contents(cached.c_str(), big.data(), static_cast<gssize>(big.size()), nullptr);
         },
         false},
    };
    // The site's icon is green and the cached one blue, so the colour of the result tells where it
    // came from.
    serveBytes(server, touchIcon, 200, test::encodedImage("png", 16, 16, green));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the last case made as well as any icon the store saved after going to the
        // site. A link is removed itself, without touching what it points to.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        c.make();
        const auto before = server.requests().size();
        auto store = makeStore();
        const auto image = waitForIcon(*store, "127.0.0.1");
        ASSERT_TRUE(image);
        EXPECT_EQ(test::pixelAt(image, 5, 5), c.fromDisk ? blue : green);
        // The server counts across all cases, hence the difference. One request is enough for a
        // fallback, because the touch icon is found at once.
        EXPECT_EQ(server.requests().size() - before, c.fromDisk ? 0u : 1u);
    }
}

// A store that keeps its icons in memory reads the files but never writes one.
TEST_F(FaviconStoreTest, AMemoryStoreReadsTheFilesButWritesNone) {
    serveBytes(server, touchIcon, 200, test::encodedImage("png", 16, 16, green));
    {
        auto disk = makeStore();
        ASSERT_TRUE(waitForIcon(*disk, "127.0.0.1"));
    }
    const auto before = files();
    ASSERT_EQ(before, (std::vector<std::string>{"127.0.0.1.png"}));

    // Opened on the folder the first store filled, so there is a file to read and a list that must
    // stay as it is.
    FaviconStore memory(folder, FaviconStore::Keeping::inMemory);
    memory.setNetworkBaseForTesting("http", server.port());
    const auto fromDisk = waitForIcon(memory, "127.0.0.1");
    ASSERT_TRUE(fromDisk);
    EXPECT_EQ(test::pixelAt(fromDisk, 8, 8), green);
    // This host has no file, so its icon has to come over the network. With the icon handed in
    // next, that covers both ways a disk store would gain a new file.
    EXPECT_TRUE(waitForIcon(memory, "localhost"));
    memory.set(fromDisk, "example.org");
    EXPECT_EQ(memory.icon("example.org"), fromDisk);
    settle(server);
    EXPECT_EQ(files(), before);
}
