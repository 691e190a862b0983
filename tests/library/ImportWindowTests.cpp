#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ProfileStore.h"
#include "platform/Defaults.h"
#include "core/RealInput.h"
#include "library/BrowserMark.h"
#include "library/BrowserProfiles.h"
#include "library/ImportWindow.h"
#include "library/LibraryView.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "window/BrowserPageCard.h"
#include "window/BrowserWindowFixture.h"

using namespace orvo;
using namespace orvo::test;

namespace {

// Chrome and Firefox profiles in the home, each with a bookmark and a visit
// written only to the write-ahead log of its open database, and a browser
// window of a second profile to import into.
class ImportWindowTest : public BrowserWindowTest {
  protected:
    void SetUp() override {
        const fs::path chrome = configHome() / "google-chrome/Default";
        writeFile(chrome / "Bookmarks", R"({"roots": {"bookmark_bar": {"type": "folder", "children": [
            {"type": "url", "url": "https://chrome-mark.example/", "name": "Chrome mark"}]}}})");
        chrome_ = makeChromiumHistory(
            chrome, {{"https://chrome-visit.example/", "Chrome visit", chromiumTime(Clock::now() - 1h)}});
        const fs::path firefox = home() / ".mozilla/firefox";
        writeProfilesIni(firefox, {"abc.default-release"});
        firefox_ = makeFirefoxPlaces(
            firefox / "abc.default-release",
            {{"https://firefox-visit.example/", "Firefox visit", firefoxTime(Clock::now() - 2h)}},
            {{"https://firefox-mark.example/", "Firefox mark", {"reading"}}});
        auto profiles = ProfileStore::shared().profiles.get();
        profiles.push_back(profile_);
        ProfileStore::shared().profiles.set(profiles);
        ProfileStore::shared().save();
    }

    ImportView& shownView() {
        ImportWindow::shared().show(profile_);
        EXPECT_TRUE(runMainLoopUntil(
            [] {
                auto* view = ImportWindow::shared().view();
                return view && view->get_mapped() && view->importButton().get_width() > 0 &&
                       !view->model().scanning.get();
            },
            test::patience))
            << "the import window did not show";
        EXPECT_TRUE(test::waitForFrames(*ImportWindow::shared().view())) << "the import window drew no frames";
        return *ImportWindow::shared().view();
    }

    static bool says(ImportView& view, const std::string& text) {
        return runMainLoopUntil(
            [&] { return view.showsMessage() && std::string(view.messageLabel().get_text()) == text; },
            test::patience);
    }

    // The titles the library's section lists.
    std::vector<std::string> libraryTitles(LibrarySection section) {
        store().librarySection.set(section);
        std::vector<std::string> titles;
        runMainLoopUntil(
            [&] {
                auto* library = view().card().library();
                if (!library)
                    return false;
                titles.clear();
                for (const auto& entry : library->list().entries())
                    if (entry.isRow())
                        titles.push_back(entry.title);
                return !titles.empty();
            },
            test::patience);
        std::sort(titles.begin(), titles.end());
        return titles;
    }

    std::unique_ptr<BrowserDatabase> chrome_;
    std::unique_ptr<BrowserDatabase> firefox_;
};

