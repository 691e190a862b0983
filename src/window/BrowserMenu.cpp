#include "window/BrowserMenu.h"

#include <gdkmm/clipboard.h>
#include <gtkmm/popovermenu.h>

#include "core/BrowserTab.h"
#include "kit/DeskStyle.h"
#include "kit/KeyReturn.h"
#include "platform/SymbolIcons.h"
#include "platform/Workspace.h"
#include "kit/AccessibleName.h"

namespace orvo {

namespace {

const char* const sheet = R"(
menubutton.browser-more-menu > button { background: none; border: none; box-shadow: none; outline: none;
  text-shadow: none; color: inherit; padding: 0; min-width: 32px; min-height: 32px; transition: none; }
menubutton.browser-more-menu > button:hover { background: none; }
)";

// An item of the menu's own: what it does differs from the window's key, has
// no key, or acts on the address the menu was made for.
Glib::RefPtr<Gio::MenuItem> item(const std::string& title, const std::string& action) {
    return Gio::MenuItem::create(title, "more." + action);
}

// An item for one of the window's commands, the same action its key runs.
Glib::RefPtr<Gio::MenuItem> command(const std::string& title, const std::string& action) {
    return Gio::MenuItem::create(title, "browser." + action);
}

}  // namespace

BrowserMenu::BrowserMenu(BrowserStore& store, std::function<void()> openPrivateWindow)
    : store_(store), openPrivateWindow_(std::move(openPrivateWindow)) {
    DeskStyle::addSheet("browser-more-menu", sheet);
    add_css_class("browser-more-menu");
    set_has_frame(false);
    set_always_show_arrow(false);
    set_valign(Gtk::Align::CENTER);
    set_size_request(side, side);
    set_tooltip_text("More");
    KeyReturn::leaveKeysOnClick(*this);
    symbol_.set_from_icon_name(SymbolIcons::iconName("ellipsis"));
    symbol_.set_pixel_size(16);
    set_child(symbol_);
    AccessibleName::set(*this, "More");

    buildActions();
    menu_ = Gio::Menu::create();
    set_menu_model(menu_);
    // A pull-down menu, like the shelf's: it hangs from the bar without an arrow.
    if (auto* popover = get_popover())
        popover->set_has_arrow(false);
    store_.signalChanged().connect(sigc::mem_fun(*this, &BrowserMenu::follow));
    follow();
}

void BrowserMenu::follow() {
    // The store announces every change of any of its fields; the menu shows
    // only a few of them, and is made again only when one of those changes.
    active_.follow();
    refresh();
}

BrowserMenu::Shown BrowserMenu::shown() const {
    return {link_.has_value(), store_.splitTabs().has_value(), store_.reader.get().has_value()};
}

void BrowserMenu::refresh() {
    auto active = store_.active();
    link_ = active ? active->url.get() : std::nullopt;
    if (shown() != shown_)
        rebuild();
}

void BrowserMenu::setApplicationMenu(Glib::RefPtr<Gio::MenuModel> menu) {
    applicationMenu_ = std::move(menu);
    rebuild();
}

void BrowserMenu::buildActions() {
    actions_ = Gio::SimpleActionGroup::create();
    auto add = [this](const char* name, std::function<void()> run) {
        actions_->add_action(name, [run = std::move(run)] { run(); });
    };
    // Unlike Ctrl+T, a new tab from the menu does not open the command bar.
    add("new-tab", [this] { store_.newTab(std::nullopt, true); });
    add("new-private-window", [this] {
        if (openPrivateWindow_)
            openPrivateWindow_();
    });
    add("recently-closed", [this] { store_.librarySection.set(LibrarySection::closed); });
    add("copy-link", [this] { copyLink(); });
    add("open-in-default-browser", [this] { openInDefaultBrowser(); });
    insert_action_group("more", actions_);
}

void BrowserMenu::rebuild() {
    const Shown now = shown();
    shown_ = now;

    // A new model each time: GTK keeps the page of a submenu that is removed
    // from a shown model, and the next "Orvo" page would clash with it.
    menu_ = Gio::Menu::create();
    auto opening = Gio::Menu::create();
    opening->append_item(item("New Tab", "new-tab"));
    opening->append_item(item("New Private Window", "new-private-window"));
    opening->append_item(command("Reopen Closed Tab", "reopen-closed"));
    menu_->append_section(opening);

    auto page = Gio::Menu::create();
    page->append_item(command(now.sideBySide ? "Back to One Page" : "Side by Side", "side-by-side"));
    // Any reader article in the window counts, whichever tab it belongs to.
    page->append_item(command(now.reader ? "Exit Reader" : "Reader", "reader"));
    page->append_item(command("Find in Page…", "find"));
    menu_->append_section(page);

    auto library = Gio::Menu::create();
    library->append_item(command("History", "history"));
    library->append_item(command("Bookmarks", "bookmarks"));
    library->append_item(item("Recently Closed", "recently-closed"));
    library->append_item(command("Zoom In", "zoom-in"));
    library->append_item(command("Zoom Out", "zoom-out"));
    library->append_item(command("Actual Size", "zoom-reset"));
    menu_->append_section(library);

    if (link_) {
        auto sharing = Gio::Menu::create();
        sharing->append_item(item("Copy Link", "copy-link"));
        sharing->append_item(item("Open in Default Browser", "open-in-default-browser"));
        menu_->append_section(sharing);
    }

    if (applicationMenu_) {
        auto application = Gio::Menu::create();
        application->append_submenu("Orvo", applicationMenu_);
        menu_->append_section(application);
    }
    if (auto* popover = dynamic_cast<Gtk::PopoverMenu*>(get_popover()))
        popover->set_menu_model(menu_);
    else
        set_menu_model(menu_);
}

void BrowserMenu::copyLink() {
    if (!link_)
        return;
    // Setting the text replaces whatever the clipboard offered before.
    get_clipboard()->set_text(link_->absoluteString());
}

void BrowserMenu::openInDefaultBrowser() {
    if (link_)
        Workspace::openExternally(*link_);
}

namespace {

void describe(const Glib::RefPtr<const Gio::MenuModel>& model, std::vector<std::string>& lines) {
    for (int i = 0; i < model->get_n_items(); ++i) {
        if (auto section = model->get_item_link(i, Gio::MenuModel::Link::SECTION)) {
            if (section->get_n_items() == 0)
                continue;
            if (!lines.empty())
                lines.push_back("-");
            describe(section, lines);
            continue;
        }
        std::string title;
        if (auto value =
                model->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING))
            title = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get();
        if (model->get_item_link(i, Gio::MenuModel::Link::SUBMENU))
            title += " >";
        lines.push_back(title);
    }
}

std::string find(const Glib::RefPtr<const Gio::MenuModel>& model, const std::string& title) {
    for (int i = 0; i < model->get_n_items(); ++i) {
        if (auto section = model->get_item_link(i, Gio::MenuModel::Link::SECTION)) {
            if (auto found = find(section, title); !found.empty())
                return found;
            continue;
        }
        auto label =
            model->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
        if (!label ||
            Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get().raw() != title)
            continue;
        auto action =
            model->get_item_attribute(i, Gio::MenuModel::Attribute::ACTION, Glib::VARIANT_TYPE_STRING);
        return action ? Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(action).get().raw()
                      : "";
    }
    return "";
}

}  // namespace

std::vector<std::string> BrowserMenu::describeItems() const {
    std::vector<std::string> lines;
    describe(menu_, lines);
    return lines;
}

std::string BrowserMenu::actionFor(const std::string& title) const {
    return find(menu_, title);
}

}  // namespace orvo
