#include <memory>
#include <string>
#include <vector>

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "assistant/SkillSettingsRows.h"
#include "assistant/SkillStore.h"
#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/TestEnvironment.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// A store over a defaults database of its own, and its rows in a section of
// a shown form.
class SkillSettingsRowsTest : public testing::Test {
  protected:
    void SetUp() override {
        adw_init();
        auto* page = adw_preferences_page_new();
        section_ = ADW_PREFERENCES_GROUP(adw_preferences_group_new());
        adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), section_);
        gtk_window_set_child(window_.gobj(), page);
        window_.set_default_size(520, 400);
        window_.present();
    }

    void makeRows() { rows_ = std::make_unique<SkillSettingsRows>(store_, section_); }

    // The labels of a row in order, "|" between them; a button shows as
    // "[title]".
    static std::string texts(GtkWidget* row) {
        std::string out;
        std::vector<GtkWidget*> pending{row};
        while (!pending.empty()) {
            GtkWidget* widget = pending.back();
            pending.pop_back();
            if (GTK_IS_BUTTON(widget)) {
                out += std::string(out.empty() ? "" : "|") + "[" + gtk_button_get_label(GTK_BUTTON(widget)) +
                       "]";
                continue;
            }
            if (GTK_IS_LABEL(widget))
                out += std::string(out.empty() ? "" : "|") + gtk_label_get_text(GTK_LABEL(widget));
            std::vector<GtkWidget*> children;
            for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
                 child = gtk_widget_get_next_sibling(child))
                children.push_back(child);
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
        return out;
    }

    // Every row shown, one string each.
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (GtkWidget* row : rows_->rows()) {
            EXPECT_EQ(gtk_widget_get_ancestor(row, ADW_TYPE_PREFERENCES_GROUP), GTK_WIDGET(section_));
            out.push_back(texts(row));
        }
        return out;
    }

    // The first widget of the type in the row, depth first.
    template <class T>
    static T* find(GtkWidget* row) {
        Gtk::Widget* widget = Glib::wrap(row);
        if (auto* found = dynamic_cast<T*>(widget))
            return found;
        for (Gtk::Widget* child = widget->get_first_child(); child; child = child->get_next_sibling())
            if (T* found = find<T>(child->gobj()))
                return found;
        return nullptr;
    }

    Defaults defaults_{test::makeTempDir("skills") / "defaults.sqlite3"};
    SkillStore store_{defaults_};
    Gtk::Window window_;
    AdwPreferencesGroup* section_ = nullptr;
    std::unique_ptr<SkillSettingsRows> rows_;
};

const std::string note = SkillSettingsRows::emptyNote;

TEST_F(SkillSettingsRowsTest, TheNoteStandsInForAnEmptyList) {
    makeRows();
    EXPECT_EQ(shown(), std::vector<std::string>{note});
    auto* label = find<Gtk::Label>(rows_->rows()[0]);
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->has_css_class("caption"));
    EXPECT_TRUE(label->has_css_class("dim-label"));
}

TEST_F(SkillSettingsRowsTest, RowsFollowTheStoreInItsOrder) {
    ASSERT_TRUE(store_.add("Haiku", "Write the page as a haiku."));
    makeRows();
    EXPECT_EQ(shown(), std::vector<std::string>{"/haiku|Write the page as a haiku.|[Delete]"});

    // Added elsewhere, as by the assistant panel: the row comes at the end
    // and the built-in skills never show.
    const auto recipe = store_.add("recipe", "List the ingredients.\nThen the steps.");
    ASSERT_TRUE(recipe);
    EXPECT_EQ(shown(), (std::vector<std::string>{"/haiku|Write the page as a haiku.|[Delete]",
                                                 "/recipe|List the ingredients. Then the steps.|[Delete]"}));
    store_.remove(store_.customSkills()[0]);
    EXPECT_EQ(shown(), std::vector<std::string>{"/recipe|List the ingredients. Then the steps.|[Delete]"});
    store_.remove(*recipe);
    EXPECT_EQ(shown(), std::vector<std::string>{note});
}

TEST_F(SkillSettingsRowsTest, NameInMonospaceAndInstructionOnOneDimmedLine) {
    const std::string words(400, 'x');
    ASSERT_TRUE(store_.add("long", words + "\r\nsecond\nthird\u2028fourth"));
    makeRows();
    ASSERT_TRUE(runMainLoopUntil([this] { return window_.get_mapped(); }, test::patience));
    GtkWidget* row = rows_->rows()[0];
    auto* name = find<Gtk::Label>(row);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->get_text(), "/long");
    EXPECT_TRUE(name->has_css_class("monospace"));
    auto* instruction = dynamic_cast<Gtk::Label*>(name->get_next_sibling());
    ASSERT_TRUE(instruction);
    EXPECT_TRUE(instruction->has_css_class("dim-label"));
    EXPECT_EQ(instruction->get_ellipsize(), Pango::EllipsizeMode::END);
    EXPECT_EQ(instruction->get_lines(), 1);
    // Line breaks read as spaces.
    EXPECT_EQ(instruction->get_text().raw(), words + " second third fourth");
    // Laid out, the long instruction with its line break shows one line,
    // cut short, and the row stays narrow.
    ASSERT_TRUE(test::waitForFrames(window_)) << "the window drew no frames";
    EXPECT_EQ(instruction->get_layout()->get_line_count(), 1);
    EXPECT_TRUE(instruction->get_layout()->is_ellipsized());
    EXPECT_LT(window_.get_width(), 1000);
}

TEST_F(SkillSettingsRowsTest, DeleteRemovesTheSkillAtOnce) {
    ASSERT_TRUE(store_.add("one", "First."));
    ASSERT_TRUE(store_.add("two", "Second."));
    makeRows();
    auto* remove = find<Gtk::Button>(rows_->rows()[0]);
    ASSERT_TRUE(remove);
    g_signal_emit_by_name(remove->gobj(), "clicked");
    ASSERT_EQ(store_.customSkills().size(), 1u);
    EXPECT_EQ(store_.customSkills()[0].name, "two");
    EXPECT_EQ(shown(), std::vector<std::string>{"/two|Second.|[Delete]"});
    // The list is stored without it: a store read afresh has only the other.
    EXPECT_EQ(SkillStore(defaults_).customSkills(), store_.customSkills());

    // The pressed row goes once the press is handled; the last delete brings
    // the note back.
    ASSERT_TRUE(test::runPendingWork());
    g_signal_emit_by_name(find<Gtk::Button>(rows_->rows()[0])->gobj(), "clicked");
    EXPECT_TRUE(store_.customSkills().empty());
    EXPECT_EQ(shown(), std::vector<std::string>{note});
}

}  // namespace