TEST_F(ImportWindowTest, BothBrowsersImportIntoTheProfileAndTheLibraryShowsThem) {
    openWindow();
    ImportView& view = shownView();
    ASSERT_NE(ImportWindow::shared().window(), nullptr);
    EXPECT_TRUE(ImportWindow::shared().window()->get_visible());
    EXPECT_EQ(ImportWindow::shared().window()->get_title(), "Import from Another Browser");
    ASSERT_EQ(view.tiles().size(), 2u);
    EXPECT_TRUE(view.tiles()[0]->has_css_class("picked"));
    EXPECT_FALSE(view.tiles()[1]->has_css_class("picked"));
    EXPECT_EQ(
        view.leadLabel().get_text(),
        "Orvo found these browsers on this computer. Pick one, choose what to bring, and it lands in your "
        "Test profile.");
    EXPECT_EQ(view.importButton().get_label(), "Import from Chrome");

    ASSERT_TRUE(realClick(view.importButton(), false)) << "needs an X display with XTest";
    ASSERT_TRUE(says(view, "Brought over 1 new bookmark and 1 visit from Chrome."))
        << std::string(view.messageLabel().get_text());

    ASSERT_TRUE(realClick(*view.tiles()[1], false));
    ASSERT_TRUE(runMainLoopUntil([&] { return view.tiles()[1]->has_css_class("picked"); }, test::patience));
    EXPECT_FALSE(view.showsMessage());
    EXPECT_EQ(view.importButton().get_label(), "Import from Firefox");
    // Return imports, as the window's default action.
    ASSERT_TRUE(realKey(view, GDK_KEY_Return, false));
    ASSERT_TRUE(says(view, "Brought over 1 new bookmark and 1 visit from Firefox."));

    EXPECT_EQ(libraryTitles(LibrarySection::bookmarks),
              (std::vector<std::string>{"Chrome mark", "Firefox mark"}));
    EXPECT_EQ(libraryTitles(LibrarySection::history),
              (std::vector<std::string>{"Chrome visit", "Firefox visit"}));

    // A second import of Chrome finds nothing new.
    ASSERT_TRUE(realClick(*view.tiles()[0], false));
    ASSERT_TRUE(runMainLoopUntil([&] { return view.tiles()[0]->has_css_class("picked"); }, test::patience));
    ASSERT_TRUE(realClick(view.importButton(), false));
    ASSERT_TRUE(says(view, "Everything from Chrome is already in Orvo."));
}

// The tile's drawn bounds in the view's coordinates, its CSS transform included.
graphene_rect_t drawnBounds(Gtk::Widget& tile, Gtk::Widget& view) {
    graphene_rect_t bounds{};
    if (!gtk_widget_compute_bounds(tile.gobj(), view.gobj(), &bounds))
        ADD_FAILURE() << "the tile is not inside the view";
    return bounds;
}

