// Renders each view of the design kit into a PNG so its look can be checked
// by eye: orvo_look OUTPUT_FOLDER [window|profile|settings] (needs a display; run
// under xvfb-run with GSK_RENDERER=cairo).

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <tuple>

#include <gtkmm.h>
#include <gtkmm/init.h>

#include "assistant/Tavvi.h"
#include "core/BrowserStore.h"
#include "core/BrowserTab.h"
#include "core/Desk.h"
#include "core/DownloadStore.h"
#include "platform/LocalModel.h"
#include "platform/MainLoop.h"
#include "support/Frames.h"
#include "support/TestEnvironment.h"
#include "support/TestServer.h"
#include "support/WidgetRender.h"
#include "kit/BloomMark.h"
#include "window/BrowserFrame.h"
#include "window/BrowserNewTabPage.h"
#include "window/BrowserTopBar.h"
#include "window/BrowserView.h"
#include "kit/ContextPopover.h"
#include "kit/DeskStyle.h"
#include "kit/DotFaceView.h"
#include "kit/DottedPaper.h"
#include "window/GroupHeader.h"
#include "kit/IconButton.h"
#include "kit/NotchShape.h"
#include "notch/AddressNotch.h"
#include "notch/AddressNotchBody.h"
#include "window/AssistantPlace.h"
#include "kit/Paint.h"
#include "kit/PillButton.h"
#include "window/TabContextMenu.h"
#include "core/ProfileLook.h"
#include "core/ProfileStore.h"
#include "settings/ProfileEditor.h"
#include "settings/ProfileSwitcher.h"
#include "settings/ProfileSymbols.h"
#include "settings/SettingsWindow.h"
#include "updater/UpdateSettingsRows.h"
#include "updater/Updater.h"

using namespace orvo;

