/*
 * Exercises the downloads button, the progress ring on it and the list it opens, using real WebKit
 * downloads from a local test server. A test registers a file with the held server, start() asks
 * the network session to fetch it, and the watch on that session puts the resulting item in the
 * store that the button displays. The test then releases, finishes or drops the body and runs the
 * main loop until the item shows the change, before it looks at widgets or rendered pixels. The
 * store lists the newest download first, and several checks depend on that order. Cleanup cancels
 * the downloads and waits for the engine before the session goes.
 */
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit/webkit.h>

#include "core/Desk.h"
#include "core/DownloadStore.h"
#include "platform/MainLoop.h"
#include "support/DownloadWatch.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/LogWatch.h"
#include "support/TestEnvironment.h"
#include "support/TestServer.h"
#include "support/WidgetRender.h"
#include "window/DownloadRing.h"
#include "window/DownloadRow.h"
#include "window/DownloadsButton.h"

using namespace orvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using State = DownloadItem::State;
using test::Pixel;

namespace {

const auto* const logWatch = test::watchLog();

// Downloads whose body the test hands out piece by piece: the server answers
// the headers with the whole length at once, then sends only what the test
// releases, so a download stays running at a known fraction for as long as
// the test likes, and ends done or failed when the test says.
class HeldDownloads {
  public:
    explicit HeldDownloads(test::TestServer& server) : server_(server) {}
    // Gives back the reference taken when a request arrived. A path that was added but not
    // requested still has a null message.
    ~HeldDownloads() {
        for (auto& [path, held] : held_)
            if (held.message)
                g_object_unref(held.message);
    }

    // Serves `file` at a path of its own, `total` bytes long, of which the
    // first `first` go out with the headers.
    std::string add(const std::string& file, std::size_t total, std::size_t first) {
        // Entries are not erased, so their count gives a path of its own: "/held/0", then
        // "/held/1".
        const std::string path = "/held/" + std::to_string(held_.size());
        // The message stays null until the engine's request arrives; find() waits for that.
        held_[path] = Held{nullptr, total, 0, false};
        server_.route(path, [this, path, file, first](SoupServerMessage* message) {
            Held& held = held_[path];
            // The response outlives this handler, since later calls append to its body, so the
            // message needs a reference of its own.
            held.message = SOUP_SERVER_MESSAGE(g_object_ref(message));
            // Covers a request that ends from the other side too, for example when the item is
            // cancelled: from then on send(), finish() and drop() leave the message alone.
            g_signal_connect(message, "finished", G_CALLBACK(+[](SoupServerMessage*, gpointer over) {
                                 *static_cast<bool*>(over) = true;
                             }),
                             &held.over);
            auto* headers = soup_server_message_get_response_headers(message);
            soup_message_headers_replace(headers, "Content-Type", "application/octet-stream");
            // The download is named by this header, as the path says nothing about the file. The
            // name goes between the quotes unescaped, so it must not contain a quote itself.
            soup_message_headers_replace(headers, "Content-Disposition",
                                         ("attachment; filename=\"" + file + "\"").c_str());
            // The announced length is what lets the engine turn bytes into a fraction: 1000 sent
            // of 100000 reads as 0.01.
            soup_message_headers_set_content_length(headers, static_cast<goffset>(held.total));
            soup_server_message_set_status(message, 200, nullptr);
            // With `first` at 0 this sends nothing, and the body waits for releaseUpTo() or
            // finish().
            send(held, first);
        });
        return server_.url(path);
    }