// A hand-edited or damaged store naming a profile with 10,000 characters:
// the name is cut to what the editor takes when the store is read, and the
// import window, which names the profile it imports into, shows it within
// its width.
TEST_F(ImportWindowTest, AStoredNameOfTenThousandCharactersIsCutWhenReadAndShownWithinTheWindow) {
    const std::string stored(10'000, 'n');
    auto profiles = ProfileStore::shared().profiles.get();
    for (auto& profile : profiles)
        if (profile.id == profile_.id)
            profile.name = stored;
    ProfileStore::shared().profiles.set(profiles);
    ProfileStore::shared().save();

    // As the next start reads the store.
    ProfileStore reread(Defaults::standard());
    const Profile read = reread.profile(profile_.id);
    ASSERT_EQ(read.id, profile_.id);
    EXPECT_EQ(read.name, std::string(Profile::maxNameLength, 'n'));
    ProfileStore::shared().profiles.set(reread.profiles.get());
    profile_ = read;

    ImportView& view = shownView();
    const std::string lead = view.leadLabel().get_text();
    EXPECT_NE(lead.find("your " + read.name + " profile"), std::string::npos) << lead;
    EXPECT_EQ(lead.find(read.name + "n"), std::string::npos) << "more of the stored name is shown";
    ASSERT_TRUE(runMainLoopUntil([&] { return view.leadLabel().get_width() > 0; }, test::patience));
    EXPECT_LE(view.leadLabel().get_width(), view.get_width());
}

TEST_F(ImportWindowTest, ThePickedTileIsDrawnLarger) {
    openWindow();
    ImportView& view = shownView();
    ASSERT_EQ(view.tiles().size(), 2u);
    Gtk::Widget& first = *view.tiles()[0];
    Gtk::Widget& second = *view.tiles()[1];
    ASSERT_TRUE(runMainLoopUntil([&] { return first.get_width() > 0; }, test::patience));
    auto width = [&](Gtk::Widget& tile) { return drawnBounds(tile, view).size.width; };
    // Tiles share the columns equally, so the unpicked one shows the plain size.
    const double plain = width(second);
    ASSERT_GT(plain, 0);
    // Picked on appearance: already at its size.
    EXPECT_NEAR(width(first), plain * 1.02, 0.5);

    ASSERT_TRUE(realClick(second, false)) << "needs an X display with XTest";
    ASSERT_TRUE(runMainLoopUntil([&] { return second.has_css_class("picked"); }, test::patience));
    // The options below may change the columns' width: compare the two tiles.
    ASSERT_TRUE(runMainLoopUntil([&] { return std::abs(width(second) / width(first) - 1.02) < 0.002; },
                                 test::patience))
        << width(second) << " " << width(first);
}

TEST_F(ImportWindowTest, TheOptionsTurnTheImportOffAndShowingAgainStartsAfresh) {
    ImportView& view = shownView();
    ASSERT_TRUE(realClick(view.bookmarksOption(), false));
    ASSERT_TRUE(realClick(view.historyOption(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return !view.importButton().get_sensitive(); }, test::patience));
    ASSERT_TRUE(realClick(view.historyOption(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return view.importButton().get_sensitive(); }, test::patience));
    ASSERT_TRUE(realClick(view.importButton(), false));
    ASSERT_TRUE(says(view, "Brought over 1 visit from Chrome."));

    Gtk::Window* window = ImportWindow::shared().window();
    ImportView& fresh = shownView();
    EXPECT_EQ(ImportWindow::shared().window(), window);
    EXPECT_NE(&fresh, &view);
    EXPECT_FALSE(fresh.showsMessage());
    EXPECT_TRUE(fresh.model().bookmarks.get());
    EXPECT_TRUE(fresh.model().history.get());
}

TEST_F(ImportWindowTest, AnExportedFileImportsThroughTheFileChooser) {
    const fs::path file = home() / "exported.html";
    writeFile(file, R"(<DL><DT><A HREF="https://exported.example/">Exported</A></DL>)");
    ImportView& view = shownView();
    ASSERT_TRUE(realClick(view.fileButton(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return view.fileChooser() != nullptr; }, test::patience));
    Gtk::FileChooserNative& chooser = *view.fileChooser();
    EXPECT_EQ(chooser.get_action(), Gtk::FileChooser::Action::OPEN);
    EXPECT_FALSE(chooser.get_select_multiple());
    ASSERT_EQ(chooser.get_filters()->get_n_items(), 1u);
    ASSERT_TRUE(chooser.get_filter());
    EXPECT_EQ(chooser.get_filter()->get_name(), "Web pages");
    // The desktop's dialog is not driven here; the chosen file takes the
    // road the dialog's answer takes.
    chooser.hide();
    view.model().importFile(file);
    ASSERT_TRUE(says(view, "Added 1 bookmarks."));
    ASSERT_EQ(BookmarkStore::store(profile_).items().size(), 1u);
    EXPECT_EQ(BookmarkStore::store(profile_).items()[0].title, "Exported");
}

TEST_F(ImportWindowTest, ATileShowsTheBrowsersOwnIconWhenItsDesktopEntryIsInstalled) {
    // Firefox's package installed its desktop entry; Chrome's did not.
    writeFile(home() / ".local/share/applications/org.mozilla.firefox.desktop",
              "[Desktop Entry]\nType=Application\nName=Firefox\nExec=true\nIcon=text-x-generic\n");
    ImportView& view = shownView();
    ASSERT_EQ(view.tiles().size(), 2u);
    auto mark = [](Gtk::Button& tile) {
        auto* stack = tile.get_child();
        return stack ? dynamic_cast<BrowserMark*>(stack->get_first_child()) : nullptr;
    };
    ASSERT_NE(mark(*view.tiles()[0]), nullptr);
    ASSERT_NE(mark(*view.tiles()[1]), nullptr);
    EXPECT_FALSE(mark(*view.tiles()[0])->showsIcon());
    auto* letter = dynamic_cast<Gtk::Label*>(mark(*view.tiles()[0])->get_first_child());
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(letter->get_text(), "C");
    EXPECT_TRUE(mark(*view.tiles()[1])->showsIcon());
}

// How many files the file dialog's list shows.
int listedFiles(GtkWidget* widget) {
    if (GTK_IS_TREE_VIEW(widget)) {
        GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(widget));
        return model ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
    }
    int most = 0;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        most = std::max(most, listedFiles(child));
    return most;
}

// The text of the field that has the keys in a window, when it holds the
// text typed and nothing the window proposed on top of it (a completion
// shows selected after what was typed).
std::string typedInto(GtkWindow* window) {
    GtkWidget* focus = window ? gtk_window_get_focus(window) : nullptr;
    if (!focus || !GTK_IS_EDITABLE(focus) || gtk_editable_get_selection_bounds(GTK_EDITABLE(focus), nullptr, nullptr))
        return {};
    return gtk_editable_get_text(GTK_EDITABLE(focus));
}

}  // namespace

