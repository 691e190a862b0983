#include "window/NewTabPageKeeper.h"

#include "window/BrowserNewTabPage.h"

namespace orvo {

NewTabPageKeeper::NewTabPageKeeper(BrowserStore& store, std::function<void(const std::string&)> onAsk)
    : store_(store), onAsk_(std::move(onAsk)) {}

NewTabPageKeeper::~NewTabPageKeeper() = default;

std::unique_ptr<BrowserNewTabPage> NewTabPageKeeper::take() {
    if (kept_)
        return std::move(kept_);
    return std::make_unique<BrowserNewTabPage>(store_, onAsk_);
}

void NewTabPageKeeper::giveBack(std::unique_ptr<BrowserNewTabPage> page) {
    if (!page || kept_)
        return;
    page->reset();
    kept_ = std::move(page);
}

}  // namespace orvo
