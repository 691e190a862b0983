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

namespace orvo {

namespace {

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

std::string escape(const std::string& text) {
    return Glib::Markup::escape_text(text);
}

bool isBlank(const std::string& text) {
    return Unicode::trimmedOfSpaces(text).empty();
}

void setClass(Gtk::Widget& widget, const char* name, bool on) {
    if (on)
        widget.add_css_class(name);
    else
        widget.remove_css_class(name);
}

// What a row shows, to tell whether the list needs new widgets.
std::string rowKey(const CommandBarRanking::Entry& entry) {
    return entry.id + '\x1f' + entry.section + '\x1f' + std::to_string(static_cast<int>(entry.icon.kind)) +
           entry.icon.host + '\x1f' + entry.typed + '\x1f' + entry.rest + '\x1f' + entry.detail + '\x1f' +
           entry.hint;
}

}  // namespace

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

    connections_.push_back(store_.visits.signalChanged().connect([this] {
        visitsStale_ = true;
        markModelsChanged();
    }));
    connections_.push_back(store_.signalChanged().connect([this] { markModelsChanged(); }));
    connections_.push_back(store_.bookmarks().signalItemsChanged().connect([this] {
        bookmarksStale_ = true;
        markModelsChanged();
    }));
    connections_.push_back(state_.query.signalChanged().connect([this] { onQueryChanged(); }));
}

CommandBar::~CommandBar() {
    for (auto& connection : connections_)
        connection.disconnect();
    suggesterChanged_.disconnect();
}

void CommandBar::setTab(BrowserStore::TabPtr tab) {
    tab_ = std::move(tab);
    markModelsChanged();
}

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
    completion_.set_can_target(false);
    completion_.set_halign(Gtk::Align::START);
    completion_.set_valign(Gtk::Align::CENTER);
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
    gtk_accessible_update_property(GTK_ACCESSIBLE(field_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "Address or search", -1);
    fieldStack_.set_child(field_);
    fieldStack_.add_overlay(completion_);
    fieldRow_.append(fieldStack_);

    keyHint_.add_css_class("key-hint");
    keyHint_.set_valign(Gtk::Align::CENTER);
    fieldRow_.append(keyHint_);

    field_.signal_changed().connect(sigc::mem_fun(*this, &CommandBar::onFieldChanged));
    field_.signal_activate().connect(sigc::mem_fun(*this, &CommandBar::submit));
    // Captured before the field's own bindings, so Tab, the arrows and
    // Escape mean what the bar says while the field has focus.
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(sigc::mem_fun(*this, &CommandBar::onKey), false);
    field_.add_controller(keys);
}

void CommandBar::buildCorrection() {
    correction_.add_css_class("correction");
    correction_.set_child(correctionBox_);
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
        field_.grab_focus_without_selecting();
        field_.set_position(-1);
    });
    append(correction_);
}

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
    choice.spacer.set_size_request(4, -1);
    choice.box.append(choice.spacer);
    choice.key.set_text(key);
    choice.key.add_css_class("choice-key");
    // Named by its title and its subtitle, whatever they come to read.
    gtk_accessible_update_relation(GTK_ACCESSIBLE(choice.button.gobj()), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                   choice.title.gobj(), choice.subtitle.gobj(), nullptr, -1);
    choice.box.append(choice.key);
}

void CommandBar::buildChoices() {
    choices_.set_spacing(10);
    choices_.set_homogeneous(true);
    append(choices_);

    primarySite_.set_visible(false);
    globe_.set_halign(Gtk::Align::CENTER);
    globe_.set_valign(Gtk::Align::CENTER);
    primaryIcon_.append(primarySite_);
    primaryIcon_.append(globe_);
    buildChoice(primary_, primaryIcon_, "↵");
    primary_.button.signal_clicked().connect([this] { goPrimary(); });
    choices_.append(primary_.button);

    buildChoice(ask_, askFace_, "Ctrl+↵");
    ask_.subtitle.set_text("Answer from your tabs, on this computer");
    ask_.button.signal_clicked().connect([this] { onAsk_(state_.query.get()); });
    choices_.append(ask_.button);
}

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
    chipSpacer_.set_hexpand(true);
    chipRow_.append(chipSpacer_);
    caption_.add_css_class("chip-caption");
    chipRow_.append(caption_);
    chipRow_.set_visible(false);
    append(chipRow_);
}

