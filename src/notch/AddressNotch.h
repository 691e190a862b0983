#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>

#include "core/BrowserStore.h"
#include "notch/AddressNotchBody.h"
#include "kit/WindowState.h"

namespace orvo {

// The window's address notch: one notch body for the active tab, or nothing
// while the window has no active tab. Open is the window's `commandOpen`,
// the text its `query`; questions go to `onAsk`.
class AddressNotch : public Gtk::Box {
  public:
    AddressNotch(BrowserStore& store, WindowState& state, std::function<void(const std::string&)> onAsk);
    ~AddressNotch() override;

    // The body on show, none without an active tab.
    AddressNotchBody* body() { return body_.get(); }

    // Sends the suggestion requests of this notch's bodies, the current one
    // included, to a stand-in for the engine at `origin` instead.
    void useSuggestionOriginForTesting(std::string origin);

  private:
    std::unique_ptr<SearchSuggester> makeSuggester() const;
    void update();

    BrowserStore& store_;
    WindowState& state_;
    std::function<void(const std::string&)> onAsk_;
    std::optional<std::string> origin_;
    std::unique_ptr<AddressNotchBody> body_;
    std::vector<sigc::connection> connections_;
};

}  // namespace orvo
