#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <adwaita.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>
#include <gtkmm/widget.h>

#include "settings/EngineRow.h"
#include "settings/SettingToggle.h"
#include "settings/SettingsHooks.h"

namespace orvo {

// The settings form: sections of rows over the settings in the defaults
// database, each written the moment its control changes and read by its
// users where they use it, and the actions that reach other parts: the
// default-browser registration and the clearing of history and website data.
// The form keeps no model of its own. It is always 520 by 560 points; what
// does not fit scrolls.
class SettingsView : public Gtk::Widget {
  public:
    static constexpr int width = 520;
    static constexpr int height = 560;

    static constexpr const char* historyCleared = "History cleared";
    static constexpr const char* historyNotCleared = "History could not be cleared";
    static constexpr const char* dataCleared = "Cookies and website data cleared";
    static constexpr const char* dataNotCleared = "Website data could not be cleared";
    static constexpr const char* isDefaultBrowser = "Orvo is your default browser";
    static constexpr const char* notDefaultBrowser = "Orvo could not be made your default browser";

    // `makeDefault` registers the application as the default browser; the
    // form reads the outcome back from the desktop afterwards. `hooks` bring
    // in the rows of other parts of the program.
    explicit SettingsView(std::function<void()> makeDefault, SettingsHooks hooks = {});
    ~SettingsView() override;

    // Tells every open window to forget its history and removes the stored
    // visits of every profile.
    void clearAllHistory();
    // Empties the website data of every profile; the line tells once all of
    // them have reported back.
    void clearAllWebsiteData();

    // Scrolls the form so that the Updates section shows at its top, as soon
    // as the form is laid out: the answer to a check the user asked for
    // appears there.
    void showUpdates();

    // The line shown after a privacy action, none before the first.
    const std::optional<std::string>& cleared() const { return cleared_; }

    // The controls, for the window and for tests.
    // The switch of a Bool setting; none for a key the form does not show.
    Gtk::Switch* toggle(std::string_view key);
    AdwComboRow* engineRow() const { return engine_->row(); }
    Gtk::Button& defaultBrowserButton() { return *defaultButton_; }
    Gtk::Label& defaultBrowserAnswer() { return *answer_; }
    Gtk::Button& clearHistoryButton() { return *historyButton_; }
    Gtk::Button& clearWebsiteDataButton() { return *dataButton_; }
    Gtk::Label& clearedLabel() { return *clearedLabel_; }
    // None while the application has no import to offer.
    Gtk::Button* importButton() { return importButton_; }

  protected:
    void measure_vfunc(Gtk::Orientation orientation,
                       int forSize,
                       int& minimum,
                       int& natural,
                       int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

  private:
    // Lets go of the page and the rows held beside it; once only.
    void release();
    SettingToggle& addToggle(AdwPreferencesGroup* group, const char* key, bool fallback, const char* title);
    void buildGeneral(AdwPreferencesPage* page);
    void addRows(const SettingsHooks::Rows& rows, AdwPreferencesGroup* section);
    void buildSearch(AdwPreferencesPage* page);
    void buildPrivacy(AdwPreferencesPage* page);
    void makeDefaultBrowser();
    void setCleared(std::string line);
    // Whether the Updates section could be scrolled to: not before the form
    // has been laid out.
    bool scrollToUpdates();
    static gboolean onRevealTick(GtkWidget*, GdkFrameClock*, gpointer self);

    GtkWidget* page_;
    AdwPreferencesGroup* updates_ = nullptr;
    // The frame callback that scrolls to the Updates section once it can.
    guint revealTick_ = 0;
    std::function<void()> makeDefault_;
    SettingsHooks hooks_;
    // What keeps the rows of other parts current.
    std::vector<std::shared_ptr<void>> hookedRows_;
    std::vector<std::unique_ptr<SettingToggle>> toggles_;
    std::unique_ptr<EngineRow> engine_;
    Gtk::Button* defaultButton_ = nullptr;
    Gtk::Button* importButton_ = nullptr;
    Gtk::Label* answer_ = nullptr;
    AdwPreferencesRow* answerRow_ = nullptr;
    Gtk::Button* historyButton_ = nullptr;
    Gtk::Button* dataButton_ = nullptr;
    Gtk::Label* clearedLabel_ = nullptr;
    std::optional<std::string> cleared_;
    // Lets a clearing that reports back after the form is gone do nothing.
    std::shared_ptr<SettingsView*> self_ = std::make_shared<SettingsView*>(this);
};

}  // namespace orvo
