/*
 * Builds the settings form as one libadwaita preferences page inside a widget of fixed size, and
 * runs the actions behind its buttons. The constructor adds the sections from top to bottom and
 * keeps the toggles, the engine row and the handles of hooked-in rows beside the page. release()
 * drops those before the page, on the destroy signal or in the destructor, whichever comes first.
 * The clearing actions go over the profiles and end in setCleared(); website data reports back
 * later, so that path checks through self_ that the form still exists.
 */
#include "settings/SettingsView.h"

#include <algorithm>
#include <utility>

#include "core/BrowserStore.h"
#include "core/Prefs.h"
#include "core/ProfileStore.h"
#include "core/WebsiteDataStores.h"
#include "platform/DefaultBrowser.h"
#include "platform/NotificationBus.h"
#include "settings/SettingsRows.h"

namespace orvo {
namespace {

// Room left above the Updates section when the form scrolls to it.
constexpr double sectionSpacing = 12;

void add(AdwPreferencesGroup* group, AdwPreferencesRow* row) {
    adw_preferences_group_add(group, GTK_WIDGET(row));
}

// The personal profile and every listed one, each once.
std::vector<Profile> everyProfile() {
    ProfileStore& store = ProfileStore::shared();
    std::vector<Profile> all{store.personal()};
    // The list may hold the personal profile too, or repeat an id, so only an id not yet taken is
    // added. Personal P with a list of P, W, W gives P, W.
    for (const Profile& profile : store.profiles.get())
        if (std::none_of(all.begin(), all.end(), [&](const Profile& p) { return p.id == profile.id; }))
            all.push_back(profile);
    return all;
}

}  // namespace

SettingsView::SettingsView(std::function<void()> makeDefault, SettingsHooks hooks)
    : page_(adw_preferences_page_new()), makeDefault_(std::move(makeDefault)), hooks_(std::move(hooks)) {
    add_css_class("settings-form");
    auto* page = ADW_PREFERENCES_PAGE(page_);
    // The page is parented by hand, so release() has to unparent it before this widget is
    // finalized.
    gtk_widget_set_parent(page_, gobj());
    // Held by the widget tree, this widget is destroyed too late to let go
    // of its page in the destructor; the tree disposes of it first.
    signal_destroy().connect(sigc::mem_fun(*this, &SettingsView::release));

    buildGeneral(page);

    updates_ = SettingsRows::group("Updates");
    // The reference stays good while more toggles are added: toggles_ holds pointers, so growth of
    // the vector moves those and not the toggles.
    SettingToggle& automatic = addToggle(updates_, "autoUpdate", false, "Update Orvo automatically");
    if (!hooks_.updatesItself)
        automatic.fix(false);
    addRows(hooks_.updates, updates_);
    adw_preferences_page_add(page, updates_);

    buildSearch(page);
    buildPrivacy(page);

    auto* tavvi = SettingsRows::group("Tavvi");
    addToggle(tavvi, "tavviReadsPages", true, "Let Tavvi read pages when you ask");
    add(tavvi,
        SettingsRows::note("Answers are worked out on this computer by a language model running on it. "
                           "Private windows never share pages."));
    addRows(hooks_.skills, tavvi);
    adw_preferences_page_add(page, tavvi);

    auto* tabs = SettingsRows::group("Tabs");
    addToggle(tabs, "narrowTabs", false, "Narrow tab column in new windows");
    adw_preferences_page_add(page, tabs);
}

// The shared pointer is nulled first: self_ lives until the members are destroyed, so a report
// arriving while release() runs could still lock it, and then finds null.
SettingsView::~SettingsView() {
    *self_ = nullptr;
    release();
}

void SettingsView::release() {
    if (!page_)
        return;
    if (revealTick_) {
        gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), revealTick_);
        revealTick_ = 0;
    }
    // The rows go with the page; the toggles, the engine row and the rows
    // of other parts let go of them first.
    hookedRows_.clear();
    toggles_.clear();
    engine_.reset();
    // The member is null before the unparenting starts, so a second release() or an allocation
    // during it finds no page.
    gtk_widget_unparent(std::exchange(page_, nullptr));
}

void SettingsView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int&, int&)
    const {
    minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? width : height;
}

void SettingsView::size_allocate_vfunc(int w, int h, int baseline) {
    if (page_)
        gtk_widget_allocate(page_, w, h, baseline, nullptr);
}

