#include "assistant/NewSkillForm.h"

#include "kit/AccessibleName.h"
#include "kit/PillButton.h"

namespace orvo {

namespace {

// The instruction shows two lines at first and grows to four.
constexpr int fewestLines = 2;
constexpr int mostLines = 4;

}  // namespace

NewSkillForm::NewSkillForm(std::function<void()> cancel, std::function<void()> save)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8) {
    add_css_class("tavvi-skill-form");
    auto* caption = Gtk::make_managed<Gtk::Label>("NEW SKILL");
    caption->add_css_class("tavvi-caption");
    caption->set_halign(Gtk::Align::START);
    append(*caption);

    nameRow_.set_spacing(4);
    nameRow_.add_css_class("tavvi-field");
    nameRow_.add_css_class("tavvi-name-row");
    auto* slash = Gtk::make_managed<Gtk::Label>("/");
    slash->add_css_class("tavvi-skill-name");
    nameRow_.append(*slash);
    name_.set_has_frame(false);
    name_.set_placeholder_text("name");
    AccessibleName::set(name_, "Skill name");
    name_.set_hexpand(true);
    name_.add_css_class("tavvi-mono");
    nameRow_.append(name_);
    append(nameRow_);

    instruction_.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    instruction_.set_accepts_tab(false);
    // A text view has no placeholder of its own: the hint laid over it is
    // what a sighted user reads there.
    AccessibleName::set(instruction_, instructionPlaceholder);
    instructionScroll_.set_child(instruction_);
    // The keys go to the text field, which scrolls its own caret into view.
    instructionScroll_.set_focusable(false);
    instructionScroll_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    instructionScroll_.set_propagate_natural_height(true);
    // Whole lines of the text's own font: scrolled to the end as typed,
    // the top line shows whole too.
    // The text view lays its lines out before it tells its scrolled window
    // how tall they are.
    instructionScroll_.get_vadjustment()->signal_changed().connect(sigc::mem_fun(*this, &NewSkillForm::fitLines));
    instructionBox_.set_child(instructionScroll_);
    instructionHint_.set_text(instructionPlaceholder);
    instructionHint_.set_halign(Gtk::Align::START);
    instructionHint_.set_valign(Gtk::Align::START);
    instructionHint_.set_can_target(false);
    instructionHint_.set_wrap(true);
    instructionHint_.add_css_class("tavvi-hint");
    instructionBox_.add_overlay(instructionHint_);
    // The padding is the box's, outside the part the text scrolls in, so
    // that no line is ever drawn in it.
    instructionBox_.add_css_class("tavvi-field");
    instructionBox_.add_css_class("tavvi-instruction-box");
    append(instructionBox_);

    cancel_ = Gtk::make_managed<PillButton>(PillButtonStyle::Kind::plain, "Cancel");
    save_ = Gtk::make_managed<PillButton>(PillButtonStyle::Kind::prominent, "Save Skill");
    cancel_->signal_clicked().connect(std::move(cancel));
    save_->signal_clicked().connect(std::move(save));
    buttons_.set_spacing(8);
    buttons_.append(*cancel_);
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    buttons_.append(*space);
    buttons_.append(*save_);
    append(buttons_);

    name_.signal_changed().connect(sigc::mem_fun(*this, &NewSkillForm::update));
    instruction_.get_buffer()->signal_changed().connect(sigc::mem_fun(*this, &NewSkillForm::update));
    update();
}

std::string NewSkillForm::name() const {
    return name_.get_text();
}

void NewSkillForm::setName(const std::string& name) {
    name_.set_text(name);
}

std::string NewSkillForm::instruction() const {
    return instruction_.get_buffer()->get_text();
}

void NewSkillForm::setInstruction(const std::string& instruction) {
    instruction_.get_buffer()->set_text(instruction);
}

Gtk::Button& NewSkillForm::cancelButton() {
    return *cancel_;
}

Gtk::Button& NewSkillForm::saveButton() {
    return *save_;
}

void NewSkillForm::fitLines() {
    int top = 0, height = 0;
    instruction_.get_line_yrange(instruction_.get_buffer()->begin(), top, height);
    if (height <= 0)
        return;
    instructionScroll_.set_min_content_height(fewestLines * height);
    instructionScroll_.set_max_content_height(mostLines * height);
}

void NewSkillForm::update() {
    // As typed: a field of blanks enables the button, and the store refuses it.
    save_->set_sensitive(!name().empty() && !instruction().empty());
    instructionHint_.set_visible(instruction().empty());
}

}  // namespace orvo
