#pragma once

#include <webkit/webkit.h>

namespace orvo::FailedAnswer {

// An HTTP answer that is not a success: a server's or a proxy's refusal, an
// error, a tunnel the proxy wouldn't open. It is never the file asked for,
// whatever its type.
bool is(WebKitURIResponse* response);

// The main frame's load is stopped at such an answer that the view can't
// show (a proxy's refusal has no body at all): the view keeps what its
// failure page will say until the load fails.
void stopAt(WebKitWebView* view, WebKitURIResponse* response);

// For the view's failed load: when it is the stop at a failed answer, shows
// the engine's failure page naming the answer, made the way the engine makes
// its own, and returns true.
bool showFailure(WebKitWebView* view, const char* uri, const GError* error);

// A new load of the view starts with no failed answer.
void forget(WebKitWebView* view);

}  // namespace orvo::FailedAnswer
