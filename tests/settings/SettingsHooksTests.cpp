/*
 * These cases check which rows the settings form shows and what its optional hooks add to it. The
 * first fixture builds a form in a plain window from hooks the case picks, and the second runs the
 * whole application and looks at the form it opens. Both read the form the same way: section()
 * finds a group by its header and rowsOf() turns its rows into strings, which are compared in
 * order. A hook's returned object is watched through a weak pointer to see how long the form holds
 * it.
 */
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/AppDelegate.h"
#include "app/WindowTestSupport.h"
#include "assistant/SkillSettingsRows.h"
#include "assistant/SkillStore.h"
#include "library/ImportWindow.h"
#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "settings/SettingsTestSupport.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"
#include "support/Limits.h"
#include "updater/Updater.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// The rows of a section in order: each row's title, or the text of the
// first label inside it.
std::vector<std::string> rowsOf(AdwPreferencesGroup* section) {
    std::vector<std::string> out;
    Gtk::Widget* group = Glib::wrap(GTK_WIDGET(section));
    // The group keeps its rows in a list box somewhere inside it, not as direct children, so the
    // first list box found depth first stands for the section. Without one the result is empty.
    auto* list = dynamic_cast<Gtk::ListBox*>(
        test::findWidget(*group, [](Gtk::Widget& widget) { return dynamic_cast<Gtk::ListBox*>(&widget); }));
    if (!list)
        return out;
    for (Gtk::Widget* row = list->get_first_child(); row; row = row->get_next_sibling()) {
        // Other kinds of children leave no entry, so the size of the result is a count of
        // preference rows.
        if (!ADW_IS_PREFERENCES_ROW(row->gobj()))
            continue;
        const char* title = adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row->gobj()));
        // A null title and an empty one are treated alike: both fall through to the label search.
        if (title && *title) {
            out.push_back(title);
            continue;
        }
        auto* label = dynamic_cast<Gtk::Label*>(
            test::findWidget(*row, [](Gtk::Widget& widget) { return dynamic_cast<Gtk::Label*>(&widget); }));
        // A row with neither title nor label text still adds an empty string, so later rows keep
        // their positions.
        out.push_back(label ? label->get_text().raw() : "");
    }
    return out;
}

// The section of the form with that header.
AdwPreferencesGroup* section(SettingsView& form, const std::string& title) {
    Gtk::Widget* found = test::findWidget(form, [&](Gtk::Widget& widget) {
        return ADW_IS_PREFERENCES_GROUP(widget.gobj()) &&
               adw_preferences_group_get_title(ADW_PREFERENCES_GROUP(widget.gobj())) == title;
    });
    return found ? ADW_PREFERENCES_GROUP(found->gobj()) : nullptr;
}

// A form of its own in a shown window, made with the given hooks.
class SettingsHooksTest : public testing::Test {
  protected:
    // The wait uses EXPECT and not ASSERT because a fatal assertion cannot be used in a function
    // that returns a value. The reference stays good until form_ is reset or replaced.
    SettingsView& make(SettingsHooks hooks) {
        form_ = std::make_unique<SettingsView>([] {}, std::move(hooks));
        window_.set_child(*form_);
        window_.present();
        EXPECT_TRUE(runMainLoopUntil([this] { return window_.get_mapped(); }, test::patience));
        return *form_;
    }

    // A hook that puts one row titled `title` into its section and keeps
    // `kept` for as long as the form holds what it returns.
    SettingsHooks::Rows marker(const std::string& title, std::weak_ptr<int>& kept) {
        // The title is copied into the hook, but `kept` is captured by reference, so the caller's
        // weak pointer must still exist when the form runs the hook. Once the hook returns, the
        // returned pointer is the only strong one left.
        return [title, &kept](AdwPreferencesGroup* group) -> std::shared_ptr<void> {
            auto* row = adw_action_row_new();
            adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title.c_str());
            adw_preferences_group_add(group, row);
            auto keeper = std::make_shared<int>(0);
            kept = keeper;
            return keeper;
        };
    }

    // The form is taken out of the window before it is destroyed. A case that has already done
    // both loses nothing, as resetting an empty pointer does nothing.
    void TearDown() override {
        window_.unset_child();
        form_.reset();
    }

    Gtk::Window window_;
    std::unique_ptr<SettingsView> form_;
};

TEST_F(SettingsHooksTest, WithoutHooksTheirRowsAreAbsent) {
    SettingsView& form = make({});
    EXPECT_EQ(form.importButton(), nullptr);
    // The empty string in the middle is a row without a title whose first label, if it has one, is
    // empty.
    EXPECT_EQ(rowsOf(section(form, "General")),
              (std::vector<std::string>{"Default browser", "", "Reopen your tabs when Orvo starts"}));
    EXPECT_EQ(rowsOf(section(form, "Updates")), std::vector<std::string>{"Update Orvo automatically"});
    EXPECT_EQ(rowsOf(section(form, "Tavvi")).size(), 2u) << "the switch and its note";
}

