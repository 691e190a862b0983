#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <webkit/webkit.h>

#include "platform/Url.h"

// The scripts that a tab runs in its page. They run in the page's web process
// (by the module of src/webprocess), in a script world of their own apart
// from the page's own scripts, and in the main frame only.
namespace orvo::PageScripts {

// The rendered text of the body, or "" when the document has none.
extern const char* const pageTextScript;
// JSON: null, or the reader's article as {"title": text, "blocks": [[tag, text], ...]}.
extern const char* const readerExtractionScript;
// JSON: the page's declared icons, largest first, at most four, as absolute URLs.
extern const char* const faviconFinderScript;

// Evaluates `script` and hands `done` its value when that is a string, else
// none (the script threw or returned something else, the page went away or
// was replaced by another load, or its web process ended). `done` runs once,
// on the main loop; the view is kept until then.
void evaluate(WebKitWebView* view, const char* script, std::function<void(std::optional<std::string>)> done);

// Calls `done` once the page's web process has handled what was sent to it
// before and has answered, or has gone: whatever that process reported
// before its answer (a load it began) has arrived by then. A process held
// by a question of the page's waits for the user's answer first.
void roundTrip(WebKitWebView* view, std::function<void()> done);

// The page text cut to `limit` user-perceived characters; "" on any failure.
void pageText(WebKitWebView* view, std::size_t limit, std::function<void(std::string)> done);

// Gives the keys to the page's first control in its Tab order (its last when
// not `forward`), as a page tabbed into from outside does, and tells `done`
// whether one took them: false for a page with nothing to focus, or on any
// failure.
void focusEdge(WebKitWebView* view, bool forward, std::function<void(bool)> done);

// How a page answered a key typed with Control or Alt, as the module in its
// web process tells once the page has handled it: the key as the page saw it
// ("f", "R"), the modifiers held, and whether the page used it.
struct KeyAnswer {
    std::string key;
    bool control = false;
    bool alt = false;
    bool used = false;
};
// The answer a message from a page's module carries, if it is one.
std::optional<KeyAnswer> keyAnswerOf(WebKitUserMessage* message);

// The icon URLs the page declares, in the finder's order; empty when the
// script's value is anything but a list of texts.
void declaredIcons(WebKitWebView* view, std::function<void(std::vector<std::string>)> done);
// The icon URLs in the finder script's answer; empty for anything but a
// JSON list of texts.
std::vector<std::string> iconsFromAnswer(std::string_view answer);

// The icons to try for a page at `page`: each declared text that parses as a
// URL, then "/favicon.ico" on the page's own scheme, host and port.
std::vector<Url> iconCandidates(const std::vector<std::string>& declared, const Url& page);

}  // namespace orvo::PageScripts
