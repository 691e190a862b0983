// The module that WebKit loads into every web process of the browser. It runs
// the scripts the UI process sends to a page in the page's main frame, in a
// script world of its own, and answers with the script's value when that is a
// string. The UI process thus never holds a script value of its own, and so
// never starts a JavaScript engine.
//
// Only the request it knows is handled; every other message is left to
// whoever else may handle it, and so answered as unhandled. The page has no
// way to reach the UI process through this module: it sends nothing but a
// reply to the UI's own request and, for the keys the user types, how the
// page answered them (KeyAnswers.cpp).

#include <cstring>

#include <webkit/webkit-web-process-extension.h>

#include "webprocess/KeyAnswers.h"
#include "webprocess/PageScriptMessage.h"

namespace {

// One world for the process's life, shared by all its pages: the page's own
// scripts can't see into it, and so can't change what our scripts see of the
// language's globals or of the DOM's prototypes.
WebKitScriptWorld* scriptWorld() {
    static WebKitScriptWorld* world = webkit_script_world_new_with_name("orvo");
    return world;
}

void noteThrown(JSCContext*, JSCException*, gpointer thrown) {
    // Not thrown on: the exception ends with the evaluation.
    *static_cast<bool*>(thrown) = true;
}

// The text of a string value as UTF-8. A lone half of a surrogate pair has no
// UTF-8 form, and the conversion would end the text there, so it becomes
// U+FFFD first, by the world's own String.prototype.toWellFormed, which the
// page can't reach. Free it with g_free.
char* utf8Of(JSCContext* context, JSCValue* string) {
    JSCValue* wellFormed = nullptr;
    if (JSCValue* convert = jsc_context_evaluate(context, "(text) => text.toWellFormed()", -1)) {
        if (jsc_value_is_function(convert))
            wellFormed = jsc_value_function_call(convert, JSC_TYPE_VALUE, string, G_TYPE_NONE);
        g_object_unref(convert);
    }
    char* chars = jsc_value_to_string(wellFormed && jsc_value_is_string(wellFormed) ? wellFormed : string);
    g_clear_object(&wellFormed);
    // GVariant takes valid UTF-8 only.
    if (chars && !g_utf8_validate(chars, -1, nullptr)) {
        char* valid = g_utf8_make_valid(chars, -1);
        g_free(chars);
        chars = valid;
    }
    return chars;
}

// The script's value when it is a string, else null. Free it with g_free.
char* evaluate(WebKitWebPage* page, const char* script) {
    // Deprecated for frames that may live in another process; this browser
    // keeps a page's frames in one process, where the main frame is here.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!frame)
        return nullptr;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, scriptWorld());
    if (!context)
        return nullptr;
    bool thrown = false;
    jsc_context_push_exception_handler(context, &noteThrown, &thrown, nullptr);
    JSCValue* value = jsc_context_evaluate(context, script, -1);
    char* text = nullptr;
    if (value && !thrown && jsc_value_is_string(value))
        text = utf8Of(context, value);
    jsc_context_pop_exception_handler(context);
    g_clear_object(&value);
    g_object_unref(context);
    return text;
}

gboolean onMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    using namespace orvo;
    if (std::strcmp(webkit_user_message_get_name(message), PageScriptMessage::name) != 0)
        return FALSE;
    GVariant* request = webkit_user_message_get_parameters(message);
    if (!request || !g_variant_is_of_type(request, G_VARIANT_TYPE(PageScriptMessage::requestType)))
        return FALSE;

    char* text = evaluate(page, g_variant_get_string(request, nullptr));
    GVariant* value = text ? g_variant_new_take_string(text) : nullptr;
    webkit_user_message_send_reply(
        message,
        webkit_user_message_new(PageScriptMessage::name, g_variant_new_maybe(G_VARIANT_TYPE_STRING, value)));
    return TRUE;
}

void onPageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(&onMessage), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(
    WebKitWebProcessExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(&onPageCreated), nullptr);
    orvo::watchKeyAnswers(extension, scriptWorld());
}
