// A page is given each key before the window, and a key it does not use goes
// back to the window, which then acts on it (Ctrl+F opens the find bar). The
// UI process hears of a key the page did not use, as WebKit hands it back,
// but of one the page used it hears nothing: it can't tell a page that used
// Ctrl+F (a web editor's own find) from one that has not yet answered. So for
// every key typed with Control or Alt, this tells the UI process how the page
// answered it, once it has.
//
// Listeners in the module's own script world see each such key as the page
// is given it, before the page's own listeners: its keydown, and its keypress
// when it has one. A page claims a key by cancelling either (an editor may
// open its own search box from its keypress handler), and WebKit then keeps
// the key. Both come within the one turn of the web process's loop that
// hands the key to the page, the keypress right after the keydown and only
// when the keydown was not cancelled; some keys have none. So once that turn
// is over, this sends once per key whether the page cancelled its keydown or
// its keypress. The page can't reach the listeners, nor make a key they see:
// a key the page makes itself is not trusted and is not told.

#include "webprocess/KeyAnswers.h"

#include <map>
#include <memory>

#include "webprocess/PageKeyMessage.h"

namespace orvo {
namespace {

struct Watch {
    WebKitWebProcessExtension* extension = nullptr;
    WebKitScriptWorld* world = nullptr;
};

Watch& watch() {
    static Watch shared;
    return shared;
}

// A key given to a page, until the page is done with it: its keydown, and
// its keypress once the page has been given that.
struct Given {
    guint64 page = 0;
    JSCValue* event = nullptr;
    JSCValue* press = nullptr;
};

// The key each page is being given, by page, until it is told.
std::map<guint64, Given*>& handling() {
    static std::map<guint64, Given*> keys;
    return keys;
}

bool booleanOf(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    const bool yes = value && jsc_value_to_boolean(value);
    g_clear_object(&value);
    return yes;
}

gboolean tell(gpointer data) {
    std::unique_ptr<Given> given(static_cast<Given*>(data));
    if (auto at = handling().find(given->page); at != handling().end() && at->second == given.get())
        handling().erase(at);
    WebKitWebPage* page = webkit_web_process_extension_get_page(watch().extension, given->page);
    JSCValue* key = jsc_value_object_get_property(given->event, "key");
    char* text = key && jsc_value_is_string(key) ? jsc_value_to_string(key) : nullptr;
    if (page && text && g_utf8_validate(text, -1, nullptr)) {
        const bool used = booleanOf(given->event, "defaultPrevented") ||
                          (given->press && booleanOf(given->press, "defaultPrevented"));
        GVariant* answer = g_variant_new(PageKeyMessage::type, text, booleanOf(given->event, "ctrlKey"),
                                         booleanOf(given->event, "altKey"), used);
        webkit_web_page_send_message_to_view(page, webkit_user_message_new(PageKeyMessage::name, answer), nullptr,
                                             nullptr, nullptr);
    }
    g_free(text);
    g_clear_object(&key);
    g_object_unref(given->event);
    g_clear_object(&given->press);
    return G_SOURCE_REMOVE;
}

void noteKey(JSCValue* event, gpointer page) {
    auto* given = new Given{*static_cast<guint64*>(page), JSC_VALUE(g_object_ref(event))};
    handling()[given->page] = given;
    // Ahead of the page's own timers and work: what matters is only that the
    // turn handling the key is over.
    g_idle_add_full(G_PRIORITY_HIGH, &tell, given, nullptr);
}

void notePress(JSCValue* event, gpointer page) {
    const auto at = handling().find(*static_cast<guint64*>(page));
    if (at != handling().end() && !at->second->press)
        at->second->press = JSC_VALUE(g_object_ref(event));
}

// Each frame's new window gets the listener, in the module's world, before
// any script of the page runs in it.
void onWindowObjectCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, watch().world);
    if (!context)
        return;
    const auto function = [&](GCallback callback) {
        auto* id = g_new(guint64, 1);
        *id = webkit_web_page_get_id(page);
        return jsc_value_new_function(context, nullptr, callback, id, g_free, G_TYPE_NONE, 1, JSC_TYPE_VALUE);
    };
    JSCValue* note = function(G_CALLBACK(&noteKey));
    JSCValue* pressed = function(G_CALLBACK(&notePress));
    JSCValue* install = jsc_context_evaluate(context, R"((note, notePress) => {
  if (globalThis.keysWatched)
    return;
  globalThis.keysWatched = true;
  addEventListener('keydown', (event) => {
    if (event.isTrusted && (event.ctrlKey || event.altKey))
      note(event);
  }, true);
  addEventListener('keypress', (event) => {
    if (event.isTrusted && (event.ctrlKey || event.altKey))
      notePress(event);
  }, true);
})", -1);
    if (install && jsc_value_is_function(install)) {
        JSCValue* done =
            jsc_value_function_call(install, JSC_TYPE_VALUE, note, JSC_TYPE_VALUE, pressed, G_TYPE_NONE);
        g_clear_object(&done);
    }
    g_clear_object(&install);
    g_object_unref(pressed);
    g_object_unref(note);
    g_object_unref(context);
}

}  // namespace

void watchKeyAnswers(WebKitWebProcessExtension* extension, WebKitScriptWorld* world) {
    watch() = Watch{extension, world};
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(&onWindowObjectCleared),
                     nullptr);
}

}  // namespace orvo
