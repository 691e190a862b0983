/*
 * Asks the user whether a page may use the camera or microphone and hands the choice back as a
 * bool. Installing registers the asking function with BrowserTab; it builds the dialog and returns
 * without waiting for the user. The choice arrives later through the dialog's response signal,
 * whose handler passes it to the function kept in Pending.
 */
#include "window/MediaPermissionPrompt.h"

#include <functional>
#include <memory>

#include <adwaita.h>

#include "core/BrowserTab.h"
#include "kit/KeyReturn.h"

namespace orvo {
namespace {

// Expects at least one flag to be set: with neither, the text names the microphone.
std::string devices(bool camera, bool microphone) {
    if (camera && microphone)
        return "your camera and microphone";
    return camera ? "your camera" : "your microphone";
}

struct Pending {
    std::function<void(bool)> answer;
};

void onResponse(AdwMessageDialog*, const char* response, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    if (pending->answer) {
        // Anything but Allow (Block, Escape, closing the window) refuses.
        auto answer = std::move(pending->answer);
        answer(g_strcmp0(response, "allow") == 0);
    }
}

void ask(OrvoWebView& webView,
         const std::string& host,
         bool camera,
         bool microphone,
         std::function<void(bool)> answer) {
    // A view outside any window has no GtkWindow as its root; the dialog then opens without a
    // parent.
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(webView.view()));
    GtkWindow* parent = root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
    const std::string heading = MediaPermissionPrompt::heading(camera, microphone);
    const std::string body = MediaPermissionPrompt::body(host, camera, microphone);
    GtkWidget* dialog = adw_message_dialog_new(parent, heading.c_str(), body.c_str());
    auto* adwDialog = ADW_MESSAGE_DIALOG(dialog);
    adw_message_dialog_add_responses(adwDialog, "block", "Block", "allow", "Allow", nullptr);
    adw_message_dialog_set_response_appearance(adwDialog, "allow", ADW_RESPONSE_SUGGESTED);
    adw_message_dialog_set_default_response(adwDialog, "block");
    // Closing the dialog or pressing Escape emits this response, so the page still gets its
    // refusal.
    adw_message_dialog_set_close_response(adwDialog, "block");
    // The signal connection owns Pending and deletes it when the handler goes away, so the handler
    // must not free it.
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(&onResponse), new Pending{std::move(answer)},
        [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, static_cast<GConnectFlags>(0));
    KeyReturn::returnTo(GTK_WINDOW(dialog), parent);
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace

void MediaPermissionPrompt::install() {
    BrowserTab::setMediaPrompt(&ask);
}

std::string MediaPermissionPrompt::heading(bool camera, bool microphone) {
    return "Use " + devices(camera, microphone) + "?";
}

std::string MediaPermissionPrompt::body(const std::string& host, bool camera, bool microphone) {
    // An empty host gives "This page wants to use your camera."
    const std::string site = host.empty() ? std::string("This page") : "\u201C" + host + "\u201D";
    return site + " wants to use " + devices(camera, microphone) + ".";
}

}  // namespace orvo
