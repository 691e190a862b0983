/*
 * Lets the user create or change a profile in a modal window, with a drawn preview beside the
 * form. The constructor takes name_, icon_ and color_ from the original or from defaults, builds
 * both halves and runs the three update methods once. Later input changes one of these values and
 * calls the update method that redraws what depends on it; the profile store stays untouched until
 * save(). Saving, cancelling and closing all end in finish(), which hands the result to done_ and
 * clears it, so an editor reports once.
 */
#include "settings/ProfileEditor.h"

#include <algorithm>

#include "core/ProfileLook.h"
#include "kit/DeskStyle.h"
#include "kit/ElidedLabel.h"
#include "kit/SecondaryWindow.h"
#include "platform/Unicode.h"
#include "settings/ProfileSymbols.h"
#include "settings/WindowButtons.h"
#include "kit/AccessibleName.h"
#include "kit/AccessibleState.h"

namespace orvo {

namespace {

// Eleven cells of 34 with ten gaps of 6 and margins of 2 at both ends make 374 + 60 + 4 = 438,
// which fits the form's 440. A twelfth column would need 478 and widen the form, since the scroll
// area doesn't scroll sideways.
constexpr int gridColumns = 11;

std::string css(const Color& color) {
    return "rgb(" + std::to_string(color.red) + ", " + std::to_string(color.green) + ", " +
           std::to_string(color.blue) + ")";
}

// One class per look for the parts drawn in the chosen look.
std::string sheet() {
    std::string text = R"(
window.profile-editor, window.profile-editor .editor-row { background: white; color: rgb(18, 19, 22); }
.profile-editor .editor-row { padding: 28px; }
.profile-editor .preview { border-radius: 20px; padding: 12px; }
.profile-editor .window-control { min-width: 14px; min-height: 14px; border-radius: 7px;
  background: rgba(18, 19, 22, 0.08); color: rgba(18, 19, 22, 0.6); -gtk-icon-size: 8px; }
.profile-editor .side-name { font-size: 11px; font-weight: 600; }
.profile-editor .bar { min-height: 20px; border-radius: 6px; background: rgba(255, 255, 255, 0.45); }
.profile-editor .bar.first { background: white; }
.profile-editor .page { background: white; border-radius: 10px; }
.profile-editor .badge { min-width: 50px; min-height: 50px; border-radius: 15px; color: white; }
.profile-editor .badge image { -gtk-icon-size: 24px; }
.profile-editor .editor-title { font-size: 24px; font-weight: 300; }
.profile-editor .caption { font-size: 10px; font-weight: 500; font-family: monospace; letter-spacing: 1px;
  color: rgb(138, 142, 150); }
.profile-editor entry.name-field { font-size: 15px; min-height: 40px; padding: 0 12px; border-radius: 12px;
  background: #F4F5F7; border: none; box-shadow: none; }
.profile-editor entry.search-field { font-size: 12px; min-height: 26px; padding: 0 10px; border-radius: 13px;
  background: #F4F5F7; border: none; box-shadow: none; }
.profile-editor button.swatch { min-width: 26px; min-height: 26px; padding: 0; border-radius: 13px; border: none;
  box-shadow: none; outline: 2px solid transparent; outline-offset: 3px; }
.profile-editor button.icon-cell { min-width: 34px; min-height: 34px; padding: 0; border-radius: 10px; border: none;
  box-shadow: none; background: #F4F5F7; color: rgba(18, 19, 22, 0.7); }
.profile-editor button.icon-cell image { -gtk-icon-size: 14px; }
)";
    // The class look-3, for example, is used in two places. On a swatch it stays for good and
    // gives that button its own colour; on the window it marks the chosen look, and the rules
    // written without a space after .profile-editor colour the preview, badge, selected cell and
    // primary button from there. The index has to match the one used in buildForm() and
    // updateLook().
    const auto& looks = ProfileLook::all();
    for (std::size_t i = 0; i < looks.size(); ++i) {
        const std::string look = ".look-" + std::to_string(i);
        const std::string color = css(looks[i].color);
        text += ".profile-editor button.swatch" + look + " { background: " + color + "; }\n";
        text += ".profile-editor button.swatch" + look + ".selected { outline-color: " + color + "; }\n";
        text += ".profile-editor" + look + " .preview { background: " + css(looks[i].frame) + "; }\n";
        text += ".profile-editor" + look + " .side-label { color: " + css(looks[i].deep) + "; }\n";
        text += ".profile-editor" + look + " .badge { background: " + color + "; }\n";
        text += ".profile-editor" + look + " button.icon-cell.selected { background: " + color +
                "; color: white; }\n";
        text += ".profile-editor" + look + " button.primary { background: " + color + "; color: white; }\n";
    }
    return text;
}

void setClass(Gtk::Widget& widget, const std::string& name, bool on) {
    if (on)
        widget.add_css_class(name);
    else
        widget.remove_css_class(name);
}

// A stored colour may lie outside the looks: -1 gives the first look and a number past the end the
// last. There must be at least one look, as std::clamp needs its lower bound not to exceed the
// upper.
int clampedLook(int color) {
    return std::clamp(color, 0, static_cast<int>(ProfileLook::all().size()) - 1);
}

}  // namespace

std::unique_ptr<ProfileEditor> ProfileEditor::make(ProfileStore& profiles,
                                                   std::optional<Profile> original,
                                                   Gtk::Window* parent,
                                                   Done done) {
    // The caller owns the editor. The store is held by reference and has to outlive it.
    auto editor = std::make_unique<ProfileEditor>(profiles, std::move(original), std::move(done));
    SecondaryWindow::attachTo(*editor, parent);
    return editor;
}

ProfileEditor::ProfileEditor(ProfileStore& profiles, std::optional<Profile> original, Done done)
    : profiles_(profiles), original_(std::move(original)), done_(std::move(done)) {
    DeskStyle::addSheet("profile-editor", sheet());
    add_css_class("profile-editor");
    set_modal(true);
    set_resizable(false);
    set_title(original_ ? "Edit profile" : "New profile");
    if (original_) {
        // The text goes in before buildForm() connects the change handler, so updateName() doesn't
        // run on a form that is only half built.
        name_.set_text(original_->name);
        icon_ = original_->icon;
        color_ = original_->color;
    } else {
        icon_ = "briefcase.fill";
        color_ = proposedColor(profiles_.profiles.get().size());
    }

    row_.add_css_class("editor-row");
    row_.set_valign(Gtk::Align::START);
    buildPreview();
    buildForm();
    set_child(row_);
    for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{&preview_, &sideLabel_, &badge_, &primary_})
        look_.addPart(*part);
    for (auto& swatch : swatches_)
        look_.addPart(swatch);

    // Escape cancels like the Cancel button.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape)
                return false;
            cancel();
            return true;
        },
        false);
    add_controller(keys);
    // The primary button is the default: Return saves wherever the keyboard
    // is, after a swatch or an icon was picked and in the icon search too.
    // Only the Cancel button keeps Return for itself; Space still presses
    // whichever button has the focus.
    set_default_widget(primary_);
    auto enter = Gtk::EventControllerKey::create();
    // Capture comes before the focused widget, so Return on a swatch or icon cell saves instead of
    // pressing that button again. Returning false passes the key on as usual.
    enter->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    enter->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_ISO_Enter)
                return false;
            // Return with Control, Alt or Super is left to other handlers; Shift isn't in the
            // mask, so Shift+Return saves too.
            const auto modifiers = Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                                   Gdk::ModifierType::SUPER_MASK;
            if ((state & modifiers) != Gdk::ModifierType(0))
                return false;
            if (auto* focus = get_focus(); focus && (focus == &cancel_ || focus->is_ancestor(cancel_)))
                return false;
            if (!primary_.is_sensitive())
                return false;
            save();
            return true;
        },
        false);
    add_controller(enter);
    // Closing the window is a cancel too.
    signal_close_request().connect(
        [this] {
            // After a save or cancel done_ is empty and nothing is reported a second time.
            // Returning false lets GTK go on with its own closing of the window.
            if (done_)
                finish(std::nullopt);
            return false;
        },
        false);

    // The opening look is put on without animation, as there is no earlier look to move from.
    // These calls need the widgets that buildPreview() and buildForm() set up.
    updateLook(false);
    updateName();
    updateIcons();
}