namespace {

// Set once by main, as an absolute path, before anything is drawn. save, saveShown and
// saveProfileLooks join their file names to it, so none of them may run before main has filled it.
std::filesystem::path folder;

// Puts a widget that is not yet on screen onto a stage of the given size, waits for frames so that
// it is laid out and drawn, and writes the picture as the name plus ".png". A failed render or
// write is reported on stderr and the run goes on, so a missing picture does not change the exit
// code. The stage is local and goes away on return.
void save(Gtk::Widget& widget, int width, int height, const char* name) {
    test::Stage stage(widget, width, height);
    test::waitForFrames(widget);
    const auto image = stage.render();
    const auto file = folder / (std::string(name) + ".png");
    if (!image || !image->savePng(file))
        std::fprintf(stderr, "could not render %s\n", name);
}

// The class carries no colour by itself. Its background comes from the style sheet that main adds
// to the display, so a widget rendered before that point would lack the dark ground.
void darkGround(Gtk::Widget& widget) {
    widget.add_css_class("look-dark");
}

// A browser window's view with pinned tabs, two groups (the second
// collapsed) and tabs outside any group, pages served from loopback.
void saveWindow(test::TestServer& server, bool isPrivate, bool narrow, const char* name) {
    // The store is local to the call, so the tabs, pins and groups of one picture do not carry
    // over into the next. It is declared before the view because the view is built on it.
    BrowserStore store(isPrivate, Profile{Uuid::random(), "Look", "person", 0});
    auto* view = Gtk::make_managed<BrowserView>(
        store, [] {}, [](const Profile&) {});
    // The wide and the narrow picture are both saved at 900 by 600, so this state, and not the
    // width, is what makes them differ.
    view->state().narrow.set(narrow);
    // A copy of the tabs the new store starts with, taken before any page is opened, so that they
    // can still be told apart from the pages when they are closed further down.
    const auto blank = store.tabs.get();
    // Opens a page in the background and returns its tab, so that the caller can pin or group it.
    // The page name doubles as the path on the server, so it has to be one of the paths that
    // lookParts serves, or the tab gets no prepared title.
    auto open = [&](const std::string& page) {
        return store.newTab(Url::parse(server.url("/" + page)), false);
    };
    // A braced list is evaluated from left to right, so the tabs are opened in the order written
    // here.
    std::vector<BrowserStore::TabPtr> pinned{open("mail"), open("calendar"), open("music"), open("notes"),
                                             open("chat")};
    // togglePin flips the state, so it must run exactly once for each of these fresh tabs; a
    // second call would undo the first.
    for (const auto& tab : pinned)
        store.togglePin(*tab);
    // A group starts from one tab. Further tabs join by taking the group's id, and because that is
    // set on the tab itself, changedGroups has to follow to let the store know.
    auto work = store.newGroup(*open("design-review"));
    store.rename(work, "Work");
    for (const char* page : {"roadmap", "release-notes"}) {
        open(page)->groupID.set(work.id);
        store.changedGroups();
    }
    auto trip = store.newGroup(*open("flights"));
    store.rename(trip, "Trip");
    open("hotels")->groupID.set(trip.id);
    store.changedGroups();
    // Relies on the newest group standing last in the store's list, which makes this the trip
    // group made just above.
    store.toggleCollapsed(store.groups.get().back());
    auto selected = open("recipes");
    open("weather");
    // A tab without an address, so that the column also shows a new tab. It has nothing to load,
    // which is why the wait below accepts new tabs as they are.
    store.newTab(std::nullopt, false);
    // Done only now that other tabs exist, so the store is not left without one. The loop walks
    // the copy, so closing a tab does not change the list being walked.
    for (const auto& tab : blank)
        store.close(*tab);
    store.select(*selected);
    // The titles arrive with the loads, so the picture has to wait until no page is still loading.
    // The result is not used: after 30 seconds the picture is taken with whatever has arrived.
    runMainLoopUntil(
        [&] {
            const auto& tabs = store.tabs.get();
            return std::all_of(tabs.begin(), tabs.end(),
                               [](const auto& t) { return t->isNewTab() || !t->isLoading.get(); });
        },
        std::chrono::seconds(30));
    save(*view, 900, 600, name);
}

// Renders a widget that is already shown in its own surface (a popover).
void saveShown(Gtk::Widget& widget, const char* name) {
    // No stage is made here, since the widget already has a surface of its own. The time limit
    // merely keeps a widget that is not mapped from stopping the run; the render is tried in that
    // case too.
    runMainLoopUntil([&] { return widget.get_mapped(); }, std::chrono::seconds(10));
    test::waitForFrames(widget);
    const auto image = test::renderShown(widget);
    if (!image || !image->savePng(folder / (std::string(name) + ".png")))
        std::fprintf(stderr, "could not render %s\n", name);
}

// Group headers in their states on the window grounds, and the menus of a
// tab and of a group as they open.
void lookTabColumnParts() {
    // The provider is added for the whole display and is still in place after this function
    // returns. The two class names are used on the widgets made here and nowhere else in the tool.
    auto css = Gtk::CssProvider::create();
    css->load_from_data(
        ".look-frame { background: #E3F0FF; } .look-private { background: rgb(22, 20, 31); }");
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), css,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    const Profile profile{Uuid::random(), "Look", "person", 0};
    for (bool isPrivate : {false, true}) {
        BrowserStore store(isPrivate, profile);
        // front() needs a list that is not empty, so this depends on a new store starting out with
        // at least one tab.
        auto first = store.tabs.get().front();
        auto second = store.newTab(std::nullopt, false);
        auto third = store.newTab(std::nullopt, false);
        auto work = store.newGroup(*first);
        second->groupID.set(work.id);
        store.changedGroups();
        store.rename(work, "Work");
        auto reading = store.newGroup(*third);
        // A long title on purpose, to show how a header treats it at 228 pixels and again in the
        // narrow column of 52.
        store.rename(reading, "Reading list for the long weekend away");
        store.toggleCollapsed(reading);

        Gtk::Box column(Gtk::Orientation::VERTICAL);
        column.add_css_class(isPrivate ? "look-private" : "look-frame");
        // Two of the three headers stand for the same group. startRenaming is called on the last
        // one alone, so one picture holds the group both at rest and while it is being renamed,
        // with the collapsed group between them.
        auto* expanded = Gtk::make_managed<GroupHeader>(store, work.id, false);
        auto* collapsed = Gtk::make_managed<GroupHeader>(store, reading.id, false);
        auto* renaming = Gtk::make_managed<GroupHeader>(store, work.id, false);
        column.append(*expanded);
        column.append(*collapsed);
        column.append(*renaming);
        renaming->startRenaming();
        save(column, 228, 110, isPrivate ? "group-headers-private" : "group-headers");

        Gtk::Box narrow(Gtk::Orientation::VERTICAL);
        narrow.add_css_class(isPrivate ? "look-private" : "look-frame");
        narrow.append(*Gtk::make_managed<GroupHeader>(store, work.id, true));
        narrow.append(*Gtk::make_managed<GroupHeader>(store, reading.id, true));
        save(narrow, 52, 80, isPrivate ? "group-headers-narrow-private" : "group-headers-narrow");
        // The menus are rendered once, in the round for the normal window; the private round ends
        // here.
        if (isPrivate)
            continue;

        // A plain label takes the place of a real tab row. attach puts the menu on it, and find
        // gets the same menu back by its action prefix, so both calls have to be given the same
        // widget.
        Gtk::Label row("A tab row");
        row.add_css_class("look-frame");
        // A popover needs a parent in a window on screen before it can open, which the stage
        // provides. It is declared after the label and is therefore destroyed before it.
        test::Stage stage(row, 228, 40);
        TabContextMenu::attach(row, store, second);
        auto* tabMenu = ContextPopover::find(row, TabContextMenu::actionPrefix);
        tabMenu->popup(20, 20);
        saveShown(tabMenu->popover(), "tab-menu");
        tabMenu->popdown();

        GroupHeader header(store, work.id, false);
        test::Stage headerStage(header, 228, 34);
        auto* groupMenu = ContextPopover::find(header, "group");
        groupMenu->popup(20, 20);
        saveShown(groupMenu->popover(), "group-menu");
        groupMenu->popdown();
        // Lets the work left over from closing the menus run while the row, the header and their
        // stages still exist. They are destroyed at the end of this round.
        test::runPendingWork();
    }
}

