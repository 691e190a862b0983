#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm.h>

#include "core/BrowserTab.h"
#include "kit/BrowserChromeButton.h"
#include "kit/SpringValue.h"
#include "platform/WeakToken.h"

namespace orvo {

// The find-in-page bar: a white capsule with a field that searches the
// shown tab's page as the user types, a status that says whether the text
// occurs, buttons for the previous and next match, and a close button.
// Escape in the field closes it. The bar drives the tab's find operation
// and shows its answers; it searches nothing itself.
class BrowserFindBar : public Gtk::Box {
  public:
    static constexpr int height = 44;
    static constexpr int fieldWidth = 180;
    static constexpr const char* placeholder = "Find in page";
    static constexpr const char* foundText = "Found";
    static constexpr const char* missText = "No matches";

    BrowserFindBar(std::shared_ptr<BrowserTab> tab, std::function<void()> close);
    ~BrowserFindBar() override;
    BrowserFindBar(const BrowserFindBar&) = delete;
    BrowserFindBar& operator=(const BrowserFindBar&) = delete;

    // The tab whose page the next search runs on: the window passes the tab
    // it shows whenever that changes. The text and status stay as they are.
    void setTab(std::shared_ptr<BrowserTab> tab);
    std::shared_ptr<BrowserTab> tab() const { return tab_.lock(); }

    // Slides in from above while fading in.
    void enter();
    // Ends the search on the page, stops taking input and slides out; `gone`
    // runs once the bar is out of sight, so its owner can drop it.
    void leave(std::function<void()> gone);

    const std::string& text() const { return text_; }
    // Whether the last answered search found a match; none when no search
    // applies.
    std::optional<bool> found() const { return found_; }
    // Whether the status line is shown and what it says.
    bool showsStatus() const { return status_.get_visible(); }
    std::string statusText() const { return status_.get_text(); }

    Gtk::Entry& field() { return field_; }
    BrowserChromeButton& previousButton() { return previous_; }
    BrowserChromeButton& nextButton() { return next_; }
    BrowserChromeButton& closeButton() { return close_; }

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    void find(bool backwards);
    void updateStatus();
    void finish();

    std::weak_ptr<BrowserTab> tab_;
    std::function<void()> closeBar_;
    std::string text_;
    std::optional<bool> found_;
    Gtk::Box capsule_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Image magnifier_;
    Gtk::Entry field_;
    Gtk::Label status_;
    BrowserChromeButton previous_;
    BrowserChromeButton next_;
    BrowserChromeButton close_;
    // How far the bar has come in: 0 above the page and clear, 1 in place.
    std::unique_ptr<SpringValue> presence_;
    bool entering_ = false;
    // Hears the answers of the bar's latest search, until the bar goes.
    BrowserTab::FindReceiver findReceiver_;
    // Expires with the bar, so answers arriving later leave it alone.
    WeakToken<BrowserFindBar> life_{this};
};

}  // namespace orvo