bool CommandBar::onKey(guint keyval, guint, Gdk::ModifierType modifiers) {
    // A key typed before the whole address came to be selected must not be
    // undone by that selection.
    selectAll_.cancel();
    switch (keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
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
    if (writingField_)
        return;
    state_.query.set(field_.get_text());
}

void CommandBar::onQueryChanged() {
    const std::string& query = state_.query.get();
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
    selection_ = -1;
    if (suggester_)
        suggester_->update(query, store_.isPrivate());
    refresh();
}

std::string CommandBar::ghost() const {
    return ranking_ ? ranking_->ghost() : std::string();
}

void CommandBar::acceptGhost() {
    const std::string completion = ghost();
    if (completion.empty())
        return;
    state_.query.set(state_.query.get() + completion);
    field_.set_position(-1);
}

void CommandBar::moveSelection(int step) {
    const int last = static_cast<int>(entries_.size()) - 1;
    selection_ = step > 0 ? std::min(selection_ + 1, last) : std::max(selection_ - 1, -1);
    selection_ = std::max(selection_, -1);
    updateSelection();
}

void CommandBar::opened() {
    selection_ = -1;
    refresh();
    field_.grab_focus();
    // Once the field's editing has settled on the new text, select all of it
    // so the first key typed replaces the address.
    selectAll_ = Timer::after(std::chrono::milliseconds(50), [this] { field_.select_region(0, -1); });
}

void CommandBar::closed() {
    // Where the keys go now is the window's to say.
    selectAll_.cancel();
}

void CommandBar::close() {
    state_.commandOpen.update(false);
}

void CommandBar::submit() {
    if (selection_ >= 0 && selection_ < static_cast<int>(entries_.size())) {
        const Action action = entries_[static_cast<size_t>(selection_)].action;
        run(action);
        return;
    }
    goPrimary();
}

void CommandBar::goPrimary() {
    if (!ranking_)
        refresh();
    if (!ranking_)
        return;
    const Action action = ranking_->primaryAction();
    run(action);
}

void CommandBar::search(const std::string& text) {
    if (isBlank(text))
        return;
    store_.open(text, false);
    close();
}

void CommandBar::run(const Action& action) {
    if (const auto* search = std::get_if<CommandBarRanking::Search>(&action)) {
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
    if (state_.commandOpen.get() && get_mapped())
        refresh();
}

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
    snapshot_.startOfToday = Dates::startOfDay(RankingSnapshot::Clock::now());
    snapshot_.predictions = suggester_ ? suggester_->predictions() : std::vector<std::string>{};
    snapshot_.engine = Prefs::engine();
    snapshot_.isPrivate = store_.isPrivate();
    snapshot_.suggestionsOn = Prefs::boolean("searchSuggestions", true);
    return snapshot_;
}

void CommandBar::refresh() {
    const std::string query = state_.query.get();
    ranking_.reset();
    ranking_.emplace(snapshot(), query);
    entries_ = ranking_->entries();
    const bool blank = isBlank(query);

    // Field row.
    const auto& bang = ranking_->bang();
    magnifier_.set_visible(!bang);
    bangBadge_.set_visible(bang.has_value());
    if (bang)
        bangBadge_.set_text(std::string(bang->bang.name));
    const std::string completion = ranking_->ghost();
    completion_.set_markup("<span alpha=\"1\">" + escape(query) + "</span><span alpha=\"32%\">" +
                           escape(completion) + "</span>");
    keyHint_.set_text(completion.empty() ? "esc" : "tab ⇥");

    // Correction row.
    std::optional<std::string> corrected;
    if (suggester_ && !blank)
        corrected = suggester_->correction(ranking_->correctionSubject());
    correctionValue_ = corrected.value_or("");
    correctionText_.set_markup("<span weight=\"600\" underline=\"single\">" + escape(correctionValue_) +
                               "</span>");
    correction_.set_visible(corrected.has_value());

    // Choices.
    primary_.title.set_text(ranking_->primaryTitle());
    primary_.subtitle.set_text(ranking_->primarySubtitle());
    const std::string host = ranking_->primaryHost();
    primarySite_.set_visible(!host.empty());
    globe_.set_visible(host.empty());
    if (!host.empty())
        primarySite_.setHost(host);
    ask_.title.set_text("Ask Tavvi “" + ranking_->trimmed() + "”");
    choices_.set_opacity(blank ? 0.5 : 1.0);
    choices_.set_sensitive(!blank);

    // Rows.
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const auto& entry : entries_)
        keys.push_back(rowKey(entry));
    if (keys != shownRows_) {
        shownRows_ = std::move(keys);
        rebuildRows();
    }
    updateSelection();

    // Chips and caption.
    chipRow_.set_visible(ranking_->showsChipRow());
    caption_.set_text(ranking_->suggestionsCaption());
}