// A whole browser window as the application makes it: no system title bar,
// the top bar carrying the window controls of a desktop that shows all
// three, and one finished download so a normal window's downloads button
// shows (a private window lists only its own).
void saveWholeWindow(bool isPrivate, int width, int height, const char* name, const char* query = nullptr) {
    BrowserStore store(isPrivate, Profile{Uuid::random(), "Look", "person", 0});
    // Nothing below waits for this page to load. The long address is there for the address notch
    // to show.
    store.open("https://www.example.com/a/long/path/to/some/page.html", false);
    Gtk::Window window;
    if (isPrivate)
        window.add_css_class("private");
    // GTK supplies a title bar of its own unless the window is given one, so it gets an empty box,
    // hidden so that it takes up no room.
    auto* noTitleBar = Gtk::make_managed<Gtk::Box>();
    noTitleBar->set_visible(false);
    window.set_titlebar(*noTitleBar);
    auto* view = Gtk::make_managed<BrowserView>(
        store, [] {}, [](const Profile&) {});
    window.set_child(*view);
    window.set_default_size(width, height);
    window.present();
    // The default size is a request that the window manager may change. If the width comes out
    // different, this gives up after 10 seconds and the picture is taken at the size there is.
    runMainLoopUntil([&] { return view->get_width() == width; }, std::chrono::seconds(10));
    if (query) {
        // The text is set before commandOpen, so the notch opens with the query already in place.
        // A null query skips this whole part and leaves the notch closed.
        view->state().query.set(query);
        view->state().commandOpen.update(true);
        // The notch springs open to its full size.
        runMainLoopUntil(
            [&] {
                // The body is fetched again on each round and may still be null at first. Width
                // and corner radius must both equal their open values, so the wait ends when the
                // movement has arrived and not while it passes through.
                auto* body = view->notch().body();
                return body && body->frameWidth() == AddressNotchBody::openWidth &&
                       body->bottomRadius() == AddressNotchBody::openRadius;
            },
            std::chrono::seconds(30));
    }
    saveShown(*view, name);
    // Closes the window while the store the view was built on is still alive.
    window.destroy();
}