    // Releases the body up to the given fraction of its length.
    void releaseUpTo(const std::string& url, double fraction) {
        Held& held = find(url);
        // The fraction counts from the start of the body, not from the last release: of 100000
        // bytes, 0.5 sends 50000 and a following 0.8 sends 30000 more. A fraction already reached
        // sends nothing; without the comparison the unsigned subtraction would wrap round to a
        // huge count.
        const auto upTo = static_cast<std::size_t>(fraction * static_cast<double>(held.total));
        if (upTo > held.sent)
            send(held, upTo - held.sent);
    }
    // Sends the rest of the body: the download completes.
    void finish(const std::string& url) {
        Held& held = find(url);
        send(held, held.total - held.sent);
        // Completing the body tells the server that no more pieces follow, and the message has to
        // be resumed to act on it. Both steps are left out once the request is over.
        if (!held.over) {
            soup_message_body_complete(soup_server_message_get_response_body(held.message));
            soup_server_message_unpause(held.message);
        }
    }
    // Closes the connection in the middle of the body: the download fails.
    void drop(const std::string& url) {
        Held& held = find(url);
        if (held.over)
            return;
        // Set before the connection is taken, so a later finish() or a second drop() finds the
        // message already over.
        held.over = true;
        // Stealing hands over ownership of the stream, so it is closed and released here. The
        // engine has then received fewer bytes than the announced length, which it reports as a
        // failure.
        GIOStream* stream = soup_server_message_steal_connection(held.message);
        g_io_stream_close(stream, nullptr, nullptr);
        g_object_unref(stream);
    }

  private:
    struct Held {
        SoupServerMessage* message;
        std::size_t total;
        std::size_t sent;
        // Set by the "finished" signal or by drop(); afterwards the body is not written to.
        bool over;
    };

    // Turns the full address returned by add() back into the map's key and runs the main loop
    // until the request is in, so callers may release data straight after starting a download. An
    // address without a known held path throws.
    Held& find(const std::string& url) {
        const std::string path = url.substr(url.find("/held/"));
        Held& held = held_.at(path);
        runMainLoopUntil([&] { return held.message != nullptr; }, test::patience);
        return held;
    }

    static void send(Held& held, std::size_t bytes) {
        if (!held.message || held.over || bytes == 0)
            return;
        const std::string piece(bytes, 'h');
        // Copied, because `piece` is gone when this function returns.
        soup_message_body_append(soup_server_message_get_response_body(held.message), SOUP_MEMORY_COPY,
                                 piece.data(), piece.size());
        held.sent += bytes;
        // The server stops writing when it runs out of body, so new data has to wake it.
        soup_server_message_unpause(held.message);
    }

    test::TestServer& server_;
    // A std::map keeps its elements in place: the signal handler and callers hold pointers and
    // references to entries while further downloads are added.
    std::map<std::string, Held> held_;
};

// Downloads started through a real network session are handed to a list of
// the test's own, as the browser's tabs hand them to the shared list.
class DownloadsButtonTest : public testing::Test {
  protected:
    // A test gets an ephemeral session of its own, and the watch is attached before the first
    // download starts so that the store hears of it.
    void SetUp() override {
        session_ = webkit_network_session_new_ephemeral();
        watch_.emplace(session_, [this](WebKitDownload* download) { store_.add(download); });
        const fs::path downloads = test::home() / "Downloads";
        fs::create_directories(downloads);
        // Names such as "a.txt" come up in more than one test, so files left by an earlier one are
        // removed.
        for (const auto& entry : fs::directory_iterator(downloads))
            fs::remove_all(entry.path());
    }
    // A held download would wait for its server without end, so the items are cancelled before the
    // wait for the engine. The watch goes before the session it was set on.
    void TearDown() override {
        for (const auto& item : store_.items())
            item->cancel();
        EXPECT_TRUE(runMainLoopUntil([&] { return watch_->allFinished(); }, test::patience))
            << "the engine never finished a download";
        watch_.reset();
        g_object_unref(session_);
    }

    // Optional because it needs the session, which exists only from SetUp() on.
    std::optional<test::DownloadWatch> watch_;

