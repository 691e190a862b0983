/*
 * Builds the strip of chips from the profile store and rebuilds it on each change signal, so the
 * chips never have to be patched one by one. A click hands the profile to switchTo_, while a
 * chip's menu carries only the profile's id and finds the profile again when an action runs.
 * Editing and creating share one editor window, and deleting goes through a dialog whose answer
 * arrives later in a static handler. Switching may destroy this object, which is why callbacks
 * copy what they still need before they switch.
 */
#include "settings/ProfileSwitcher.h"

#include <algorithm>

#include <glibmm/extraclassinit.h>

#include "core/Desk.h"
#include "core/ProfileLook.h"
#include "kit/DeskStyle.h"
#include "kit/ContextPopover.h"
#include "kit/KeyReturn.h"
#include "settings/ProfileEditor.h"
#include "settings/ProfileSymbols.h"
#include "kit/AccessibleName.h"

namespace orvo {

namespace {

std::string css(const Color& color) {
    return "rgb(" + std::to_string(color.red) + ", " + std::to_string(color.green) + ", " +
           std::to_string(color.blue) + ")";
}

// The pixel sizes of a chip's symbol and of the plus.
constexpr int chipSymbolSize = 14;
constexpr int plusSymbolSize = 13;

// One class per look, so a chip takes its colours by its look's index.
std::string sheet() {
    std::string text = R"(
.profile-switcher { background: rgba(255, 255, 255, 0.55); border-radius: 15px; padding: 6px; }
.profile-switcher flowboxchild { padding: 0; min-width: 0; min-height: 0; }
.profile-switcher button.profile-chip { min-width: 32px; min-height: 32px; padding: 0; border: none;
  border-radius: 10px; box-shadow: none; background: white; outline: 2px solid transparent; outline-offset: 2px; }
.profile-switcher button.profile-chip image { -gtk-icon-size: )" + std::to_string(chipSymbolSize) + R"(px; }
.profile-switcher button.plus-chip { min-width: 32px; min-height: 32px; padding: 0; border: none;
  background: none; box-shadow: none; color: )" + css(Desk::muted) + R"(; }
.profile-switcher button.plus-chip image { -gtk-icon-size: )" + std::to_string(plusSymbolSize) + R"(px; }
)";
    const auto& looks = ProfileLook::all();
    // Each look gets two rules, for example look-3 with its colour on the chip's white, and
    // look-3.selected with white on its colour. The second wins for the window's own profile
    // because it names one class more.
    for (std::size_t i = 0; i < looks.size(); ++i) {
        const std::string name = ".profile-switcher button.profile-chip.look-" + std::to_string(i);
        const std::string color = css(looks[i].color);
        text += name + " { color: " + color + "; }\n";
        text += name + ".selected { color: white; background: " + color + "; outline-color: " + color + "; }\n";
    }
    return text;
}

// Brings a profile's colour into the range for which sheet() wrote rules: with twelve looks, -1
// becomes 0 and 15 becomes 11. Without it such a chip would have a class that no rule matches.
int clampedLook(int color) {
    return std::clamp(color, 0, static_cast<int>(ProfileLook::all().size()) - 1);
}

}  // namespace

ProfileSwitcher::ProfileSwitcher(BrowserStore& store,
                                 ProfileStore& profiles,
                                 bool narrow,
                                 std::function<void(const Profile&)> switchTo)
    : store_(store), profiles_(profiles), narrow_(narrow), switchTo_(std::move(switchTo)) {
    DeskStyle::addSheet("profile-switcher", sheet());
    add_css_class("profile-switcher");
    set_spacing(6);

    // The chips are buttons that act by themselves, so the flow box must not select or activate
    // the cells around them.
    flow_.set_selection_mode(Gtk::SelectionMode::NONE);
    flow_.set_activate_on_single_click(false);
    flow_.set_column_spacing(6);
    flow_.set_row_spacing(6);
    flow_.set_homogeneous(true);
    flow_.set_valign(Gtk::Align::CENTER);
    append(flow_);
    spacer_.set_hexpand(true);
    append(spacer_);

    plusSymbol_.set_from_icon_name(ProfileSymbols::iconName("plus", plusSymbolSize));
    plus_.set_child(plusSymbol_);
    plus_.add_css_class("plus-chip");
    plus_.set_focus_on_click(false);
    plus_.set_valign(Gtk::Align::END);
    plus_.set_tooltip_text("New profile");
    AccessibleName::set(plus_, "New profile");
    plus_.signal_clicked().connect([this] { create(); });
    append(plus_);

    // The lambda holds a bare this, so the connection is kept for the destructor to cut.
    profilesChanged_ = profiles_.profiles.signalChanged().connect([this] { update(); });
    // Also fills the strip for the first time, as setNarrow() ends in update().
    setNarrow(narrow);
}

