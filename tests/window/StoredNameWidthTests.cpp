#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "core/ProfileStore.h"
#include "core/StoreFixture.h"
#include "library/LibraryRow.h"
#include "settings/ProfileEditor.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "window/GroupHeader.h"

using namespace orvo;

namespace {

// How wide the window asks to be, all its content at its natural width.
int naturalWidth(Gtk::Window& window) {
    int minimum = 0, natural = 0, ignored = 0;
    window.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    return natural;
}

// A window shown on the display, and its natural width then.
struct Shown {
    std::unique_ptr<Gtk::Window> window;
    int width = 0;
};

Shown show(std::unique_ptr<Gtk::Window> window) {
    window->present();
    EXPECT_TRUE(runMainLoopUntil([&] { return window->get_mapped(); }, test::patience));
    EXPECT_TRUE(test::waitForFrames(*window));
    const int width = naturalWidth(*window);
    return {std::move(window), width};
}

class StoredNameWidthTest : public test::StoreTest {};

// A stored name or title, however long (a hand-edited or damaged store),
// shows cut to the room its label has: a window showing it asks for no more
// width than one with a name merely long. The bookmark's host, shown beside
// its title, is as long as a host can be.
TEST_F(StoredNameWidthTest, AVeryLongStoredNameLeavesTheWindowsWidthAlone) {
    auto store = makeStore();
    build(*store, "[a]");
    store->newGroup(*tab(*store, "a"));
    store->changedGroups();
    const Uuid group = store->groups.get().front().id;

    struct Place {
        const char* what;
        std::function<std::unique_ptr<Gtk::Window>(const std::string& name)> make;
    };
    const Place places[] = {
        {"the profile editor",
         [](const std::string& name) -> std::unique_ptr<Gtk::Window> {
             const Profile profile{Uuid::random(), name, "person", 3};
             return ProfileEditor::make(ProfileStore::shared(), profile, nullptr, [](auto) {});
         }},
        {"a tab group's header",
         [&](const std::string& name) {
             store->rename(store->groups.get().front(), name);
             auto window = std::make_unique<Gtk::Window>();
             window->set_child(*Gtk::make_managed<GroupHeader>(*store, group, false));
             return window;
         }},
        {"a bookmark's row in the library",
         [](const std::string& name) {
             auto window = std::make_unique<Gtk::Window>();
             auto* row = Gtk::make_managed<LibraryRow>(LibraryRow::Actions{});
             LibraryEntry entry;
             entry.kind = LibraryEntry::Kind::bookmark;
             entry.url = *Url::parse("https://" + std::string(63, 'h') + "." + std::string(63, 'h') + ".example/");
             entry.title = name;
             row->bind(entry);
             window->set_child(*row);
             return window;
         }},
    };
    // Longer than any label gives a name room for.
    const std::string longName(200, 'N');
    const std::string veryLongName(10'000, 'N');
    for (const auto& place : places) {
        SCOPED_TRACE(place.what);
        Shown withLong = show(place.make(longName));
        Shown withVeryLong = show(place.make(veryLongName));
        EXPECT_EQ(withVeryLong.width, withLong.width);
        withLong.window->destroy();
        withVeryLong.window->destroy();
    }
}

}  // namespace
