// Reads a real browser window through the accessibility bus, as a screen
// reader does: GTK's AT-SPI backend talks to a bus and a registry of this
// test's own (at-spi2-core's), never to the desktop's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtkmm.h>

#include "../core/RealInput.h"
#include "BrowserWindowFixture.h"
#include "assistant/SkillStore.h"
#include "assistant/Tavvi.h"
#include "assistant/TavviPanel.h"
#include "core/BrowserTab.h"
#include "core/ProfileLook.h"
#include "core/ProfileStore.h"
#include "library/ImportView.h"
#include "library/ImportWindow.h"
#include "notch/AddressNotch.h"
#include "notch/CommandBar.h"
#include "notch/NotchRestingPill.h"
#include "platform/LocalModel.h"
#include "platform/MainLoop.h"
#include "settings/OnboardingWindow.h"
#include "settings/ProfileEditor.h"
#include "settings/SiteInfoButton.h"
#include "settings/SettingsWindow.h"
#include "window/BrowserPageCard.h"
#include "window/BrowserTabColumn.h"
#include "support/AccessibilityBus.h"
#include "support/Limits.h"
#include "support/ModelServer.h"

namespace orvo {
namespace {

using namespace std::chrono_literals;

// The AT-SPI state bits read here (AtspiStateType).
constexpr unsigned checkedState = 4;
constexpr unsigned editableState = 7;
constexpr unsigned expandableState = 9;
constexpr unsigned expandedState = 10;
constexpr unsigned focusableState = 11;
constexpr unsigned selectableState = 22;
constexpr unsigned selectedState = 23;

// One node of the tree as a screen reader sees it.
struct Node {
    std::string name;
    std::string description;
    std::string role;
    std::vector<unsigned> states;  // the state words, in order
    std::string path;

    bool has(unsigned state) const {
        // Each word holds 32 states: selected, 23, is bit 23 of word 0, and a state 40 would be
        // bit 8 of word 1. A word the application didn't send reads as unset, so a node whose
        // states couldn't be read has none.
        const unsigned word = state / 32;
        return word < states.size() && (states[word] & (1u << (state % 32))) != 0;
    }
};

// The test's own accessibility bus, set up before this process makes any
// widget, read as a screen reader reads it.
class AccessibilityBus {
  public:
    bool start() {
        // The environment is changed only once the bus runs. GTK reads these variables when it
        // first sets up accessibility, so this has to come before the first widget.
        if (!bus_.start())
            return false;
        client_ = bus_.client();
        // GTK finds its bus by this variable before anything else.
        setenv("AT_SPI_BUS_ADDRESS", bus_.address().c_str(), 1);
        // Names the AT-SPI backend outright, so a value inherited from the shell that runs the
        // tests can't choose another one.
        setenv("GTK_A11Y", "atspi", 1);
        unsetenv("NO_AT_BRIDGE");
        return true;
    }

    // Calls a method and waits for its answer on the main loop, where this
    // same process's GTK answers the calls made to it.
    GVariant* call(const std::string& dest,
                   const std::string& path,
                   const char* interface,
                   const char* method,
                   GVariant* arguments,
                   const char* replyType) {
        struct Reply {
            GVariant* value = nullptr;
            bool done = false;
        } reply;
        // A blocking call would wait forever, as the GTK that should answer runs on this same
        // thread. The call takes over the floating `arguments`, so callers don't release them.
        g_dbus_connection_call(
            client_, dest.c_str(), path.c_str(), interface, method, arguments, G_VARIANT_TYPE(replyType),
            G_DBUS_CALL_FLAGS_NONE, 20000, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                auto* r = static_cast<Reply*>(data);
                // Gives null when the call fails or the reply has another type than `replyType`;
                // the reason is dropped. A reply that isn't null belongs to the caller, who must
                // unref it.
                r->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                r->done = true;
            },
            &reply);
        runMainLoopUntil([&] { return reply.done; }, test::patience);
        return reply.value;
    }

    // The applications the registry knows, as (bus name, path).
    std::vector<std::pair<std::string, std::string>> applications() {
        return children("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root");
    }

    std::vector<std::pair<std::string, std::string>> children(const std::string& dest, const std::string& path) {
        std::vector<std::pair<std::string, std::string>> list;
        // A failed call gives an empty list, the same as a node without children. Widgets can go
        // away while the tree is read, so that isn't treated as an error.
        GVariant* reply = call(dest, path, "org.a11y.atspi.Accessible", "GetChildren", nullptr, "(a(so))");
        if (!reply)
            return list;
        GVariantIter* iter = nullptr;
        g_variant_get(reply, "(a(so))", &iter);
        const char* name = nullptr;
        const char* childPath = nullptr;
        // The "&" forms point into the reply instead of copying, so the strings have to be in the
        // list before the reply is released.
        while (g_variant_iter_next(iter, "(&s&o)", &name, &childPath))
            list.emplace_back(name, childPath);
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        return list;
    }