    // Starts a download and returns its item once the list holds it.
    std::shared_ptr<DownloadItem> start(const std::string& url) {
        // The item arrives through the watch's callback while the main loop runs, so growth of the
        // list is the sign of it, and the newest item stands at the front. The reference returned
        // by the download call is dropped at once. Null means that nothing arrived in time.
        const std::size_t before = store_.items().size();
        g_object_unref(webkit_network_session_download_uri(session_, url.c_str()));
        if (!runMainLoopUntil([&] { return store_.items().size() > before; }, test::patience))
            return nullptr;
        return store_.items().front();
    }
    // A wait that runs out still returns the item, so a non-null result proves that the download
    // started, not that it is done.
    std::shared_ptr<DownloadItem> startDone(const std::string& name) {
        server_.serve("/" + name, 200, "text/plain", "finished",
                      {{"Content-Disposition", "attachment; filename=\"" + name + "\""}});
        auto item = start(server_.url("/" + name));
        runMainLoopUntil([&] { return item && item->state() == State::done; }, test::patience);
        return item;
    }
    std::shared_ptr<DownloadItem> startFailed(const std::string& name) {
        const std::string url = held_.add(name, 100000, 1000);
        auto item = start(url);
        // Waiting for the first bytes makes the cut come in the middle of the body rather than
        // before the response.
        runMainLoopUntil([&] { return item && item->fraction() > 0; }, test::patience);
        held_.drop(url);
        runMainLoopUntil([&] { return item && item->state() == State::failed; }, test::patience);
        return item;
    }
    // Leaves the download at about 0.01 of its length with its name known, and passes its address
    // back through `url` for a test that means to finish it later.
    std::shared_ptr<DownloadItem> startRunning(const std::string& name, std::string* url = nullptr) {
        const std::string at = held_.add(name, 100000, 1000);
        if (url)
            *url = at;
        auto item = start(at);
        runMainLoopUntil([&] { return item && item->name() == name && item->fraction() > 0; }, test::patience);
        return item;
    }
    static bool waitUntil(const std::function<bool()>& done) { return runMainLoopUntil(done, test::patience); }
    // The engine reports what it has read in pieces of its own size, so a
    // fraction comes close to what the server sent rather than to it exactly.
    static bool waitForFraction(const DownloadItem& item, double fraction) {
        // For 0.5 this accepts 0.47 and up. Callers then compare widgets with the item's own
        // fraction, not with the target.
        return waitUntil([&] { return item.fraction() >= fraction - 0.03; });
    }

    test::TestServer server_;
    // Declared after the server it refers to, so it is destroyed first.
    HeldDownloads held_{server_};
    DownloadStore store_;
    WebKitNetworkSession* session_ = nullptr;
};

// A window of a given height with the button at its top left corner, as
// the top bar holds it.
class TopBarWindow {
  public:
    TopBarWindow(DownloadsButton& button, int height) : column_(Gtk::Orientation::VERTICAL) {
        // Keeps the button at its natural width instead of stretching it across the column.
        button.set_halign(Gtk::Align::START);
        column_.append(button);
        window_.set_child(column_);
        window_.set_default_size(600, height);
        window_.present();
        // The list's bottom edge is checked against the window's height, so the window must really
        // have the size asked for. A mismatch is recorded with ADD_FAILURE because a constructor
        // cannot use the ASSERT macros.
        if (!runMainLoopUntil([&] { return window_.get_mapped() && window_.get_height() == height; },
                              test::patience))
            ADD_FAILURE() << "the window is " << window_.get_height() << " px tall, not " << height;
    }
    // GTK keeps a toplevel until it is destroyed explicitly. Tests declare the button before the
    // window, so the window goes while the button still exists.
    ~TopBarWindow() { window_.destroy(); }

    Gtk::Window& window() { return window_; }