TEST_F(SettingsHooksTest, TheImportRowCallsItsHook) {
    int imports = 0;
    SettingsHooks hooks;
    hooks.importFromBrowser = [&imports] { ++imports; };
    SettingsView& form = make(std::move(hooks));
    EXPECT_EQ(rowsOf(section(form, "General")),
              (std::vector<std::string>{"Default browser", "", "Reopen your tabs when Orvo starts",
                                        "Bookmarks and history"}));
    ASSERT_NE(form.importButton(), nullptr);
    EXPECT_EQ(form.importButton()->get_label(), "Import from Another Browser…");
    EXPECT_TRUE(form.importButton()->get_mapped());
    EXPECT_EQ(imports, 0);
    // Emitting the signal runs its handlers before it returns, so the count can be checked without
    // turning the main loop.
    g_signal_emit_by_name(form.importButton()->gobj(), "clicked");
    EXPECT_EQ(imports, 1);
}

TEST_F(SettingsHooksTest, HookedRowsGoToTheEndOfTheirSectionsForTheFormsLife) {
    std::weak_ptr<int> updates, skills;
    SettingsHooks hooks;
    hooks.updates = marker("update rows", updates);
    hooks.skills = marker("skill rows", skills);
    SettingsView& form = make(std::move(hooks));
    EXPECT_EQ(rowsOf(section(form, "Updates")),
              (std::vector<std::string>{"Update Orvo automatically", "update rows"}));
    const auto tavvi = rowsOf(section(form, "Tavvi"));
    // Two rows of the form's own and one from the hook make three. The check is fatal because
    // front() and back() need a vector that isn't empty.
    ASSERT_EQ(tavvi.size(), 3u);
    EXPECT_EQ(tavvi.front(), "Let Tavvi read pages when you ask");
    EXPECT_EQ(tavvi.back(), "skill rows");
    EXPECT_FALSE(updates.expired());
    EXPECT_FALSE(skills.expired());

    // With the form gone, nothing else holds the hooks' objects, so both weak pointers must have
    // expired at once.
    window_.unset_child();
    form_.reset();
    EXPECT_TRUE(updates.expired());
    EXPECT_TRUE(skills.expired());
}

// The application hands the form the updater's and the skills' rows.
class SettingsHooksFromTheApplication : public testing::Test {
  protected:
    void SetUp() override {
        // The first-run window would take the keyboard from the browser window.
        Defaults::standard().setBool("onboarded", true);
        // A non-unique application runs in this process even when another instance with the same
        // id is already on the session bus.
        app_ = AppDelegate::create("eu.drelk.Orvo.SettingsHooksTests", Gio::Application::Flags::NON_UNIQUE);
        ASSERT_TRUE(app_->register_application());
        ASSERT_TRUE(runMainLoopUntil([&] { return app_->launched(); }, test::patience));
    }
    void TearDown() override { test::endApplication(app_); }

    Glib::RefPtr<AppDelegate> app_;
};

TEST_F(SettingsHooksFromTheApplication, TheFormShowsTheUpdaterAndTheSkills) {
    app_->activate_action("settings");
    SettingsView& form = *SettingsWindow::shared().view();
    ASSERT_TRUE(test::waitUntilShown(*SettingsWindow::shared().window()));

    EXPECT_EQ(rowsOf(section(form, "Updates")),
              (std::vector<std::string>{"Update Orvo automatically", "Orvo checks for updates on its own.",
                                        "Orvo " + Updater::shared().currentVersion()}));
    EXPECT_EQ(rowsOf(section(form, "Tavvi")).back(), SkillSettingsRows::emptyNote);

    // A skill added in the assistant panel shows in the open form.
    ASSERT_TRUE(SkillStore::shared().add("haiku", "Write the page as a haiku."));
    // The main loop doesn't turn between the add and this check, so the form has to rebuild its
    // rows within add() itself.
    EXPECT_EQ(rowsOf(section(form, "Tavvi")).back(), "/haiku");
    EXPECT_TRUE(test::findLabel(form, "Write the page as a haiku."));
    // The import row opens the import window for the personal profile.
    ASSERT_NE(form.importButton(), nullptr);
    form.importButton()->activate();
    // The window pointer is tested first because it may still be null while the loop waits.
    ASSERT_TRUE(runMainLoopUntil(
        [] { return ImportWindow::shared().window() && ImportWindow::shared().window()->get_visible(); },
        test::patience));
    EXPECT_TRUE(ImportWindow::shared().view()->model().profile().isPersonal());
}

}  // namespace
