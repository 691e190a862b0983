// The prompt layout of the assistant engine: the question and up to four
// pages as a JSON list between <pages> tags.
#include <glib.h>

#include <algorithm>

#include "assistant/Tavvi.h"
#include "platform/Unicode.h"

namespace orvo {

namespace {

// Bytes that are not UTF-8 become U+FFFD, so every length below counts
// characters and the prompt is always UTF-8.
std::string valid(std::string_view text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::string(text);
    char* repaired = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(repaired);
    g_free(repaired);
    return out;
}

// The first `count` user-perceived characters of the text, with bytes that
// are not UTF-8 read as U+FFFD. A page's text may be far longer than what
// the prompt keeps, so the characters are found in a growing window at the
// start of the text rather than in all of it: a boundary between two
// characters depends only on what comes before it and on the character right
// after it, so the boundaries strictly inside a window are those of the whole
// text. A window never ends inside a character's bytes, so it repairs bad
// bytes as the whole text would.
std::string first(std::string_view text, std::size_t count) {
    // ASCII without carriage returns is one character a byte, and an ASCII
    // byte after the cut starts a character of its own.
    const std::size_t plain = std::min(text.size(), count + 1);
    if (std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(plain),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; }))
        return std::string(text.substr(0, std::min(text.size(), count)));
    std::size_t window = count * 4 + 64;
    while (window < text.size()) {
        std::size_t end = window;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        const std::string chunk = valid(text.substr(0, end));
        std::string cut = Unicode::prefix(chunk, count);
        if (cut.size() < chunk.size())
            return cut;
        window *= 2;
    }
    return Unicode::prefix(valid(text), count);
}

// Appends the text as a JSON string: quotes, backslashes and control
// characters escaped as JSON requires, "/" as "\/", and "<" and ">" as
// "\u003c" and "\u003e", so no page can open or close a tag of the prompt.
// Every other character stays as it is.
void appendString(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            case '<':
                out += "\\u003c";
                break;
            case '>':
                out += "\\u003e";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[(c >> 4) & 0xF]);
                    out.push_back(hex[c & 0xF]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

}  // namespace

std::string Tavvi::prompt(std::string_view question, const std::vector<Page>& pages) {
    if (pages.empty())
        return valid(question);
    const std::size_t count = std::min(pages.size(), pageLimit);
    const std::size_t textLimit = textBudget / count;

    std::string json;
    json.reserve(count * 64 + textBudget * 2);
    json.push_back('[');
    for (std::size_t i = 0; i < count; ++i) {
        const Page& page = pages[i];
        if (i > 0)
            json.push_back(',');
        // The members in sorted order: text, title, url.
        json += "{\"text\":";
        appendString(json, first(page.text, textLimit));
        json += ",\"title\":";
        appendString(json, first(page.title, titleLimit));
        json += ",\"url\":";
        appendString(json, first(page.url, urlLimit));
        json.push_back('}');
    }
    json.push_back(']');

    std::string out;
    out.reserve(json.size() + question.size() + 40);
    out += "<pages>\n";
    out += json;
    out += "\n</pages>\n\nMy question: ";
    out += valid(question);
    return out;
}

}  // namespace orvo