// A whole browser window at the default size showing the new-tab page with
// eight sites, its assistant panel open (asking no server).
void saveNewTabWithPanel(const char* name) {
    BrowserStore store(false, Profile{Uuid::random(), "Look", "person", 0});
    // Written straight into the store in place of real browsing. Each address is dereferenced
    // without a test, so an address added to this list has to be one that Url::parse accepts.
    std::vector<BrowserStore::Visit> visits;
    for (const char* address :
         {"https://www.wikipedia.org/", "https://news.ycombinator.com/", "https://github.com/",
          "https://www.a-very-long-host-name-for-a-tile.example/", "https://docs.gtk.org/", "https://gnome.org/",
          "https://webkitgtk.org/", "https://debian.org/"})
        visits.push_back({Uuid::random(), *Url::parse(address), address, BrowserStore::Clock::now()});
    store.visits.set(visits);
    // The single candidate is port 1 of the loopback, so the picture does not depend on whether a
    // model happens to be running on the machine.
    LocalModel::Config nowhere;
    nowhere.candidates = {"http://127.0.0.1:1"};
    LocalModel model(nowhere);
    // Model and assistant are declared before the window, so both outlive the view that
    // setAssistant hands them to.
    Tavvi tavvi(model);
    Gtk::Window window;
    auto* noTitleBar = Gtk::make_managed<Gtk::Box>();
    noTitleBar->set_visible(false);
    window.set_titlebar(*noTitleBar);
    auto* view = Gtk::make_managed<BrowserView>(
        store, [] {}, [](const Profile&) {});
    view->setAssistant(tavvi);
    window.set_child(*view);
    window.set_default_size(1280, 820);
    window.present();
    runMainLoopUntil([&] { return view->get_width() == 1280; }, std::chrono::seconds(10));
    // Opened only once the window has its width, and rendered when progress is exactly 1.0, the
    // end of the opening movement; an earlier picture would catch the panel halfway.
    view->state().tavviOpen.set(true);
    runMainLoopUntil([&] { return view->assistantPlace().progress() == 1.0; }, std::chrono::seconds(30));
    saveShown(*view, name);
    window.destroy();
}

// Starts one download from the loopback into the shared list, which every
// window's downloads button shows.
void addFinishedDownload(test::TestServer& server) {
    server.serve("/report.pdf", 200, "application/octet-stream", "report",
                 {{"Content-Disposition", "attachment; filename=\"report.pdf\""}});
    // An ephemeral session keeps its data in memory, so this download leaves no cookies or cache
    // behind. The attachment header above marks the answer as a file to be saved.
    WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
    g_signal_connect(session, "download-started",
                     G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* download, gpointer) {
                         // The shared store outlives this function, so one call before the first
                         // window is enough for the windows rendered afterwards.
                         DownloadStore::shared().add(download);
                     }),
                     nullptr);
    // The call returns a reference that belongs to the caller. It is given up at once, because the
    // download is picked up through the download-started signal instead.
    g_object_unref(webkit_network_session_download_uri(session, server.url("/report.pdf").c_str()));
    runMainLoopUntil([] { return !DownloadStore::shared().items().empty(); }, std::chrono::seconds(30));
}