ProfileSwitcher::~ProfileSwitcher() {
    profilesChanged_.disconnect();
    if (deleteDialog_) {
        // The handler goes before the dialog does, so that no response can reach a switcher that
        // is being destroyed.
        g_signal_handlers_disconnect_by_data(deleteDialog_, this);
        gtk_window_destroy(GTK_WINDOW(deleteDialog_));
    }
}

// Lays the strip out as a single column of chips over the plus, or as wrapping rows with the plus
// at the end. It may be called again at any time, as it sets every property that differs between
// the two forms.
void ProfileSwitcher::setNarrow(bool narrow) {
    narrow_ = narrow;
    set_orientation(narrow ? Gtk::Orientation::VERTICAL : Gtk::Orientation::HORIZONTAL);
    spacer_.set_visible(!narrow);
    // A flow box asks for the width of its longest line: four chips and the
    // plus chip fit the tab column, and more chips wrap.
    flow_.set_max_children_per_line(narrow ? 1 : wideChipsPerLine);
    flow_.set_halign(narrow ? Gtk::Align::CENTER : Gtk::Align::FILL);
    flow_.set_hexpand(!narrow);
    plus_.set_halign(narrow ? Gtk::Align::CENTER : Gtk::Align::END);
    update();
}

// The position counts from 1, so the profile at index 0 gets Alt+1 and the tenth gets its bare
// name. The search compares whole profiles, so one that differs from its entry in the list counts
// as absent and also gets the bare name.
std::string ProfileSwitcher::tooltip(const std::vector<Profile>& list, const Profile& profile) {
    const auto it = std::find(list.begin(), list.end(), profile);
    const auto position = it - list.begin() + 1;
    if (it == list.end() || position > 9)
        return profile.name;
    return profile.name + " (Alt+" + std::to_string(position) + ")";
}

// Menu labels take a single underscore as the mark of a mnemonic and a double one as a literal
// underscore, so "a_b" becomes "a__b". Going byte by byte is fine for UTF-8, where an underscore's
// byte never occurs inside a longer character.
std::string ProfileSwitcher::literalLabel(std::string_view text) {
    std::string label;
    for (char c : text) {
        label += c;
        if (c == '_')
            label += '_';
    }
    return label;
}

Glib::RefPtr<Gio::Menu> ProfileSwitcher::menuFor(const Profile& profile) {
    auto menu = Gio::Menu::create();
    // Both items carry the id as their target, which attachMenu() parses back when the action
    // runs.
    const auto id = Glib::Variant<Glib::ustring>::create(profile.id.string());
    auto edit = Gio::MenuItem::create(literalLabel("Edit " + profile.name + "…"), "");
    edit->set_action_and_target(std::string(menuPrefix) + ".edit", id);
    menu->append_item(edit);
    // The personal profile can't be deleted, so its menu has the edit item alone; confirmDelete()
    // checks the same again.
    if (!profile.isPersonal()) {
        auto remove = Gio::MenuItem::create(literalLabel("Delete " + profile.name + "…"), "");
        remove->set_action_and_target(std::string(menuPrefix) + ".delete", id);
        menu->append_item(remove);
    }
    return menu;
}

