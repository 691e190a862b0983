#include <algorithm>
#include <iterator>

#include "core/BrowserTab.h"

// The page's own context menu. Its stock items run inside the web process,
// where nothing marks them as the user's: at the navigation's decision its
// Back looks exactly like a script's history.back(), and the visits they
// lead to would be taken for ones the page made. The tab puts items of its
// own in place of Back, Forward, Reload and Stop that run its own commands,
// so they count as the window's do. Open Link loads the link into the frame
// it targets, which only the engine can do: it stays, and the tab takes the
// navigation to that link as the user's. Open Link in New Window becomes
// Open Link in New Tab, which opens the link in a background tab.
namespace orvo {
namespace {

struct PageMenuCommand {
    WebKitContextMenuAction stock;
    const char* name;
    // The engine's own label, looked up in its catalogue so that the item
    // reads as the one it replaces in the user's language.
    const char* label;
    void (BrowserTab::*run)();
};

constexpr PageMenuCommand pageMenuCommands[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, "orvo-go-back", "_Back", &BrowserTab::goBack},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, "orvo-go-forward", "_Forward", &BrowserTab::goForward},
    {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, "orvo-reload", "_Reload", &BrowserTab::reload},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, "orvo-stop", "_Stop", &BrowserTab::stop},
};

constexpr const char* engineCatalogue = "WebKitGTK-6.0";

constexpr const char* openLinkInNewTab = "Open Link in New _Tab";

// What an item's action holds: the tab, while it lives (the menu belongs to
// the view, which may outlive the tab), and the command to run.
struct PageMenuTarget {
    Weak<BrowserTab> tab;
    void (BrowserTab::*run)();
};

void onPageMenuActivate(GSimpleAction*, GVariant*, gpointer data) {
    const auto* target = static_cast<const PageMenuTarget*>(data);
    if (BrowserTab* tab = target->tab.get())
        (tab->*target->run)();
}

// What the stock Open Link's action holds: the tab, while it lives, and
// the link the menu was opened on.
struct OpenLinkTarget {
    Weak<BrowserTab> tab;
    Url link;
};

void onOpenInNewTabActivate(GSimpleAction*, GVariant*, gpointer data) {
    const auto* target = static_cast<const OpenLinkTarget*>(data);
    if (BrowserTab* tab = target->tab.get(); tab && tab->onOpenInNewTab)
        tab->onOpenInNewTab(target->link);
}

}  // namespace

gboolean BrowserTab::onContextMenu(WebKitWebView*,
                                   WebKitContextMenu* menu,
                                   WebKitHitTestResult* hit,
                                   gpointer self) {
    static_cast<BrowserTab*>(self)->takeOverPageMenu(menu, hit);
    return FALSE;
}

void BrowserTab::takeOverPageMenu(WebKitContextMenu* menu, WebKitHitTestResult* hit) {
    // A link chosen from an earlier menu that led nowhere is no longer
    // the user's.
    linkFromMenu_.reset();
    const guint count = webkit_context_menu_get_n_items(menu);
    for (guint position = 0; position < count; ++position) {
        WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, position);
        const auto stock = webkit_context_menu_item_get_stock_action(item);
        if (stock == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK) {
            markLinkFromMenu(item, hit);
            continue;
        }
        if (stock == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW) {
            if (WebKitContextMenuItem* replacement = openInNewTabItem(hit)) {
                webkit_context_menu_remove(menu, item);
                webkit_context_menu_insert(menu, replacement, static_cast<gint>(position));
            }
            continue;
        }
        const auto* command = std::find_if(std::begin(pageMenuCommands), std::end(pageMenuCommands),
                                           [&](const PageMenuCommand& c) { return c.stock == stock; });
        if (command == std::end(pageMenuCommands))
            continue;
        // The engine enables its items as the page's state asks; ours follow.
        GAction* stockAction = webkit_context_menu_item_get_gaction(item);
        GSimpleAction* action = g_simple_action_new(command->name, nullptr);
        g_simple_action_set_enabled(action, !stockAction || g_action_get_enabled(stockAction));
        g_signal_connect_data(
            action, "activate", G_CALLBACK(onPageMenuActivate), new PageMenuTarget{weak(), command->run},
            [](gpointer data, GClosure*) { delete static_cast<PageMenuTarget*>(data); }, GConnectFlags(0));
        WebKitContextMenuItem* replacement = webkit_context_menu_item_new_from_gaction(
            G_ACTION(action), g_dgettext(engineCatalogue, command->label), nullptr);
        g_object_unref(action);
        webkit_context_menu_remove(menu, item);
        webkit_context_menu_insert(menu, replacement, static_cast<gint>(position));
    }
}

// The engine's item asks for a new window as a page's script would, which
// the limit on a page's windows may then hold back; the user's pick opens
// the link in a background tab straight away, every time.
WebKitContextMenuItem* BrowserTab::openInNewTabItem(WebKitHitTestResult* hit) {
    const char* uri = hit ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
    auto link = uri ? Url::parse(uri) : std::nullopt;
    if (!link)
        return nullptr;
    GSimpleAction* action = g_simple_action_new("orvo-open-link-in-new-tab", nullptr);
    g_signal_connect_data(
        action, "activate", G_CALLBACK(onOpenInNewTabActivate), new OpenLinkTarget{weak(), std::move(*link)},
        [](gpointer data, GClosure*) { delete static_cast<OpenLinkTarget*>(data); }, GConnectFlags(0));
    WebKitContextMenuItem* item =
        webkit_context_menu_item_new_from_gaction(G_ACTION(action), openLinkInNewTab, nullptr);
    g_object_unref(action);
    return item;
}

// The engine runs the item's own action when the user picks it, and the
// handler added here runs first: the navigation to the link that follows is
// the user's, however the frame it loads in then sends the tab on.
void BrowserTab::markLinkFromMenu(WebKitContextMenuItem* item, WebKitHitTestResult* hit) {
    GAction* action = webkit_context_menu_item_get_gaction(item);
    const char* uri = hit ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
    auto link = uri ? Url::parse(uri) : std::nullopt;
    if (!action || !link)
        return;
    g_signal_connect_data(
        action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
            const auto* target = static_cast<const OpenLinkTarget*>(data);
            if (BrowserTab* tab = target->tab.get())
                tab->linkFromMenu_ = target->link;
        }),
        new OpenLinkTarget{weak(), std::move(*link)},
        [](gpointer data, GClosure*) { delete static_cast<OpenLinkTarget*>(data); }, GConnectFlags(0));
}

}  // namespace orvo
