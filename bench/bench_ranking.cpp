// Times one keystroke of the command bar: the ranking of the typed text
// against a window with 5000 visits, 5000 bookmarks and 100 open tabs, with
// everything a redraw reads (top hit, recent searches, ghost text, rows,
// primary row, chips). Prints the median and 95th percentile per keystroke
// for typical typing, for text that matches nothing (every list is walked to
// the end) and for the empty field, against an aim of 1 ms and Chromium's
// budget of 20 ms a keystroke; and the time to build the snapshot itself.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "notch/CommandBarRanking.h"
#include "platform/Dates.h"

namespace {

using Clock = std::chrono::steady_clock;
using orvo::CommandBarRanking;
using orvo::RankingSnapshot;
using orvo::Url;
using orvo::Uuid;

const char* const words[] = {
    "rust",    "github",  "weather", "news",   "recipe",  "python", "linux", "kernel",   "music", "travel",
    "coffee",  "garden",  "photo",   "camera", "bicycle", "market", "stock", "energy",   "solar", "history",
    "science", "physics", "maps",    "video",  "movie",   "review", "guide", "tutorial", "forum", "library",
};

std::string word(std::mt19937& random) {
    return words[random() % std::size(words)];
}

RankingSnapshot makeWindow() {
    std::mt19937 random(42);
    std::vector<std::string> hosts;
    for (int i = 0; i < 400; ++i)
        hosts.push_back((i % 3 == 0 ? "www." : "") + word(random) + std::to_string(i) +
                        (i % 2 ? ".com" : ".org"));

    RankingSnapshot s;
    const auto now = RankingSnapshot::Clock::now();
    s.startOfToday = orvo::Dates::startOfDay(now);
    for (int i = 0; i < 5000; ++i) {
        const auto date = now - std::chrono::minutes(5000 - i);
        std::string text;
        if (i % 10 == 0) {
            const std::string query = word(random) + "+" + word(random);
            text = "https://www.google.com/search?q=" + query;
        } else {
            text = "https://" + hosts[random() % hosts.size()] + "/" + word(random) + "/" +
                   std::to_string(random() % 1000);
        }
        s.visits.push_back(
            RankingSnapshot::Visit(Uuid::random(), *Url::parse(text),
                                   word(random) + " " + word(random) + " - Page " + std::to_string(i), date));
    }
    for (int i = 0; i < 5000; ++i) {
        const std::string text = "https://" + hosts[random() % hosts.size()] + "/saved/" + std::to_string(i);
        s.bookmarks.push_back(
            {Uuid::random(), *Url::parse(text), "Saved " + word(random) + " " + std::to_string(i)});
    }
    for (int i = 0; i < 100; ++i) {
        const std::string text = "https://" + hosts[random() % hosts.size()] + "/tab/" + std::to_string(i);
        s.tabs.push_back({Uuid::random(), *Url::parse(text), word(random) + " tab " + std::to_string(i)});
    }
    s.notchTab = s.tabs.front().id;
    s.predictions = {"rust lang", "rust game", "rustlings", "rust book", "rust belt", "rust programming"};
    return s;
}

// Builds a snapshot again from the rows of another, as the notch view does
// when a model changes (a visit is recorded, a bookmark added, a tab moves).
double rebuild(const RankingSnapshot& from) {
    const auto start = Clock::now();
    RankingSnapshot s;
    s.visits.reserve(from.visits.size());
    for (const auto& v : from.visits)
        s.visits.emplace_back(v.id, v.url, v.title, v.date);
    s.bookmarks.reserve(from.bookmarks.size());
    for (const auto& b : from.bookmarks)
        s.bookmarks.emplace_back(b.id, b.url, b.title);
    for (const auto& t : from.tabs)
        s.tabs.emplace_back(t.id, t.url, t.title);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return s.visits.size() == from.visits.size() ? ms : -1;
}

// Everything one redraw of the command bar reads, computed once.
std::size_t keystroke(const RankingSnapshot& snapshot, const std::string& typed) {
    const CommandBarRanking ranking(snapshot, typed);
    std::size_t sink = ranking.entries().size();
    sink += ranking.ghost().size();
    sink += ranking.primaryTitle().size() + ranking.primarySubtitle().size() + ranking.primaryHost().size();
    sink += ranking.chips().size();
    return sink;
}

struct Figures {
    double median;
    double p95;
};

Figures time(const RankingSnapshot& snapshot, const std::vector<std::string>& texts, int rounds) {
    std::vector<double> samples;
    std::size_t sink = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const auto& text : texts) {
            const auto start = Clock::now();
            sink += keystroke(snapshot, text);
            samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    if (sink == 0)
        std::printf("(no rows)\n");
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[samples.size() * 95 / 100]};
}

void report(const char* name, Figures f) {
    const char* verdict = f.median <= 1.0    ? "within the 1 ms aim"
                          : f.median <= 20.0 ? "over the 1 ms aim, within the 20 ms budget"
                                             : "OVER the 20 ms budget";
    std::printf("  %-34s median %7.3f ms   p95 %7.3f ms   %s\n", name, f.median, f.p95, verdict);
}

// The prefixes of a text, as they appear while it is typed.
std::vector<std::string> typing(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 1; i <= text.size(); ++i)
        out.push_back(text.substr(0, i));
    return out;
}

}  // namespace

int main() {
    const RankingSnapshot snapshot = makeWindow();
    std::vector<std::string> typical;
    for (const char* text : {"github", "rust lang", "weather tomorrow", "solar", "!w history of maps"})
        for (auto& prefix : typing(text))
            typical.push_back(prefix);

    // Warm up allocators and caches once.
    time(snapshot, typical, 2);

    std::printf("Command bar ranking: one keystroke, %zu visits, %zu bookmarks, %zu open tabs\n",
                snapshot.visits.size(), snapshot.bookmarks.size(), snapshot.tabs.size());
    report("typing (5 texts, every prefix)", time(snapshot, typical, 40));
    report("text that matches nothing", time(snapshot, typing("qqzzxv"), 200));
    report("empty field", time(snapshot, {""}, 1000));
    std::vector<double> builds;
    for (int i = 0; i < 15; ++i)
        builds.push_back(rebuild(snapshot));
    std::sort(builds.begin(), builds.end());
    std::printf("  %-34s median %7.3f ms   (once per change of the models, not per keystroke)\n",
                "building the snapshot", builds[builds.size() / 2]);
    std::printf("  aim: 1 ms median; Chromium's budget: 20 ms a keystroke\n");
    return 0;
}