    Node read(const std::string& dest, const std::string& path) {
        // The node is put together from four separate calls, with the main loop running during
        // each, so it isn't one snapshot. A call that fails leaves its field empty, and an empty
        // name may thus also mean that the node is gone.
        Node node;
        node.path = path;
        if (GVariant* reply = call(dest, path, "org.a11y.atspi.Accessible", "GetRoleName", nullptr, "(s)")) {
            const char* role = nullptr;
            g_variant_get(reply, "(&s)", &role);
            node.role = role;
            g_variant_unref(reply);
        }
        if (GVariant* reply = call(dest, path, "org.freedesktop.DBus.Properties", "Get",
                                   g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Name"), "(v)")) {
            // Properties.Get wraps its answer in a variant. The inner value is a reference of its
            // own and is released apart from the reply.
            GVariant* value = nullptr;
            g_variant_get(reply, "(v)", &value);
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
                node.name = g_variant_get_string(value, nullptr);
            g_variant_unref(value);
            g_variant_unref(reply);
        }
        if (GVariant* reply = call(dest, path, "org.freedesktop.DBus.Properties", "Get",
                                   g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Description"), "(v)")) {
            GVariant* value = nullptr;
            g_variant_get(reply, "(v)", &value);
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
                node.description = g_variant_get_string(value, nullptr);
            g_variant_unref(value);
            g_variant_unref(reply);
        }
        if (GVariant* reply = call(dest, path, "org.a11y.atspi.Accessible", "GetState", nullptr, "(au)")) {
            GVariantIter* iter = nullptr;
            g_variant_get(reply, "(au)", &iter);
            guint32 word = 0;
            while (g_variant_iter_next(iter, "u", &word))
                node.states.push_back(word);
            g_variant_iter_free(iter);
            g_variant_unref(reply);
        }
        return node;
    }

    // The names of the actions a screen reader may run on a node.
    std::vector<std::string> actions(const std::string& dest, const std::string& path) {
        std::vector<std::string> names;
        GVariant* reply = call(dest, path, "org.a11y.atspi.Action", "GetActions", nullptr, "(a(sss))");
        if (!reply)
            return names;
        GVariantIter* iter = nullptr;
        g_variant_get(reply, "(a(sss))", &iter);
        const char* name = nullptr;
        // The null arguments skip the two strings after the name in each entry.
        while (g_variant_iter_next(iter, "(&s&s&s)", &name, nullptr, nullptr))
            names.emplace_back(name);
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        return names;
    }

    // Runs a node's action as a screen reader does; whether it ran.
    bool act(const std::string& dest, const std::string& path, int index) {
        GVariant* reply =
            call(dest, path, "org.a11y.atspi.Action", "DoAction", g_variant_new("(i)", index), "(b)");
        // False stands for two things: no answer came, or the application answered that the action
        // didn't run.
        if (!reply)
            return false;
        // GVariant writes a gboolean, which has the size of an int, so a plain C++ bool wouldn't
        // do here.
        gboolean done = FALSE;
        g_variant_get(reply, "(b)", &done);
        g_variant_unref(reply);
        return done;
    }

    // Every node under the application's root that shows on screen.
    std::vector<Node> tree(const std::string& dest, const std::string& root) {
        std::vector<Node> nodes;
        std::set<std::string> seen;
        // A std::function, since the lambda has to call itself by name.
        std::function<void(const std::string&, int)> visit = [&](const std::string& path, int depth) {
            // The limits on depth and node count, and the set of visited paths, make the walk end
            // even if the tree links back to itself or changes while it is read. The count is
            // tested on entering a node, so the list can grow somewhat past 5000.
            if (depth > 80 || nodes.size() > 5000 || !seen.insert(path).second)
                return;
            for (const auto& [name, child] : children(dest, path)) {
                // A child with another bus name belongs to a different application and isn't
                // followed.
                if (name != dest)
                    continue;
                // A parent is listed before its children, and siblings keep their order. The root
                // itself isn't in the list.
                nodes.push_back(read(dest, child));
                visit(child, depth + 1);
            }
        };
        visit(root, 0);
        return nodes;
    }

  private:
    test::AccessibilityBus bus_;
    GDBusConnection* client_ = nullptr;
};

// One bus serves the whole suite, because GTK connects to accessibility once per process and
// couldn't move to a new bus for each test.
AccessibilityBus* bus = nullptr;

class AccessibilityTest : public test::BrowserWindowTest {
  public:
    // Runs before the suite's first fixture object exists, and so before its window can create a
    // widget. In SetUp() the environment would come too late.
    static void SetUpTestSuite() {
        bus = new AccessibilityBus();
        ready = bus->start();
    }
    static void TearDownTestSuite() {
        delete bus;
        bus = nullptr;
    }

    // A fatal failure here makes gtest skip the test's body, so no test goes on without a bus.
    void SetUp() override { ASSERT_TRUE(ready) << "the private accessibility bus and registry did not start"; }

    // This process's application on the bus, once the registry lists it
    // with at least `windows` windows.
    std::pair<std::string, std::string> application(size_t windows = 1) {
        std::pair<std::string, std::string> found;
        EXPECT_TRUE(runMainLoopUntil(
            [&] {
                // A window that opens beside the browser's, such as the settings, is a second
                // child of the application. Asking for two keeps a test from reading the tree
                // before that window is listed. After a timeout the pair returned is empty and the
                // failure is already recorded.
                for (const auto& app : bus->applications())
                    if (bus->children(app.first, app.second).size() >= windows) {
                        found = app;
                        return true;
                    }
                return false;
            },
            test::patience))
            << "the registry never listed this process's windows";
        return found;
    }

    // Waits until the tree holds a node matching `match`, and returns the
    // whole tree then.
    std::vector<Node> treeWith(const std::function<bool(const Node&)>& match, size_t windows = 1) {
        const auto app = application(windows);
        std::vector<Node> nodes;
        // Each try reads the whole tree again. A timeout isn't reported here: the last tree is
        // returned without the match, so callers check for the node themselves. The nodes are
        // copies and don't follow later changes in the window.
        runMainLoopUntil(
            [&] {
                nodes = bus->tree(app.first, app.second);
                return std::any_of(nodes.begin(), nodes.end(), match);
            },
            test::patience);
        return nodes;
    }

    static inline bool ready = false;
};

bool isControl(const Node& node) {
    // GTK's role names as the bus reports them.
    static const std::set<std::string> roles = {"button",    "toggle button", "checkbox",   "radio button",
                                                "text box",  "search box",    "entry",      "text",
                                                "combo box", "menu item",     "link",       "switch",
                                                "spin button"};
    return roles.count(node.role) > 0;
}

// A name GTK falls back to when nobody named an object: its type's.
bool isTypeName(const std::string& name) {
    if (name.rfind("gtkmm__", 0) == 0)
        return true;
    // The letter after the prefix has to be upper case and the name free of blanks. "GtkButton" is
    // a type name, while "Orvo Settings" has a blank there and plain "Orvo" has nothing after the
    // prefix, so both pass as real names.
    for (const char* prefix : {"Gtk", "Adw", "WebKit", "Orvo"})
        if (name.rfind(prefix, 0) == 0 && name.size() > std::string(prefix).size() &&
            std::isupper(static_cast<unsigned char>(name[std::string(prefix).size()])) &&
            name.find(' ') == std::string::npos)
            return true;
    return false;
}

// What a screen reader announces by name: whatever takes the keys or acts,
// whatever its role (a scroll area that takes the keys is read out as it
// takes them), and the fields, lists, their items and windows.
bool needsName(const Node& node) {
    static const std::set<std::string> roles = {"list", "list item", "frame", "dialog", "window", "text", "entry"};
    return node.has(focusableState) || isControl(node) || roles.count(node.role) > 0;
}

// Named by what a user reads or by its purpose, never left empty or to a
// widget type.
void expectEveryControlNamed(const std::vector<Node>& nodes) {
    int controls = 0;
    for (const Node& node : nodes) {
        if (!needsName(node))
            continue;
        ++controls;
        EXPECT_FALSE(node.name.empty()) << "an unnamed " << node.role << " at " << node.path;
        EXPECT_FALSE(isTypeName(node.name)) << "a " << node.role << " named by its type: " << node.name;
    }
    // Without this an empty tree, as after a timeout, would pass with nothing checked.
    EXPECT_GT(controls, 3) << "the tree shows hardly any controls among " << nodes.size() << " nodes";
}

// Returns the first match in tree order, or null. The pointer leads into `nodes` and is no longer
// valid once that vector is assigned again.
const Node* named(const std::vector<Node>& nodes, const std::string& name) {
    for (const Node& node : nodes)
        if (node.name == name)
            return &node;
    return nullptr;
}

// The nodes of this name, in this role or any but a label's (a button's
// label reads as the button does).
std::vector<const Node*> allNamed(const std::vector<Node>& nodes, const std::string& name, const char* role = nullptr) {
    std::vector<const Node*> found;
    for (const Node& node : nodes)
        if (node.name == name && (role ? node.role == role : node.role != "label"))
            found.push_back(&node);
    return found;
}

// A name a reader would say twice: "More More", or "History Ctrl+H
// History" (a menu item's own text and its label's joined).
bool repeatsItself(const std::string& name) {
    std::vector<std::string> words;
    // Splits at blanks, and several in a row give no empty words. The last word ends at the name's
    // end, after which start lies past it and the loop stops.
    for (std::size_t start = 0; start < name.size();) {
        const auto space = name.find(' ', start);
        const auto end = space == std::string::npos ? name.size() : space;
        if (end > start)
            words.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    // The words between the two, if any, are a key ("Ctrl+H").
    const auto isKey = [](const std::string& word) { return word.size() > 1 && word.find('+') != std::string::npos; };
    // Compares the first k words with the last k, and 2k may not exceed the number of words, so
    // the two never overlap. "History Ctrl+H History" matches at k = 1 with a key between them.
    // "Page a Page a" fails at k = 1 and matches at k = 2 with nothing between. "New Tab New
    // Window" matches at neither.
    for (std::size_t k = 1; 2 * k <= words.size(); ++k) {
        const auto first = words.begin();
        const auto last = words.end() - static_cast<long>(k);
        if (std::equal(first, first + static_cast<long>(k), last) &&
            std::all_of(first + static_cast<long>(k), last, isKey))
            return true;
    }
    return false;
}

// A symbol's id ("wrench.and.screwdriver.fill") instead of what it shows.
bool isSymbolId(const std::string& name) {
    static const std::regex id("[a-z][a-z0-9]*(\\.[a-z0-9]+)+");
    return std::regex_match(name, id);
}

// Whatever a reader reads, it reads each name once, and never a widget's
// type nor a symbol's id.
void expectEveryNameReadOnce(const std::vector<Node>& nodes) {
    for (const Node& node : nodes) {
        // Empty names are left to expectEveryControlNamed(), which knows which nodes need one.
        if (node.name.empty())
            continue;
        EXPECT_FALSE(repeatsItself(node.name)) << "a " << node.role << " reads its name twice: " << node.name;
        EXPECT_FALSE(isTypeName(node.name)) << "a " << node.role << " named by its type: " << node.name;
        EXPECT_FALSE(isSymbolId(node.name)) << "a " << node.role << " named by a symbol's id: " << node.name;
    }
}

// The tab rows read as tabs, the shown one selected, every other one not.
void expectOnlyTabSelected(const std::vector<Node>& nodes, const std::string& shown) {
    // Takes the first node of that name, so the role is checked next: a heading or label with the
    // same text ahead of the row would be caught there.
    const Node* row = named(nodes, shown);
    // An assertion in a helper ends only the helper. The calling test goes on unless it asks
    // HasFatalFailure().
    ASSERT_NE(row, nullptr) << "no row of " << shown;
    EXPECT_EQ(row->role, "tab") << shown;
    EXPECT_TRUE(row->has(selectedState)) << "the shown tab " << shown << " is not read as selected";
    int others = 0;
    for (const Node& node : nodes)
        if (node.role == row->role && &node != row) {
            ++others;
            EXPECT_TRUE(node.has(selectableState)) << node.name;
            EXPECT_FALSE(node.has(selectedState)) << "the tab " << node.name << " is read as selected";
        }
    // With a single tab the checks in the loop would never run, so the caller has to have opened a
    // second one.
    EXPECT_GT(others, 0) << "no other tab row";
}

bool isGroupHeader(const Node& node) {
    return node.name.find(" group, ") != std::string::npos;
}

// A screen reader reads every state of a window, each of the browser's
// own windows included, and hears a name for each control, field, list and
// window: the text a sighted user reads there, or the control's purpose.
TEST_F(AccessibilityTest, EveryStateOfTheWindowNamesEachControl) {
    test::ModelServer model;
    auto client = std::make_unique<LocalModel>(model.config());
    auto tavvi = std::make_unique<Tavvi>(*client);
    // The test's window stands in for the controller's, which is titled.
    openWindow(false, 1280, 820);
    window_->set_title("Orvo");
    ASSERT_TRUE(test::probed(*client));
    view().setAssistant(*tavvi);
    test::InputHold hold;
    // Declared outside the table because the lambdas that enter and leave a state share them: the
    // one opens a window, the other closes it.
    std::unique_ptr<ProfileEditor> editor;
    Gtk::Window* shown = nullptr;

    // The inner lambda holds its own copy of the name, since it is called long after this one has
    // returned.
    const auto isNamed = [](std::string name) { return [name](const Node& node) { return node.name == name; }; };
    const auto startsWith = [](std::string start) {
        return [start](const Node& node) { return node.name.rfind(start, 0) == 0; };
    };
    // The loop below runs enter, waits for `ready` in the tree, makes the common checks, then runs
    // check and leave. A state without a leave stays open for the next one.
    struct State {
        const char* what;
        std::function<void()> enter;
        std::function<bool(const Node&)> ready;  // a node the state shows once the tree has it
        std::size_t windows = 1;
        std::function<void()> leave = [] {};
        // What the state's controls tell beside their names.
        std::function<void(const std::vector<Node>&)> check = [](const std::vector<Node>&) {};
    };
    // Set by the state that makes the group and used by the next one, which folds and then closes
    // it.
    BrowserStore::TabGroup group;
    SiteInfoButton* siteInfo = nullptr;
    const auto inGroup = [&](bool expanded) {
        return [expanded](const Node& node) { return isGroupHeader(node) && node.has(expandedState) == expanded; };
    };
    // The order matters, as all states run in one window and some build on those before. Page a
    // stays loaded for the menus, the site information and the tab group, and the skill form uses
    // the panel that the skill list left open.
    const State states[] = {
        {"the new-tab page", [] {}, isNamed("Search or type a site")},
        {"a page", [&] { load("a"); }, startsWith("Address: ")},
        {"the More menu", [&] { bar().moreMenu().popup(); }, startsWith("New Private Window"), 1,
         [&] { bar().moreMenu().popdown(); }},
        {"the shelf menu", [&] { bar().shelfMenu().popup(); }, startsWith("Park This Tab"), 1,
         [&] { bar().shelfMenu().popdown(); }},
        {"the site information",
         [&] {
             siteInfo = dynamic_cast<SiteInfoButton*>(view().notch().body()->pill().siteInfoPlace().get_first_child());
             // Ends only this lambda; the loop's HasFatalFailure() then ends the test before the
             // null pointer is used.
             ASSERT_NE(siteInfo, nullptr);
             siteInfo->popover().popup();
         },
         isNamed(SiteInfoButton::clearTitle), 1, [&] { siteInfo->popover().popdown(); },
         [&](const std::vector<Node>& nodes) {
             // Nothing stored: each kind asks.
             for (const char* choice : {"Ask", "Allow", "Block"}) {
                 // Two kinds of permission are listed, each with the three choices, so each choice
                 // is found twice.
                 const auto segments = allNamed(nodes, choice, "radio");
                 EXPECT_EQ(segments.size(), 2u) << choice << " is not a radio button of each kind";
                 for (const Node* node : segments)
                     EXPECT_EQ(node->has(checkedState), std::string(choice) == "Ask") << choice;
             }
             // A choice made reads checked, the one it replaces no longer.
             test::click(siteInfo->segment(SitePermissions::Kind::camera, SitePermissions::Choice::block));
             const auto blocked = [](const Node& node) { return node.name == "Block" && node.has(checkedState); };
             // `nodes` was read before the click, so the tree has to be read again to see its
             // effect.
             const auto after = treeWith(blocked);
             EXPECT_EQ(std::count_if(after.begin(), after.end(), blocked), 1) << "the chosen Block is not checked";
             const auto asks = allNamed(after, "Ask", "radio");
             // Two kinds started at Ask. The camera has moved to Block, so one checked Ask is
             // left.
             EXPECT_EQ(std::count_if(asks.begin(), asks.end(), [](const Node* n) { return n->has(checkedState); }), 1);
         }},
        {"a tab group",
         [&] {
             // The new tab stays in the background, and Page a must still be the selected row when
             // the tree is checked.
             auto tab = store().newTab(page("c"), false);
             group = store().newGroup(*tab);
         },
         inGroup(true), 1, [] {},
         [&](const std::vector<Node>& nodes) { expectOnlyTabSelected(nodes, "Page a"); }},
        {"the tab group collapsed", [&] { store().toggleCollapsed(group); }, inGroup(false), 1,
         [&] { store().closeGroup(group); },
         [&](const std::vector<Node>& nodes) {
             for (const Node& node : nodes) {
                 if (isGroupHeader(node)) {
                     // Expandable and expanded are separate states. A folded group has to keep the
                     // first, or a reader couldn't tell that there is something to open.
                     EXPECT_TRUE(node.has(expandableState)) << "the collapsed group does not read as one";
                 }
             }
         }},
        {"the command bar", [&] { view().state().commandOpen.update(true); }, isNamed("Address or search"),
         1, [&] { view().state().commandOpen.update(false); }},
        {"the assistant panel with its skill list",
         [&] {
             view().state().tavviOpen.update(true);
             // The panel doesn't exist until it has been opened, so its field can be reached only
             // after this wait.
             ASSERT_TRUE(runMainLoopUntil([&] { return view().assistantPanel(); }, test::patience));
             // The slash brings up the skill list, whose last entry is the node this state waits
             // for.
             view().assistantPanel()->field().set_text("/");
         },
         isNamed("New skill\u2026")},
        {"the skill form",
         [&] {
             auto* panel = view().assistantPanel();
             ASSERT_NE(panel, nullptr);
             Gtk::Button* add = nullptr;
             // Searches the panel's widgets depth first by CSS class, and stops looking at
             // siblings once the button is found.
             std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& at) {
                 if (at.has_css_class("tavvi-new-skill"))
                     add = dynamic_cast<Gtk::Button*>(&at);
                 for (auto* child = at.get_first_child(); child && !add; child = child->get_next_sibling())
                     find(*child);
             };
             find(*panel);
             ASSERT_NE(add, nullptr) << "no New skill button";
             test::click(*add);
         },
         isNamed("Skill name"), 1, [&] { view().state().tavviOpen.update(false); }},
        {"the reader",
         [&] {
             server_.serve("/story", 200, "text/html",
                           "<html><head><title>Story</title></head><body><article><h1>Story</h1><p>" +
                               std::string(700, 'a') + "</p></article></body></html>");
             const Url url = *Url::parse(server_.url("/story"));
             store().open(url.absoluteString(), false);
             auto tab = store().active();
             // The address alone isn't enough: the reader is switched on only after the load has
             // ended and the title from the page's own HTML has arrived.
             ASSERT_TRUE(runMainLoopUntil(
                 [&] { return tab->url.get() == url && !tab->isLoading.get() && tab->title() == "Story"; },
                 test::patience));
             store().toggleReader();
         },
         isNamed("Exit Reader"), 1, [&] { store().reader.set(std::nullopt); }},
        {"the rewind view",
         [&] {
             auto& back = bar().navButtons().backButton();
             ASSERT_TRUE(test::realPointerOver(back));
             ASSERT_TRUE(runMainLoopUntil([&] { return bar().navButtons().rewindOpen(); }, test::patience))
                 << "the pointer over Back did not open the rewind view";
         },
         isNamed("Story"), 1,
         [&] {
             // Resting over Back is what opens the rewind view, so the pointer leaves the button
             // before Escape closes the view.
             ASSERT_TRUE(test::realPointerOver(view().card()));
             ASSERT_TRUE(test::realKey(view(), GDK_KEY_Escape, false));
             runMainLoopUntil([&] { return !bar().navButtons().rewindOpen(); }, test::patience);
         }},
        {"the library", [&] { store().librarySection.set(LibrarySection::history); }, isNamed("Search history"), 1,
         [&] { store().librarySection.set(std::nullopt); }},
        {"side by side",
         [&] {
             store().newTab(page("b"), false);
             store().toggleSideBySide();
         },
         isNamed("Close side by side"), 1, [&] { store().toggleSideBySide(); }},
        {"the settings", [&] { SettingsWindow::shared().show({}, window_.get()); shown = SettingsWindow::shared().window(); },
         isNamed("Orvo Settings"), 2, [&] { shown->close(); }},
        {"the profile editor",
         [&] {
             editor = ProfileEditor::make(ProfileStore::shared(), std::nullopt, window_.get(), [](auto) {});
             editor->present();
         },
         isNamed("Find an icon"), 2, [&] { editor.reset(); },
         [&](const std::vector<Node>& nodes) {
             // One colour and one icon read as chosen, each by its name.
             const auto chosen = [&](const auto& list, const char* what) {
                 // A template in effect, because the colours and the icons are lists of different
                 // types that share a `name`.
                 int selected = 0, found = 0;
                 for (const auto& item : list)
                     for (const Node* node : allNamed(nodes, std::string(item.name))) {
                         ++found;
                         selected += node->has(selectedState);
                     }
                 // Each name has to be found exactly once overall: a missing one lowers the count,
                 // and one read by two nodes raises it.
                 EXPECT_EQ(found, static_cast<int>(list.size())) << "not every " << what << " reads its name";
                 EXPECT_EQ(selected, 1) << what;
             };
             chosen(ProfileLook::all(), "colour");
             chosen(ProfileLook::icons(), "icon");
         }},
        {"the first run",
         [&] {
             OnboardingWindow::shared().showIfNeeded({}, window_.get());
             shown = OnboardingWindow::shared().window();
         },
         isNamed("Welcome to Orvo"), 2, [&] { shown->close(); }},
        {"the import window",
         [&] {
             ImportWindow::shared().show(std::nullopt, window_.get());
             shown = ImportWindow::shared().window();
         },
         isNamed("Import from Another Browser"), 2, [&] { shown->close(); }},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.what);
        state.enter();
        // An assertion inside enter only returns from that lambda. Without this test the loop
        // would go on with a state that never opened.
        if (HasFatalFailure())
            return;
        auto nodes = treeWith(state.ready, state.windows);
        // treeWith() returns its last tree after a timeout without failing, so the match is tested
        // here.
        ASSERT_TRUE(std::any_of(nodes.begin(), nodes.end(), state.ready)) << "the state never showed";
        expectEveryControlNamed(nodes);
        expectEveryNameReadOnce(nodes);
        state.check(nodes);
        if (HasFatalFailure())
            return;
        // What the unnamed hold, for the failure's reader.
        const auto app = application(state.windows);
        // Only prints, since expectEveryControlNamed() has recorded the failure by now. The
        // children are asked for live, so they may differ from the tree read earlier.
        for (const Node& node : nodes)
            if (needsName(node) && (node.name.empty() || isTypeName(node.name)))
                for (const auto& [name, child] : bus->children(app.first, node.path)) {
                    const Node inside = bus->read(name, child);
                    fprintf(stderr, "%s: the unnamed %s holds a %s '%s'\n", state.what, node.role.c_str(),
                            inside.role.c_str(), inside.name.c_str());
                }
        // Closes what enter opened, so that its nodes don't turn up in the next state's tree.
        state.leave();
        if (HasFatalFailure())
            return;
    }
}

// A reader runs a tab row's and a group header's action as a click runs
// them: the header folds and unfolds its group, and says which it is; the
// row shows its tab, which then reads as the selected one.
TEST_F(AccessibilityTest, TabRowsAndGroupHeadersActOnAReadersAction) {
    openWindow(false, 1280, 820);
    window_->set_title("Orvo");
    load("a");
    auto other = store().newTab(page("b"), false);
    const auto group = store().newGroup(*other);
    const auto collapsed = [&] {
        // Looked up by id in the store, because `group` is the value newGroup() returned and
        // doesn't follow later changes. A group that is gone counts as not collapsed.
        for (const auto& g : store().groups.get())
            if (g.id == group.id)
                return g.collapsed;
        return false;
    };
    const auto app = application();
    const auto header = [](bool expanded) {
        return [expanded](const Node& node) { return isGroupHeader(node) && node.has(expandedState) == expanded; };
    };

    // The first round finds the header expanded and folds it, and the second finds it collapsed
    // and unfolds it. The group ends open, so its tab's row is there for the second half of the
    // test.
    for (const bool fold : {true, false}) {
        SCOPED_TRACE(fold ? "folding" : "unfolding");
        auto nodes = treeWith(header(fold));
        const auto found = std::find_if(nodes.begin(), nodes.end(), header(fold));
        ASSERT_NE(found, nodes.end()) << "no group header that reads as " << (fold ? "expanded" : "collapsed");
        EXPECT_TRUE(found->has(expandableState));
        EXPECT_FALSE(bus->actions(app.first, found->path).empty()) << "the header offers a reader no action";
        // Index 0 is the first action of the header, and the check above has made sure that the
        // list isn't empty.
        ASSERT_TRUE(bus->act(app.first, found->path, 0));
        EXPECT_TRUE(runMainLoopUntil([&] { return collapsed() == fold; }, test::patience));
        // The store and the accessibility tree are checked apart, since a group could fold while
        // the header still tells a reader the old state. Assigning `nodes` also ends the use of
        // `found`.
        nodes = treeWith(header(!fold));
        EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), header(!fold))) << "the header's state did not follow";
    }

    // Any tab row but Page a's is the other tab, so the test needn't know how that row is titled
    // before its page has been shown.
    auto nodes = treeWith([](const Node& node) { return node.role == "tab" && node.name != "Page a"; });
    expectOnlyTabSelected(nodes, "Page a");
    const auto row = std::find_if(nodes.begin(), nodes.end(),
                                  [](const Node& node) { return node.role == "tab" && node.name != "Page a"; });
    ASSERT_NE(row, nodes.end()) << "the other tab's row does not read as a tab";
    EXPECT_FALSE(bus->actions(app.first, row->path).empty()) << "the row offers a reader no action";
    ASSERT_TRUE(bus->act(app.first, row->path, 0));
    EXPECT_TRUE(runMainLoopUntil([&] { return store().active() == other; }, test::patience))
        << "the row's action did not show its tab";
    // Copied, because `row` points into `nodes`, which the next line replaces.
    const std::string shown = row->name;
    nodes = treeWith([&](const Node& node) { return node.name == shown && node.has(selectedState); });
    expectOnlyTabSelected(nodes, shown);
}

