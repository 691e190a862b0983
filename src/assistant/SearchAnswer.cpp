/*
 * Takes a search from the results page to a parsed reply through a chain of callbacks:
 * waitForPage, readResults, fetchPages, pagesFetched, respond. The steps share a Task, which task_
 * owns; the callbacks hold it weakly and go on only while it is still task_, so replacing task_ is
 * what ends older work. A follow-up enters the chain at respond and reuses pages_, which outlives
 * the tasks.
 */
#include "assistant/SearchAnswer.h"

#include "assistant/SearchPageText.h"
#include "assistant/SearchReply.h"
#include "core/BrowserTab.h"
#include "core/OrvoWebView.h"
#include "platform/MainLoop.h"

namespace orvo {

// One search or follow-up. Dropping it stops its timers, fetches and model
// call; its script reading may still answer, and finds it gone.
struct SearchAnswer::Task {
    // Weak, since the tab may close while the search waits; the steps that need it stop then.
    Weak<BrowserTab> tab;
    std::string userAgent;
    Timer timer;
    std::vector<SearchResults::Row> rows;
    std::vector<Http::Handle> fetches;
    // One slot per fetch, at the index of its row, so replies may come in any order.
    std::vector<std::string> texts;
    std::size_t waiting = 0;
    LocalModel::Call call;
};

namespace {

SearchAnswer::Config& standard() {
    static SearchAnswer::Config config;
    return config;
}

}  // namespace

const SearchAnswer::Config& SearchAnswer::standardConfig() {
    return standard();
}

// Each answer copies the configuration when it is made, so this changes only those made
// afterwards.
void SearchAnswer::setStandardConfig(Config config) {
    standard() = std::move(config);
}

SearchAnswer::SearchAnswer() : SearchAnswer(standardConfig()) {}

SearchAnswer::SearchAnswer(Config config) : config_(std::move(config)) {}

SearchAnswer::~SearchAnswer() = default;

LocalModel& SearchAnswer::model() const {
    return config_.model ? *config_.model : LocalModel::shared();
}

void SearchAnswer::run(BrowserTab& tab, const std::string& query) {
    task_.reset();
    question.set(query);
    answer.set("");
    followUps.set({});
    phase.set(Phase::reading());
    auto task = std::make_shared<Task>();
    task->tab = tab.weak();
    task_ = task;
    waitForPage(std::move(task), config_.polls);
}

void SearchAnswer::waitForPage(TaskPtr task, int polls) {
    auto* tab = task->tab.get();
    if (!tab)
        return;
    // With the default numbers, a page that keeps loading gets 40 waits of 200 ms, 8 seconds in
    // all, then 300 ms to settle before it is read anyway.
    const bool loading = tab->isLoading.get() && polls > 0;
    const auto delay = loading ? config_.poll : config_.settle;
    std::weak_ptr<Task> weak = task;
    task->timer = Timer::after(delay, [this, weak, loading, polls] {
        auto task = weak.lock();
        // The null test comes first: once the answer is destroyed its task is gone too, and task_
        // must not be read through this.
        if (!task || task != task_)
            return;
        if (loading)
            waitForPage(std::move(task), polls - 1);
        else
            readResults(std::move(task), config_.retries);
    });
}

void SearchAnswer::readResults(TaskPtr task, int retries) {
    auto* tab = task->tab.get();
    if (!tab)
        return;
    task->userAgent = tab->webView().userAgent();
    std::weak_ptr<Task> weak = task;
    SearchResults::read(*tab, [this, weak, retries](std::vector<SearchResults::Row> rows) {
        auto task = weak.lock();
        if (!task || task != task_)
            return;
        // Rows can still appear after loading ends. By default six retries follow the first
        // reading, so a page without rows is read seven times before fetchPages reports it.
        if (rows.empty() && retries > 0) {
            std::weak_ptr<Task> again = task;
            task->timer = Timer::after(config_.retry, [this, again, retries] {
                auto task = again.lock();
                if (task && task == task_)
                    readResults(std::move(task), retries - 1);
            });
            return;
        }
        fetchPages(std::move(task), std::move(rows));
    });
}

void SearchAnswer::fetchPages(TaskPtr task, std::vector<SearchResults::Row> rows) {
    std::vector<Source> found;
    for (std::size_t i = 0; i < rows.size(); ++i)
        found.push_back({static_cast<int>(i + 1), rows[i].title, rows[i].url, rows[i].shown});
    // Published before the checks below, so the sources can be listed even when the model is
    // unavailable.
    sources.set(std::move(found));
    if (rows.empty()) {
        phase.set(Phase::failed(std::string(noResults)));
        task_.reset();
        return;
    }
    if (auto reason = Tavvi::unavailableReason(model())) {
        phase.set(Phase::unavailable(std::move(*reason)));
        task_.reset();
        return;
    }
    task->rows = std::move(rows);
    const std::size_t count = std::min(fetchedPages, task->rows.size());
    task->texts.assign(count, "");
    // Set to the full count before the first fetch starts, so an early reply can't bring it to
    // zero while others are still to start.
    task->waiting = count;
    const SearchPageText::Fetching fetching{task->userAgent, config_.policy};
    std::weak_ptr<Task> weak = task;
    for (std::size_t i = 0; i < count; ++i) {
        task->fetches.push_back(
            SearchPageText::fetch(task->rows[i].url, fetching, [this, weak, i](std::string text) {
                auto task = weak.lock();
                if (!task || task != task_)
                    return;
                task->texts[i] = std::move(text);
                if (--task->waiting == 0)
                    pagesFetched(std::move(task));
            }));
    }
}

void SearchAnswer::pagesFetched(TaskPtr task) {
    std::vector<Tavvi::Page> pages;
    for (std::size_t i = 0; i < task->rows.size() && i < Tavvi::pageLimit; ++i) {
        const auto& row = task->rows[i];
        Tavvi::Page page;
        // The number matches Source::id, so a "[2]" in the reply points at the second source.
        page.title = "[" + std::to_string(i + 1) + "] " + row.title;
        page.url = (row.shown ? *row.shown : row.url).absoluteString();
        // Rows past the fetched ones have no slot in texts: with five rows, the fourth goes with
        // its snippet alone.
        page.text = row.snippet + "\n" + (i < task->texts.size() ? task->texts[i] : std::string());
        pages.push_back(std::move(page));
    }
    pages_ = std::move(pages);
    // The fetches are over; dropping their handles from inside their own
    // completion is left to the task's end.
    respond(std::move(task), question.get());
}

void SearchAnswer::ask(const std::string& followUp) {
    task_.reset();
    question.set(followUp);
    auto task = std::make_shared<Task>();
    task_ = task;
    respond(std::move(task), followUp);
}

void SearchAnswer::respond(TaskPtr task, const std::string& asked) {
    phase.set(Phase::thinking());
    answer.set("");
    const std::string prompt = Tavvi::prompt(asked, pages_);
    std::weak_ptr<Task> weak = task;
    task->call = Tavvi::respond(
        prompt, std::string(instructions),
        [this, weak](LocalModel::Reply reply) {
            auto task = weak.lock();
            if (!task || task != task_)
                return;
            if (!reply.text) {
                phase.set(Phase::failed(std::string(Tavvi::failurePrefix) + reply.failure));
                return;
            }
            auto parsed = SearchReply::parse(*reply.text);
            answer.set(std::move(parsed.answer));
            followUps.set(std::move(parsed.followUps));
            // Set last, so a listener that sees done finds the answer and its follow-ups already
            // in place.
            phase.set(Phase::done());
        },
        model());
}

}  // namespace orvo
