/*
 * Reads the result list out of a search page in two halves: a script that runs in the page and
 * returns JSON text, and rows(), which turns that text into typed rows. read() joins the two and
 * hands the rows to a callback. The order of the items in a script row must match the indexes
 * rows() reads.
 */
#include "assistant/SearchResults.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include "core/BrowserTab.h"
#include "core/OrvoWebView.h"
#include "core/PageScripts.h"

namespace orvo {

// The selectors are joined into one query, so the headings come in document order, not in selector
// order. A link is taken once, and links to the engines' own hosts are passed over unless their
// path is /goto or /url. The snippet is the text of the box around the link, less the title. The 6
// and the 360 are written out in the script, so changing rowLimit or snippetLimit alone does not
// change what it returns.
const char* const SearchResults::script = R"JS((() => {
  const selectors = [
    "#search a h3",
    "#rso a h3",
    "#rso a:has(h3) h3",
    "a[jsname] h3",
    "li.b_algo h2 a",
    "article[data-testid=\"result\"] h2 a",
    ".result__title a",
    "[data-test-id=\"mainline-result-web\"] a h2",
  ];
  const matching = () => {
    try {
      return document.querySelectorAll(selectors.join(","));
    } catch (e) {
      // An engine without :has() still reads the other selectors.
      return document.querySelectorAll(selectors.filter((s) => !s.includes(":has(")).join(","));
    }
  };
  const wellFormed = (text) => {
    let out = "";
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c >= 0xd800 && c <= 0xdbff) {
        const d = i + 1 < text.length ? text.charCodeAt(i + 1) : 0;
        if (d >= 0xdc00 && d <= 0xdfff) {
          out += text[i] + text[i + 1];
          i++;
        } else {
          out += "\ufffd";
        }
      } else if (c >= 0xdc00 && c <= 0xdfff) {
        out += "\ufffd";
      } else {
        out += text[i];
      }
    }
    return out;
  };
  const cut = (text, units) => {
    let out = text.slice(0, units);
    const last = out.length ? out.charCodeAt(out.length - 1) : 0;
    if (out.length < text.length && last >= 0xd800 && last <= 0xdbff) out = out.slice(0, -1);
    return out;
  };
  const visible = (element) => (element ? element.innerText || element.textContent || "" : "");
  const engineHost = /(^|\.)(google|bing|duckduckgo|ecosia)\./;
  const taken = new Set();
  const rows = [];
  for (const h of matching()) {
    const a = h.closest("a") || h;
    const link = typeof a.href === "string" ? a.href : "";
    if (!/^https?:/.test(link) || taken.has(link)) continue;
    let address = null;
    try {
      address = new URL(link);
    } catch (e) {
      continue;
    }
    if (address.pathname !== "/goto" && address.pathname !== "/url" && engineHost.test(address.hostname)) continue;
    taken.add(link);
    const box = a.closest("div.MjjYud, div.g, li.b_algo, article, .result") || a.parentElement;
    const cite = box ? box.querySelector("cite") : null;
    const shown = cite ? visible(cite).split(" ")[0].trim() : "";
    const title = wellFormed(visible(h).trim());
    const snippet = wellFormed(visible(box).replace(title, "").replace(/\s+/g, " ").trim());
    rows.push([title, link, cut(snippet, 360), wellFormed(shown)]);
    if (rows.length >= 6) break;
  }
  return JSON.stringify(rows);
})())JS";

namespace {

// Puts U+FFFD in place of bytes that aren't UTF-8. GLib replaces NUL bytes as well, so building
// the string from a C pointer cuts nothing off. The buffer is GLib's and has to go back through
// g_free().
std::string validText(const std::string& text) {
    char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(valid);
    g_free(valid);
    return out;
}

}  // namespace

std::vector<SearchResults::Row> SearchResults::rows(std::string_view json) {
    std::vector<Row> rows;
    // The `false` turns exceptions off: text that isn't JSON gives a discarded value, which is no
    // array and so ends in no rows.
    const auto value = nlohmann::json::parse(json, nullptr, false);
    if (!value.is_array())
        return rows;
    for (const auto& element : value) {
        // The size is tested before any indexing, since reading a const array past its end is
        // undefined.
        if (!element.is_array() || element.size() < 3)
            continue;
        if (!element[0].is_string() || !element[1].is_string())
            continue;
        const std::string title = validText(element[0].get<std::string>());
        auto url = Url::parse(element[1].get<std::string>());
        if (title.empty() || !url)
            continue;
        Row row{title, std::move(*url), {}, std::nullopt};
        // Title and link are required, the snippet and shown address are not: a number as the
        // third item leaves the snippet empty and keeps the row.
        if (element[2].is_string())
            row.snippet = validText(element[2].get<std::string>());
        if (element.size() > 3 && element[3].is_string() && !element[3].get<std::string>().empty())
            row.shown = Url::parse(element[3].get<std::string>());
        rows.push_back(std::move(row));
    }
    return rows;
}

void SearchResults::read(const BrowserTab& tab, std::function<void(std::vector<Row>)> done) {
    // The callback owns `done` and holds no reference to the tab. A missing value becomes an empty
    // list, so the caller has one case to handle.
    PageScripts::evaluate(tab.webView().view(), script,
                          [done = std::move(done)](std::optional<std::string> json) {
                              done(json ? rows(*json) : std::vector<Row>{});
                          });
}

}  // namespace orvo