namespace {

// A place in the strip that is no stop for the keys of its own: Tab goes
// straight to the chip in it, so each profile is one stop. (gtkmm has no
// focus vfunc to override; the class's own is set when it is made.)
class ChipCellFocus : public Glib::ExtraClassInit {
  protected:
    // gtkmm runs the class init only for a type registered under its own name, and this base must
    // stand before Gtk::FlowBoxChild to be known by then. ChipCell does both.
    ChipCellFocus() : Glib::ExtraClassInit(&classInit) {}

  private:
    static void classInit(void* klass, void*) {
        GTK_WIDGET_CLASS(klass)->focus = [](GtkWidget* cell, GtkDirectionType direction) -> gboolean {
            GtkWidget* chip = gtk_flow_box_child_get_child(GTK_FLOW_BOX_CHILD(cell));
            // False tells GTK that the focus found no place here, so with the chip already focused
            // the next Tab leaves the cell instead of staying in it.
            if (!chip || gtk_widget_has_focus(chip))
                return false;
            return gtk_widget_child_focus(chip, direction);
        };
    }
};

class ChipCell : public ChipCellFocus, public Gtk::FlowBoxChild {
  public:
    explicit ChipCell(Gtk::Widget& chip) : Glib::ObjectBase("OrvoProfileChipCell") {
        set_focusable(false);
        set_child(chip);
    }
};

}  // namespace

void ProfileSwitcher::update() {
    // Chips are few and cheap; the strip is made again whole.
    for (auto* chip : chips_)
        flow_.remove(*chip);
    // The vector doesn't own the buttons, so its pointers have to go together with the widgets
    // just removed.
    chips_.clear();
    const auto& list = profiles_.profiles.get();
    for (const auto& profile : list) {
        auto* chip = Gtk::make_managed<Gtk::Button>();
        auto* symbol = Gtk::make_managed<Gtk::Image>();
        symbol->set_from_icon_name(ProfileSymbols::iconName(profile.icon, chipSymbolSize));
        chip->set_child(*symbol);
        chip->add_css_class("profile-chip");
        chip->add_css_class("look-" + std::to_string(clampedLook(profile.color)));
        if (profile.id == store_.profile().id)
            chip->add_css_class("selected");
        chip->set_focus_on_click(false);
        chip->set_halign(Gtk::Align::CENTER);
        chip->set_tooltip_text(tooltip(list, profile));
        AccessibleName::set(*chip, "Switch to " + profile.name);
        // The handler keeps its own copy of the profile, which stays current because a change to
        // the list makes new chips.
        chip->signal_clicked().connect([this, profile] { chipClicked(profile); });
        attachMenu(*chip, profile.id);
        // Appending the bare chip would make the flow box wrap it in a plain child, which is a
        // focus stop of its own.
        flow_.append(*Gtk::make_managed<ChipCell>(*chip));
        chips_.push_back(chip);
    }
}

void ProfileSwitcher::chipClicked(const Profile& profile) {
    if (profile.id == store_.profile().id || !switchTo_)
        return;
    // The switch replaces the window's view, this switcher with it.
    auto switchTo = switchTo_;
    switchTo(profile);
}

void ProfileSwitcher::attachMenu(Gtk::Button& chip, const Uuid& id) {
    // The actions run after the menu has closed; they look the profile up
    // again, as it is then.
    ContextPopover::attach(chip, menuPrefix, [this, id](ContextPopover::Actions& actions) {
        // Turns a member function into an action handler that takes the id as text. If the text is
        // no id, or the profile has gone since the menu opened, the handler does nothing.
        const auto withProfile = [this](void (ProfileSwitcher::*act)(const Profile&)) {
            return [this, act](const std::string& text) {
                const auto chosen = Uuid::parse(text);
                for (const auto& p : profiles_.profiles.get())
                    if (chosen && p.id == *chosen)
                        return (this->*act)(p);
            };
        };
        actions.addWithText("edit", withProfile(&ProfileSwitcher::edit));
        actions.addWithText("delete", withProfile(&ProfileSwitcher::confirmDelete));
        // The menu is made afresh on opening, so it shows the profile's present name; a profile no
        // longer in the list gives a null menu.
        for (const auto& p : profiles_.profiles.get())
            if (p.id == id)
                return Glib::RefPtr<Gio::MenuModel>(menuFor(p));
        return Glib::RefPtr<Gio::MenuModel>();
    });
}

