#pragma once

#include <string>
#include <string_view>

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "core/BrowserStore.h"

namespace orvo {

class SiteIcon;

// One recently visited site on the new-tab page: the site's badge on a white
// rounded square above its host. The page reuses tiles as its visits change,
// handing each the visit it stands for.
class BrowserNewTabTile : public Gtk::Button {
  public:
    static constexpr int side = 58;
    static constexpr int cornerRadius = 18;
    static constexpr int badgeSize = 26;
    static constexpr int labelWidth = 70;
    static constexpr int spacing = 8;
    static constexpr double fontSize = 11;

    BrowserNewTabTile();

    // The visit's host must not be empty.
    void setVisit(const BrowserStore::Visit& visit);
    const BrowserStore::Visit& visit() const { return visit_; }

    // The visit's host as its URL holds it.
    const std::string& host() const { return host_; }
    Glib::ustring label() const { return label_->get_text(); }
    const SiteIcon& badge() const { return *badge_; }

    // The label for a host: every "www." in it removed, wherever it stands.
    static std::string labelFor(std::string_view host);

  private:
    BrowserStore::Visit visit_;
    std::string host_;
    // Owned by the widget tree.
    SiteIcon* badge_ = nullptr;
    Gtk::Label* label_ = nullptr;
};

}  // namespace orvo
