/*
 * Turns what is typed into one field into a ranked list of things to open, and runs the one
 * chosen. The shared query is the single source of text: field edits, an accepted completion and a
 * correction write it, and its change signal leads back through onQueryChanged() to refresh().
 * That builds a new ranking from a snapshot of tabs, visits, bookmarks and predictions, updates
 * the field's row at once, and hands the list below to showList(), now or timed around a frame.
 * Keys and clicks end in run(), or in onAsk_ for a question. The bar works on a window state whose
 * commandOpen flag must be true before changes of query or models redraw anything; opened() does
 * the first drawing itself.
 */
#include "notch/CommandBar.h"

#include <algorithm>

#include "core/BookmarkStore.h"
#include "core/Desk.h"
#include "core/FaviconStore.h"
#include "core/Prefs.h"
#include "kit/DeskStyle.h"
#include "platform/Dates.h"
#include "platform/SymbolIcons.h"
#include "platform/Unicode.h"
#include "kit/AccessibleName.h"

namespace orvo {

namespace {

// SKY and BLACK are tokens, not CSS colours, so this text is not a usable sheet until withTokens()
// has been over it. The field's text and .command-completion must keep the same font size, padding
// and margin, or the completion no longer begins where the typed text ends.
const char* const sheetTemplate = R"(
.command-bar { color: white; }
.command-bar entry.command-field { background: none; border: none; box-shadow: none; outline: none;
  padding: 0; margin: 0; min-height: 0; border-radius: 0; }
.command-bar entry.command-field > text { font-size: 19px; background: none; color: white; caret-color: white;
  padding: 0; margin: 0; }
.command-bar entry.command-field > text > placeholder { color: rgba(255, 255, 255, 0.45); }
.command-bar entry.command-field > text > selection { background-color: alpha(SKY, 0.45); color: white; }
.command-bar .command-completion { font-size: 19px; padding: 0; margin: 0; }
.command-bar .command-magnifier { color: rgba(255, 255, 255, 0.6); }
.command-bar .bang-badge { font-size: 12px; font-weight: 600; color: BLACK; background: SKY;
  border-radius: 12px; padding: 0 9px; min-height: 24px; }
.command-bar .key-hint { font-family: monospace; font-size: 10px; color: rgba(255, 255, 255, 0.6);
  background: rgba(255, 255, 255, 0.08); border-radius: 10px; padding: 0 8px; min-height: 20px; }
.command-bar button.correction { background: rgba(255, 181, 71, 0.1); border-radius: 12px; padding: 0 12px;
  min-height: 34px; border: none; box-shadow: none; font-size: 13px; color: white; }
.command-bar .correction-lead { color: rgb(255, 181, 71); }
.command-bar .correction-tail { color: rgba(255, 255, 255, 0.45); }
.command-bar button.choice { background: rgba(255, 255, 255, 0.05); border-radius: 18px; padding: 12px;
  border: none; box-shadow: inset 0 0 0 1.5px transparent; color: white; }
.command-bar button.choice.highlighted { background: rgba(255, 255, 255, 0.1);
  box-shadow: inset 0 0 0 1.5px SKY; }
.command-bar .choice-icon { background: black; border-radius: 15px; min-width: 30px; min-height: 30px; }
.command-bar .choice-title { font-size: 14px; font-weight: 500; }
.command-bar .choice-subtitle { font-size: 12px; color: rgba(255, 255, 255, 0.55); }
.command-bar .choice-key { font-family: monospace; font-size: 11px; color: rgba(255, 255, 255, 0.55); }
.command-bar .command-section { font-family: monospace; font-size: 10px; font-weight: 500; letter-spacing: 1px;
  color: rgba(255, 255, 255, 0.6); padding: 6px 6px 0 6px; }
.command-bar button.command-row { background: none; border: none; box-shadow: none; padding: 0;
  border-radius: 12px; color: white; min-height: 38px; }
.command-bar button.command-row:hover { background: rgba(255, 255, 255, 0.07); }
.command-bar .command-row-label { border-radius: 12px; padding: 0 8px; min-height: 38px; }
.command-bar .command-row-label.selected { background: rgba(255, 255, 255, 0.1); }
.command-bar .row-main { font-size: 14px; }
.command-bar .row-detail { font-size: 13px; color: rgba(255, 255, 255, 0.45); }
.command-bar .row-hint { font-size: 12px; color: rgba(255, 255, 255, 0.5); }
.command-bar .row-search-icon { color: rgba(255, 255, 255, 0.7); -gtk-icon-size: 12px; }
.command-bar .row-recent-icon { color: SKY; -gtk-icon-size: 12px; }
.command-bar .chip-row { font-size: 12px; color: rgba(255, 255, 255, 0.6); padding: 4px 6px 0 6px; }
.command-bar button.chip { background: none; border: none; box-shadow: none; padding: 0; min-height: 0;
  min-width: 0; color: rgba(255, 255, 255, 0.6); font-size: 12px; }
.command-bar .chip-caption { color: rgba(255, 255, 255, 0.4); }
)";

std::string sheet() {
    return DeskStyle::withTokens(sheetTemplate);
}

// Needed wherever outside text goes into set_markup(): a query such as "a<b" becomes "a&lt;b",
// where the bare "<" would make the markup fail to parse.
std::string escape(const std::string& text) {
    return Glib::Markup::escape_text(text);
}

// Text made of spaces alone counts as blank, so it dims the choices and starts no search, just
// like an empty field.
bool isBlank(const std::string& text) {
    return Unicode::trimmedOfSpaces(text).empty();
}

void setClass(Gtk::Widget& widget, const char* name, bool on) {
    if (on)
        widget.add_css_class(name);
    else
        widget.remove_css_class(name);
}

}  // namespace