ProfileEditor::~ProfileEditor() {
    // The desktop's settings outlive the editor.
    layoutChanged_.disconnect();
}

// Used for the preview as well as for saving, so the name shown beside the form is the one stored.
// "  Work  " becomes "Work", and a field of nothing but spaces is saved as "New profile".
std::string ProfileEditor::shownName(std::string_view name) {
    std::string trimmed = Unicode::trimmedOfSpaces(name);
    if (trimmed.empty())
        return "New profile";
    return Unicode::prefix(trimmed, Profile::maxNameLength);
}

int ProfileEditor::proposedColor(std::size_t count) {
    // Steps of seven keep neighbouring profiles apart in colour: with 12 looks, counts 0, 1 and 2
    // would give 0, 7 and 2. A look comes round again only after the others have been proposed, as
    // long as the number of looks is not a multiple of seven.
    return static_cast<int>((7 * count) % ProfileLook::all().size());
}

// An icon is kept when each search term occurs somewhere in its keywords or its symbol, in
// whichever order the terms were typed. Only the search is lowercased, so the table's words must
// be in lower case to be found. The result holds views of the table's symbols, not copies.
std::vector<std::string_view> ProfileEditor::icons(std::string_view search) {
    const std::string lowered = Unicode::lowercased(search);
    std::vector<std::string> terms;
    std::size_t start = 0;
    // Splits at spaces and drops empty pieces, so double or trailing spaces do no harm. For "car "
    // the first round takes "car" and sets start to 4, the length of the text; substr still
    // accepts that position and gives an empty piece, and the loop ends.
    while (start <= lowered.size()) {
        const auto space = lowered.find(' ', start);
        const auto piece = lowered.substr(start, space == std::string::npos ? std::string::npos : space - start);
        if (!piece.empty())
            terms.push_back(piece);
        if (space == std::string::npos)
            break;
        start = space + 1;
    }
    std::vector<std::string_view> kept;
    for (const auto& entry : ProfileLook::icons()) {
        // With no terms std::all_of is true, so an empty search keeps the whole table.
        const bool all = std::all_of(terms.begin(), terms.end(), [&](const std::string& term) {
            return entry.keywords.find(term) != std::string_view::npos ||
                   entry.symbol.find(term) != std::string_view::npos;
        });
        if (all)
            kept.push_back(entry.symbol);
    }
    return kept;
}