SettingToggle& SettingsView::addToggle(AdwPreferencesGroup* group,
                                       const char* key,
                                       bool fallback,
                                       const char* title) {
    toggles_.push_back(std::make_unique<SettingToggle>(key, fallback, title));
    adw_preferences_group_add(group, GTK_WIDGET(toggles_.back()->row()));
    return *toggles_.back();
}

void SettingsView::buildGeneral(AdwPreferencesPage* page) {
    auto* general = SettingsRows::group("General");
    auto* browser = SettingsRows::labelled("Default browser");
    defaultButton_ = Gtk::make_managed<Gtk::Button>("Make Orvo Your Default Browser");
    defaultButton_->set_valign(Gtk::Align::CENTER);
    defaultButton_->signal_clicked().connect(sigc::mem_fun(*this, &SettingsView::makeDefaultBrowser));
    adw_action_row_add_suffix(browser, GTK_WIDGET(defaultButton_->gobj()));
    adw_preferences_group_add(general, GTK_WIDGET(browser));
    // The desktop asks nothing: the form reads the registration back and
    // tells the outcome here.
    answer_ = SettingsRows::caption("");
    answerRow_ = SettingsRows::holding(*answer_);
    gtk_widget_set_visible(GTK_WIDGET(answerRow_), false);
    add(general, answerRow_);
    addToggle(general, "restoreTabs", true, "Reopen your tabs when Orvo starts");
    // Without the hook the row is left out and importButton_ stays null. The click handler calls
    // through hooks_, the form's own member, so it needs nothing from the caller later.
    if (hooks_.importFromBrowser) {
        auto* import = SettingsRows::labelled("Bookmarks and history");
        importButton_ = Gtk::make_managed<Gtk::Button>("Import from Another Browser…");
        importButton_->set_valign(Gtk::Align::CENTER);
        importButton_->signal_clicked().connect([this] { hooks_.importFromBrowser(); });
        adw_action_row_add_suffix(import, GTK_WIDGET(importButton_->gobj()));
        adw_preferences_group_add(general, GTK_WIDGET(import));
    }
    adw_preferences_page_add(page, general);
}

void SettingsView::addRows(const SettingsHooks::Rows& rows, AdwPreferencesGroup* section) {
    // An unset std::function throws when called, so this check is what makes a hook optional.
    if (rows)
        hookedRows_.push_back(rows(section));
}

void SettingsView::buildSearch(AdwPreferencesPage* page) {
    auto* search = SettingsRows::group("Search");
    engine_ = std::make_unique<EngineRow>();
    adw_preferences_group_add(search, GTK_WIDGET(engine_->row()));
    addToggle(search, "searchSuggestions", true, "Show search suggestions as you type");
    add(search, SettingsRows::note("What you type goes to your search engine to suggest searches. "
                                   "Never from private windows."));
    addToggle(search, "searchAnswers", true, "Tavvi answers beside search results");
    add(search,
        SettingsRows::note("Type !w, !yt, !m, !d, !gh or !i before a search to send it somewhere else."));
    adw_preferences_page_add(page, search);
}

void SettingsView::buildPrivacy(AdwPreferencesPage* page) {
    auto* privacy = SettingsRows::group("Privacy");
    addToggle(privacy, "blockTrackers", true, "Block well-known trackers");
    add(privacy, SettingsRows::note("Applies to windows you open after changing it."));

    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    historyButton_ = Gtk::make_managed<Gtk::Button>("Clear History…");
    historyButton_->set_valign(Gtk::Align::CENTER);
    historyButton_->signal_clicked().connect(sigc::mem_fun(*this, &SettingsView::clearAllHistory));
    dataButton_ = Gtk::make_managed<Gtk::Button>("Clear All Website Data…");
    dataButton_->set_valign(Gtk::Align::CENTER);
    dataButton_->signal_clicked().connect(sigc::mem_fun(*this, &SettingsView::clearAllWebsiteData));
    clearedLabel_ = SettingsRows::caption("");
    clearedLabel_->set_hexpand(true);
    clearedLabel_->set_valign(Gtk::Align::CENTER);
    clearedLabel_->set_visible(false);
    actions->append(*historyButton_);
    actions->append(*dataButton_);
    actions->append(*clearedLabel_);
    add(privacy, SettingsRows::holding(*actions));
    adw_preferences_page_add(page, privacy);
}