// The order of the build calls is the order on screen: field, correction, choices, rows, chips.
// The signals are connected last because their handlers work on widgets and models that must be in
// place by then.
CommandBar::CommandBar(BrowserStore& store, WindowState& state, std::function<void(const std::string&)> onAsk)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      store_(store),
      state_(state),
      onAsk_(std::move(onAsk)),
      primarySite_("", 18, false, FaviconStore::forWindow(store_.isPrivate())),
      askFace_(Mood::happy, 1.6, 0.35) {
    DeskStyle::addSheet("command-bar", sheet());
    add_css_class("command-bar");
    set_spacing(10);
    set_margin_start(16);
    set_margin_end(16);
    set_margin_top(4);
    set_margin_bottom(16);
    set_halign(Gtk::Align::FILL);

    buildField();
    buildCorrection();
    buildChoices();
    rows_.set_spacing(0);
    append(rows_);
    buildChips();

    // The stale mark is set even while the bar is closed and markModelsChanged() does nothing; the
    // next snapshot() then copies the visits anew.
    connections_.push_back(store_.visits.signalChanged().connect([this] {
        visitsStale_ = true;
        markModelsChanged();
    }));
    // No stale mark here: what snapshot() takes from the store besides visits and bookmarks is
    // read again on every call.
    connections_.push_back(store_.signalChanged().connect([this] { markModelsChanged(); }));
    connections_.push_back(store_.bookmarks().signalItemsChanged().connect([this] {
        bookmarksStale_ = true;
        markModelsChanged();
    }));
    connections_.push_back(state_.query.signalChanged().connect([this] { onQueryChanged(); }));
}

// The frame clock's handlers and the signal slots hold this bar's bare address, so they are cut
// before the members go. The suggester's connection is kept out of connections_ because
// setSuggester() replaces it on its own.
CommandBar::~CommandBar() {
    stopWatchingFrames();
    for (auto& connection : connections_)
        connection.disconnect();
    suggesterChanged_.disconnect();
}

// The tab is where a Load action goes and what the snapshot reports as notchTab. It may be null: a
// Load then just closes the bar.
void CommandBar::setTab(BrowserStore::TabPtr tab) {
    tab_ = std::move(tab);
    markModelsChanged();
}

// Keeps the suggester's address without owning it, so it must live as long as the bar uses it. The
// old connection is cut first, or changes of the former suggester would go on refreshing the list.
void CommandBar::setSuggester(SearchSuggester& suggester) {
    suggesterChanged_.disconnect();
    suggester_ = &suggester;
    suggesterChanged_ = suggester.signalChanged().connect([this] { markModelsChanged(); });
    markModelsChanged();
}