// Tab through the top row meets its controls from left to right, the
// notch's in their place between the bar's two groups, and the resting
// address as one stop: the order a sighted user reads them in, whatever
// the notch's place in the window's widgets.
TEST_F(AccessibilityTest, TheTopRowTakesTheKeysFromLeftToRight) {
    openWindow(false, 1280, 820);
    load("a");
    // The second page gives Back somewhere to go, so the button can take the focus and be the
    // first stop.
    load("b");
    Gtk::Widget& first = view().column().newTabButton();
    // Starts in the tab column, ahead of the top row, and waits until the window really has the
    // focus there.
    first.grab_focus();
    ASSERT_TRUE(runMainLoopUntil([&] { return window_->get_focus() == &first; }, test::patience));
    auto& pill = view().notch().body()->pill();
    auto& nav = bar().navButtons();
    Gtk::Widget* const expected[] = {&nav.backButton(),
                                     &nav.reloadButton(),
                                     pill.siteInfoPlace().get_first_child(),
                                     &pill.addressButton(),
                                     &pill.readerButton(),
                                     &pill.bookmarkButton(),
                                     &bar().shelfMenu(),
                                     &bar().assistantButton(),
                                     &bar().moreMenu()};
    std::vector<Gtk::Widget*> row;
    // The walk normally ends at the page's card. The limit of 40 steps keeps a focus that circles
    // elsewhere from running forever.
    for (int step = 0; step < 40; ++step) {
        ASSERT_TRUE(window_->child_focus(Gtk::DirectionType::TAB_FORWARD));
        Gtk::Widget* focus = window_->get_focus();
        ASSERT_NE(focus, nullptr);
        if (focus->is_ancestor(view().card()))
            break;
        // Stops in the tab column come before the top row and aren't part of the order tested.
        if (focus->is_ancestor(view().column()))
            continue;
        row.push_back(focus);
    }
    std::vector<Gtk::Widget*> stops;
    // The focus may land on a widget inside a control, so a stop counts for the control that
    // contains it. A control with two stops inside appears twice and breaks the comparison, which
    // is how the address is held to one. Stops outside the expected controls are left out, but the
    // failure's message counts them.
    for (Gtk::Widget* focus : row)
        for (Gtk::Widget* control : expected)
            if (control && (focus == control || focus->is_ancestor(*control)))
                stops.push_back(control);
    EXPECT_EQ(stops, std::vector<Gtk::Widget*>(std::begin(expected), std::end(expected)))
        << "the top row took " << row.size() << " stops in another order";
}

