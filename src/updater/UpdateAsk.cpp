/*
 * Lays out the card once, in the constructor: it registers the style sheet, then stacks a heading,
 * a wrapped explanation and a row of two buttons. From then on only clicks matter, and each one
 * passes a bool to the callback given at construction. The card keeps no record of having been
 * answered, so a second click would report again for as long as it stays on screen.
 */
#include "updater/UpdateAsk.h"

#include "kit/DeskStyle.h"
#include "platform/SymbolIcons.h"

namespace orvo {

namespace {

std::string sheet() {
    return DeskStyle::withTokens(
        ".update-ask { padding: 18px; background: BLACK; border-radius: 22px; color: #FFFFFF;"
        " box-shadow: 0 16px 30px alpha(black, 0.3); }\n"
        ".update-ask .tile { min-width: 34px; min-height: 34px; background: black; border-radius: 11px;"
        " color: SKY; -gtk-icon-size: 15px; }\n"
        ".update-ask .title { font-size: 15px; font-weight: 600; }\n"
        ".update-ask .body { font-size: 13px; color: alpha(#FFFFFF, 0.7); }\n"
        ".update-ask button { min-height: 34px; border-radius: 17px; border: none; box-shadow: none;"
        " font-size: 13px; }\n"
        ".update-ask button.yes { background: SKY; color: #121316; font-weight: 600; }\n"
        ".update-ask button.no { background: alpha(#FFFFFF, 0.1); color: #FFFFFF; padding: 0 14px; }\n");
}

}  // namespace

UpdateAsk::UpdateAsk(std::function<void(bool)> answer)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12), answer_(std::move(answer)) {
    DeskStyle::addSheet("update-ask", sheet());
    add_css_class("update-ask");
    set_size_request(width, -1);
    set_halign(Gtk::Align::START);
    set_valign(Gtk::Align::END);

    auto* head = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    auto* tile = Gtk::make_managed<Gtk::Image>(SymbolIcons::iconName("arrow.triangle.2.circlepath"));
    tile->add_css_class("tile");
    head->append(*tile);
    auto* title = Gtk::make_managed<Gtk::Label>("Keep Orvo up to date?");
    title->add_css_class("title");
    head->append(*title);
    append(*head);

    auto* body = Gtk::make_managed<Gtk::Label>(
        "Orvo can fetch updates in the background and finish them the next time you restart. Every update is "
        "signed by Drelk and checked before it's installed.");
    body->add_css_class("body");
    body->set_wrap(true);
    body->set_xalign(0);
    // A wrapping label otherwise asks for the natural width of its long text, which could push the
    // card past its 300 pixels. Asking for one character and expanding makes it take the width the
    // card has and wrap there.
    body->set_max_width_chars(1);
    body->set_hexpand(true);
    append(*body);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    automatic_.set_label("Update automatically");
    automatic_.add_css_class("yes");
    automatic_.set_hexpand(true);
    // An empty callback is allowed: calling an empty std::function would throw, so it is tested
    // first.
    automatic_.signal_clicked().connect([this] {
        if (answer_)
            answer_(true);
    });
    ask_.set_label("Ask me");
    ask_.add_css_class("no");
    ask_.signal_clicked().connect([this] {
        if (answer_)
            answer_(false);
    });
    buttons->append(automatic_);
    buttons->append(ask_);
    append(*buttons);
}

}  // namespace orvo
