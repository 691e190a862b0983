#include "core/PageScripts.h"

#include <cstring>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/GObjectRef.h"
#include "platform/Unicode.h"
#include "webprocess/PageKeyMessage.h"
#include "webprocess/PageScriptMessage.h"

namespace orvo::PageScripts {
namespace {

// One script sent to the page and not yet answered. The view is kept until
// the answer comes, and so is the signal that tells whether the page it was
// sent to is still the one shown.
struct Evaluation {
    GRef<WebKitWebView> view;
    std::function<void(std::optional<std::string>)> done;
    gulong committed = 0;
    bool pageReplaced = false;
};

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED)
        static_cast<Evaluation*>(data)->pageReplaced = true;
}

// The string a reply carries, if it carries one in the form the module sends.
std::optional<std::string> textOf(WebKitUserMessage* reply) {
    GVariant* value = webkit_user_message_get_parameters(reply);
    if (std::strcmp(webkit_user_message_get_name(reply), PageScriptMessage::name) != 0 || !value ||
        !g_variant_is_of_type(value, G_VARIANT_TYPE(PageScriptMessage::replyType)))
        return std::nullopt;
    GVariant* inner = g_variant_get_maybe(value);
    if (!inner)
        return std::nullopt;
    gsize length = 0;
    const char* chars = g_variant_get_string(inner, &length);
    std::string text(chars, length);
    g_variant_unref(inner);
    return text;
}

void onReply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
    if (g_signal_handler_is_connected(evaluation->view.get(), evaluation->committed))
        g_signal_handler_disconnect(evaluation->view.get(), evaluation->committed);
    // Fails when no module answered (the web process went away, or it has
    // none loaded) or the page was closed.
    WebKitUserMessage* reply =
        webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    std::optional<std::string> text;
    // An answer about a page that has since been replaced is no answer about
    // the page shown.
    if (reply && !evaluation->pageReplaced)
        text = textOf(reply);
    g_clear_object(&reply);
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
    // The module in the page's web process runs the script and answers with
    // its string, so that no script value ever lives in this process.
    auto* evaluation = new Evaluation{GRef<WebKitWebView>::ref(view), std::move(done)};
    evaluation->committed = g_signal_connect(view, "load-changed", G_CALLBACK(&onLoadChanged), evaluation);
    WebKitUserMessage* message =
        webkit_user_message_new(PageScriptMessage::name, g_variant_new_string(script));
    webkit_web_view_send_message_to_page(view, message, nullptr, &onReply, evaluation);
}

std::optional<KeyAnswer> keyAnswerOf(WebKitUserMessage* message) {
    GVariant* value = webkit_user_message_get_parameters(message);
    if (std::strcmp(webkit_user_message_get_name(message), PageKeyMessage::name) != 0 || !value ||
        !g_variant_is_of_type(value, G_VARIANT_TYPE(PageKeyMessage::type)))
        return std::nullopt;
    const char* key = nullptr;
    gboolean control = FALSE, alt = FALSE, used = FALSE;
    g_variant_get(value, "(&sbbb)", &key, &control, &alt, &used);
    return KeyAnswer{key, control != FALSE, alt != FALSE, used != FALSE};
}

void roundTrip(WebKitWebView* view, std::function<void()> done) {
    evaluate(view, "''", [done = std::move(done)](std::optional<std::string>) { done(); });
}

void pageText(WebKitWebView* view, std::size_t limit, std::function<void(std::string)> done) {
    evaluate(view, pageTextScript, [limit, done = std::move(done)](std::optional<std::string> text) {
        done(text ? Unicode::prefix(*text, limit) : std::string());
    });
}

void focusEdge(WebKitWebView* view, bool forward, std::function<void(bool)> done) {
    // The page's Tab order: the controls shown and not disabled, those with
    // a positive tabindex first by that number, then the rest as the
    // document lists them.
    const std::string script = std::string(R"((function (forward) {
  const controls = 'a[href], area[href], button, input, select, textarea, iframe, summary, [tabindex], ' +
    '[contenteditable]:not([contenteditable="false"]), audio[controls], video[controls]';
  const shown = (e) => !e.disabled && e.tabIndex >= 0 && !(e.localName == 'input' && e.type == 'hidden') &&
    getComputedStyle(e).visibility == 'visible' && e.getClientRects().length > 0;
  const all = Array.from(document.querySelectorAll(controls)).filter(shown);
  const order = all.filter((e) => e.tabIndex > 0).sort((a, b) => a.tabIndex - b.tabIndex)
    .concat(all.filter((e) => e.tabIndex == 0));
  const edge = forward ? order[0] : order[order.length - 1];
  if (!edge)
    return 'none';
  edge.focus();
  return document.activeElement == edge ? 'focused' : 'none';
})()") + (forward ? "true" : "false") + ")";
    evaluate(view, script.c_str(), [done = std::move(done)](std::optional<std::string> answer) {
        done(answer == "focused");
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
