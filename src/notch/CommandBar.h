#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm.h>

#include "core/BrowserStore.h"
#include "core/BrowserTab.h"
#include "kit/DotFaceView.h"
#include "kit/DrawnSymbol.h"
#include "kit/SiteIcon.h"
#include "kit/WindowState.h"
#include "notch/CommandBarRanking.h"
#include "notch/RankingSnapshot.h"
#include "notch/SearchSuggester.h"
#include "platform/MainLoop.h"

namespace orvo {

// The open notch: the field with its inline completion, the did-you-mean
// row, the go/search and ask choices, the ranked rows under their section
// headers and the bang chips. It writes the window's query and open state,
// hands questions to `onAsk` and feeds the notch's suggester; the rows and
// what they do come from CommandBarRanking.
class CommandBar : public Gtk::Box {
  public:
    using Entry = CommandBarRanking::Entry;
    using Action = CommandBarRanking::Action;

    static constexpr const char* placeholder = "Search, type a site, or ask Tavvi";

    CommandBar(BrowserStore& store, WindowState& state, std::function<void(const std::string&)> onAsk);
    ~CommandBar() override;

    // The tab the bar loads rows into; the notch's (the active) tab.
    void setTab(BrowserStore::TabPtr tab);
    void setSuggester(SearchSuggester& suggester);

    // Called on every opening: focus to the field, its text selected a
    // moment later, no row highlighted.
    void opened();
    // Called when the bar is put away; the text stays with the window.
    void closed();

    // Return: the selected row's action, else the primary one.
    void submit();
    // The primary row: the top hit's site in the tab, else a search.
    void goPrimary();
    // Hands non-blank text to the store, untrimmed, and closes the bar.
    void search(const std::string& text);

    // What the bar shows now.
    int selection() const { return selection_; }
    const std::vector<Entry>& entries() const { return entries_; }
    std::string ghost() const;
    Gtk::Entry& field() { return field_; }
    Gtk::Button& primaryButton() { return primary_.button; }
    Gtk::Button& askButton() { return ask_.button; }
    std::string primaryTitle() const { return primary_.title.get_text(); }
    std::string askTitle() const { return ask_.title.get_text(); }
    std::string keyHint() const { return keyHint_.get_text(); }
    // The did-you-mean text on show, "" while the row is hidden.
    std::string correctionShown() const;
    Gtk::Button& correctionButton() { return correction_; }
    // The row buttons in display order, and the section headers above them.
    const std::vector<Gtk::Button*>& rowButtons() const { return rowButtons_; }
    std::vector<std::string> sectionHeaders() const;
    // True from a change of text until the rows, choices and chips show
    // the new text: they go into the frame that draws the typed character
    // when both fit in the budget (milliseconds), else into the next.
    bool listPending() const { return listWait_ != ListWait::none; }
    void setListBudgetForTesting(double milliseconds) { listBudget_ = milliseconds; }
    bool chipRowShown() const { return chipRow_.get_visible(); }
    const std::vector<Gtk::Button*>& chipButtons() const { return chipButtons_; }
    std::string caption() const { return caption_.get_text(); }
    std::string bangBadge() const { return bangBadge_.get_visible() ? bangBadge_.get_text() : ""; }

  private:
    struct Choice {
        Gtk::Button button;
        Gtk::Box box{Gtk::Orientation::HORIZONTAL};
        Gtk::Box iconFrame;
        Gtk::Box texts{Gtk::Orientation::VERTICAL};
        Gtk::Label title;
        Gtk::Label subtitle;
        Gtk::Box spacer;
        Gtk::Label key;
    };
    // One result row with the header of its section above it. Rows are
    // made once and refilled as the list changes, so a key press sets a
    // few texts rather than building widgets.
    struct Row {
        explicit Row(FaviconStore& icons);
        Gtk::Box cell{Gtk::Orientation::VERTICAL};
        Gtk::Label header;
        Gtk::Button button;
        Gtk::Box label{Gtk::Orientation::HORIZONTAL};
        Gtk::Box iconFrame;
        SiteIcon site;
        Gtk::Image symbol;
        Gtk::Label main;
        Gtk::Label detail;
        Gtk::Box spacer;
        Gtk::Label hint;
        // What the row shows now, so that only what changed is set again.
        std::string id;
        std::optional<std::string> section;  // none while no header is shown
        std::optional<CommandBarRanking::Icon> icon;
        std::optional<std::pair<std::string, std::string>> text;  // typed, rest
        std::optional<std::string> detailText;
        std::optional<std::string> hintText;
        bool selected = false;

