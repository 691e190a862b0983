#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assistant/Tavvi.h"
#include "core/BrowserStore.h"
#include "core/BrowserTab.h"
#include "platform/Uuid.h"

namespace orvo {

// The pages that go with a question from a window's assistant panel, and
// their reading. One per window: a question sent later supersedes one whose
// pages are still being read, so only the latest question of the window
// reaches the engine, whether or not the panel is still shown.
class PageGathering {
  public:
    static constexpr std::size_t textLimit = 6000;
    static constexpr std::chrono::milliseconds pageDeadline{5000};

    using Tabs = std::vector<BrowserStore::TabPtr>;

    explicit PageGathering(std::chrono::milliseconds deadline = pageDeadline);
    ~PageGathering();
    PageGathering(const PageGathering&) = delete;
    PageGathering& operator=(const PageGathering&) = delete;

    // The tabs a question reads, in order: the active tab, the side-by-side
    // pair, then the mentioned tabs that are still open; each once, and none
    // showing the new-tab page. None at all in a private window or with
    // "tavviReadsPages" off.
    static Tabs tabsFor(const BrowserStore& store, const std::vector<Uuid>& mentions);
    // The open tabs of `mentions`, in the order they were mentioned.
    static Tabs mentionedTabs(const BrowserStore& store, const std::vector<Uuid>& mentions);

    // Reads the tabs' texts one after another, each within the deadline ("" for
    // a page that can't be read in time), then hands the pages to `done`.
    // Starting again drops the reading before, which never calls its `done`.
    // A tab closed before its turn is left out.
    void read(const Tabs& tabs, std::function<void(std::vector<Tavvi::Page>)> done);
    // Drops the reading under way, if any.
    void cancel();
    bool isReading() const { return static_cast<bool>(job_); }
    // For readings started later.
    void setDeadlineForTesting(std::chrono::milliseconds deadline) { deadline_ = deadline; }

  private:
    struct Job;
    void next(std::shared_ptr<Job> job);

    std::chrono::milliseconds deadline_;
    std::shared_ptr<Job> job_;
};

}  // namespace orvo
