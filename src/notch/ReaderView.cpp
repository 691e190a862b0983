/*
 * Builds the reader's widgets once and afterwards restyles them from two stored settings. The
 * scroller with the column is the overlay's main child, and the capsule floats above it. The size
 * and theme buttons don't touch the look themselves: they write a setting, and the change
 * callbacks registered in the constructor run update(), which reads both settings again and hands
 * size and colours on. Tab takes its own path, from a hook in the widget class to focusInOrder().
 */
#include "notch/ReaderView.h"

#include <algorithm>
#include <cmath>

#include <pango/pango.h>

#include "core/Desk.h"
#include "kit/AccessibleName.h"
#include "kit/DeskStyle.h"
#include "kit/Motion.h"

namespace orvo {
namespace {

constexpr int capsuleMargin = 14;

// Each theme's text colours; its ground is in the sheet.
struct Colours {
    Color ink;
    Color muted;
};

// Paper and white share the dark text; night alone has light text. The ink values repeat the
// textview colours in the sheet (#1D1F24 is 29, 31, 36), so a change has to be made in both
// places.
Colours colours(ReaderView::Theme theme) {
    if (theme == ReaderView::Theme::night)
        return {{232, 233, 236}, {158, 162, 170}};
    return {{29, 31, 36}, {107, 111, 119}};
}

std::string sheet() {
    std::string css = R"(
.reader.reader-paper { background-color: #FBFAF7; }
.reader.reader-white { background-color: #FFFFFF; }
.reader.reader-night { background-color: #16171B; }
.reader scrolledwindow, .reader viewport, .reader textview, .reader textview > text { background: none; }
/* The title's tracking: the column's text tags can only widen theirs. */
.reader textview { letter-spacing: -0.5px; }
.reader.reader-paper textview, .reader.reader-white textview { color: #1D1F24; }
.reader.reader-night textview { color: #E8E9EC; }
.reader-capsule { background-color: BLACK; border-radius: 16px; padding: 0 5px; min-height: 32px; }
.reader-capsule button { background: none; border: none; box-shadow: none; text-shadow: none;
  color: #FFFFFF; min-height: 26px; min-width: 0; padding: 0 7px; border-radius: 13px; }
.reader-capsule button.reader-chip { min-width: 14px; min-height: 14px; padding: 0; border-radius: 9px;
  border: 2px solid LINE; }
.reader-capsule button.reader-chip.chosen { border-color: SKY; }
.reader-capsule button.reader-chip.reader-paper { background-color: #FBFAF7; }
.reader-capsule button.reader-chip.reader-white { background-color: #FFFFFF; }
.reader-capsule button.reader-chip.reader-night { background-color: #16171B; }
)";
    const std::string line = Desk::line.hex();
    // The search resumes where the last replacement was made, so the loop ends as long as the
    // colour's own text doesn't hold "LINE". BLACK and SKY are still in the text when it goes to
    // withTokens().
    for (auto at = css.find("LINE"); at != std::string::npos; at = css.find("LINE", at))
        css.replace(at, 4, line);
    return DeskStyle::withTokens(css);
}

// The result must match the sheet's selectors: night gives "reader-night", which is used both for
// the view's ground and for the chip that picks it.
std::string themeClass(ReaderView::Theme theme) {
    return "reader-" + std::string(ReaderView::rawValue(theme));
}

// A label's font as Pango attributes: the label's text stays plain.
void setFont(Gtk::Label& label, double pixels, PangoWeight weight) {
    PangoAttrList* list = pango_attr_list_new();
    // Pango counts in units of 1/1024, so 12 pixels become 12288. An absolute size is not scaled
    // by the font resolution.
    pango_attr_list_insert(list,
                           pango_attr_size_new_absolute(static_cast<int>(std::lround(pixels * PANGO_SCALE))));
    pango_attr_list_insert(list, pango_attr_weight_new(weight));
    gtk_label_set_attributes(label.gobj(), list);
    // The list owns the attributes inserted above and the label keeps its own reference to the
    // list, so this one has to be given back.
    pango_attr_list_unref(list);
}

// A capsule button's text in white at a fixed size.
void setButtonText(Gtk::Button& button, const char* text, double pixels, PangoWeight weight) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    setFont(*label, pixels, weight);
    button.set_child(*label);
}

}  // namespace

// These names are what gets stored, and they also form the CSS classes and the chips' spoken
// names. Changing one would make an already stored value read as paper.
std::string_view ReaderView::rawValue(Theme theme) {
    switch (theme) {
        case Theme::white:
            return "white";
        case Theme::night:
            return "night";
        case Theme::paper:
            break;
    }
    return "paper";
}

// The comparison is exact: "Night" or an empty text finds no theme and ends as paper.
ReaderView::Theme ReaderView::theme(std::string_view raw) {
    for (Theme theme : themes) {
        if (rawValue(theme) == raw)
            return theme;
    }
    return Theme::paper;
}

double ReaderView::storedSize(const Defaults& defaults) {
    const auto size = defaults.doubleValue(sizeKey);
    // The presence test comes first because the other two read the value. Nothing is clamped here:
    // a stored 40 is shown as 40, and the limits apply when a button writes a new size.
    return size && std::isfinite(*size) && *size > 0 ? *size : defaultSize;
}

ReaderView::Metrics ReaderView::metrics(double size) {
    // At the default 18 this gives a title of 36, headings of 24.3 and 19.8, a gap of 16.2, and
    // heading spaces of 10.8 and 7.2.
    return {size * 2, size * 1.35, size * 1.1, size * 0.9, size * 0.6, size * 0.4};
}

// The type name gives the view a GObject class of its own, which the focus hook needs so that it
// doesn't alter other overlays. The settings are held by reference and must outlive the view.
ReaderView::ReaderView(ReaderArticle article, std::function<void()> close, Defaults& defaults)
    : Glib::ObjectBase("OrvoReaderView"),
      close_(std::move(close)),
      defaults_(defaults),
      column_(std::move(article)) {
    DeskStyle::addSheet("reader-view", sheet());
    add_css_class("reader");
    set_hexpand(true);
    set_vexpand(true);

    // The column scrolls itself: it lays out only what the scroller shows.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_child(column_);
    // Read out as what it is; the column inside is read by the article's
    // title.
    AccessibleName::set(scroller_, "Reader");
    set_child(scroller_);

    buildCapsule();
    add_overlay(capsule_);

    sizeChanged_ = defaults_.onChange(sizeKey, [this] { update(); });
    themeChanged_ = defaults_.onChange(themeKey, [this] { update(); });
    update();
}

// Both callbacks capture this object, so they are cut off before any member goes. The column is a
// member and not a managed child, so it is taken out of the scroller while both still exist.
ReaderView::~ReaderView() {
    sizeChanged_.disconnect();
    themeChanged_.disconnect();
    scroller_.unset_child();
}

// Tab goes from the reading column on to the capsule's buttons, and
// Shift+Tab back. GTK would order them by their middles on screen, which puts
// the capsule in the corner first and the column, as tall as the view, last.
bool ReaderView::focusInOrder(GtkDirectionType direction) {
    std::array<Gtk::Widget*, 2> order{&scroller_, &capsule_};
    if (direction == GTK_DIR_TAB_BACKWARD)
        std::reverse(order.begin(), order.end());
    // This is the direct child that holds the focus, or null when the focus comes from outside. In
    // that case the search starts at the first entry of the order: the scroller for Tab, the
    // capsule for Shift+Tab.
    Gtk::Widget* holding = get_focus_child();
    auto from = std::find(order.begin(), order.end(), holding);
    if (from == order.end())
        from = order.begin();
    // Starts with the part that already holds the focus, so Tab walks through the capsule's
    // buttons one by one; the next part is tried once this one has nowhere left to go.
    for (auto part = from; part != order.end(); ++part)
        if (gtk_widget_child_focus((*part)->gobj(), direction))
            return true;
    // False lets GTK carry the focus on out of the view.
    return false;
}

ReaderFocusOrder::ReaderFocusOrder() : Glib::ExtraClassInit(&ReaderFocusOrder::classInit) {}

void ReaderFocusOrder::classInit(void* klass, void*) {
    // The lambda captures nothing, so it can serve as the C function pointer in the class. Arrow
    // keys and other directions, and a widget without a ReaderView wrapper, fall through to the
    // inherited handler.
    GTK_WIDGET_CLASS(klass)->focus = [](GtkWidget* widget, GtkDirectionType direction) -> gboolean {
        if (direction == GTK_DIR_TAB_FORWARD || direction == GTK_DIR_TAB_BACKWARD)
            if (auto* view =
                    dynamic_cast<ReaderView*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(widget))))
                return view->focusInOrder(direction);
        // The parent is looked up from the instance's own class, which relies on that class being
        // the one this hook was installed in.
        auto* parent = GTK_WIDGET_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(widget)));
        return parent->focus(widget, direction);
    };
}

void ReaderView::buildCapsule() {
    capsule_.add_css_class("reader-capsule");
    capsule_.set_spacing(6);
    capsule_.set_halign(Gtk::Align::END);
    capsule_.set_valign(Gtk::Align::START);
    capsule_.set_margin(capsuleMargin);

    setButtonText(smaller_, "A", 12, PANGO_WEIGHT_NORMAL);
    AccessibleName::set(smaller_, "Smaller text");
    // Steps from the size last read by update(). At 14 a click writes 14 again.
    smaller_.signal_clicked().connect(
        [this] { defaults_.setDouble(sizeKey, std::max(size_ - 1, smallestSize)); });
    setButtonText(larger_, "A", 16, PANGO_WEIGHT_SEMIBOLD);
    AccessibleName::set(larger_, "Larger text");
    // At 26 a click writes 26 again, and a stored size above the limit, say 40, drops to 26.
    larger_.signal_clicked().connect(
        [this] { defaults_.setDouble(sizeKey, std::min(size_ + 1, largestSize)); });
    settings_.set_spacing(6);
    settings_.set_valign(Gtk::Align::CENTER);
    settings_.append(smaller_);
    settings_.append(larger_);
    for (Theme theme : themes) {
        // The enum value is the index, so the enumerators must keep counting from 0 and the array
        // must have a place for each.
        auto& chip = chips_[static_cast<std::size_t>(theme)];
        chip.add_css_class("reader-chip");
        chip.add_css_class(themeClass(theme));
        chip.set_valign(Gtk::Align::CENTER);
        std::string name(rawValue(theme));
        // Turns "paper" into "Paper" by shifting within ASCII, which requires each raw name to
        // start with a letter from a to z.
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
        AccessibleName::set(chip, name + " theme");
        chip.set_tooltip_text(name + " theme");
        chip.signal_clicked().connect(
            [this, theme] { defaults_.setString(themeKey, std::string(rawValue(theme))); });
        settings_.append(chip);
    }
    reveal_.set_child(settings_);
    reveal_.set_transition_type(Gtk::RevealerTransitionType::SLIDE_LEFT);
    reveal_.set_transition_duration(static_cast<unsigned>(Motion::snappy.response * 1000));
    reveal_.set_reveal_child(false);

    setButtonText(controls_, "Aa", 13, PANGO_WEIGHT_SEMIBOLD);
    AccessibleName::set(controls_, "Text size and theme");
    // The flag is kept in the view and not stored, so each new reader starts with its settings
    // folded away.
    controls_.signal_clicked().connect([this] {
        showControls_ = !showControls_;
        reveal_.set_reveal_child(showControls_);
    });

    exitIcon_.set_valign(Gtk::Align::CENTER);
    exitLabel_.set_text("Exit Reader");
    setFont(exitLabel_, 12, PANGO_WEIGHT_MEDIUM);
    exitContent_.set_spacing(5);
    exitContent_.append(exitIcon_);
    exitContent_.append(exitLabel_);
    exit_.set_child(exitContent_);
    exit_.signal_clicked().connect([this] {
        // An empty function is allowed as the close action; calling it unchecked would throw.
        if (close_)
            close_();
    });

    // The capsule is held at the right edge, so with the folding part first it grows to the left,
    // and the "Aa" and exit buttons stay where they are.
    for (auto* item : std::initializer_list<Gtk::Widget*>{&reveal_, &controls_, &exit_}) {
        item->set_valign(Gtk::Align::CENTER);
        capsule_.append(*item);
    }
}

void ReaderView::update() {
    size_ = storedSize(defaults_);
    const auto stored = defaults_.stringValue(themeKey);
    theme_ = theme(stored.value_or(std::string(rawValue(Theme::paper))));
    // Only a stored name that is one of the three rings its chip; with none
    // stored the default is the chosen one.
    const std::string chosen = stored.value_or(std::string(rawValue(Theme::paper)));

    // The classes of the other themes must be taken off, or several grounds would apply at once.
    // With an unknown name stored, such as "sepia", the view gets paper but no chip is ringed.
    for (Theme theme : themes) {
        if (theme == theme_)
            add_css_class(themeClass(theme));
        else
            remove_css_class(themeClass(theme));
        auto& chip = chips_[static_cast<std::size_t>(theme)];
        if (chosen == rawValue(theme))
            chip.add_css_class("chosen");
        else
            chip.remove_css_class("chosen");
    }

    const Colours shown = colours(theme_);
    column_.restyle({size_, shown.ink, shown.muted});
}

}  // namespace orvo