void SettingsView::showUpdates() {
    // A non-zero id means a scroll is already waiting for layout; asking again joins it rather
    // than adding a second callback.
    if (!revealTick_)
        revealTick_ = gtk_widget_add_tick_callback(GTK_WIDGET(gobj()), &SettingsView::onRevealTick, this, nullptr);
}

// Called at the start of each frame, before that frame's layout: a form
// shown just now has its positions only from the frame after its first.
gboolean SettingsView::onRevealTick(GtkWidget*, GdkFrameClock*, gpointer data) {
    auto* self = static_cast<SettingsView*>(data);
    if (!self->scrollToUpdates())
        return G_SOURCE_CONTINUE;
    // GTK removes the callback on the value returned below, so the id is forgotten here: release()
    // would otherwise remove it a second time, and showUpdates() would take the scroll as still
    // pending.
    self->revealTick_ = 0;
    return G_SOURCE_REMOVE;
}

bool SettingsView::scrollToUpdates() {
    auto* section = GTK_WIDGET(updates_);
    GtkWidget* scrolled = gtk_widget_get_ancestor(section, GTK_TYPE_SCROLLED_WINDOW);
    // Zero heights mean no layout yet; returning false makes onRevealTick() try again on the next
    // frame.
    if (!scrolled || gtk_widget_get_height(section) == 0 || gtk_widget_get_height(scrolled) == 0)
        return false;
    const graphene_point_t origin{0, 0};
    graphene_point_t top;
    if (!gtk_widget_compute_point(section, scrolled, &origin, &top))
        return false;
    // The page's own spacing above a section keeps its header off the edge;
    // the adjustment keeps the value within what can be scrolled.
    GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    const double spacing = gtk_widget_get_margin_top(section) + sectionSpacing;
    // top.y is measured from the visible top edge, so the present scroll value is added to it. At
    // value 100 with the section 250 below the edge and a spacing of 12, the new value is 338;
    // from value 400 the same section lies at -50 and the result is again 338.
    gtk_adjustment_set_value(adjustment, gtk_adjustment_get_value(adjustment) + top.y - spacing);
    return true;
}

Gtk::Switch* SettingsView::toggle(std::string_view key) {
    for (const auto& toggle : toggles_)
        if (toggle->key() == key)
            return &toggle->control();
    return nullptr;
}

void SettingsView::makeDefaultBrowser() {
    if (makeDefault_)
        makeDefault_();
    // Read straight after makeDefault_ returns, so the registration has to be complete by then.
    // With no callback set, the line still tells the present state.
    answer_->set_text(DefaultBrowser::isDefault() ? isDefaultBrowser : notDefaultBrowser);
    gtk_widget_set_visible(GTK_WIDGET(answerRow_), true);
}

void SettingsView::setCleared(std::string line) {
    cleared_ = std::move(line);
    clearedLabel_->set_text(*cleared_);
    clearedLabel_->set_visible(true);
}

void SettingsView::clearAllHistory() {
    // Open windows forget their visits and recently closed tabs; then the
    // stored visits of every profile go, also of profiles with no window
    // open, so that the line below holds.
    NotificationBus::shared().post(Prefs::clearHistory);
    // One failure doesn't stop the loop: with three profiles and the second failing, the third is
    // still attempted, and the line then tells of the failure.
    bool all = true;
    for (const Profile& profile : everyProfile())
        if (!BrowserStore::clearStoredVisits(profile))
            all = false;
    setCleared(all ? historyCleared : historyNotCleared);
}

void SettingsView::clearAllWebsiteData() {
    struct Outcome {
        std::size_t waiting;
        bool all = true;
    };
    const auto profiles = everyProfile();
    // The full count is set before the first request, so a report that comes back at once can't
    // bring it to zero early. Reports of true, false, true take waiting from 3 to 0 and leave
    // `all` false.
    auto outcome = std::make_shared<Outcome>(Outcome{profiles.size()});
    const std::weak_ptr<SettingsView*> life = self_;
    for (const Profile& profile : profiles) {
        WebsiteDataStores::clearData(profile.id, [outcome, life](bool cleared) {
            outcome->all = outcome->all && cleared;
            // Each profile has to report once: the report that brings the count to zero writes the
            // line, and one too few would leave the line as it was.
            if (--outcome->waiting > 0)
                return;
            auto self = life.lock();
            // The lock fails once self_ is gone; the null check covers a form whose destructor has
            // begun.
            if (self && *self)
                (*self)->setCleared(outcome->all ? dataCleared : dataNotCleared);
        });
    }
}

}  // namespace orvo