  private:
    Gtk::Window window_;
    Gtk::Box column_;
};

// The test processes share one display, where only one popover at a time
// holds the pointer grab that closing on an outside click takes; another
// process's popover breaks that grab and closes the list. What these tests
// check of the list does not depend on the grab, so they open it without.
void withoutGrab(DownloadsButton& button) {
    button.popover().set_autohide(false);
}

// Autohide has to be off before the popover opens, or it would take the grab. The wait includes a
// width above 0 because callers go on to measure the list.
bool openList(DownloadsButton& button) {
    withoutGrab(button);
    button.setOpen(true);
    return runMainLoopUntil(
        [&] { return button.popover().get_mapped() && button.listContent().get_width() > 0; }, test::patience);
}

// The bounds of a widget's border box in the coordinates of another.
graphene_rect_t bounds(Gtk::Widget& widget, Gtk::Widget& in) {
    graphene_rect_t rect{};
    if (!gtk_widget_compute_bounds(widget.gobj(), in.gobj(), &rect))
        ADD_FAILURE() << "no common ancestor";
    return rect;
}

// Where the open popover ends in its window: it hangs from the button's
// bottom edge (its own surface has no place in the window's coordinates).
double popoverBottom(DownloadsButton& button, Gtk::Window& window) {
    // A button whose lower edge is at 32 and a popover 300 tall give 332.
    const auto place = bounds(button, window);
    return place.origin.y + place.size.height + button.popover().get_height();
}

// Renders a widget the way its window shows it, after the window's next paint.
std::unique_ptr<test::Rendering> render(Gtk::Widget& widget) {
    test::waitForPaint(widget);
    return test::renderShown(widget);
}

// The margins let pixels blended at the arc's edge still count, while faint ones with an alpha of
// 100 or less do not.
bool isSky(const Pixel& p) {
    return p.alpha > 100 && std::abs(p.red - Desk::sky.red) < 40 &&
           std::abs(p.green - Desk::sky.green) < 40 && p.blue > 200;
}

// Checks the ring drawn over the 32-point button: lit along the circle from
// the top, clockwise, up to `shown` of the circle and dark after it. Points
// close to the arc's end are left out, as its round cap reaches over them.
void expectArc(const test::Rendering& image, double shown, const char* what) {
    constexpr double centre = DownloadsButton::size / 2.0;
    constexpr double radius = DownloadRing::size / 2.0;
    for (double at = 0.01; at < 1.0; at += 0.04) {
        // With `shown` at 0.5 the samples at 0.49 and 0.53 are skipped, the one at 0.45 must be
        // lit and the one at 0.57 dark.
        if (std::abs(at - shown) < 0.04)
            continue;
        // The angle runs clockwise from twelve o'clock: a quarter, 0.25, has sine 1 and cosine 0,
        // which is straight to the right of the centre. The cosine is subtracted because y grows
        // downwards.
        const double angle = at * 2 * std::numbers::pi;
        const int x = static_cast<int>(std::floor(centre + radius * std::sin(angle)));
        const int y = static_cast<int>(std::floor(centre - radius * std::cos(angle)));
        EXPECT_EQ(isSky(image.at(x, y)), at < shown) << what << ": at " << at << " of the circle";
    }
}

// Scans the whole picture, not just the circle, so the arrow must not be drawn in the ring's
// colour either.
void expectNoRing(const test::Rendering& image) {
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lit += isSky(image.at(x, y));
    EXPECT_EQ(lit, 0);
}

// What a click on the button ends in.
void click(Gtk::Widget& button) {
    // Takes a plain widget because one test passes a first child, which is typed no more closely
    // than that. The signal is looked up by name at run time, so the widget must really have a
    // "clicked" signal.
    g_signal_emit_by_name(button.gobj(), "clicked");
}

int naturalSize(Gtk::Widget& widget, Gtk::Orientation orientation) {
    int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
    // -1 leaves the other dimension open, so the result is the size the widget would like without
    // constraints.
    widget.measure(orientation, -1, minimum, natural, minimumBaseline, naturalBaseline);
    return natural;
}

Color styleColour(Gtk::Widget& widget) {
    const Gdk::RGBA c = widget.get_style_context()->get_color();
    // Rounded, not cut off: 200 stored as 200/255 may come back as 199.99 and would otherwise
    // become 199. Alpha is ignored.
    return Color{static_cast<std::uint8_t>(std::lround(c.get_red() * 255)),
                 static_cast<std::uint8_t>(std::lround(c.get_green() * 255)),
                 static_cast<std::uint8_t>(std::lround(c.get_blue() * 255))};
}

}  // namespace