TEST_F(AccessibilityTest, TheWindowsControlsAreNamedAndItsFieldsAreEditableText) {
    openWindow(false, 1280, 820);
    window_->set_title("Orvo");
    load("a");
    // The find bar and the command bar are open together, so one reading of the tree covers both
    // fields.
    view().state().findOpen.update(true);
    view().state().commandOpen.update(true);

    const auto address = [](const Node& node) { return node.name == "Address or search"; };
    auto nodes = treeWith(address);
    expectEveryControlNamed(nodes);
    for (const char* name : {"Address or search", "Find in page"}) {
        const Node* field = named(nodes, name);
        ASSERT_NE(field, nullptr) << name << " is not in the tree";
        EXPECT_TRUE(field->has(editableState)) << name;
        // Both roles are accepted for a one-line text field; the editable state above is what
        // tells a reader that it can type there.
        EXPECT_TRUE(field->role == "text box" || field->role == "entry") << name << " is a " << field->role;
    }
    for (const char* name : {"More", "Shelf", "Tavvi"}) {
        const Node* button = named(nodes, name);
        ASSERT_NE(button, nullptr) << name << " is not in the tree";
    }
    const Node* row = named(nodes, "Page a");
    ASSERT_NE(row, nullptr) << "the tab's row is not in the tree under its title";
    EXPECT_EQ(row->role, "tab");

    // The library, with its search field.
    view().state().commandOpen.update(false);
    view().state().findOpen.update(false);
    // The two fields are closed first, so the tree read next belongs to the library and not to
    // them.
    store().librarySection.set(LibrarySection::history);
    const auto search = [](const Node& node) { return node.name == "Search history"; };
    nodes = treeWith(search);
    expectEveryControlNamed(nodes);
    const Node* field = named(nodes, "Search history");
    ASSERT_NE(field, nullptr) << "the library's search field is not in the tree";
    EXPECT_TRUE(field->has(editableState));
    for (const char* name : {"History", "Bookmarks", "Recently closed", "Back to the page"})
        EXPECT_NE(named(nodes, name), nullptr) << name << " is not in the tree";
    // A list's item reads as its row shows it: under the day's heading,
    // title, site and time.
    const auto rowOfA = [](const Node& node) {
        // The time follows the last comma and changes from run to run, so only the text before it
        // is compared.
        return node.role == "list item" && node.name.rfind("TODAY, Page a, 127.0.0.1, ", 0) == 0;
    };
    // The search field can be in the tree before the list has its rows, so the tree is waited for
    // again with the row as the condition.
    nodes = treeWith(rowOfA);
    EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), rowOfA)) << "no list item reads as the row of Page a";
}