// The file chooser, chosen or cancelled, gives the keys back to the import
// window where they were before it opened, whichever way it closes, as any
// window opened over another one does: Escape then closes the import window.
TEST_F(ImportWindowTest, TheFileChooserGivesTheKeysBackToTheImportWindow) {
    ImportView& view = shownView();
    Gtk::Window* window = ImportWindow::shared().window();
    ASSERT_NE(window, nullptr);
    // Without a desktop portal, GTK shows its own dialog for the chooser.
    const auto dialog = []() -> GtkWindow* {
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
            auto* shown = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
            g_object_unref(shown);
            if (GTK_IS_FILE_CHOOSER(shown) && gtk_widget_get_visible(GTK_WIDGET(shown)))
                return shown;
        }
        return nullptr;
    };
    for (const bool choose : {false, true}) {
        SCOPED_TRACE(choose ? "chosen" : "cancelled");
        view.fileButton().grab_focus();
        ASSERT_TRUE(runMainLoopUntil([&] { return window->get_focus() == &view.fileButton(); }, test::patience));
        ASSERT_TRUE(realKey(view.fileButton(), XK_space, false));
        ASSERT_TRUE(runMainLoopUntil([&] { return dialog() && gtk_window_is_active(dialog()); }, test::patience))
            << "GTK's own file dialog did not take the keys";
        ASSERT_FALSE(window->is_active());
        Gtk::Widget* shown = Glib::wrap(GTK_WIDGET(dialog()));
        if (choose) {
            // The file's name typed into the chooser's location field, in
            // the folder that holds it, and Return opens it.
            writeFile(home() / "exported.html", R"(<DL><DT><A HREF="https://exported.example/">Exported</A></DL>)");
            auto folder = Gio::File::create_for_path(home().string());
            ASSERT_TRUE(gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog()), folder->gobj(), nullptr));
            // The dialog reads the folder, and completes what is typed in
            // its location field, as it goes: a Return ahead of either is
            // a Return on a name the dialog can't place yet, and it waits
            // for another. Each step waits for the dialog to be there.
            ASSERT_TRUE(runMainLoopUntil([&] { return listedFiles(GTK_WIDGET(dialog())) > 0; }, test::patience))
                << "the dialog did not list the folder";
            ASSERT_TRUE(realKey(*shown, XK_l, true));
            for (char c : std::string("exported.html"))
                ASSERT_TRUE(realKey(*shown, static_cast<unsigned>(c), false));
            ASSERT_TRUE(runMainLoopUntil([&] { return typedInto(dialog()) == "exported.html"; }, test::patience))
                << "the location field holds \"" << typedInto(dialog()) << "\"";
            ASSERT_TRUE(realKey(*shown, XK_Return, false));
            ASSERT_TRUE(says(view, "Added 1 bookmarks.")) << "the chosen file was not imported";
        } else {
            ASSERT_TRUE(realKey(*shown, XK_Escape, false));
        }
        ASSERT_TRUE(runMainLoopUntil([&] { return !dialog(); }, test::patience));
        EXPECT_TRUE(runMainLoopUntil([&] { return window->is_active(); }, test::patience))
            << "the import window did not take the keyboard back";
        EXPECT_TRUE(runMainLoopUntil([&] { return window->get_focus() == &view.fileButton(); }, test::patience))
            << "the keys are not where they were";
    }
    // The window hears its keys: Escape closes it.
    ASSERT_TRUE(realKey(view.fileButton(), XK_Escape, false));
    EXPECT_TRUE(runMainLoopUntil([&] { return !window->get_visible(); }, test::patience))
        << "Escape did not reach the import window";
}