TEST_F(DownloadsButtonTest, TakesNoSpaceUntilTheFirstDownloadThenThirtyTwoPoints) {
    DownloadsButton button(store_);
    Gtk::Box bar(Gtk::Orientation::HORIZONTAL);
    bar.append(button);
    EXPECT_FALSE(button.get_visible());
    // A hidden child adds nothing to its box, so the empty-looking bar has to measure 0 in both
    // directions.
    EXPECT_EQ(naturalSize(bar, Gtk::Orientation::HORIZONTAL), 0);
    EXPECT_EQ(naturalSize(bar, Gtk::Orientation::VERTICAL), 0);

    ASSERT_TRUE(startDone("first.txt"));
    EXPECT_TRUE(button.get_visible());
    for (auto orientation : {Gtk::Orientation::HORIZONTAL, Gtk::Orientation::VERTICAL}) {
        int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
        bar.measure(orientation, -1, minimum, natural, minimumBaseline, naturalBaseline);
        // Minimum and natural size agree, so the button asks for exactly this much and cannot be
        // squeezed below it.
        EXPECT_EQ(minimum, DownloadsButton::size);
        EXPECT_EQ(natural, DownloadsButton::size);
    }
    EXPECT_EQ(button.button().get_tooltip_text(), "Downloads");
    bar.remove(button);
}

TEST_F(DownloadsButtonTest, RingShowsATwentiethBeforeProgressThenFollowsIt) {
    DownloadsButton button(store_);
    // No body is released yet, so the fraction stays at exactly 0 until the loop below.
    const std::string url = held_.add("slow.bin", 100000, 0);
    auto item = start(url);
    ASSERT_TRUE(item);
    // The stage has the button's own size, so the picture's coordinates are those expectArc()
    // computes with.
    test::Stage stage(button, DownloadsButton::size, DownloadsButton::size);
    ASSERT_EQ(item->fraction(), 0.0);
    ASSERT_EQ(button.ring().item(), item);
    auto image = render(button);
    ASSERT_TRUE(image);
    expectArc(*image, DownloadRing::shortestArc, "no progress yet");

    // The rising order matters, as releaseUpTo() cannot take back what was sent.
    for (double target : {0.5, 0.8}) {
        held_.releaseUpTo(url, target);
        ASSERT_TRUE(waitForFraction(*item, target));
        image = render(button);
        ASSERT_TRUE(image);
        expectArc(*image, item->fraction(), "after progress");
    }
}

TEST_F(DownloadsButtonTest, RingFollowsTheNewestRunningDownloadThenTheNextThenNone) {
    DownloadsButton button(store_);
    // A quarter and three quarters lie far enough apart for the drawn arc to tell which download
    // it follows: a sample at 0.49 is dark for the older and lit for the newer.
    const std::string olderURL = held_.add("older.bin", 100000, 25000);
    auto older = start(olderURL);
    ASSERT_TRUE(older);
    const std::string newerURL = held_.add("newer.bin", 100000, 75000);
    auto newer = start(newerURL);
    ASSERT_TRUE(newer);
    ASSERT_TRUE(waitForFraction(*older, 0.25) && waitForFraction(*newer, 0.75));
    test::Stage stage(button, DownloadsButton::size, DownloadsButton::size);

    EXPECT_EQ(button.ring().item(), newer);
    auto image = render(button);
    ASSERT_TRUE(image);
    expectArc(*image, newer->fraction(), "the newer download");

    held_.finish(newerURL);
    ASSERT_TRUE(waitUntil([&] { return newer->state() == State::done; }));
    EXPECT_EQ(button.ring().item(), older);
    image = render(button);
    ASSERT_TRUE(image);
    expectArc(*image, older->fraction(), "the older download, once the newer is done");

    held_.drop(olderURL);
    ASSERT_TRUE(waitUntil([&] { return older->state() == State::failed; }));
    // With nothing running the ring has no item and hides, though the failed and the finished
    // download are still listed.
    EXPECT_FALSE(button.ring().item());
    EXPECT_FALSE(button.ring().get_visible());
    image = render(button);
    ASSERT_TRUE(image);
    expectNoRing(*image);
    EXPECT_TRUE(button.get_visible()) << "the arrow stays while the list holds downloads";
}