void CommandBar::rebuildRows() {
    while (Gtk::Widget* child = rows_.get_first_child())
        rows_.remove(*child);
    rowButtons_.clear();
    headers_.clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        if (i == 0 || entries_[i - 1].section != entry.section) {
            auto* header = Gtk::make_managed<Gtk::Label>(Glib::ustring(entry.section).uppercase());
            header->add_css_class("command-section");
            header->set_xalign(0);
            rows_.append(*header);
            headers_.push_back(header);
        }
        rows_.append(makeRow(entry));
    }
}

Gtk::Widget& CommandBar::makeRow(const Entry& entry) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("command-row");
    button->set_focus_on_click(false);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    box->add_css_class("command-row-label");
    button->set_child(*box);

    auto* iconFrame = Gtk::make_managed<Gtk::Box>();
    iconFrame->set_size_request(24, 24);
    iconFrame->set_valign(Gtk::Align::CENTER);
    Gtk::Widget* icon = nullptr;
    using Kind = CommandBarRanking::Icon::Kind;
    if (entry.icon.kind == Kind::site) {
        icon = Gtk::make_managed<SiteIcon>(entry.icon.host, 20, false,
                                           FaviconStore::forWindow(store_.isPrivate()));
    } else {
        auto* image = Gtk::make_managed<Gtk::Image>();
        const bool recent = entry.icon.kind == Kind::recent;
        image->set_from_icon_name(
            SymbolIcons::iconName(recent ? "clock.arrow.circlepath" : "magnifyingglass"));
        image->add_css_class(recent ? "row-recent-icon" : "row-search-icon");
        icon = image;
    }
    icon->set_halign(Gtk::Align::CENTER);
    icon->set_valign(Gtk::Align::CENTER);
    iconFrame->set_hexpand(false);
    iconFrame->set_homogeneous(true);
    iconFrame->append(*icon);
    box->append(*iconFrame);

    auto* main = Gtk::make_managed<Gtk::Label>();
    main->add_css_class("row-main");
    main->set_single_line_mode(true);
    main->set_ellipsize(Pango::EllipsizeMode::END);
    main->set_xalign(0);
    // A completion shows its added part in bold; a title shows plain.
    const char* weight = entry.typed.empty() ? "normal" : "600";
    main->set_markup("<span alpha=\"62%\">" + escape(entry.typed) + "</span><span weight=\"" + weight +
                     "\">" + escape(entry.rest) + "</span>");
    box->append(*main);
    // Named by what it shows first, for assistive technologies.
    gtk_accessible_update_relation(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                   main->gobj(), nullptr, -1);
    if (!entry.detail.empty()) {
        auto* detail = Gtk::make_managed<Gtk::Label>(entry.detail);
        detail->add_css_class("row-detail");
        detail->set_single_line_mode(true);
        detail->set_ellipsize(Pango::EllipsizeMode::END);
        box->append(*detail);
    }
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    spacer->set_size_request(4, -1);
    box->append(*spacer);
    auto* hint = Gtk::make_managed<Gtk::Label>(entry.hint);
    hint->add_css_class("row-hint");
    box->append(*hint);

    // The row runs the action of the entry with its id in the list on show
    // when it is clicked.
    button->signal_clicked().connect([this, id = entry.id] {
        for (const auto& shown : entries_)
            if (shown.id == id) {
                const Action action = shown.action;
                run(action);
                return;
            }
    });
    rowButtons_.push_back(button);
    return *button;
}

void CommandBar::updateSelection() {
    setClass(primary_.button, "highlighted", selection_ < 0);
    for (size_t i = 0; i < rowButtons_.size(); ++i)
        if (Gtk::Widget* label = rowButtons_[i]->get_child())
            setClass(*label, "selected", static_cast<int>(i) == selection_);
}

std::string CommandBar::correctionShown() const {
    return correction_.get_visible() ? correctionValue_ : std::string();
}

std::vector<std::string> CommandBar::sectionHeaders() const {
    std::vector<std::string> list;
    for (const auto* header : headers_)
        list.push_back(header->get_text());
    return list;
}

}  // namespace orvo