void ProfileSwitcher::edit(const Profile& profile) {
    auto* root = dynamic_cast<Gtk::Window*>(get_root());
    // The callback belongs to the editor, so resetting editor_ inside it would destroy the editor
    // in the middle of its own call. The idle step waits until that call is over, and track_obj
    // drops the step if the switcher goes first.
    editor_ = ProfileEditor::make(profiles_, profile, root, [this](std::optional<Profile>) {
        // Closing the editor is all an edit asks of the switcher.
        Glib::signal_idle().connect_once(sigc::track_obj([this] { editor_.reset(); }, *this));
    });
    editor_->present();
}

void ProfileSwitcher::create() {
    auto* root = dynamic_cast<Gtk::Window*>(get_root());
    // After Cancel nothing is saved and the editor just closes; after Save the window also moves
    // to the new profile.
    editor_ = ProfileEditor::make(profiles_, std::nullopt, root, [this](std::optional<Profile> saved) {
        Glib::signal_idle().connect_once(sigc::track_obj(
            [this, saved] {
                editor_.reset();
                if (saved && switchTo_) {
                    auto switchTo = switchTo_;
                    switchTo(*saved);
                }
            },
            *this));
    });
    editor_->present();
}

void ProfileSwitcher::confirmDelete(const Profile& profile) {
    // One question at a time: deleting_ holds a single profile, and a second call would change
    // what the open dialog is about to delete.
    if (profile.isPersonal() || deleteDialog_)
        return;
    // A copy, since the store's list may change before the answer comes.
    deleting_ = profile;
    auto* root = dynamic_cast<Gtk::Window*>(get_root());
    const std::string heading = "Delete “" + profile.name + "”?";
    GtkWidget* dialog = adw_message_dialog_new(root ? root->gobj() : nullptr, heading.c_str(),
                                               "Its tabs, history, bookmarks, sign-ins and website data are "
                                               "removed from this computer.");
    deleteDialog_ = ADW_MESSAGE_DIALOG(dialog);
    // The list is pairs of id and label, ended by the null pointer; the ids are what
    // onDeleteResponse() compares.
    adw_message_dialog_add_responses(deleteDialog_, "delete", "Delete", "cancel", "Cancel", nullptr);
    adw_message_dialog_set_response_appearance(deleteDialog_, "delete", ADW_RESPONSE_DESTRUCTIVE);
    adw_message_dialog_set_default_response(deleteDialog_, "delete");
    // Closing the dialog without choosing a button, as with Escape, counts as "cancel".
    adw_message_dialog_set_close_response(deleteDialog_, "cancel");
    g_signal_connect(dialog, "response", G_CALLBACK(&ProfileSwitcher::onDeleteResponse), this);
    if (root)
        KeyReturn::returnTo(GTK_WINDOW(dialog), root->gobj());
    gtk_window_present(GTK_WINDOW(dialog));
}

void ProfileSwitcher::onDeleteResponse(AdwMessageDialog* dialog, const char* response, gpointer data) {
    auto* self = static_cast<ProfileSwitcher*>(data);
    // The dialog closes itself after a response, so the switcher lets go of it here; clearing
    // deleteDialog_ also keeps the destructor from destroying it and allows the next question.
    g_signal_handlers_disconnect_by_data(dialog, self);
    self->deleteDialog_ = nullptr;
    if (g_strcmp0(response, "delete") != 0)
        return;
    // The switch below replaces the window's view and this switcher with
    // it: everything needed afterwards is taken first.
    ProfileStore& profiles = self->profiles_;
    const Profile doomed = self->deleting_;
    auto switchTo = self->switchTo_;
    // A window that shows the doomed profile moves to the personal one first, so it is no longer
    // using the profile when its data goes. From here on self may be gone, and only the locals are
    // used.
    if (self->store_.profile().id == doomed.id && switchTo)
        switchTo(profiles.personal());
    profiles.remove(doomed);
}

}  // namespace orvo
