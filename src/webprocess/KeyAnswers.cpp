// A page is given each key before the window, and a key it does not use goes
// back to the window, which then acts on it (Ctrl+F opens the find bar). The
// UI process hears of a key the page did not use, as WebKit hands it back,
// but of one the page used it hears nothing: it can't tell a page that used
// Ctrl+F (a web editor's own find) from one that has not yet answered. So for
// every key typed with Control or Alt, this tells the UI process how the page
// answered it, once it has.
//
// A listener in the module's own script world sees each such key as the page
// is given it, before the page's own listeners. Once the page's handling of
// the key is over (the next turn of the web process's loop: WebKit answers a
// key within the turn that hands it to the page), it sends whether the page
// cancelled the key's default. The page can't reach the listener, nor make a
// key it sees: a key the page makes itself is not trusted and is not told.

#include "webprocess/KeyAnswers.h"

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

// A key given to a page, until the page is done with it.
struct Given {
    guint64 page = 0;
    JSCValue* event = nullptr;
};

bool booleanOf(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    const bool yes = value && jsc_value_to_boolean(value);
    g_clear_object(&value);
    return yes;
}

gboolean tell(gpointer data) {
    std::unique_ptr<Given> given(static_cast<Given*>(data));
    WebKitWebPage* page = webkit_web_process_extension_get_page(watch().extension, given->page);
    JSCValue* key = jsc_value_object_get_property(given->event, "key");
    char* text = key && jsc_value_is_string(key) ? jsc_value_to_string(key) : nullptr;
    if (page && text && g_utf8_validate(text, -1, nullptr)) {
        GVariant* answer = g_variant_new(PageKeyMessage::type, text, booleanOf(given->event, "ctrlKey"),
                                         booleanOf(given->event, "altKey"),
                                         booleanOf(given->event, "defaultPrevented"));
        webkit_web_page_send_message_to_view(page, webkit_user_message_new(PageKeyMessage::name, answer), nullptr,
                                             nullptr, nullptr);
    }
    g_free(text);
    g_clear_object(&key);
    g_object_unref(given->event);
    return G_SOURCE_REMOVE;
}

void noteKey(JSCValue* event, gpointer page) {
    auto* given = new Given{*static_cast<guint64*>(page), JSC_VALUE(g_object_ref(event))};
    // Ahead of the page's own timers and work: what matters is only that the
    // turn handling the key is over.
    g_idle_add_full(G_PRIORITY_HIGH, &tell, given, nullptr);
}

// Each frame's new window gets the listener, in the module's world, before
// any script of the page runs in it.
void onWindowObjectCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, watch().world);
    if (!context)
        return;
    auto* id = g_new(guint64, 1);
    *id = webkit_web_page_get_id(page);
    JSCValue* note = jsc_value_new_function(context, nullptr, G_CALLBACK(&noteKey), id, g_free, G_TYPE_NONE, 1,
                                            JSC_TYPE_VALUE);
    JSCValue* install = jsc_context_evaluate(context, R"((note) => {
  if (globalThis.keysWatched)
    return;
  globalThis.keysWatched = true;
  addEventListener('keydown', (event) => {
    if (event.isTrusted && (event.ctrlKey || event.altKey))
      note(event);
  }, true);
})", -1);
    if (install && jsc_value_is_function(install)) {
        JSCValue* done = jsc_value_function_call(install, JSC_TYPE_VALUE, note, G_TYPE_NONE);
        g_clear_object(&done);
    }
    g_clear_object(&install);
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