// Every view of the kit and the window parts, one picture each.
void lookParts() {
    {
        // Each picture has a block of its own, so its widgets are gone before the next one is
        // staged.
        DottedPaper paper;
        save(paper, 400, 240, "dotted-paper");
    }
    {
        BrowserFrame frame(false, Color{227, 240, 255});
        save(frame, 400, 240, "frame-normal");
    }
    {
        // Given the same colour as the normal frame, so that the two pictures differ by the
        // private flag alone. 227, 240, 255 is also the #E3F0FF behind the group headers.
        BrowserFrame frame(true, Color{227, 240, 255});
        save(frame, 400, 240, "frame-private");
    }
    for (bool small : {false, true}) {
        Gtk::Overlay overlay;
        DottedPaper paper;
        BloomMark mark(Desk::blue, small);
        overlay.set_child(paper);
        overlay.add_overlay(mark);
        save(overlay, 320, 240, small ? "bloom-small" : "bloom-regular");
    }
    {
        Gtk::FlowBox faces;
        faces.set_max_children_per_line(3);
        faces.set_selection_mode(Gtk::SelectionMode::NONE);
        faces.set_row_spacing(16);
        faces.set_column_spacing(16);
        darkGround(faces);
        // Goes through the whole list of moods, so a mood added to it appears here without a
        // change. At three faces to a line the picture grows downwards, and its height of 360 may
        // then need to grow too.
        for (Mood mood : Moods::all)
            faces.append(*Gtk::make_managed<DotFaceView>(mood, 5, 1.4));
        save(faces, 420, 360, "faces");
    }
    {
        // Large enough to read each dot: the new-tab page's face, scaled up.
        for (Mood mood : {Mood::idle, Mood::happy, Mood::sleepy}) {
            Gtk::Box box;
            darkGround(box);
            box.append(*Gtk::make_managed<DotFaceView>(mood, 24, 6));
            // The joined name is a temporary, but it lives until the end of this statement, so the
            // pointer from c_str stays valid while save uses it.
            save(box, 400, 340, ("face-" + std::string(Moods::rawValue(mood))).c_str());
        }
    }
    {
        Gtk::Box box(Gtk::Orientation::VERTICAL, 6);
        darkGround(box);
        box.append(*Gtk::make_managed<DotFaceView>(Mood::idle, 2, 0.5));
        box.append(*Gtk::make_managed<DotFaceView>(Mood::happy, 1.6, 0.35));
        box.append(*Gtk::make_managed<DotFaceView>(Mood::thinking, 3, 0.8));
        box.append(*Gtk::make_managed<DotFaceView>(Mood::happy, 5, 1.4, 0, DotFaceView::Clock::now()));
        save(box, 120, 220, "faces-small");
    }
    {
        Gtk::Box box(Gtk::Orientation::HORIZONTAL, 8);
        darkGround(box);
        box.append(*Gtk::make_managed<PillButton>(PillButtonStyle::Kind::prominent, "Ask Tavvi"));
        box.append(*Gtk::make_managed<PillButton>(PillButtonStyle::Kind::plain, "Not now"));
        box.append(*Gtk::make_managed<PillButton>(PillButtonStyle::Kind::quiet, "Quiet"));
        auto* active = Gtk::make_managed<IconButton>(IconButtonStyle{true, 28});
        active->set_icon_name("go-next-symbolic");
        box.append(*active);
        auto* idle = Gtk::make_managed<IconButton>(IconButtonStyle{false, 28});
        idle->set_icon_name("window-close-symbolic");
        box.append(*idle);
        save(box, 400, 50, "buttons");
    }
    {
        Gtk::DrawingArea area;
        area.add_css_class("look-paper");
        area.set_draw_func([](const Cairo::RefPtr<Cairo::Context>& cr, int w, int) {
            // The notch path begins at x = 0 and is 300 wide, so it is moved to the middle: in an
            // area of 400, by 50 pixels.
            cr->translate((w - 300) / 2.0, 0);
            NotchShape{14, 10}.path(300, 44).addTo(cr);
            setSource(cr, Desk::black);
            cr->fill();
        });
        save(area, 400, 80, "notch");
    }
    {
        test::TestServer server;
        // The paths must match the names that saveWindow opens. The titles are what the tabs show,
        // with one long one to see how a tab copes with it.
        const std::pair<const char*, const char*> pages[] = {{"mail", "Inbox"},
                                                             {"calendar", "Calendar"},
                                                             {"music", "Music"},
                                                             {"notes", "Notes"},
                                                             {"chat", "Chat"},
                                                             {"design-review", "Design review"},
                                                             {"roadmap", "Roadmap 2027"},
                                                             {"release-notes", "Release notes"},
                                                             {"flights", "Flights"},
                                                             {"hotels", "Hotels"},
                                                             {"recipes", "Recipes for a long winter evening"},
                                                             {"weather", "Weather"}};
        for (const auto& [path, title] : pages)
            server.serve(std::string("/") + path, 200, "text/html",
                         std::string("<html><head><title>") + title + "</title></head><body></body></html>");
        saveWindow(server, false, false, "window-column-wide");
        saveWindow(server, false, true, "window-column-narrow");
        saveWindow(server, true, false, "window-column-private");
    }
    lookTabColumnParts();
    {
        // A private store records nothing, so the visits shown are only these.
        BrowserStore store(true, Profile{Uuid::random(), "Look", "person", 0});
        std::vector<BrowserStore::Visit> visits;
        for (const char* address :
             {"https://www.wikipedia.org/", "https://news.ycombinator.com/", "https://github.com/",
              "https://www.a-very-long-host-name-for-a-tile.example/", "https://docs.gtk.org/",
              "https://www.github.com/"}) {
            if (auto url = Url::parse(address))
                visits.push_back({Uuid::random(), *url, address, BrowserStore::Clock::now()});
        }
        store.visits.set(visits);
        for (auto [width, name] : {std::pair{1000, "newtab"}, std::pair{440, "newtab-narrow"}}) {
            BrowserNewTabPage page(store, [](const std::string&) {});
            // Of the two widths, 1000 and 440, the narrow one gets text, so the pair of pictures
            // covers an empty field and a filled one.
            if (width < 600)
                page.field().set_text("what is new?");
            save(page, width, 560, name);
        }
        BrowserStore empty(true, Profile{Uuid::random(), "Look", "person", 0});
        BrowserNewTabPage page(empty, [](const std::string&) {});
        save(page, 800, 420, "newtab-empty");
    }
    // The top of a browser window, normal and private, with its assistant
    // panel state open in the second normal one.
    for (const auto& [isPrivate, open, name] :
         {std::tuple{false, false, "window-top"}, std::tuple{true, false, "window-top-private"},
          std::tuple{false, true, "window-top-assistant-open"}}) {
        BrowserStore store(isPrivate, Profile{Uuid::random(), "Look", "person", 0});
        auto* view = Gtk::make_managed<BrowserView>(
            store, [] {}, [](const Profile&) {});
        view->state().tavviOpen.set(open);
        // The shelf gets the same single entry in all three rounds, so the pictures differ only by
        // the private flag and the panel state.
        store.shelf.set({{Uuid::random(), *Url::parse("https://example.com/"), "Example"}});
        Gtk::Box box;
        box.append(*view);
        // The size is asked of the view itself, since a horizontal box does not widen a child
        // beyond its natural width unless the child expands.
        view->set_size_request(1100, 120);
        save(box, 1100, 120, name);
        box.remove(*view);
    }
}

}  // namespace