void ProfileEditor::buildPreview() {
    preview_.add_css_class("preview");
    preview_.set_size_request(260, 360);
    preview_.set_valign(Gtk::Align::START);
    // Drawn, not working: the buttons show where this desktop's windows
    // have theirs, as the browser window's own top bar does.
    auto* gap = Gtk::make_managed<Gtk::Box>();
    // The expanding gap keeps the two groups of buttons at opposite ends, even when one of them is
    // empty.
    gap->set_hexpand(true);
    controls_.append(leadingControls_);
    controls_.append(*gap);
    controls_.append(trailingControls_);
    controls_.set_margin_start(2);
    controls_.set_margin_end(2);
    preview_.append(controls_);
    if (auto settings = Gtk::Settings::get_default())
        layoutChanged_ = settings->property_gtk_decoration_layout().signal_changed().connect(
            sigc::mem_fun(*this, &ProfileEditor::updateControls));
    // The signal tells only of later changes, so the present layout is drawn here once.
    updateControls();

    side_.set_size_request(92, -1);
    sideLabel_.add_css_class("side-label");
    sideLabel_.append(sideSymbol_);
    sideName_.add_css_class("side-name");
    elideStoredText(sideName_, 10);
    sideName_.set_xalign(0);
    sideName_.set_hexpand(true);
    sideLabel_.append(sideName_);
    sideLabel_.set_margin_bottom(4);
    side_.append(sideLabel_);
    for (int i = 0; i < 3; ++i) {
        auto* bar = Gtk::make_managed<Gtk::Box>();
        bar->add_css_class("bar");
        if (i == 0)
            bar->add_css_class("first");
        side_.append(*bar);
    }
    previewBody_.append(side_);

    page_.add_css_class("page");
    page_.set_hexpand(true);
    page_.set_vexpand(true);
    badge_.add_css_class("badge");
    badge_.set_halign(Gtk::Align::CENTER);
    badge_.set_valign(Gtk::Align::CENTER);
    badge_.set_hexpand(true);
    badgeSymbol_.set_hexpand(true);
    badge_.append(badgeSymbol_);
    page_.append(badge_);
    previewBody_.append(page_);
    previewBody_.set_vexpand(true);
    preview_.append(previewBody_);
    row_.append(preview_);
}

void ProfileEditor::updateControls() {
    auto settings = Gtk::Settings::get_default();
    const auto ends =
        WindowButtons::ends(settings ? settings->property_gtk_decoration_layout().get_value() : "");
    const std::pair<Gtk::Box*, const std::vector<std::string>*> sides[] = {
        {&leadingControls_, &ends.leading}, {&trailingControls_, &ends.trailing}};
    for (const auto& [box, names] : sides) {
        // The first child is asked for anew each round because removing it changes the list.
        while (auto* child = box->get_first_child())
            box->remove(*child);
        for (const auto& name : *names) {
            auto* symbol = Gtk::make_managed<Gtk::Image>();
            // A name such as "close" becomes the icon "window-close-symbolic".
            symbol->set_from_icon_name("window-" + name + "-symbolic");
            symbol->add_css_class("window-control");
            symbol->set_name(name);
            box->append(*symbol);
        }
    }
}