TEST_F(AccessibilityTest, TheImportWindowsOptionsAreNamedCheckBoxesWithTheirState) {
    openWindow(false, 1280, 820);
    window_->set_title("Orvo");
    ImportWindow::shared().show(std::nullopt, window_.get());
    auto* importView = ImportWindow::shared().view();
    ASSERT_NE(importView, nullptr);
    // The role is part of the match, so another node that reads "Bookmarks", such as a label,
    // isn't taken for the option.
    const auto bookmarks = [](const Node& node) { return node.name == "Bookmarks" && node.role == "checkbox"; };
    // Two windows, the browser's and the import window beside it.
    auto nodes = treeWith(bookmarks, 2);
    expectEveryControlNamed(nodes);
    const Node* option = nullptr;
    for (const Node& node : nodes)
        if (bookmarks(node))
            option = &node;
    // Before the assertion fails, prints the nodes with a similar name, which shows whether the
    // option is missing or has another role or wording.
    if (!option)
        for (const Node& node : nodes)
            if (node.name.find("ookmark") != std::string::npos)
                fprintf(stderr, "import node %s '%s'\n", node.role.c_str(), node.name.c_str());
    ASSERT_NE(option, nullptr);
    EXPECT_TRUE(option->has(checkedState)) << "the option is on, and says so";
    // The import window is shared and outlives this test, so it is closed here and doesn't stay
    // open for the next.
    ImportWindow::shared().window()->close();
}

}  // namespace
}  // namespace orvo