// What a row must show in one state. A null status means that the progress bar shows instead of
// the status line, and the colour is then not compared.
struct RowLook {
    State state;
    bool progress;
    const char* status;
    Color statusColour;
    bool cancel;
    bool reveal;
};

// expectRowLook() picks its entry by state and checks nothing for a state that is not listed, so a
// new state needs an entry here.
const RowLook rowLooks[] = {
    {State::running, true, nullptr, {}, true, false},
    {State::done, false, "Done", Desk::muted, false, true},
    {State::failed, false, "Couldn't finish", Color{200, 52, 58}, false, false},
    {State::cancelled, false, "Cancelled", Desk::muted, false, false},
};

void expectRowLook(DownloadRow& row) {
    const State state = row.item()->state();
    for (const auto& look : rowLooks) {
        if (look.state != state)
            continue;
        const std::string name = row.item()->name();
        EXPECT_EQ(row.nameLabel().get_text().raw(), name);
        EXPECT_EQ(row.progressBar().get_visible(), look.progress) << name;
        EXPECT_EQ(row.statusLabel().get_visible(), look.status != nullptr) << name;
        if (look.status) {
            EXPECT_EQ(row.statusLabel().get_text(), look.status) << name;
            EXPECT_EQ(styleColour(const_cast<Gtk::Label&>(row.statusLabel())), look.statusColour) << name;
        } else {
            // Row and item must agree without the tolerance of waitForFraction(), because both
            // sides come from what the engine reported, not from what the server sent.
            EXPECT_DOUBLE_EQ(row.progressBar().get_fraction(), row.item()->fraction()) << name;
        }
        EXPECT_EQ(row.cancelButton().get_visible(), look.cancel) << name;
        EXPECT_EQ(row.revealButton().get_visible(), look.reveal) << name;
    }
}

TEST_F(DownloadsButtonTest, RowsShowEachStateAndCancelTurnsARunningRowCancelled) {
    DownloadsButton button(store_);
    // Started oldest first, so the rows come in the reverse order: running, done, failed.
    auto failed = startFailed("broken.bin");
    auto done = startDone("report.pdf");
    auto running = startRunning("movie.mkv");
    ASSERT_TRUE(failed && done && running);
    ASSERT_EQ(failed->state(), State::failed);
    TopBarWindow window(button, 600);
    ASSERT_TRUE(openList(button));

    const auto rows = button.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->item(), running);
    EXPECT_EQ(rows[1]->item(), done);
    EXPECT_EQ(rows[2]->item(), failed);
    for (auto* row : rows)
        expectRowLook(*row);
    EXPECT_EQ(rows[1]->revealButton().get_tooltip_text(), "Show in Folder");
    EXPECT_FALSE(rows[0]->cancelButton().get_has_tooltip());

    click(rows[0]->cancelButton());
    // Read straight after the click without running the main loop: cancelling has to change the
    // item and its row at once, not when the engine reports back.
    EXPECT_EQ(running->state(), State::cancelled);
    expectRowLook(*rows[0]);
    EXPECT_EQ(rows[0]->statusLabel().get_text(), "Cancelled");
    EXPECT_EQ(button.rows(), rows) << "rows follow their items in place";
    EXPECT_FALSE(button.ring().get_visible());
}

