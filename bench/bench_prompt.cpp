// Times the assistant's prompt building for a question about four pages of
// 3,600 characters each (mixed Latin, accented and CJK text with emoji, as
// pages read), the largest prompt the panel sends, and the same for plain
// ASCII pages and for pages of 100,000 characters, whose text is cut to the
// same share. Prints the median and the 95th percentile against the aim of a
// 1 ms median.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "assistant/Tavvi.h"

namespace {

using Clock = std::chrono::steady_clock;
using orvo::Tavvi;

std::string pageText(std::size_t characters, unsigned seed) {
    const char* const units[] = {"word ",
                                 "caf\xC3\xA9 ",
                                 "e\xCC\x81t\xC3\xA9 ",
                                 "\xE4\xB8\xAD\xE6\x96\x87 ",
                                 "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ",
                                 "a/b <i> \"q\"\n"};
    std::string text;
    std::size_t count = 0;
    while (count < characters) {
        const std::string unit = units[(count / 7 + seed) % std::size(units)];
        text += unit;
        // Each unit's characters as the user sees them.
        count += unit == units[0]   ? 5
                 : unit == units[1] ? 5
                 : unit == units[2] ? 4
                 : unit == units[3] ? 3
                 : unit == units[4] ? 2
                                    : 12;
    }
    return text;
}

std::vector<Tavvi::Page> pages(std::size_t characters) {
    std::vector<Tavvi::Page> list;
    for (unsigned i = 0; i < 4; ++i)
        list.push_back({"Page " + std::to_string(i) + " / a title with a slash",
                        "https://example.org/articles/" + std::to_string(i) + "?ref=bench",
                        pageText(characters, i)});
    return list;
}

void run(const char* label, const std::vector<Tavvi::Page>& input) {
    const std::string question = "What do these pages say about coffee, and which one is most recent?";
    std::size_t bytes = 0;
    for (int i = 0; i < 20; ++i)
        bytes += Tavvi::prompt(question, input).size();
    std::vector<double> times;
    for (int i = 0; i < 400; ++i) {
        const auto start = Clock::now();
        bytes += Tavvi::prompt(question, input).size();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double p95 = times[times.size() * 95 / 100];
    std::printf("%s: median %.3f ms, 95th percentile %.3f ms (goal: median under 1 ms) %s [%zu bytes]\n",
                label, median, p95, median < 1.0 ? "OK" : "OVER", bytes);
}

}  // namespace

int main() {
    run("prompt, four pages of 3,600 characters", pages(3600));
    std::vector<orvo::Tavvi::Page> plain = pages(3600);
    for (auto& page : plain)
        page.text = std::string(3600, 'a');
    run("prompt, four ASCII pages of 3,600 characters", plain);
    run("prompt, four pages of 100,000 characters", pages(100000));
    return 0;
}
