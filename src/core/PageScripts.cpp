#include "core/PageScripts.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "platform/Unicode.h"

namespace orvo::PageScripts {
namespace {

constexpr const char* scriptWorld = "orvo";

struct Evaluation {
    std::function<void(std::optional<std::string>)> done;
};

void onEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    std::optional<std::string> text;
    if (value && jsc_value_is_string(value)) {
        char* chars = jsc_value_to_string(value);
        if (chars)
            text = chars;
        g_free(chars);
    }
    g_clear_object(&value);
    g_clear_error(&error);
    evaluation->done(std::move(text));
}

}  // namespace

const char* const pageTextScript = "document.body ? document.body.innerText : ''";

// Link elements whose rel holds the word "icon", or is exactly
// "apple-touch-icon" (ASCII case ignored), sorted by the largest number that
// starts a piece of their sizes, largest first; ties keep document order.
const char* const faviconFinderScript = R"JS((() => {
  const lower = (text) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());
  const found = [];
  for (const link of document.getElementsByTagName('link')) {
    const rel = lower(link.getAttribute('rel') || '');
    const words = rel.split(/[\t\n\f\r ]+/);
    if (!words.includes('icon') && rel !== 'apple-touch-icon') continue;
    let size = 0;
    for (const piece of (link.getAttribute('sizes') || '').split(/\s+/)) {
      const value = parseInt(piece, 10);
      if (value > size) size = value;
    }
    found.push({ size, href: link.href });
  }
  found.sort((a, b) => b.size - a.size);
  return JSON.stringify(found.slice(0, 4).map((icon) => icon.href));
})())JS";

// The article's root is the first "article", else the first "main", unless
// its paragraphs hold under 600 units of text; then the "div" or "section"
// holding the most paragraph text (the outermost on a tie), else the body.
// Its headings, paragraphs, list items and quotations become the blocks, in
// document order; those inside navigation, a footer, an aside or a form
// within the root are left out, and so is anything inside an element already
// taken, whose text it is part of. Lengths are in UTF-16 units. A cut can
// split a surrogate pair, so every text is made well-formed (a lone half
// becomes U+FFFD) before it leaves the page: JSON and UTF-8 cannot carry it.
const char* const readerExtractionScript = R"JS((() => {
  const body = document.body;
  if (!body) return JSON.stringify(null);
  const least = 600, mostBlocks = 600, longest = 4000;
  const textOf = (element) => {
    const text = element.innerText;
    return typeof text === 'string' ? text : '';
  };
  const wellFormed = (text) => text.replace(/\p{Cs}/gu, '\uFFFD');
  const cut = (text) => wellFormed(text.slice(0, longest));

  // Each paragraph's length counts for every element around it.
  const scores = new Map();
  for (const paragraph of document.querySelectorAll('p')) {
    const length = textOf(paragraph).length;
    for (let node = paragraph.parentElement; node; node = node.parentElement)
      scores.set(node, (scores.get(node) || 0) + length);
  }
  const score = (element) => scores.get(element) || 0;

  let root = document.querySelector('article') || document.querySelector('main');
  if (!root || score(root) < least) {
    let best = body, bestScore = 0;
    for (const candidate of document.querySelectorAll('div, section')) {
      const value = score(candidate);
      if (value > bestScore) {
        best = candidate;
        bestScore = value;
      }
    }
    root = best;
  }
  if (score(root) < least) return JSON.stringify(null);

  const excluded = 'nav, footer, aside, form, [role=navigation]';
  const taken = new Set();
  const blocks = [];
  for (const element of root.querySelectorAll('h1, h2, h3, p, li, blockquote')) {
    if (blocks.length >= mostBlocks) break;
    const barrier = element.closest(excluded);
    if (barrier && root.contains(barrier)) continue;
    let inside = false;
    for (let node = element.parentElement; node && node !== root; node = node.parentElement) {
      if (taken.has(node)) {
        inside = true;
        break;
      }
    }
    if (inside) continue;
    const text = textOf(element).trim();
    if (text.length < 2) continue;
    taken.add(element);
    blocks.push([element.tagName.toLowerCase(), cut(text)]);
  }

  const heading = document.querySelector('h1');
  let title = heading ? textOf(heading).trim() : '';
  if (!title) title = String(document.title || '');
  return JSON.stringify({ title: cut(title), blocks });
})())JS";

void evaluate(WebKitWebView* view, const char* script, std::function<void(std::optional<std::string>)> done) {
    webkit_web_view_evaluate_javascript(view, script, -1, scriptWorld, nullptr, nullptr, &onEvaluated,
                                        new Evaluation{std::move(done)});
}

void pageText(WebKitWebView* view, std::size_t limit, std::function<void(std::string)> done) {
    evaluate(view, pageTextScript, [limit, done = std::move(done)](std::optional<std::string> text) {
        done(text ? Unicode::prefix(*text, limit) : std::string());
    });
}

void declaredIcons(WebKitWebView* view, std::function<void(std::vector<std::string>)> done) {
    evaluate(view, faviconFinderScript, [done = std::move(done)](std::optional<std::string> json) {
        done(iconsFromAnswer(json.value_or("")));
    });
}

std::vector<std::string> iconsFromAnswer(std::string_view answer) {
    std::vector<std::string> icons;
    const auto value = nlohmann::json::parse(answer, nullptr, false);
    if (value.is_array()) {
        for (const auto& item : value) {
            if (!item.is_string())
                return {};
            icons.push_back(item.get<std::string>());
        }
    }
    return icons;
}

std::vector<Url> iconCandidates(const std::vector<std::string>& declared, const Url& page) {
    std::vector<Url> candidates;
    for (const auto& text : declared) {
        if (auto url = Url::parse(text))
            candidates.push_back(std::move(*url));
    }
    if (page.percentEncodedHost()) {
        const std::string& host = *page.percentEncodedHost();
        const bool literalV6 = host.find(':') != std::string::npos;
        std::string fallback = page.scheme() + "://" + (literalV6 ? "[" + host + "]" : host);
        if (page.port())
            fallback += ":" + std::to_string(*page.port());
        if (auto url = Url::parse(fallback + "/favicon.ico"))
            candidates.push_back(std::move(*url));
    }
    return candidates;
}

}  // namespace orvo::PageScripts