void ProfileEditor::buildForm() {
    form_.set_size_request(440, -1);
    title_.set_text(original_ ? "Edit profile" : "New profile");
    title_.add_css_class("editor-title");
    title_.set_xalign(0);
    form_.append(title_);

    auto* nameSection = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    auto* nameCaption = Gtk::make_managed<Gtk::Label>("NAME");
    nameCaption->add_css_class("caption");
    nameCaption->set_xalign(0);
    nameSection->append(*nameCaption);
    name_.add_css_class("name-field");
    // GTK cuts text already in the field to this length, so a longer stored name is shortened on
    // opening.
    name_.set_max_length(static_cast<int>(Profile::maxNameLength));
    name_.set_placeholder_text("Work, Studio, Weekend…");
    name_.set_has_frame(false);
    name_.signal_changed().connect([this] { updateName(); });
    name_.signal_activate().connect([this] { save(); });
    nameSection->append(name_);
    form_.append(*nameSection);

    auto* colourSection = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    auto* colourCaption = Gtk::make_managed<Gtk::Label>("COLOUR");
    colourCaption->add_css_class("caption");
    colourCaption->set_xalign(0);
    colourSection->append(*colourCaption);
    auto* swatchRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    swatchRow->set_margin_start(6);
    swatchRow->set_margin_top(6);
    swatchRow->set_margin_bottom(6);
    const auto& looks = ProfileLook::all();
    for (std::size_t i = 0; i < looks.size(); ++i) {
        // swatches_ needs an entry for each look; a look added to the table needs room here too.
        Gtk::Button& swatch = swatches_[i];
        swatch.add_css_class("swatch");
        swatch.add_css_class("look-" + std::to_string(i));
        // A click leaves the keyboard focus where it was, so the user can go on typing the name
        // after picking a colour.
        swatch.set_focus_on_click(false);
        swatch.set_tooltip_text(std::string(looks[i].name));
        AccessibleName::set(swatch, std::string(looks[i].name));
        swatch.signal_clicked().connect([this, i] {
            color_ = static_cast<int>(i);
            updateLook(true);
        });
        swatchRow->append(swatch);
    }
    colourSection->append(*swatchRow);
    form_.append(*colourSection);

    auto* iconSection = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    auto* iconHeader = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    // Counts the whole table, not the icons that match the search.
    iconCaption_.set_text("ICON · " + std::to_string(ProfileLook::icons().size()) + " TO CHOOSE FROM");
    iconCaption_.add_css_class("caption");
    iconCaption_.set_xalign(0);
    iconCaption_.set_hexpand(true);
    iconHeader->append(iconCaption_);
    search_.add_css_class("search-field");
    search_.set_placeholder_text("Find an icon");
    search_.set_has_frame(false);
    search_.set_size_request(150, -1);
    search_.signal_changed().connect([this] { updateIcons(); });
    iconHeader->append(search_);
    iconSection->append(*iconHeader);
    grid_.set_column_spacing(6);
    grid_.set_row_spacing(6);
    grid_.set_margin_start(2);
    grid_.set_margin_end(2);
    grid_.set_margin_top(2);
    grid_.set_margin_bottom(2);
    grid_.set_valign(Gtk::Align::START);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_size_request(-1, 196);
    scroller_.set_child(grid_);
    // The keys go to the icons, and the grid scrolls to the one that has
    // them: the scroll area is no stop of its own.
    scroller_.set_focusable(false);
    iconSection->append(scroller_);
    form_.append(*iconSection);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    buttons->append(*space);
    cancel_.signal_clicked().connect([this] { cancel(); });
    buttons->append(cancel_);
    primary_.add_css_class("primary");
    primary_.add_css_class("suggested-action");
    primary_.signal_clicked().connect([this] { save(); });
    buttons->append(primary_);
    form_.append(*buttons);
    row_.append(form_);
}

