/*
 * Builds results pages for the four engines, so that tests can load them in a web view and read
 * them back. Each engine gets its own wrapper, class names and element order, since a reader has
 * to find results by those. Titles and snippets go in as raw HTML and only links are escaped, so a
 * test that needs a special character in a title must escape it itself.
 */
#pragma once

#include <string>
#include <vector>

#include "core/Prefs.h"

namespace orvo::test {

// One result of an engine's results page fixture.
struct FixtureResult {
    std::string title;
    std::string link;
    std::string snippet;
    std::string shown;  // what the page prints under the title; "" for none
};

// Works one character at a time, so an ampersand it has just written is not escaped again: a&"b
// becomes a&amp;&quot;b.
inline std::string escapedAttribute(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '"' ? std::string("&quot;") : c == '&' ? std::string("&amp;") : std::string(1, c);
    return out;
}

// A results page marked up the way `engine` marks up its results.
inline std::string resultsPage(Prefs::Engine engine,
                               const std::vector<FixtureResult>& results,
                               const std::string& extraBody = "") {
    std::string items;
    for (const auto& r : results) {
        const std::string href = escapedAttribute(r.link);
        // The text after the address imitates a breadcrumb, so a reader must take the address
        // apart from it.
        const std::string cite = r.shown.empty() ? "" : "<cite>" + r.shown + " \xE2\x80\xBA page</cite>";
        switch (engine) {
            case Prefs::Engine::google:
                items += "<div class=\"MjjYud\"><div class=\"g\"><a href=\"" + href + "\"><h3>" + r.title +
                         "</h3>" + cite + "</a><div>" + r.snippet + "</div></div></div>";
                break;
            case Prefs::Engine::bing:
                items += "<li class=\"b_algo\"><h2><a href=\"" + href + "\">" + r.title + "</a></h2>" + cite +
                         "<p>" + r.snippet + "</p></li>";
                break;
            // Leaves out the cite element, so a shown address set on a result is ignored for this
            // engine.
            case Prefs::Engine::duckduckgo:
                items += "<div class=\"result\"><h2 class=\"result__title\"><a href=\"" + href + "\">" +
                         r.title + "</a></h2><div class=\"result__snippet\">" + r.snippet + "</div></div>";
                break;
            case Prefs::Engine::ecosia:
                items += "<article data-testid=\"result\"><h2><a href=\"" + href + "\">" + r.title +
                         "</a></h2>" + cite + "<p>" + r.snippet + "</p></article>";
                break;
        }
    }
    // Ecosia and DuckDuckGo share the plain section wrapper.
    const std::string list = engine == Prefs::Engine::google ? "<div id=\"search\">" + items + "</div>"
                             : engine == Prefs::Engine::bing ? "<ol id=\"b_results\">" + items + "</ol>"
                                                             : "<section>" + items + "</section>";
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>results</title></head><body>"
           "<header><a href=\"/\">engine</a></header>" +
           list + extraBody + "</body></html>";
}

}  // namespace orvo::test
