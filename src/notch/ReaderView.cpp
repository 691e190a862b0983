#include "notch/ReaderView.h"

#include <algorithm>
#include <cmath>

#include <glibmm/ustring.h>
#include <pango/pango.h>

#include "core/Desk.h"
#include "kit/DeskStyle.h"
#include "kit/Motion.h"
#include "kit/WidthLimit.h"
#include "kit/AccessibleName.h"

namespace orvo {
namespace {

constexpr int columnWidth = 680;
constexpr int sideMargin = 32;
constexpr int endMargin = 56;
constexpr int capsuleMargin = 14;
constexpr double metaSize = 11;
// Extra space between the lines of a paragraph and of a list item, as a
// share of the text size, and the natural line height it is added to.
constexpr double bodyLineSpacing = 0.5;
constexpr double itemLineSpacing = 0.45;
constexpr double naturalLineHeight = 1.2;

std::string sheet() {
    std::string css = R"(
.reader.reader-paper { background-color: #FBFAF7; }
.reader.reader-white { background-color: #FFFFFF; }
.reader.reader-night { background-color: #16171B; }
.reader scrolledwindow, .reader viewport { background: none; }
.reader.reader-paper .reader-ink, .reader.reader-white .reader-ink { color: #1D1F24; }
.reader.reader-night .reader-ink { color: #E8E9EC; }
.reader.reader-paper .reader-muted, .reader.reader-white .reader-muted { color: #6B6F77; }
.reader.reader-night .reader-muted { color: #9EA2AA; }
.reader-bar { background-color: SKY; min-width: 3px; }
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
    for (auto at = css.find("LINE"); at != std::string::npos; at = css.find("LINE", at))
        css.replace(at, 4, line);
    return DeskStyle::withTokens(css);
}

std::string themeClass(ReaderView::Theme theme) {
    return "reader-" + std::string(ReaderView::rawValue(theme));
}

// A label's font as Pango attributes: the label's text stays plain.
void setFont(Gtk::Label& label,
             double pixels,
             PangoWeight weight,
             PangoStyle style = PANGO_STYLE_NORMAL,
             double tracking = 0,
             double lineHeight = 0,
             const char* family = nullptr) {
    PangoAttrList* list = pango_attr_list_new();
    pango_attr_list_insert(list,
                           pango_attr_size_new_absolute(static_cast<int>(std::lround(pixels * PANGO_SCALE))));
    pango_attr_list_insert(list, pango_attr_weight_new(weight));
    pango_attr_list_insert(list, pango_attr_style_new(style));
    if (tracking != 0)
        pango_attr_list_insert(list, pango_attr_letter_spacing_new(static_cast<int>(tracking * PANGO_SCALE)));
    if (lineHeight > 0)
        pango_attr_list_insert(list, pango_attr_line_height_new(lineHeight));
    if (family)
        pango_attr_list_insert(list, pango_attr_family_new(family));
    gtk_label_set_attributes(label.gobj(), list);
    pango_attr_list_unref(list);
}

// A capsule button's text in white at a fixed size.
void setButtonText(Gtk::Button& button, const char* text, double pixels, PangoWeight weight) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    setFont(*label, pixels, weight);
    button.set_child(*label);
}

}  // namespace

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

ReaderView::Theme ReaderView::theme(std::string_view raw) {
    for (Theme theme : themes) {
        if (rawValue(theme) == raw)
            return theme;
    }
    return Theme::paper;
}

double ReaderView::storedSize(const Defaults& defaults) {
    const auto size = defaults.doubleValue(sizeKey);
    return size && std::isfinite(*size) && *size > 0 ? *size : defaultSize;
}

ReaderView::Metrics ReaderView::metrics(double size) {
    return {size * 2, size * 1.35, size * 1.1, size * 0.9, size * 0.6, size * 0.4};
}

ReaderView::ReaderView(ReaderArticle article, std::function<void()> close, Defaults& defaults)
    : article_(std::move(article)), close_(std::move(close)), defaults_(defaults) {
    DeskStyle::addSheet("reader-view", sheet());
    add_css_class("reader");
    set_hexpand(true);
    set_vexpand(true);

    // The meta line and the title, then one view per block.
    const std::string site = Glib::ustring(article_.site).uppercase();
    meta_.set_text(site + " \u00B7 " + std::to_string(article_.minutes) + " MIN");
    meta_.add_css_class("reader-muted");
    title_.set_text(article_.title);
    title_.add_css_class("reader-ink");
    for (auto* label : {&meta_, &title_}) {
        label->set_use_markup(false);
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        label->set_xalign(0);
        label->set_selectable(true);
        // Selectable by the mouse, but never handed the focus: a focused
        // label would have all its text selected at once.
        label->set_focusable(false);
        column_.append(*label);
    }
    texts_.push_back({&meta_, Role::meta});
    texts_.push_back({&title_, Role::title});
    for (const auto& block : article_.blocks)
        addBlock(block);

    limit_ = std::make_unique<WidthLimit>(column_, columnWidth, false);
    limit_->set_margin_start(sideMargin);
    limit_->set_margin_end(sideMargin);
    limit_->set_margin_top(endMargin);
    limit_->set_margin_bottom(endMargin);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_child(*limit_);
    set_child(scroller_);

    buildCapsule();
    add_overlay(capsule_);

    sizeChanged_ = defaults_.onChange(sizeKey, [this] { update(); });
    themeChanged_ = defaults_.onChange(themeKey, [this] { update(); });
    update();
}

ReaderView::~ReaderView() {
    sizeChanged_.disconnect();
    themeChanged_.disconnect();
    scroller_.unset_child();
}

void ReaderView::buildCapsule() {
    capsule_.add_css_class("reader-capsule");
    capsule_.set_spacing(6);
    capsule_.set_halign(Gtk::Align::END);
    capsule_.set_valign(Gtk::Align::START);
    capsule_.set_margin(capsuleMargin);

    setButtonText(smaller_, "A", 12, PANGO_WEIGHT_NORMAL);
    AccessibleName::set(smaller_, "Smaller text");
    smaller_.signal_clicked().connect(
        [this] { defaults_.setDouble(sizeKey, std::max(size_ - 1, smallestSize)); });
    setButtonText(larger_, "A", 16, PANGO_WEIGHT_SEMIBOLD);
    AccessibleName::set(larger_, "Larger text");
    larger_.signal_clicked().connect(
        [this] { defaults_.setDouble(sizeKey, std::min(size_ + 1, largestSize)); });
    settings_.set_spacing(6);
    settings_.set_valign(Gtk::Align::CENTER);
    settings_.append(smaller_);
    settings_.append(larger_);
    for (Theme theme : themes) {
        auto& chip = chips_[static_cast<std::size_t>(theme)];
        chip.add_css_class("reader-chip");
        chip.add_css_class(themeClass(theme));
        chip.set_valign(Gtk::Align::CENTER);
        std::string name(rawValue(theme));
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
        if (close_)
            close_();
    });

    for (auto* item : std::initializer_list<Gtk::Widget*>{&reveal_, &controls_, &exit_}) {
        item->set_valign(Gtk::Align::CENTER);
        capsule_.append(*item);
    }
}

Gtk::Label& ReaderView::makeLabel(const std::string& text, Role role, const char* colour) {
    auto label = std::make_unique<Gtk::Label>();
    label->set_use_markup(false);
    label->set_text(text);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_xalign(0);
    label->set_hexpand(true);
    label->set_selectable(true);
    label->set_focusable(false);
    label->add_css_class(colour);
    texts_.push_back({label.get(), role});
    Gtk::Label& made = *label;
    owned_.push_back(std::move(label));
    return made;
}

void ReaderView::addBlock(const ReaderArticle::Block& block) {
    if (block.kind == "h1" || block.kind == "h2" || block.kind == "h3") {
        const Role role = block.kind == "h3" ? Role::subheading : Role::heading;
        Gtk::Label& label = makeLabel(block.text, role, "reader-ink");
        spaced_.emplace_back(&label, role);
        column_.append(label);
        return;
    }
    if (block.kind == "li") {
        auto row = std::make_unique<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        Gtk::Label& bullet = makeLabel("\u2022", Role::body, "reader-muted");
        bullet.set_hexpand(false);
        bullet.set_selectable(false);
        bullet.set_valign(Gtk::Align::BASELINE);
        Gtk::Label& text = makeLabel(block.text, Role::body, "reader-ink");
        text.set_valign(Gtk::Align::BASELINE);
        row->append(bullet);
        row->append(text);
        // List items keep their own, slightly tighter, line spacing.
        row->set_name("reader-item");
        column_.append(*row);
        owned_.push_back(std::move(row));
        return;
    }
    if (block.kind == "blockquote") {
        auto row = std::make_unique<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 13);
        auto bar = std::make_unique<Gtk::Box>();
        bar->add_css_class("reader-bar");
        bar->set_size_request(3, -1);
        Gtk::Label& text = makeLabel(block.text, Role::quote, "reader-muted");
        row->append(*bar);
        row->append(text);
        column_.append(*row);
        owned_.push_back(std::move(bar));
        owned_.push_back(std::move(row));
        return;
    }
    column_.append(makeLabel(block.text, Role::body, "reader-ink"));
}

void ReaderView::styleLabel(Gtk::Label& label, Role role) const {
    const Metrics m = metrics(size_);
    switch (role) {
        case Role::meta:
            setFont(label, metaSize, PANGO_WEIGHT_MEDIUM, PANGO_STYLE_NORMAL, 1, 0, "monospace");
            break;
        case Role::title:
            setFont(label, m.title, PANGO_WEIGHT_SEMIBOLD, PANGO_STYLE_NORMAL, -0.5);
            break;
        case Role::heading:
            setFont(label, m.heading, PANGO_WEIGHT_SEMIBOLD);
            break;
        case Role::subheading:
            setFont(label, m.subheading, PANGO_WEIGHT_SEMIBOLD);
            break;
        case Role::quote:
            setFont(label, size_, PANGO_WEIGHT_NORMAL, PANGO_STYLE_ITALIC);
            break;
        case Role::body: {
            const bool item = label.get_parent() && label.get_parent()->get_name() == "reader-item";
            const double spacing = item ? itemLineSpacing : bodyLineSpacing;
            setFont(label, size_, PANGO_WEIGHT_NORMAL, PANGO_STYLE_NORMAL, 0,
                    1 + spacing / naturalLineHeight);
            break;
        }
    }
}

void ReaderView::update() {
    size_ = storedSize(defaults_);
    const auto stored = defaults_.stringValue(themeKey);
    theme_ = theme(stored.value_or(std::string(rawValue(Theme::paper))));
    // Only a stored name that is one of the three rings its chip; with none
    // stored the default is the chosen one.
    const std::string chosen = stored.value_or(std::string(rawValue(Theme::paper)));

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

    const Metrics m = metrics(size_);
    column_.set_spacing(static_cast<int>(std::lround(m.gap)));
    for (const auto& [label, role] : texts_)
        styleLabel(*label, role);
    for (const auto& [widget, role] : spaced_)
        widget->set_margin_top(
            static_cast<int>(std::lround(role == Role::heading ? m.headingSpace : m.subheadingSpace)));
}

}  // namespace orvo
