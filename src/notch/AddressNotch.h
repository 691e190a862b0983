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

    // Shows `view` in the site information place of the resting pill, now
    // and in every body made later. The caller keeps it up to date with the
    // active tab; it lives as long as the notch.
    void setSiteInfoView(std::unique_ptr<Gtk::Widget> view);

    // Sends the suggestion requests of this notch's bodies, the current one
    // included, to a stand-in for the engine at `origin` instead.
    void useSuggestionOriginForTesting(std::string origin);

  private:
    std::unique_ptr<SearchSuggester> makeSuggester() const;
    void update();
    void dropBody();

    BrowserStore& store_;
    WindowState& state_;
    std::function<void(const std::string&)> onAsk_;
    std::optional<std::string> origin_;
    std::unique_ptr<AddressNotchBody> body_;
    std::unique_ptr<Gtk::Widget> siteInfo_;
    std::vector<sigc::connection> connections_;
};

}  // namespace orvo
