#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/BrowserWindowController.h"
#include "app/WindowTestSupport.h"
#include "core/DownloadStore.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "settings/SettingsTestSupport.h"
#include "support/Limits.h"
#include "support/TestServer.h"
#include "window/DownloadRow.h"
#include "window/DownloadsButton.h"

using namespace orvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A normal and a private browser window as the application makes them,
// and a loopback server with a file to download.
class PrivateDownloadsTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = Gtk::Application::create("eu.drelk.Orvo.PrivateDownloadsTests",
                                        Gio::Application::Flags::NON_UNIQUE);
        ASSERT_TRUE(app_->register_application());
        controller_ = std::make_unique<BrowserWindowController>(*app_);
        for (const char* name : {"normal.txt", "private.txt", "later.txt"})
            server_.serve(std::string("/") + name, 200, "application/octet-stream", name,
                          {{"Content-Disposition", std::string("attachment; filename=\"") + name + "\""}});
        controller_->newWindow(false, std::nullopt, {});
        controller_->newWindow(true, std::nullopt, {});
        ASSERT_EQ(controller_->windows().size(), 2u);
        ASSERT_TRUE(controller_->windows()[1].store->isPrivate());
        ASSERT_TRUE(runMainLoopUntil([&] { return window(0).get_mapped() && window(1).get_mapped(); },
                                     test::patience));
    }

    void TearDown() override {
        controller_.reset();
        test::endApplication(app_);
    }

    Gtk::Window& window(std::size_t index) const { return *controller_->windows().at(index).window; }
    BrowserStore& store(std::size_t index) const { return *controller_->windows().at(index).store; }

    static DownloadsButton& downloadsOf(Gtk::Window& window) {
        auto* button = dynamic_cast<DownloadsButton*>(test::findWidget(
            window, [](Gtk::Widget& widget) { return dynamic_cast<DownloadsButton*>(&widget) != nullptr; }));
        EXPECT_NE(button, nullptr);
        return *button;
    }

    // The names a window's downloads list shows, once each download has
    // chosen its file.
    static std::vector<std::string> listed(Gtk::Window& window) {
        std::vector<std::string> names;
        for (DownloadRow* row : downloadsOf(window).rows())
            names.push_back(row->item()->name());
        return names;
    }

    // Downloads `name` in the active tab of the window's store, as a link to
    // it would, and waits until the file is whole.
    void download(BrowserStore& store, const std::string& name) {
        store.active()->load(*Url::parse(server_.url("/" + name)));
        ASSERT_TRUE(runMainLoopUntil([&] { return fs::exists(Paths::downloadsDir() / name); }, test::patience))
            << name << " was never saved";
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return fs::file_size(Paths::downloadsDir() / name) == name.size(); }, test::patience));
    }

    bool waitForListed(std::size_t index, const std::vector<std::string>& expected) {
        runMainLoopUntil([&] { return listed(window(index)) == expected; }, test::patience);
        return listed(window(index)) == expected;
    }

    test::TestServer server_;
    Glib::RefPtr<Gtk::Application> app_;
    std::unique_ptr<BrowserWindowController> controller_;
};

TEST_F(PrivateDownloadsTest, APrivateWindowsDownloadsAreItsOwnAndGoWithIt) {
    download(store(1), "private.txt");
    ASSERT_TRUE(waitForListed(1, {"private.txt"}));
    EXPECT_TRUE(downloadsOf(window(1)).get_visible());
    EXPECT_EQ(listed(window(0)), std::vector<std::string>{}) << "the private download shows in a normal window";
    EXPECT_FALSE(downloadsOf(window(0)).get_visible());
    EXPECT_TRUE(DownloadStore::shared().items().empty());

    // The normal window's downloads stay out of the private window.
    download(store(0), "normal.txt");
    ASSERT_TRUE(waitForListed(0, {"normal.txt"}));
    EXPECT_EQ(listed(window(1)), std::vector<std::string>{"private.txt"});

    // A second normal window shows the normal downloads, none of the private one.
    controller_->newWindow(false, std::nullopt, {});
    ASSERT_EQ(controller_->windows().size(), 3u);
    EXPECT_TRUE(waitForListed(2, {"normal.txt"}));

    // Closed, the private window takes its list with it; the file stays.
    window(1).close();
    ASSERT_TRUE(runMainLoopUntil([&] { return controller_->windows().size() == 2u; }, test::patience));
    download(store(0), "later.txt");
    EXPECT_TRUE(waitForListed(0, {"later.txt", "normal.txt"}));
    EXPECT_TRUE(waitForListed(1, {"later.txt", "normal.txt"}));
    ASSERT_EQ(DownloadStore::shared().items().size(), 2u);
    for (const auto& item : DownloadStore::shared().items())
        EXPECT_NE(item->name(), "private.txt");
    EXPECT_TRUE(fs::exists(Paths::downloadsDir() / "private.txt"));
}

}  // namespace