// The profile symbols, each as the editor's grid shows it and at twice that
// size, in catalogue order, and the profile editor as it opens.
void saveProfileLooks() {
    {
        Gtk::Grid grid;
        grid.set_row_spacing(6);
        grid.set_column_spacing(6);
        grid.set_margin_start(8);
        grid.set_margin_top(8);
        int index = 0;
        for (const auto& entry : ProfileLook::icons()) {
            auto* cell = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
            for (int size : {14, 28}) {
                auto* image = Gtk::make_managed<Gtk::Image>();
                image->set_from_icon_name(ProfileSymbols::iconName(entry.symbol));
                image->set_pixel_size(size);
                cell->append(*image);
            }
            // Cutting at 14 characters keeps a long symbol name from widening its column; a
            // shorter name is taken whole.
            auto* label = Gtk::make_managed<Gtk::Label>(std::string(entry.symbol).substr(0, 14));
            label->add_css_class("look-small");
            label->set_size_request(86, -1);
            cell->append(*label);
            // Fills rows of eleven from the left: entry 25 goes to column 3 of row 2, both counted
            // from zero.
            grid.attach(*cell, index % 11, index / 11);
            ++index;
        }
        grid.add_css_class("look-white");
        // A column is the 86 pixels of the label plus 6 of spacing, and 16 are added for margins,
        // which gives 1028 by 736. The height allows ten rows of 72, or 110 symbols; a longer
        // catalogue needs a taller picture.
        save(grid, 11 * 92 + 16, 10 * 72 + 16, "profile-icons");
    }
    auto editor = ProfileEditor::make(ProfileStore::shared(), std::nullopt, nullptr, [](auto) {});
    editor->present();
    // The editor is a window of its own and is presented instead of staged. Being mapped is not
    // enough, as the size may come later, so the width is tested as well.
    runMainLoopUntil([&] { return editor->get_mapped() && editor->get_width() > 0; }, std::chrono::seconds(5));
    test::waitForFrames(*editor);
    if (auto image = test::renderShown(*editor->get_child()))
        image->savePng(folder / "profile-editor.png");
}

