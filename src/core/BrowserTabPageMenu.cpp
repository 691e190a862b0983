#include <algorithm>
#include <iterator>

#include "core/BrowserTab.h"

// The page's own context menu. Its stock Back, Forward, Reload and Stop run
// inside the web process, where nothing marks them as the user's: at the
// navigation's decision they look exactly like a script's history.back(),
// and the visits they lead to would be taken for ones the page made. The tab
// puts items of its own in their place that run its own commands, so they
// count as the window's Back, Forward and Reload do.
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

}  // namespace

gboolean BrowserTab::onContextMenu(WebKitWebView*,
                                   WebKitContextMenu* menu,
                                   WebKitHitTestResult*,
                                   gpointer self) {
    static_cast<BrowserTab*>(self)->takeOverPageMenu(menu);
    return FALSE;
}

void BrowserTab::takeOverPageMenu(WebKitContextMenu* menu) {
    const guint count = webkit_context_menu_get_n_items(menu);
    for (guint position = 0; position < count; ++position) {
        WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, position);
        const auto stock = webkit_context_menu_item_get_stock_action(item);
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

}  // namespace orvo
