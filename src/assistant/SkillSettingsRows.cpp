#include "assistant/SkillSettingsRows.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "assistant/SkillStore.h"

namespace orvo {

namespace {

GtkWidget* holding(Gtk::Widget& content) {
    content.set_margin_start(12);
    content.set_margin_end(12);
    content.set_margin_top(8);
    content.set_margin_bottom(8);
    GtkWidget* row = adw_preferences_row_new();
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), false);
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), content.gobj());
    return row;
}

Gtk::Label* plain(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_use_markup(false);
    label->set_xalign(0);
    label->set_valign(Gtk::Align::CENTER);
    return label;
}

// The text with each line break turned into a space, so that it reads as
// one line.
std::string oneLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (text[i] == '\r' || text[i] == '\n')
            out += ' ';
        else if (text.compare(i, 3, "\u2028") == 0 || text.compare(i, 3, "\u2029") == 0) {
            out += ' ';
            i += 2;
        } else
            out += text[i];
    }
    return out;
}

}  // namespace

SkillSettingsRows::SkillSettingsRows(SkillStore& store, AdwPreferencesGroup* section)
    : store_(store), section_(section) {
    changed_ = store_.custom().signalChanged().connect(sigc::mem_fun(*this, &SkillSettingsRows::update));
    update();
}

SkillSettingsRows::~SkillSettingsRows() {
    changed_.disconnect();
    for (GtkWidget* row : rows_)
        g_object_unref(row);
}

void SkillSettingsRows::update() {
    // Drawn whole from the store's list each time. A row may be going
    // because its own button was pressed: it is let go only once that press
    // has been handled.
    for (GtkWidget* row : rows_) {
        adw_preferences_group_remove(section_, row);
        g_idle_add(
            [](gpointer row) {
                g_object_unref(row);
                return G_SOURCE_REMOVE;
            },
            row);
    }
    rows_.clear();

    const auto& skills = store_.customSkills();
    if (skills.empty()) {
        auto* note = plain(emptyNote);
        note->set_wrap(true);
        note->add_css_class("caption");
        note->add_css_class("dim-label");
        rows_.push_back(holding(*note));
    }
    for (const TavviSkill& skill : skills) {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        auto* name = plain("/" + skill.name);
        name->add_css_class("monospace");
        // One line at most, cut short with an ellipsis; the label takes the
        // room between the name and the button.
        auto* instruction = plain(oneLine(skill.instruction));
        instruction->set_wrap(true);
        instruction->set_lines(1);
        instruction->set_ellipsize(Pango::EllipsizeMode::END);
        instruction->set_hexpand(true);
        instruction->add_css_class("dim-label");
        auto* remove = Gtk::make_managed<Gtk::Button>("Delete");
        remove->set_valign(Gtk::Align::CENTER);
        // The store announces the shorter list, and the rows are drawn anew.
        remove->signal_clicked().connect(sigc::track_obj([this, skill] { store_.remove(skill); }, *this));
        line->append(*name);
        line->append(*instruction);
        line->append(*remove);
        rows_.push_back(holding(*line));
    }
    for (GtkWidget* row : rows_) {
        adw_preferences_group_add(section_, row);
        g_object_ref(row);
    }
}

}  // namespace orvo