TEST_F(DownloadsButtonTest, RunningRowFollowsItsProgressAndName) {
    DownloadsButton button(store_);
    const std::string url = held_.add("growing.bin", 100000, 0);
    auto item = start(url);
    ASSERT_TRUE(item);
    // The row exists as soon as the item is listed, without the list being opened.
    const auto rows = button.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->nameLabel().get_text(), "Download") << "until the engine names the file";
    EXPECT_EQ(rows[0]->progressBar().get_fraction(), 0.0);
    held_.releaseUpTo(url, 0.4);
    ASSERT_TRUE(waitForFraction(*item, 0.4));
    EXPECT_EQ(rows[0]->nameLabel().get_text(), "growing.bin");
    EXPECT_DOUBLE_EQ(rows[0]->progressBar().get_fraction(), item->fraction());
    held_.finish(url);
    ASSERT_TRUE(waitUntil([&] { return item->state() == State::done; }));
    expectRowLook(*rows[0]);
}

TEST_F(DownloadsButtonTest, ClearFinishedKeepsTheRunningRowThenHidesButtonAndList) {
    DownloadsButton button(store_);
    std::string runningURL;
    auto running = startRunning("big.iso", &runningURL);
    ASSERT_TRUE(startDone("small.txt"));
    ASSERT_TRUE(startFailed("lost.bin"));
    TopBarWindow window(button, 600);
    ASSERT_TRUE(openList(button));
    ASSERT_EQ(button.rows().size(), 3u);

    click(button.clearButton());
    ASSERT_EQ(button.rows().size(), 1u);
    EXPECT_EQ(button.rows()[0]->item(), running);
    EXPECT_TRUE(button.isOpen());
    EXPECT_TRUE(button.get_visible());

    // Nothing finished is left now, so this click meets the running download alone.
    click(button.clearButton());
    EXPECT_EQ(button.rows().size(), 1u) << "a running download is never cleared";

    held_.finish(runningURL);
    ASSERT_TRUE(waitUntil([&] { return running->state() == State::done; }));
    click(button.clearButton());
    EXPECT_TRUE(button.rows().empty());
    EXPECT_FALSE(button.get_visible());
    EXPECT_FALSE(button.isOpen());
    // The button's own state changes at once, but the popover may need the main loop to leave the
    // screen.
    EXPECT_TRUE(runMainLoopUntil([&] { return !button.popover().get_mapped(); }, test::patience))
        << "the list stayed open";

    ASSERT_TRUE(startDone("next.txt"));
    EXPECT_TRUE(button.get_visible());
    EXPECT_FALSE(button.isOpen()) << "the next download brings the button back closed";
    EXPECT_EQ(button.rows().size(), 1u);
}

TEST_F(DownloadsButtonTest, ButtonOpensAndClosesTheListBelowIt) {
    DownloadsButton button(store_);
    ASSERT_TRUE(startDone("a.txt"));
    TopBarWindow window(button, 600);
    // The grab is switched off here without openList(), because the opening click itself is under
    // test.
    withoutGrab(button);
    EXPECT_FALSE(button.isOpen());
    click(*button.button().get_first_child());
    ASSERT_TRUE(waitUntil([&] { return button.popover().get_mapped(); }));
    EXPECT_TRUE(button.isOpen());
    EXPECT_EQ(button.popover().get_position(), Gtk::PositionType::BOTTOM);
    click(*button.button().get_first_child());
    ASSERT_TRUE(waitUntil([&] { return !button.popover().get_mapped(); }));
    EXPECT_FALSE(button.isOpen());
}

TEST_F(DownloadsButtonTest, LongNameIsCutToOneLineAndTheListStaysItsWidth) {
    DownloadsButton button(store_);
    // At 204 characters the name is far too wide for a row, yet within the 255 bytes that common
    // file systems allow.
    const std::string longName = std::string(200, 'w') + ".txt";
    ASSERT_TRUE(startDone("a.txt"));
    ASSERT_TRUE(startDone(longName));
    TopBarWindow window(button, 600);
    ASSERT_TRUE(openList(button));

    const auto rows = button.rows();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0]->item()->name(), longName);
    EXPECT_EQ(bounds(button.listContent(), button.popover()).size.width, DownloadsButton::listWidth);
    // The cast reaches the non-const layout that the Pango calls take; the label is not changed.
    auto* layout = const_cast<Gtk::Label&>(rows[0]->nameLabel()).get_layout()->gobj();
    EXPECT_TRUE(pango_layout_is_ellipsized(layout));
    EXPECT_EQ(pango_layout_get_line_count(layout), 1);
    EXPECT_EQ(rows[0]->get_height(), rows[1]->get_height()) << "as tall as a row with a short name";
    // The reveal button keeps its place at the row's end.
    const auto reveal = bounds(rows[0]->revealButton(), *rows[0]);
    const auto shortReveal = bounds(rows[1]->revealButton(), *rows[1]);
    EXPECT_EQ(reveal.origin.x, shortReveal.origin.x);
    EXPECT_LE(reveal.origin.x + reveal.size.width, rows[0]->get_width());
}

