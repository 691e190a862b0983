#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace orvo {

// The GType of Orvo's web views: a WebKitWebView that keeps the dialogs
// WebKit draws over its page (a script's alert, confirm and prompt, the
// question on leaving a page, the login a site asks for) in the middle of
// the page, holding the keys while they are up.
//
// WebKitGTK 6.0 places a dialog's box by adding the centring offset to
// wherever the box was before, so every new size of the page (a window
// resize, each frame of a panel sliding in beside it) moves the box further
// to the bottom right, until it has left the page and the page stays dimmed
// with nothing to answer. The view puts the box back in the middle each
// time it is laid out. A dialog is answered with the keys: the keyboard
// focus given to the page goes into its dialog, and Escape cancels the
// login dialog as its Cancel button does (the script dialogs have Escape
// of their own).
namespace PageView {

// Made with the construct properties of a WebKitWebView.
GType type();

// The dialog shown over the page now, if any.
GtkWidget* dialog(GtkWidget* view);
// Whether `dialog` is the login a site asks for.
bool isLogin(GtkWidget* dialog);
// The dialog's box, where its text and buttons are; the rest of the dialog
// dims the page.
GtkWidget* dialogBox(GtkWidget* dialog);

}  // namespace PageView

}  // namespace orvo