// The window takes the clamped look, while the ring and the selected state compare with color_
// itself. With 10 looks and a stored colour of 12, the window would get look-9 and no swatch would
// be marked; color_ stays 12, and is saved so, until a swatch is clicked. Running through the
// swatches also takes the previous look's class off the window.
void ProfileEditor::updateLook(bool animated) {
    for (std::size_t i = 0; i < swatches_.size(); ++i) {
        setClass(*this, "look-" + std::to_string(i), static_cast<int>(i) == clampedLook(color_));
        setClass(swatches_[i], "selected", static_cast<int>(i) == color_);
        AccessibleState::setSelected(swatches_[i], static_cast<int>(i) == color_);
    }
    // The preview, the selected cell, the primary button and the rings move
    // to the new look's colours rather than jump.
    look_.show(clampedLook(color_), color_, animated);
}

// Runs after an icon was picked as well as after typing, which is why it sets the symbols too. A
// blank name gives "Create Profile" on the button but "New profile" in the preview.
void ProfileEditor::updateName() {
    const std::string shown = shownName(name_.get_text().raw());
    sideName_.set_text(shown);
    if (original_)
        primary_.set_label("Save");
    else if (Unicode::trimmedOfSpaces(name_.get_text().raw()).empty())
        primary_.set_label("Create Profile");
    else
        primary_.set_label("Create " + shown);
    const std::string symbol = ProfileSymbols::iconName(icon_);
    sideSymbol_.set_from_icon_name(symbol);
    badgeSymbol_.set_from_icon_name(symbol);
}

void ProfileEditor::updateIcons() {
    // The cells are managed by the grid, so removing them may destroy them; the pointers in cells_
    // are dropped before new cells are made.
    for (auto* cell : cells_)
        grid_.remove(*cell);
    cells_.clear();
    int index = 0;
    for (std::string_view symbol : icons(search_.get_text().raw())) {
        auto* cell = Gtk::make_managed<Gtk::Button>();
        auto* image = Gtk::make_managed<Gtk::Image>();
        image->set_from_icon_name(ProfileSymbols::iconName(symbol));
        cell->set_child(*image);
        cell->add_css_class("icon-cell");
        look_.addPart(*cell);
        // If the search hides the chosen icon, no cell is marked, but icon_ keeps its value and
        // the mark returns once the icon is listed again.
        setClass(*cell, "selected", symbol == icon_);
        AccessibleState::setSelected(*cell, symbol == icon_);
        cell->set_focus_on_click(false);
        // Named after what it shows, not the symbol's id.
        const std::string shows(ProfileLook::iconName(symbol));
        cell->set_tooltip_text(shows);
        AccessibleName::set(*cell, shows);
        // The handler keeps its own copy of the symbol. It changes the marks on the existing cells
        // rather than calling updateIcons(), which would remove the very button whose click is
        // being handled.
        cell->signal_clicked().connect([this, cell, name = std::string(symbol)] {
            icon_ = name;
            for (auto* other : cells_) {
                setClass(*other, "selected", other == cell);
                AccessibleState::setSelected(*other, other == cell);
            }
            updateName();
        });
        // Fills row by row: index 13 lands in column 2 of row 1.
        grid_.attach(*cell, index % gridColumns, index / gridColumns);
        cells_.push_back(cell);
        ++index;
    }
}

void ProfileEditor::save() {
    // An empty done_ means the editor has already finished, so a second Return or click can't add
    // the profile twice.
    if (!done_)
        return;
    const std::string name = shownName(name_.get_text().raw());
    if (!original_) {
        Profile made{Uuid::random(), name, icon_, color_};
        // The list is copied, extended and set back whole, then saved before finish(), so the
        // callback finds the new profile in the store.
        auto list = profiles_.profiles.get();
        list.push_back(made);
        profiles_.profiles.set(std::move(list));
        profiles_.save();
        finish(made);
        return;
    }
    // Starting from the original keeps its id and whatever else the form doesn't edit.
    Profile changed = *original_;
    changed.name = name;
    changed.icon = icon_;
    changed.color = color_;
    profiles_.update(changed);
    finish(changed);
}

void ProfileEditor::cancel() {
    if (done_)
        finish(std::nullopt);
}

void ProfileEditor::finish(std::optional<Profile> saved) {
    // The callback is moved to a local and done_ set to null explicitly, since a moved-from
    // std::function has no specified content. It is cleared before the call, so a close or cancel
    // during the callback reports nothing more. The call comes last and uses no member, so the
    // callback doesn't depend on the editor's own copy.
    auto done = std::move(done_);
    done_ = nullptr;
    set_visible(false);
    if (done)
        done(std::move(saved));
}

}  // namespace orvo