        void show(const Entry& entry, bool withHeader);
        void select(bool on);
    };
    void buildField();
    void buildCorrection();
    void buildChoice(Choice& choice, Gtk::Widget& icon, const std::string& key);
    void buildChoices();
    void buildChips();
    bool onKey(guint keyval, guint keycode, Gdk::ModifierType state);
    void onFieldChanged();
    void onQueryChanged();
    void acceptGhost();
    void moveSelection(int step);
    void run(const Action& action);
    void close();

    void markModelsChanged();
    const RankingSnapshot& snapshot();
    // Ranks the current text and shows the field's row at once; the list
    // under it follows after the next paint, or at once when `now`.
    void refresh(bool now = false);
    void scheduleList();
    void watchFrames(GdkFrameClock* clock);
    void timeNextFrame();
    void framePainted();
    void stopWatchingFrames();
    void showList();
    void showRows();
    Row& makeRow();
    void updateSelection();

    BrowserStore& store_;
    WindowState& state_;
    std::function<void(const std::string&)> onAsk_;
    BrowserStore::TabPtr tab_;
    SearchSuggester* suggester_ = nullptr;
    std::vector<sigc::connection> connections_;
    sigc::connection suggesterChanged_;

    // The models as the ranking reads them, renewed lazily after a change.
    RankingSnapshot snapshot_;
    bool visitsStale_ = true;
    bool bookmarksStale_ = true;
    std::optional<CommandBarRanking> ranking_;
    std::vector<Entry> entries_;
    int selection_ = -1;
    // Where the list waits: for the next frame's start, or for its paint.
    enum class ListWait { none, beforePaint, afterPaint };
    ListWait listWait_ = ListWait::none;
    // What the frames drawing the bar take, in milliseconds (negative while
    // unknown): one with the typed text alone, one with the list alone. The
    // budget leaves a quarter of a 60 Hz frame for the input to arrive.
    double listBudget_ = 12;
    double fieldCost_ = -1;
    double listCost_ = -1;
    gint64 frameStart_ = 0;
    bool frameHasField_ = false;
    bool frameHasList_ = false;
    // The clock whose frames are timed, kept connected while the bar lives:
    // connecting at every key would cost more than it saves.
    GdkFrameClock* frameClock_ = nullptr;
    gulong beforePaint_ = 0;
    gulong afterPaint_ = 0;
    bool writingField_ = false;
    Timer selectAll_;

    Gtk::Box fieldRow_{Gtk::Orientation::HORIZONTAL};
    Gtk::Image magnifier_;
    Gtk::Label bangBadge_;
    Gtk::Overlay fieldStack_;
    Gtk::Label completion_;
    Gtk::Entry field_;
    Gtk::Label keyHint_;

    Gtk::Button correction_;
    Gtk::Box correctionBox_{Gtk::Orientation::HORIZONTAL};
    Gtk::Label correctionLead_;
    Gtk::Label correctionText_;
    Gtk::Label correctionTail_;
    std::string correctionValue_;

    Gtk::Box choices_{Gtk::Orientation::HORIZONTAL};
    Choice primary_;
    Choice ask_;
    Gtk::Box primaryIcon_;
    SiteIcon primarySite_;
    // Drawn: the theme's globe is a blur of detail at this size.
    DrawnSymbol globe_{DrawnSymbol::Shape::globe, 16};
    DotFaceView askFace_;

    Gtk::Box rows_{Gtk::Orientation::VERTICAL};
    // Every row made, shown or not; declared after their box, so they leave
    // it before it goes.
    std::vector<std::unique_ptr<Row>> rowPool_;
    std::vector<Row*> shownRows_;
    std::vector<Gtk::Button*> rowButtons_;

    Gtk::Box chipRow_{Gtk::Orientation::HORIZONTAL};
    std::vector<Gtk::Button*> chipButtons_;
    Gtk::Box chipSpacer_;
    Gtk::Label caption_;
};

}  // namespace orvo
