/*
 * Chooses the tabs whose text goes with a question and reads them one after another, each within a
 * deadline. The state of a reading lives in one Job that job_ owns; the callbacks hold it weakly
 * and come back through next() until the tabs run out, when the pages go to the caller. A
 * cancelled reading never calls its callback.
 */
#include "assistant/PageGathering.h"

#include <algorithm>

#include "core/Prefs.h"
#include "platform/MainLoop.h"

namespace orvo {

// Tabs are held weakly, so a reading doesn't keep a closed tab alive.
struct PageGathering::Job {
    std::vector<std::weak_ptr<BrowserTab>> tabs;
    std::size_t index = 0;
    std::vector<Tavvi::Page> pages;
    std::function<void(std::vector<Tavvi::Page>)> done;
    // The page being read: its deadline, and whether it has had its answer,
    // so whichever of the text and the deadline comes second does nothing.
    Timer deadline;
    std::shared_ptr<bool> answered;
};

PageGathering::PageGathering(std::chrono::milliseconds deadline) : deadline_(deadline) {}

PageGathering::~PageGathering() {
    cancel();
}

PageGathering::Tabs PageGathering::mentionedTabs(const BrowserStore& store,
                                                 const std::vector<Uuid>& mentions) {
    Tabs found;
    const auto& tabs = store.tabs.get();
    for (const auto& id : mentions) {
        auto it = std::find_if(tabs.begin(), tabs.end(), [&](const auto& tab) { return tab->id() == id; });
        if (it != tabs.end())
            found.push_back(*it);
    }
    return found;
}

PageGathering::Tabs PageGathering::tabsFor(const BrowserStore& store, const std::vector<Uuid>& mentions) {
    Tabs taken;
    if (store.isPrivate() || !Prefs::boolean("tavviReadsPages", true))
        return taken;
    Tabs candidates;
    if (auto active = store.active())
        candidates.push_back(active);
    if (auto pair = store.splitTabs())
        candidates.insert(candidates.end(), pair->begin(), pair->end());
    for (const auto& tab : mentionedTabs(store, mentions))
        candidates.push_back(tab);
    // The first mention of a tab wins: active A, split A and B, mentions B and C give A, B, C.
    for (const auto& tab : candidates) {
        if (!tab || tab->isNewTab())
            continue;
        const bool seen = std::any_of(taken.begin(), taken.end(),
                                      [&](const auto& other) { return other->id() == tab->id(); });
        if (!seen)
            taken.push_back(tab);
    }
    return taken;
}

void PageGathering::read(const Tabs& tabs, std::function<void(std::vector<Tavvi::Page>)> done) {
    // A new reading replaces the one under way.
    cancel();
    auto job = std::make_shared<Job>();
    for (const auto& tab : tabs)
        job->tabs.push_back(tab);
    job->done = std::move(done);
    job_ = job;
    next(std::move(job));
}

void PageGathering::cancel() {
    if (!job_)
        return;
    job_->deadline.cancel();
    // A text that arrives after this finds its flag set and is dropped.
    if (job_->answered)
        *job_->answered = true;
    job_.reset();
}

void PageGathering::next(std::shared_ptr<Job> job) {
    if (job != job_)
        return;
    // A tab closed in the meantime is skipped and leaves no page.
    while (job->index < job->tabs.size() && job->tabs[job->index].expired())
        ++job->index;
    if (job->index >= job->tabs.size()) {
        // Cleared before the callback runs, so that the callback can start another reading without
        // it being wiped afterwards.
        job_.reset();
        auto done = std::move(job->done);
        if (done)
            done(std::move(job->pages));
        return;
    }
    auto tab = job->tabs[job->index++].lock();
    Tavvi::Page page;
    page.title = tab->title();
    page.url = tab->url.get() ? tab->url.get()->absoluteString() : std::string();
    // Each page has its own flag: a late text from a page that timed out can't be taken for the
    // next page's.
    auto answered = std::make_shared<bool>(false);
    job->answered = answered;
    // Holding only a weak handle, a reading dropped by a newer question or by
    // the window going away lets go of everything at once.
    std::weak_ptr<Job> weak = job;
    auto finish = [this, weak, answered, page](std::string text) mutable {
        if (*answered)
            return;
        *answered = true;
        auto job = weak.lock();
        if (!job)
            return;
        job->deadline.cancel();
        page.text = std::move(text);
        job->pages.push_back(std::move(page));
        next(std::move(job));
    };
    // Set before the text is asked for, so that an answer given at once has a deadline to cancel.
    // When time runs out, the page stays in the list with its title and address but empty text.
    job->deadline = Timer::after(deadline_, [finish]() mutable { finish(std::string()); });
    tab->pageText(textLimit, finish);
}

}  // namespace orvo
