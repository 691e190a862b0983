#include "notch/AddressNotch.h"

#include "core/Desk.h"
#include "kit/Accent.h"

namespace orvo {

AddressNotch::AddressNotch(BrowserStore& store,
                           WindowState& state,
                           std::function<void(const std::string&)> onAsk)
    : store_(store), state_(state), onAsk_(std::move(onAsk)) {
    add_css_class("address-notch-place");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::START);
    Accent::set(*this, Desk::sky);
    connections_.push_back(store_.signalChanged().connect(sigc::mem_fun(*this, &AddressNotch::update)));
    connections_.push_back(
        store_.activeID.signalChanged().connect(sigc::mem_fun(*this, &AddressNotch::update)));
    connections_.push_back(store_.tabs.signalChanged().connect(sigc::mem_fun(*this, &AddressNotch::update)));
    update();
}

AddressNotch::~AddressNotch() {
    for (auto& connection : connections_)
        connection.disconnect();
    // While the window is torn down the box may already be gone as a GTK
    // object; the body then goes with the member below.
    if (body_ && gobj() && GTK_IS_BOX(gobj())) {
        if (siteInfo_ && siteInfo_->get_parent() == &body_->pill().siteInfoPlace())
            body_->pill().siteInfoPlace().remove(*siteInfo_);
        remove(*body_);
    }
}

void AddressNotch::setSiteInfoView(std::unique_ptr<Gtk::Widget> view) {
    if (body_ && siteInfo_ && siteInfo_->get_parent() == &body_->pill().siteInfoPlace())
        body_->pill().siteInfoPlace().remove(*siteInfo_);
    siteInfo_ = std::move(view);
    if (body_ && siteInfo_)
        body_->pill().siteInfoPlace().append(*siteInfo_);
}

void AddressNotch::dropBody() {
    if (!body_)
        return;
    // The site information view is the caller's; it leaves before the body goes.
    if (siteInfo_ && siteInfo_->get_parent() == &body_->pill().siteInfoPlace())
        body_->pill().siteInfoPlace().remove(*siteInfo_);
    remove(*body_);
    body_.reset();
}

std::unique_ptr<SearchSuggester> AddressNotch::makeSuggester() const {
    return origin_ ? SearchSuggester::withOriginForTesting(*origin_) : std::make_unique<SearchSuggester>();
}

void AddressNotch::useSuggestionOriginForTesting(std::string origin) {
    origin_ = std::move(origin);
    dropBody();
    update();
}

void AddressNotch::update() {
    auto tab = store_.active();
    if (!tab) {
        // The body goes with its state; the next one starts afresh.
        dropBody();
        return;
    }
    if (!body_) {
        body_ = std::make_unique<AddressNotchBody>(store_, state_, onAsk_, makeSuggester());
        if (siteInfo_)
            body_->pill().siteInfoPlace().append(*siteInfo_);
        append(*body_);
    }
    if (body_->tab() != tab)
        body_->setTab(tab);
}

}  // namespace orvo
