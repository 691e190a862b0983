#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/BrowserStore.h"

namespace orvo {

class BrowserNewTabPage;

// Keeps one new-tab page that is not on show, so a page card hands the same
// page from tab to tab instead of building one for every new tab. A page
// given back is emptied of what was typed into it, so the next tab finds it
// as a freshly made one.
class NewTabPageKeeper {
  public:
    NewTabPageKeeper(BrowserStore& store, std::function<void(const std::string&)> onAsk);
    ~NewTabPageKeeper();
    NewTabPageKeeper(const NewTabPageKeeper&) = delete;
    NewTabPageKeeper& operator=(const NewTabPageKeeper&) = delete;

    // The kept page, or a new one while none is kept.
    std::unique_ptr<BrowserNewTabPage> take();
    // Takes back a page that has left the widget tree; one is kept, any
    // further page is dropped.
    void giveBack(std::unique_ptr<BrowserNewTabPage> page);

  private:
    BrowserStore& store_;
    const std::function<void(const std::string&)> onAsk_;
    std::unique_ptr<BrowserNewTabPage> kept_;
};

}  // namespace orvo
