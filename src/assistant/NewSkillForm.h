#pragma once

#include <functional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

namespace orvo {

class PillButton;

// The assistant panel's form for a skill of the user's own: a name typed
// after "/", an instruction, Cancel and Save Skill. It only holds the two
// fields; the panel decides what Cancel and Save do. The fields keep their
// text while the form is hidden.
class NewSkillForm : public Gtk::Box {
  public:
    static constexpr const char* instructionPlaceholder =
        "What Tavvi should do, e.g. \u201CDraft a short, friendly reply\u201D";

    NewSkillForm(std::function<void()> cancel, std::function<void()> save);

    std::string name() const;
    void setName(const std::string& name);
    std::string instruction() const;
    void setInstruction(const std::string& instruction);

    Gtk::Entry& nameField() { return name_; }
    Gtk::TextView& instructionField() { return instruction_; }
    Gtk::Button& cancelButton();
    Gtk::Button& saveButton();

  private:
    void update();
    // Sizes the instruction's box in whole lines of its font.
    void fitLines();

    Gtk::Box nameRow_;
    Gtk::Entry name_;
    Gtk::Overlay instructionBox_;
    Gtk::ScrolledWindow instructionScroll_;
    Gtk::TextView instruction_;
    Gtk::Label instructionHint_;
    Gtk::Box buttons_;
    PillButton* cancel_ = nullptr;
    PillButton* save_ = nullptr;
};

}  // namespace orvo