namespace {

// Searches depth first, starting with the widget itself, and returns the first match in tree
// order, or null when there is none. It reaches the scroller inside the settings form without
// knowing how the form is built.
Gtk::ScrolledWindow* scrollerIn(Gtk::Widget& root) {
    if (auto* scrolled = dynamic_cast<Gtk::ScrolledWindow*>(&root))
        return scrolled;
    for (Gtk::Widget* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = scrollerIn(*child))
            return found;
    return nullptr;
}

// The same walk for a popover. In GTK 4 a popover is a child of the widget it belongs to, so it is
// found below the row that opens it.
Gtk::Popover* popoverIn(Gtk::Widget& root) {
    if (auto* popover = dynamic_cast<Gtk::Popover*>(&root))
        return popover;
    for (Gtk::Widget* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = popoverIn(*child))
            return found;
    return nullptr;
}

}  // namespace

// The views made of libadwaita's widgets, as the application shows them: the
// settings window at its top, at its Updates section and at its end, its
// search engine menu open, and the question before a profile is deleted.
void saveSettingsLooks() {
    SettingsHooks hooks;
    // The rows are returned as an owning pointer without a type, so whoever keeps that pointer
    // decides how long they live.
    hooks.updates = [](AdwPreferencesGroup* section) -> std::shared_ptr<void> {
        return std::make_shared<UpdateSettingsRows>(Updater::shared(), section, [](const Url&) {});
    };
    hooks.importFromBrowser = [] {};
    // The hooks go in before show, so that they are in place when the window comes up. The two
    // references below are taken after show, because they dereference pointers without testing
    // them.
    SettingsWindow::shared().setHooks(hooks);
    SettingsWindow::shared().show([] {});
    Gtk::Window& window = *SettingsWindow::shared().window();
    SettingsView& form = *SettingsWindow::shared().view();
    runMainLoopUntil([&] { return window.get_mapped() && form.get_height() > 0; }, std::chrono::seconds(5));
    Gtk::ScrolledWindow* scrolled = scrollerIn(form);
    // Without a scroller the function ends here, and the engine menu and the delete question are
    // not rendered either.
    if (!scrolled)
        return;
    auto adjustment = scrolled->get_vadjustment();
    saveShown(window, "settings-top");
    form.showUpdates();
    saveShown(window, "settings-updates");
    // GTK limits the value to upper minus the page size, so asking for upper lands at the very
    // end: with an upper of 1500 and a page of 600 the value becomes 900.
    adjustment->set_value(adjustment->get_upper());
    saveShown(window, "settings-end");

    AdwComboRow* engine = form.engineRow();
    Gtk::Widget& row = *Glib::wrap(GTK_WIDGET(engine));
    double x = 0, y = 0;
    // y is measured from the top of the visible part, so it is added to the present value. At
    // value 900 a row with y = -300 gives 560, which leaves the row 40 pixels below the top.
    if (row.translate_coordinates(*scrolled, 0, 0, x, y))
        adjustment->set_value(adjustment->get_value() + y - 40);
    test::waitForFrames(row);
    gtk_widget_activate(GTK_WIDGET(engine));
    // The popover is searched for again on each round, as it need not be there, or be mapped,
    // right after the row is activated.
    runMainLoopUntil([&] { return popoverIn(row) && popoverIn(row)->get_mapped(); }, std::chrono::seconds(10));
    if (Gtk::Popover* menu = popoverIn(row)) {
        saveShown(*menu, "settings-engine-menu");
        menu->popdown();
    }
    window.set_visible(false);

    ProfileStore& profiles = ProfileStore::shared();
    const Profile office{Uuid::random(), "Office", "briefcase.fill", 2};
    // The list is copied, extended and set again as a whole, so the change goes through set. The
    // added profile stays in the shared store, which does no harm to other pictures because this
    // function is the last step of a run.
    auto list = profiles.profiles.get();
    list.push_back(office);
    profiles.profiles.set(list);
    BrowserStore store(false, profiles.personal());
    Gtk::Window browser;
    ProfileSwitcher switcher(store, profiles, false, [](const Profile&) {});
    browser.set_child(switcher);
    browser.set_default_size(400, 300);
    browser.present();
    runMainLoopUntil([&] { return browser.get_mapped(); }, std::chrono::seconds(5));
    switcher.confirmDelete(office);
    // Without a dialog the picture is skipped. Otherwise the question is answered with "cancel"
    // after the render, so the dialog is closed without the profile being deleted.
    if (AdwMessageDialog* dialog = switcher.deleteDialog()) {
        Gtk::Widget& shown = *Glib::wrap(GTK_WIDGET(dialog));
        runMainLoopUntil([&] { return shown.get_mapped(); }, std::chrono::seconds(5));
        saveShown(shown, "profile-delete-dialog");
        adw_message_dialog_response(dialog, "cancel");
    }
    // The switcher is a local object declared after the window and so destroyed before it. It is
    // taken out first, so that the window does not still hold it at that moment.
    browser.unset_child();
}