// Whether ten rows need scrolling in a window of this height.
struct ListHeightCase {
    int windowHeight;
    bool scrolls;
};

class DownloadsListHeight : public DownloadsButtonTest, public testing::WithParamInterface<ListHeightCase> {};

TEST_P(DownloadsListHeight, TenRowsShowWholeOrScrollWithinTheWindow) {
    const auto param = GetParam();
    DownloadsButton button(store_);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(startDone("file" + std::to_string(i) + ".txt"));
    TopBarWindow window(button, param.windowHeight);
    ASSERT_TRUE(openList(button));
    ASSERT_TRUE(waitUntil([&] { return button.listContent().get_allocated_height() > 0; }));
    ASSERT_TRUE(test::waitForFrames(button.listContent())) << "the list drew no frames";

    ASSERT_EQ(button.rows().size(), 10u);
    EXPECT_LE(popoverBottom(button, window.window()), param.windowHeight)
        << "the list ends inside the window";
    auto adjustment = button.scroller().get_vadjustment();
    // The upper value is the height of the rows and the page size is the part in view. Scrolling
    // counts when the rows exceed the view by more than half a pixel, which leaves rounding out.
    EXPECT_EQ(adjustment->get_upper() > adjustment->get_page_size() + 0.5, param.scrolls);
    // The rows keep their own height; the list only cuts off what does not fit.
    EXPECT_EQ(adjustment->get_upper(),
              naturalSize(*button.scroller().get_child(), Gtk::Orientation::VERTICAL));
    // Rows squeezed to fit would make the content shorter than ten natural rows.
    EXPECT_GE(adjustment->get_upper(), 10 * naturalSize(*button.rows()[0], Gtk::Orientation::VERTICAL));
    EXPECT_TRUE(button.clearButton().get_mapped()) << "the button below the rows stays in view";
}

// One window with room for ten rows and one without, so both outcomes of the comparison are
// covered.
INSTANTIATE_TEST_SUITE_P(WindowHeights,
                         DownloadsListHeight,
                         testing::Values(ListHeightCase{880, false}, ListHeightCase{360, true}));

TEST_F(DownloadsButtonTest, OpenListShrinksWithItsWindow) {
    DownloadsButton button(store_);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(startDone("file" + std::to_string(i) + ".txt"));
    TopBarWindow window(button, 880);
    ASSERT_TRUE(openList(button));
    auto adjustment = button.scroller().get_vadjustment();
    ASSERT_TRUE(waitUntil([&] { return adjustment->get_upper() > 0; }));
    ASSERT_EQ(adjustment->get_upper(), adjustment->get_page_size()) << "all rows fit at first";

    // On a shown window a new default size resizes it. The list adapts in later layouts, hence the
    // separate waits for its scrolling and for its bottom edge.
    window.window().set_default_size(600, 360);
    ASSERT_TRUE(waitUntil([&] { return window.window().get_height() == 360; }));
    EXPECT_TRUE(waitUntil([&] { return adjustment->get_upper() > adjustment->get_page_size() + 0.5; }));
    EXPECT_TRUE(waitUntil([&] { return popoverBottom(button, window.window()) <= 360; }));
    EXPECT_TRUE(button.isOpen());
}
