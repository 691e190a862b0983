#pragma once

#include <filesystem>
#include <vector>

#include <gtkmm.h>

#include "core/Profile.h"
#include "kit/BlurFadeRevealer.h"
#include "kit/PillButton.h"
#include "library/ImportModel.h"

namespace orvo {

// The import window's content: a heading, a tile per browser found, the
// choice of bookmarks and history, the result line and the buttons. It
// draws its model and calls one operation of it per action; each view
// starts afresh with a new scan of the browsers.
class ImportView : public Gtk::Box {
  public:
    explicit ImportView(const Profile& profile);
    ~ImportView() override;
    ImportView(const ImportView&) = delete;
    ImportView& operator=(const ImportView&) = delete;

    ImportModel& model() { return model_; }

    // Opens the file chooser, limited to HTML files; the chosen file's
    // bookmarks go to the model.
    void chooseFile();

    // The parts, for tests.
    Gtk::Label& leadLabel() { return lead_; }
    const std::vector<Gtk::Button*>& tiles() const { return tiles_; }
    Gtk::Button& bookmarksOption() { return *bookmarksOption_; }
    Gtk::Button& historyOption() { return *historyOption_; }
    Gtk::Label& messageLabel() { return message_; }
    // Whether the result line is shown, or on its way in.
    bool showsMessage() const { return messageLine_.revealed(); }
    Gtk::Button& fileButton() { return fileButton_; }
    PillButton& importButton() { return importButton_; }
    Gtk::FileChooserNative* fileChooser() const { return chooser_.get(); }

  private:
    void buildHeader();
    void buildTiles();
    // A tile per browser found, in place of those shown before.
    void fillTiles();
    Gtk::Button* makeOption(const char* title, const char* detail, Published<bool>& value);
    void buildBottomRow();
    // Redraws everything from the model.
    void update();

    ImportModel model_;
    Gtk::Label lead_;
    Gtk::Grid grid_;
    std::vector<Gtk::Button*> tiles_;
    Gtk::Box options_{Gtk::Orientation::VERTICAL, 8};
    Gtk::Button* bookmarksOption_ = nullptr;
    Gtk::Button* historyOption_ = nullptr;
    BlurFadeRevealer messageLine_;
    Gtk::Label message_;
    Gtk::Box bottom_{Gtk::Orientation::HORIZONTAL, 10};
    // The kit's plain pill is drawn for dark grounds; on this white one the
    // same pill is drawn by the view's sheet.
    Gtk::Button fileButton_{"From a file…"};
    PillButton importButton_{PillButtonStyle::Kind::prominent, "Import"};
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
    sigc::connection chosen_;
};

}  // namespace orvo