// Returns 2 without a folder, 1 without a display and 0 otherwise. A second word that is not one
// of the three known ones is ignored and gives the full run. That run leaves out the profile
// symbols and the editor, which are made only for "profile".
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvo_look OUTPUT_FOLDER\n");
        return 2;
    }
    folder = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(folder);
    // Runs before GTK starts, since GTK reads its environment variables while it initialises.
    test::prepareEnvironment();
    if (!gtk_init_check())
        return 1;
    // GTK was started through its C function, which reports a missing display instead of ending
    // the process. gtkmm's own part therefore has to be set up here, before the first gtkmm widget
    // is made.
    Gtk::init_gtkmm_internals();
    // As the application does at start-up.
    adw_init();
    auto display = Gdk::Display::get_default();
    // Comes before the tool's own sheet, which uses the named colours @desk_black and @desk_paper
    // without defining them.
    DeskStyle::install(display);
    auto css = Gtk::CssProvider::create();
    css->load_from_data(".look-dark { background: @desk_black; } .look-paper { background: @desk_paper; } "
                        ".look-white { background: white; color: #222; } .look-small { font-size: 7px; }");
    Gtk::StyleContext::add_provider_for_display(display, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    // "orvo_look OUTPUT_FOLDER settings" renders only the settings window,
    // its engine menu and the question before deleting a profile.
    if (argc > 2 && std::string(argv[2]) == "settings") {
        saveSettingsLooks();
        return 0;
    }
    // "orvo_look OUTPUT_FOLDER profile" renders only the profile symbols and editor.
    if (argc > 2 && std::string(argv[2]) == "profile") {
        saveProfileLooks();
        return 0;
    }
    // "orvo_look OUTPUT_FOLDER window" renders only the whole windows.
    const bool windowsOnly = argc > 2 && std::string(argv[2]) == "window";
    if (!windowsOnly)
        lookParts();
    {
        // The top bar's controls must stay clear of the notch at the
        // default size and at the smallest.
        g_object_set(gtk_settings_get_default(), "gtk-decoration-layout", "icon:minimize,maximize,close",
                     nullptr);
        test::TestServer server;
        // Must come before the windows, whose downloads buttons depend on the shared list.
        addFinishedDownload(server);
        for (auto [width, height, suffix] : {std::tuple{1280, 820, ""}, std::tuple{900, 560, "-smallest"}}) {
            saveWholeWindow(false, width, height, ("window-whole" + std::string(suffix)).c_str());
            saveWholeWindow(true, width, height, ("window-whole-private" + std::string(suffix)).c_str());
        }
        saveWholeWindow(false, 1280, 820, "window-command-long",
                        "how do the tides of the north sea change over a whole year, and what makes the spring "
                        "tides higher than the others along the coast of the netherlands");
        saveWholeWindow(false, 1280, 820, "window-command-site", "docs.gtk.org/gtk4");
        saveNewTabWithPanel("window-newtab-assistant-open");
    }
    if (!windowsOnly)
        saveSettingsLooks();
    return 0;
}