void CommandBar::buildField() {
    fieldRow_.set_spacing(12);
    fieldRow_.set_size_request(-1, 50);
    append(fieldRow_);

    magnifier_.set_from_icon_name(SymbolIcons::iconName("magnifyingglass"));
    magnifier_.add_css_class("command-magnifier");
    fieldRow_.append(magnifier_);
    bangBadge_.add_css_class("bang-badge");
    bangBadge_.set_valign(Gtk::Align::CENTER);
    bangBadge_.set_visible(false);
    fieldRow_.append(bangBadge_);

    // The completion lies over the field: an invisible copy of the text,
    // then the completion, so it starts where the typed text ends. Only the
    // field is measured and the stack clips what runs past it, so a long
    // text never widens the bar.
    completion_.add_css_class("command-completion");
    completion_.set_xalign(0);
    completion_.set_single_line_mode(true);
    // Clicks pass through the completion to the field beneath, which would otherwise lose them
    // wherever the label covers it.
    completion_.set_can_target(false);
    completion_.set_halign(Gtk::Align::START);
    completion_.set_valign(Gtk::Align::CENTER);
    // The label repeats the typed text, so a screen reader would read it a second time. The -1
    // ends the variable argument list.
    gtk_accessible_update_state(GTK_ACCESSIBLE(completion_.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    fieldStack_.set_hexpand(true);
    fieldStack_.set_overflow(Gtk::Overflow::HIDDEN);

    field_.add_css_class("command-field");
    field_.set_placeholder_text(placeholder);
    field_.set_hexpand(true);
    field_.set_valign(Gtk::Align::CENTER);
    // An entry rather than a bare text, which assistive technologies
    // would not see; its frame is styled away.
    field_.set_has_frame(false);
    AccessibleName::set(field_, "Address or search");
    fieldStack_.set_child(field_);
    fieldStack_.add_overlay(completion_);
    fieldRow_.append(fieldStack_);

    keyHint_.add_css_class("key-hint");
    keyHint_.set_valign(Gtk::Align::CENTER);
    fieldRow_.append(keyHint_);

    field_.signal_changed().connect(sigc::mem_fun(*this, &CommandBar::onFieldChanged));
    // Plain Enter gets here because onKey() lets it through; Ctrl+Enter is taken there and asks
    // instead.
    field_.signal_activate().connect(sigc::mem_fun(*this, &CommandBar::submit));
    // Captured before the field's own bindings, so Tab, the arrows and
    // Escape mean what the bar says while the field has focus.
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The false connects the handler ahead of the default one, so that returning true from onKey()
    // keeps the key from the field.
    keys->signal_key_pressed().connect(sigc::mem_fun(*this, &CommandBar::onKey), false);
    field_.add_controller(keys);
}

// The row starts hidden and showList() decides on it. A click writes the corrected text into the
// query, which brings the field and the list along through onQueryChanged().
void CommandBar::buildCorrection() {
    correction_.add_css_class("correction");
    correction_.set_child(correctionBox_);
    // The click leaves the focus where it is, so the caret stays in the field. The choices, chips
    // and rows do the same.
    correction_.set_focus_on_click(false);
    correctionBox_.set_spacing(6);
    correctionLead_.set_text("Did you mean");
    correctionLead_.add_css_class("correction-lead");
    correctionTail_.set_text("— press to use it");
    correctionTail_.add_css_class("correction-tail");
    correctionBox_.append(correctionLead_);
    correctionText_.set_ellipsize(Pango::EllipsizeMode::END);
    correctionBox_.append(correctionText_);
    correctionBox_.append(correctionTail_);
    correction_.set_visible(false);
    correction_.signal_clicked().connect([this] {
        if (!ranking_ || correctionValue_.empty())
            return;
        state_.query.set(ranking_->corrected(correctionValue_));
        // Taking the focus the usual way would select the whole text and the next key would
        // replace it; here the caret goes to the end so typing carries on.
        field_.grab_focus_without_selecting();
        field_.set_position(-1);
    });
    append(correction_);
}

// Lays out one of the two large buttons: icon, two lines of text, then the key that triggers it.
// The icon is a widget of the caller's, which goes on driving it after it is placed here.
void CommandBar::buildChoice(Choice& choice, Gtk::Widget& icon, const std::string& key) {
    choice.button.add_css_class("choice");
    choice.button.set_hexpand(true);
    choice.button.set_focus_on_click(false);
    choice.button.set_child(choice.box);
    choice.box.set_spacing(12);
    choice.iconFrame.add_css_class("choice-icon");
    choice.iconFrame.set_size_request(30, 30);
    choice.iconFrame.set_valign(Gtk::Align::CENTER);
    icon.set_halign(Gtk::Align::CENTER);
    icon.set_valign(Gtk::Align::CENTER);
    choice.iconFrame.set_hexpand(false);
    // With a single child, homogeneous gives it the whole 30 pixel frame, and its centre alignment
    // can take effect; otherwise it would get its natural width at the left edge.
    choice.iconFrame.set_homogeneous(true);
    choice.iconFrame.append(icon);
    choice.box.append(choice.iconFrame);
    choice.texts.set_spacing(2);
    choice.texts.set_valign(Gtk::Align::CENTER);
    for (auto* label : {&choice.title, &choice.subtitle}) {
        label->set_xalign(0);
        label->set_single_line_mode(true);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        choice.texts.append(*label);
    }
    choice.title.add_css_class("choice-title");
    choice.subtitle.add_css_class("choice-subtitle");
    choice.texts.set_hexpand(true);
    choice.box.append(choice.texts);
    // Together with the box's spacing of 12 on either side, this keeps at least 12 + 4 + 12 = 28
    // pixels between the texts and the key.
    choice.spacer.set_size_request(4, -1);
    choice.box.append(choice.spacer);
    choice.key.set_text(key);
    choice.key.add_css_class("choice-key");
    // Named by its title and its subtitle, whatever they come to read.
    AccessibleName::labelledBy(choice.button, choice.title, &choice.subtitle);
    choice.box.append(choice.key);
}

void CommandBar::buildChoices() {
    choices_.set_spacing(10);
    // Both choices get the same width however long their titles are.
    choices_.set_homogeneous(true);
    append(choices_);

    primarySite_.set_visible(false);
    globe_.set_halign(Gtk::Align::CENTER);
    globe_.set_valign(Gtk::Align::CENTER);
    // Site icon and globe share one holder, and showList() shows one or the other depending on
    // whether the primary action has a host.
    primaryIcon_.append(primarySite_);
    primaryIcon_.append(globe_);
    buildChoice(primary_, primaryIcon_, "↵");
    primary_.button.signal_clicked().connect([this] { goPrimary(); });
    choices_.append(primary_.button);

    buildChoice(ask_, askFace_, "Ctrl+↵");
    ask_.subtitle.set_text("Answer from your tabs, on this computer");
    // Hands over the query exactly as typed, as Ctrl+Enter does. Neither path closes the bar here.
    ask_.button.signal_clicked().connect([this] { onAsk_(state_.query.get()); });
    choices_.append(ask_.button);
}

// Makes one button for each chip key that has a matching Bang; a key without one is skipped, so
// chipButtons_ can be shorter than chipKeys(). The buttons are made once, and showList() shows or
// hides the row as a whole.
void CommandBar::buildChips() {
    chipRow_.add_css_class("chip-row");
    chipRow_.set_spacing(12);
    for (const std::string& key : CommandBarRanking::chipKeys()) {
        const Bang* bang = nullptr;
        for (const Bang& row : Bang::all())
            if (row.key == key) {
                bang = &row;
                break;
            }
        if (!bang)
            continue;
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->add_css_class("chip");
        button->set_focus_on_click(false);
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
        auto* icon = Gtk::make_managed<SiteIcon>(std::string(bang->host), 12, false,
                                                 FaviconStore::forWindow(store_.isPrivate()));
        icon->set_valign(Gtk::Align::CENTER);
        box->append(*icon);
        box->append(*Gtk::make_managed<Gtk::Label>(std::string(bang->name)));
        button->set_child(*box);
        button->set_tooltip_text("Search " + std::string(bang->name) + " (type " + key + " first)");
        // The button remembers its key, not an action: what a chip does depends on the ranking in
        // force, so the action is looked up there at the click.
        button->signal_clicked().connect([this, key] {
            if (!ranking_)
                return;
            for (const auto& chip : ranking_->chips())
                if (chip.key == key)
                    run(chip.action);
        });
        chipRow_.append(*button);
        chipButtons_.push_back(button);
    }
    // The empty box takes the spare width and pushes the caption to the right end.
    chipSpacer_.set_hexpand(true);
    chipRow_.append(chipSpacer_);
    caption_.add_css_class("chip-caption");
    chipRow_.append(caption_);
    chipRow_.set_visible(false);
    append(chipRow_);
}

// Returning true consumes the key, false passes it on to the field's own bindings.
bool CommandBar::onKey(guint keyval, guint, Gdk::ModifierType modifiers) {
    // A key typed before the whole address came to be selected must not be
    // undone by that selection.
    selectAll_.cancel();
    switch (keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            // Masking out the other modifiers means Ctrl+Shift+Enter asks as well, not just
            // Ctrl+Enter alone.
            if ((modifiers & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK) {
                onAsk_(state_.query.get());
                return true;
            }
            return false;  // the field's activation submits
        case GDK_KEY_Escape:
            close();
            return true;
        case GDK_KEY_Tab:
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right:
            // With no completion to take, the keys keep their usual meaning: Tab moves the focus
            // and Right moves the caret.
            if (ghost().empty())
                return false;
            acceptGhost();
            return true;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            moveSelection(1);
            return true;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            moveSelection(-1);
            return true;
        default:
            return false;
    }
}

void CommandBar::onFieldChanged() {
    // Set while onQueryChanged() writes the field; without it that write would come back as an
    // edit and set the query again in the middle of its own change.
    if (writingField_)
        return;
    state_.query.set(field_.get_text());
}

// Reached from every change of the query, whether typed in the field or set elsewhere, and brings
// the field, the suggestions and the list in line with it.
void CommandBar::onQueryChanged() {
    const std::string& query = state_.query.get();
    // When the change came from typing, the field already holds the text and is left alone;
    // rewriting it would throw the caret to the end on an edit in the middle.
    if (field_.get_text().raw() != query) {
        writingField_ = true;
        field_.set_text(query);
        field_.set_position(-1);
        writingField_ = false;
    }
    // Text written by the window before it opens the bar is the starting
    // text, not a change made in the bar.
    if (!state_.commandOpen.get())
        return;
    // The index belonged to the former list and could now point at some other entry, so new text
    // goes back to the primary choice.
    selection_ = -1;
    // The suggester hears of the text before refresh() reads its predictions. Those that arrive
    // later come in through its change signal and refresh the bar again.
    if (suggester_)
        suggester_->update(query, store_.isPrivate());
    refresh();
}

std::string CommandBar::ghost() const {
    return ranking_ ? ranking_->ghost() : std::string();
}

// Appends the completion to the query: with "exa" typed and "mple.com" offered, the query becomes
// "example.com". Setting it rebuilds ranking_, which is why the completion is held in a copy of
// its own.
void CommandBar::acceptGhost() {
    const std::string completion = ghost();
    if (completion.empty())
        return;
    state_.query.set(state_.query.get() + completion);
    field_.set_position(-1);
}

// Position -1 is the primary choice and 0 to last are the rows, with no wrapping round. With three
// entries last is 2: Down from 2 stays at 2, Up from 0 gives -1. With no entries last is -1, so
// Down stays on the primary choice.
void CommandBar::moveSelection(int step) {
    const int last = static_cast<int>(entries_.size()) - 1;
    selection_ = step > 0 ? std::min(selection_ + 1, last) : std::max(selection_ - 1, -1);
    selection_ = std::max(selection_, -1);
    updateSelection();
}

// To be called when the bar is shown. The list is drawn at once instead of being timed by
// scheduleList(), so the bar does not open on the rows of its last use.
void CommandBar::opened() {
    selection_ = -1;
    refresh(true);
    field_.grab_focus();
    // Once the field's editing has settled on the new text, select all of it
    // so the first key typed replaces the address.
    selectAll_ = Timer::after(std::chrono::milliseconds(50), [this] { field_.select_region(0, -1); });
}

void CommandBar::closed() {
    // Where the keys go now is the window's to say.
    selectAll_.cancel();
}

// Only writes the state; nothing here hides the widget, and closed() is a call of its own.
void CommandBar::close() {
    state_.commandOpen.update(false);
}

void CommandBar::submit() {
    // A refresh after a model change can shorten the list while selection_ stays as it was. An
    // index past the end, such as 5 with three entries, falls through to the primary choice.
    if (selection_ >= 0 && selection_ < static_cast<int>(entries_.size())) {
        // Copied first, because running it can change the state, and a refresh would replace the
        // entries_ that hold it.
        const Action action = entries_[static_cast<size_t>(selection_)].action;
        run(action);
        return;
    }
    goPrimary();
}

void CommandBar::goPrimary() {
    // Before the first refresh there is no ranking to ask, so one is built from the current query.
    if (!ranking_)
        refresh(true);
    if (!ranking_)
        return;
    const Action action = ranking_->primaryAction();
    run(action);
}

// Blank text does nothing and leaves the bar open, so there is something left to type into.
void CommandBar::search(const std::string& text) {
    if (isBlank(text))
        return;
    store_.open(text, false);
    close();
}

// The single place where rows, chips and the primary choice take effect. The three kinds handled
// here end by closing the bar, except a search for blank text.
void CommandBar::run(const Action& action) {
    if (const auto* search = std::get_if<CommandBarRanking::Search>(&action)) {
        // The local variable hides the method of the same name, hence the explicit this.
        this->search(search->text);
    } else if (const auto* select = std::get_if<CommandBarRanking::SelectTab>(&action)) {
        store_.select(select->tab);
        close();
    } else if (const auto* load = std::get_if<CommandBarRanking::Load>(&action)) {
        if (tab_)
            tab_->load(load->url);
        close();
    }
    // A refused row (an address of a scheme the bar never loads) does nothing.
}

void CommandBar::markModelsChanged() {
    // A closed or unmapped bar does no ranking at all; whatever changed meanwhile is picked up by
    // the refresh in opened().
    if (state_.commandOpen.get() && get_mapped())
        refresh();
}

// Gathers all a ranking is built from. Visits and bookmarks are copied only after they changed,
// since this runs for each typed character; the rest is read every time. The result is the one
// shared snapshot_, which the next call rewrites in place.
const RankingSnapshot& CommandBar::snapshot() {
    if (visitsStale_) {
        snapshot_.visits.clear();
        snapshot_.visits.reserve(store_.visits.get().size());
        for (const auto& visit : store_.visits.get())
            snapshot_.visits.emplace_back(visit.id, visit.url, visit.title, visit.date);
        visitsStale_ = false;
    }
    if (bookmarksStale_) {
        snapshot_.bookmarks.clear();
        const auto& items = store_.bookmarks().items();
        snapshot_.bookmarks.reserve(items.size());
        for (const auto& bookmark : items)
            snapshot_.bookmarks.emplace_back(bookmark.id, bookmark.url, bookmark.title);
        bookmarksStale_ = false;
    }
    // Tabs change title and address without a change of the store; there
    // are few of them, so they are read afresh.
    snapshot_.tabs.clear();
    for (const auto& tab : store_.tabs.get())
        snapshot_.tabs.emplace_back(tab->id(), tab->url.get(), tab->title());
    snapshot_.notchTab = tab_ ? std::optional<Uuid>(tab_->id()) : std::nullopt;
    // Worked out on every call, so a bar that stays open past midnight counts today from the new
    // day.
    snapshot_.startOfToday = Dates::startOfDay(RankingSnapshot::Clock::now());
    snapshot_.predictions = suggester_ ? suggester_->predictions() : std::vector<std::string>{};
    snapshot_.engine = Prefs::engine();
    snapshot_.isPrivate = store_.isPrivate();
    snapshot_.suggestionsOn = Prefs::boolean("searchSuggestions", true);
    return snapshot_;
}

// Ranks the current query and updates the field's row straight away. The list follows at once when
// now is true, otherwise when scheduleList() finds room for it.
void CommandBar::refresh(bool now) {
    const std::string query = state_.query.get();
    // Dropped before snapshot() runs, so no ranking made from the old contents exists while they
    // are being rewritten.
    ranking_.reset();
    ranking_.emplace(snapshot(), query);
    // The entries are new from here on although the rows may be drawn a frame later: Enter pressed
    // in between acts on the text just typed, not on the list still in view.
    entries_ = ranking_->entries();

    // The field's row goes with the typed text into the next frame: the
    // completion lies over the text and must move with it.
    const auto& bang = ranking_->bang();
    // The badge takes the magnifier's place, so one of the two is in view at a time.
    magnifier_.set_visible(!bang);
    bangBadge_.set_visible(bang.has_value());
    if (bang)
        bangBadge_.set_text(std::string(bang->bang.name));
    const std::string completion = ranking_->ghost();
    // Pango's alpha runs from 1 to 65536, so 1 is as good as invisible yet still takes up its
    // width. For "exa" completed by "mple.com", the first three letters only push the rest into
    // place and "mple.com" shows at 32 percent.
    completion_.set_markup("<span alpha=\"1\">" + escape(query) + "</span><span alpha=\"32%\">" +
                           escape(completion) + "</span>");
    keyHint_.set_text(completion.empty() ? "esc" : "tab ⇥");

    if (now)
        showList();
    else
        scheduleList();
}

// The list under the field costs far more to lay out and draw than the
// typed character. It goes into the character's frame only when the frames
// measured so far say that both fit in the budget; otherwise it waits for
// that frame's paint. Either way the keys typed before the frame make one
// change of the list.
void CommandBar::scheduleList() {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(gobj()));
    // Without a frame clock or a mapped widget there is no frame to wait for, and a waiting list
    // would have nothing to set it off.
    if (!clock || !get_mapped()) {
        showList();
        return;
    }
    watchFrames(clock);
    frameHasField_ = true;
    timeNextFrame();
    // A negative cost means not measured yet, and the list then waits until after the paint. Costs
    // are in milliseconds: with 2 for the field and 5 for the list, they share a frame if
    // listBudget_ is 7 or more.
    const bool fits = fieldCost_ >= 0 && listCost_ >= 0 && fieldCost_ + listCost_ <= listBudget_;
    // The first change before a frame settles when the list is drawn. Further ones leave that as
    // it is and just replace the ranking it will show.
    if (listWait_ == ListWait::none)
        listWait_ = fits ? ListWait::beforePaint : ListWait::afterPaint;
}

// A frame clock emits a phase's signal only when it was asked for.
void CommandBar::timeNextFrame() {
    if (!frameClock_)
        return;
    // Both ends are asked for: before-paint notes the start time and after-paint works out the
    // cost from it.
    gdk_frame_clock_request_phase(frameClock_, GDK_FRAME_CLOCK_PHASE_BEFORE_PAINT);
    gdk_frame_clock_request_phase(frameClock_, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
}

// Follows the clock of the window the bar is in, and moves its handlers over if that clock is
// another one than before.
void CommandBar::watchFrames(GdkFrameClock* clock) {
    if (clock == frameClock_)
        return;
    stopWatchingFrames();
    // The reference keeps the clock object alive, so stopWatchingFrames() can still ask it about
    // the handlers after its window has gone.
    frameClock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
    // The swapped connection passes this as the first argument, which is why the callbacks take
    // the bar and not the clock.
    beforePaint_ = g_signal_connect_swapped(clock, "before-paint", G_CALLBACK(+[](CommandBar* self) {
                                                self->frameStart_ = g_get_monotonic_time();
                                                // This phase comes before layout, so rows changed
                                                // here are laid out and painted in the same frame.
                                                // showList() clears listWait_, and framePainted()
                                                // then does not draw them again.
                                                if (self->listWait_ == ListWait::beforePaint) {
                                                    self->showList();
                                                    self->frameHasList_ = true;
                                                }
                                            }),
                                            this);
    afterPaint_ = g_signal_connect_swapped(clock, "after-paint",
                                           G_CALLBACK(+[](CommandBar* self) { self->framePainted(); }), this);
}

// Learns what the field and the list cost, then draws a list that was waiting for the paint. A
// frame with one of them gives that one's cost directly; a frame with both tells something only
// when it ran over the budget.
void CommandBar::framePainted() {
    // Zero means no start was noted for this frame, for instance because the handlers were
    // connected partway through it.
    if (frameStart_) {
        // The monotonic clock counts microseconds; dividing by 1000 gives the milliseconds that
        // the costs and the budget use.
        const double took = static_cast<double>(g_get_monotonic_time() - frameStart_) / 1000.0;
        if (frameHasField_ && !frameHasList_)
            fieldCost_ = took;
        else if (frameHasList_ && !frameHasField_)
            listCost_ = took;
        else if (frameHasField_ && frameHasList_ && took > listBudget_)
            listCost_ = std::max(listCost_, took - std::max(fieldCost_, 0.0));
    }
    // Cleared before the waiting list is drawn, because the flag set after that describes the next
    // frame, not the one just painted.
    frameStart_ = 0;
    frameHasField_ = frameHasList_ = false;
    if (listWait_ != ListWait::afterPaint)
        return;
    showList();
    // The next frame draws the list alone: it is timed to learn its cost.
    frameHasList_ = true;
    timeNextFrame();
}

// Also called when nothing is watched, and then returns at once. The costs learned so far are kept
// for the next clock.
void CommandBar::stopWatchingFrames() {
    if (!frameClock_)
        return;
    // A clock disposed with its window has dropped its handlers already.
    for (gulong handler : {beforePaint_, afterPaint_})
        if (g_signal_handler_is_connected(frameClock_, handler))
            g_signal_handler_disconnect(frameClock_, handler);
    // Gives back the reference taken in watchFrames(). The null pointer then makes timeNextFrame()
    // and a second call here do nothing.
    g_object_unref(frameClock_);
    frameClock_ = nullptr;
    beforePaint_ = afterPaint_ = 0;
}

// Brings everything below the field in line with ranking_: correction, choices, rows, chips. It
// may run a frame after the ranking was made, and uses whichever is current by then.
void CommandBar::showList() {
    listWait_ = ListWait::none;
    if (!ranking_)
        return;
    const bool blank = isBlank(ranking_->typed());

    // Correction row.
    std::optional<std::string> corrected;
    // Blank text is not checked for a correction, so the row is hidden along with it.
    if (suggester_ && !blank)
        corrected = suggester_->correction(ranking_->correctionSubject());
    // An absent correction is kept as an empty string, which the row's click handler tests for.
    // The markup is rewritten only when the word differs.
    if (corrected.value_or("") != correctionValue_) {
        correctionValue_ = corrected.value_or("");
        correctionText_.set_markup("<span weight=\"600\" underline=\"single\">" + escape(correctionValue_) +
                                   "</span>");
    }
    correction_.set_visible(corrected.has_value());

    // Choices.
    primary_.title.set_text(ranking_->primaryTitle());
    primary_.subtitle.set_text(ranking_->primarySubtitle());
    const std::string host = ranking_->primaryHost();
    primarySite_.set_visible(!host.empty());
    globe_.set_visible(host.empty());
    // Typing on within the same host leaves the icon as it is.
    if (!host.empty() && host != primarySite_.host())
        primarySite_.setHost(host);
    ask_.title.set_text("Ask Tavvi “" + ranking_->trimmed() + "”");
    choices_.set_opacity(blank ? 0.5 : 1.0);
    // Insensitive buttons take no clicks, so a blank query cannot be asked or opened from them.
    choices_.set_sensitive(!blank);

    // The rows come first because updateSelection() goes through shownRows_, which this call
    // replaces.
    showRows();
    updateSelection();

    // Chips and caption.
    chipRow_.set_visible(ranking_->showsChipRow());
    caption_.set_text(ranking_->suggestionsCaption());
}

// Builds the widgets of one reusable row: a section header above a button, so the header takes no
// clicks. Header, icons and detail start hidden, and show() reveals what the entry calls for.
CommandBar::Row::Row(FaviconStore& icons) : site("", 20, false, icons) {
    header.add_css_class("command-section");
    header.set_xalign(0);
    header.set_visible(false);
    cell.append(header);

    button.add_css_class("command-row");
    button.set_focus_on_click(false);
    label.set_spacing(12);
    label.add_css_class("command-row-label");
    button.set_child(label);
    cell.append(button);

    iconFrame.set_size_request(24, 24);
    iconFrame.set_valign(Gtk::Align::CENTER);
    iconFrame.set_hexpand(false);
    iconFrame.set_homogeneous(true);
    // Both kinds of icon sit in the frame from the start. Hidden children take no space, so the
    // one that show() reveals is centred in the full 24 pixels.
    for (Gtk::Widget* icon : {static_cast<Gtk::Widget*>(&site), static_cast<Gtk::Widget*>(&symbol)}) {
        icon->set_halign(Gtk::Align::CENTER);
        icon->set_valign(Gtk::Align::CENTER);
        icon->set_visible(false);
        iconFrame.append(*icon);
    }
    label.append(iconFrame);

    main.add_css_class("row-main");
    detail.add_css_class("row-detail");
    for (auto* text : {&main, &detail}) {
        text->set_single_line_mode(true);
        text->set_ellipsize(Pango::EllipsizeMode::END);
    }
    main.set_xalign(0);
    label.append(main);
    // Named by what it shows first, for assistive technologies.
    AccessibleName::labelledBy(button, main);
    detail.set_visible(false);
    label.append(detail);
    // Takes up the spare width, which puts the hint at the right edge whatever the length of the
    // texts.
    spacer.set_hexpand(true);
    spacer.set_size_request(4, -1);
    label.append(spacer);
    hint.add_css_class("row-hint");
    label.append(hint);
}

// Compares each part of the entry with what the row last showed and touches only the widgets that
// differ. The remembered values must therefore be updated together with the widgets, or a later
// change would be passed over.
void CommandBar::Row::show(const Entry& entry, bool withHeader) {
    id = entry.id;
    // No value stands for a hidden header, so one comparison covers both a change of section and
    // the header coming or going.
    const std::optional<std::string> wantedSection =
        withHeader ? std::optional<std::string>(entry.section) : std::nullopt;
    if (wantedSection != section) {
        if (wantedSection && (!section || *section != *wantedSection))
            header.set_text(Glib::ustring(*wantedSection).uppercase());
        header.set_visible(wantedSection.has_value());
        section = wantedSection;
    }
    if (icon != entry.icon) {
        using Kind = CommandBarRanking::Icon::Kind;
        const bool isSite = entry.icon.kind == Kind::site;
        if (isSite) {
            // The site icon keeps its host while the symbol is in view. A row that went from a
            // site to a search and back to the same site needs no new host.
            if (site.host() != entry.icon.host)
                site.setHost(entry.icon.host);
        } else {
            const bool recent = entry.icon.kind == Kind::recent;
            symbol.set_from_icon_name(
                SymbolIcons::iconName(recent ? "clock.arrow.circlepath" : "magnifyingglass"));
            setClass(symbol, "row-recent-icon", recent);
            setClass(symbol, "row-search-icon", !recent);
        }
        site.set_visible(isSite);
        symbol.set_visible(!isSite);
        icon = entry.icon;
    }
    if (!text || text->first != entry.typed || text->second != entry.rest) {
        // A completion shows its added part in bold; a title shows plain.
        const char* weight = entry.typed.empty() ? "normal" : "600";
        // For a typed "exa" and a rest of "mple", "exa" is dimmed to 62 percent and "mple" stands
        // out in bold.
        main.set_markup("<span alpha=\"62%\">" + escape(entry.typed) + "</span><span weight=\"" + weight +
                        "\">" + escape(entry.rest) + "</span>");
        text = std::make_pair(entry.typed, entry.rest);
    }
    if (detailText != entry.detail) {
        detail.set_text(entry.detail);
        detail.set_visible(!entry.detail.empty());
        detailText = entry.detail;
    }
    if (hintText != entry.hint) {
        hint.set_text(entry.hint);
        hintText = entry.hint;
    }
}

void CommandBar::Row::select(bool on) {
    // updateSelection() calls this on every row after each drawing, so rows whose state stays the
    // same return before touching their style.
    if (on == selected)
        return;
    setClass(label, "selected", on);
    selected = on;
}

CommandBar::Row& CommandBar::makeRow() {
    // The pool holds pointers, so a row stays at its address when the vector grows. The click
    // handler and shownRows_ rely on that.
    auto& row = *rowPool_.emplace_back(std::make_unique<Row>(FaviconStore::forWindow(store_.isPrivate())));
    // The row runs the action of the entry it shows, as the list on show
    // has it when clicked.
    row.button.signal_clicked().connect([this, &row] {
        // Entries may have changed since the row was drawn. If its id is no longer among them, the
        // click does nothing.
        for (const auto& shown : entries_)
            if (shown.id == row.id) {
                // A copy, since running the action may lead to a refresh that replaces entries_.
                const Action action = shown.action;
                run(action);
                return;
            }
    });
    rows_.append(row.cell);
    return row;
}

// Rows are matched to entries by id: a row whose entry stays in the list
// keeps its widgets, moving if the entry moved; rows of entries that left
// take the new ones; a row is made only when the list is longer than ever.
void CommandBar::showRows() {
    // Slot i is the row for entry i, and null means it still needs one. Say rows a, b, c are shown
    // and the entries are now b and d: b keeps its row and moves to the top, a's row is taken for
    // d, and c's is hidden.
    std::vector<Row*> next(entries_.size(), nullptr);
    std::vector<Row*> free;
    for (Row* row : shownRows_) {
        auto it =
            std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == row->id; });
        const auto index = static_cast<size_t>(it - entries_.begin());
        // The first test guards the second: for a row without an entry, index equals the size of
        // next. If two entries shared an id, the first would keep the row and the other would take
        // a free one.
        if (it != entries_.end() && !next[index])
            next[index] = row;
        else
            free.push_back(row);
    }
    for (const auto& row : rowPool_)
        if (std::find(shownRows_.begin(), shownRows_.end(), row.get()) == shownRows_.end())
            free.push_back(row.get());
    // Rows on show are taken before hidden ones, so fewer change visibility.
    std::reverse(free.begin(), free.end());

    Gtk::Widget* previous = nullptr;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (!next[i]) {
            if (free.empty()) {
                next[i] = &makeRow();
            } else {
                next[i] = free.back();
                free.pop_back();
            }
        }
        Row& row = *next[i];
        // A header goes above the first row and wherever the section differs from the entry
        // before.
        row.show(entries_[i], i == 0 || entries_[i - 1].section != entries_[i].section);
        if (!row.cell.get_visible())
            row.cell.set_visible(true);
        // Hidden cells are children of rows_ too and count as siblings. Moving just the cells that
        // are out of place leaves an unchanged list untouched and lets the hidden ones drift
        // behind those in use.
        if (row.cell.get_prev_sibling() != previous) {
            if (previous)
                rows_.reorder_child_after(row.cell, *previous);
            else
                rows_.reorder_child_at_start(row.cell);
        }
        previous = &row.cell;
    }
    // What is left over is hidden, not destroyed. Apart from the id, a row keeps its remembered
    // values, since they still describe its widgets when show() compares against them next time.
    for (Row* row : free)
        if (row->cell.get_visible()) {
            row->cell.set_visible(false);
            row->id.clear();
        }
    // Every slot has been filled by now, so the loops over shownRows_ need no null check.
    shownRows_ = std::move(next);
    rowButtons_.clear();
    for (Row* row : shownRows_)
        rowButtons_.push_back(&row->button);
}

// Lights the primary choice for -1 and otherwise the row at that index. An index past the end of a
// shortened list lights no row.
void CommandBar::updateSelection() {
    setClass(primary_.button, "highlighted", selection_ < 0);
    for (size_t i = 0; i < shownRows_.size(); ++i)
        shownRows_[i]->select(static_cast<int>(i) == selection_);
}

std::string CommandBar::correctionShown() const {
    return correction_.get_visible() ? correctionValue_ : std::string();
}

// Reads the labels as displayed, top to bottom and in capitals; a hidden header may still hold the
// text of an earlier section and is left out.
std::vector<std::string> CommandBar::sectionHeaders() const {
    std::vector<std::string> list;
    for (const Row* row : shownRows_)
        if (row->header.get_visible())
            list.push_back(row->header.get_text());
    return list;
}

}  // namespace orvo
