// Times cleaning a 600,000-byte result page into the search answer's text:
// a page of ordinary markup (paragraphs, links, entities, scripts, styles,
// comments, navigation) and a hostile one full of openings that never close
// ("<script" without "</script>", "<!--" without "-->", "<" without ">").
// Prints the median and the worst of 15 runs of each against the aim of
// 20 ms.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "assistant/SearchPageText.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string ordinaryPage(std::size_t bytes) {
    const char* const parts[] = {
        "<p class=\"text\">Rust is a language &amp; a community; caf\xC3\xA9 &quot;quoted&quot; words.</p>\n",
        "<a href=\"https://example.com/a?b=c&amp;d=e\">a link &lt;here&gt;</a>&nbsp;",
        "<script>var data = {\"k\": \"<div>\" + 1 < 2};</script>\n",
        "<style>.x > .y { color: red; }</style>",
        "<!-- a comment with <tags> inside -->",
        "<nav><ul><li><a href=\"/\">Home</a></li></ul></nav>",
        "<div><span>\xE4\xB8\xAD\xE6\x96\x87 text</span>\t\t  <b>bold</b></div>\n",
        "<svg viewBox=\"0 0 1 1\"><path d=\"M0 0\"/></svg>",
    };
    std::string page = "<!doctype html><html><head><title>t</title></head><body>";
    std::size_t i = 0;
    while (page.size() < bytes)
        page += parts[i++ % std::size(parts)];
    page.resize(bytes);
    return page;
}

std::string hostilePage(std::size_t bytes) {
    const char* const parts[] = {"<script a=1 ", "x> text <!-- ", "< 3 ", "<nav ", "<header>", "&amp"};
    std::string page;
    std::size_t i = 0;
    while (page.size() < bytes)
        page += parts[i++ % std::size(parts)];
    page.resize(bytes);
    return page;
}

void measure(const char* name, const std::string& page) {
    std::vector<double> times;
    std::size_t sink = 0;
    for (int run = 0; run < 15; ++run) {
        const auto start = Clock::now();
        sink += orvo::SearchPageText::clean(page).size();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%-9s page of %zu bytes: median %.2f ms, worst %.2f ms (goal: under 20 ms) %s [%zu]\n", name,
                page.size(), times[times.size() / 2], times.back(),
                times[times.size() / 2] < 20.0 ? "ok" : "OVER", sink % 10);
}

}  // namespace

int main() {
    const std::size_t bytes = orvo::SearchPageText::byteLimit;
    measure("ordinary", ordinaryPage(bytes));
    measure("hostile", hostilePage(bytes));
    return 0;
}
