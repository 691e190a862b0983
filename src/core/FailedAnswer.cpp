/*
 * Carries the message about a refused HTTP answer from the moment a load is stopped to the moment
 * the view reports that load as failed. The text is attached to the view itself, which frees it
 * when it is replaced, cleared or destroyed.
 */
#include "core/FailedAnswer.h"

#include <string>

#include <libsoup/soup.h>

namespace orvo::FailedAnswer {

namespace {

constexpr const char* key = "orvo-failed-answer";

}  // namespace

bool is(WebKitURIResponse* response) {
    const char* uri = webkit_uri_response_get_uri(response);
    const bool http = uri && (g_str_has_prefix(uri, "http:") || g_str_has_prefix(uri, "https:"));
    // Success is 200 to 299, so a 404 counts as failed, while a file: address never does.
    return http && !SOUP_STATUS_IS_SUCCESSFUL(webkit_uri_response_get_status_code(response));
}

void stopAt(WebKitWebView* view, WebKitURIResponse* response) {
    const guint status = webkit_uri_response_get_status_code(response);
    const std::string text =
        "The server answered " + std::to_string(status) + " " + soup_status_get_phrase(status) + ".";
    g_object_set_data_full(G_OBJECT(view), key, g_markup_escape_text(text.c_str(), -1), g_free);
}

bool showFailure(WebKitWebView* view, const char* uri, const GError* error) {
    auto* text = static_cast<const char*>(g_object_get_data(G_OBJECT(view), key));
    if (!text || !uri ||
        !g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
        forget(view);
        return false;
    }
    // Copied into the page first, because forget() frees the text.
    const std::string page = std::string("<html><body>") + text + "</body></html>";
    forget(view);
    webkit_web_view_load_alternate_html(view, page.c_str(), uri, nullptr);
    return true;
}

void forget(WebKitWebView* view) {
    g_object_set_data(G_OBJECT(view), key, nullptr);
}

}  // namespace orvo::FailedAnswer
