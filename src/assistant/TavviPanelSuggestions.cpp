// The panel's upper slot (the skill and mention lists, or the skill form),
// its row of mention chips, and what they do.

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "assistant/PanelQueries.h"
#include "assistant/TavviPanel.h"
#include "core/BrowserTab.h"
#include "kit/ContextPopover.h"
#include "kit/Motion.h"
#include "kit/SiteIcon.h"
#include "platform/SymbolIcons.h"
#include "kit/AccessibleName.h"

namespace orvo {

namespace {

// Forms the action names of a row's menu. The prefix given to attach(), the action added as
// "delete" and the menu item's "tavvi-skill.delete" have to agree, or the item would find no
// action.
constexpr const char* skillMenuPrefix = "tavvi-skill";

}  // namespace

// Chooses what the slot holds from the form flag and the field's text, then fills it anew. The
// open form comes first whatever the field says, then a skill query, then a mention query outside
// private windows. It runs on each change of the text, the tabs or the user's skills, so it must
// cope with nothing having changed.
void TavviPanel::updateUpperSlot() {
    const std::string text = field_.get_text();
    Slot next = Slot::none;
    std::optional<std::string> query;
    if (makingSkill_)
        next = Slot::form;
    else if ((query = PanelQueries::skillQuery(text)))
        next = Slot::skills;
    else if (!store_.isPrivate() && (query = PanelQueries::mentionQuery(text)))
        next = Slot::mentions;

    // Going from "/s" to "/su" stays within the skill list, so the rows are replaced without any
    // animation. Clearing the field goes from skills to none, so the list animates out.
    if (next != slot_) {
        // Another kind of content: the one shown goes out as the new one
        // comes in. Within one kind the list only follows the text.
        sendSlotAway();
        slot_ = next;
        // Starts the new content from hidden, also when the old one was fully shown.
        slotPlace_.jumpTo(false, 0.0);
        if (next != Slot::none)
            slotPlace_.setRevealed(true, Motion::snappy);
    }
    // The form's widgets stay: their text outlives the form being hidden.
    while (auto* child = upperSlot_.get_first_child())
        upperSlot_.remove(*child);
    // These entries point at labels in the rows just removed, so they must not outlive them.
    mentionRows_.clear();
    switch (slot_) {
        case Slot::none:
            break;
        case Slot::form:
            // It may still be on its way out from an earlier showing.
            if (auto* parent = dynamic_cast<Gtk::Box*>(form_.get_parent()))
                parent->remove(form_);
            form_.set_margin(12);
            upperSlot_.append(form_);
            break;
        case Slot::skills:
            // The query has a value here: slot_ equals next by now, and next becomes skills or
            // mentions only where a query was found.
            fillSkills(*suggestions("Skills"), *query);
            break;
        case Slot::mentions:
            fillMentions(*suggestions("Mention a tab"), *query);
            break;
    }
}

// Moves the slot's current content into a revealer of its own that plays the way out, leaving the
// slot free for the next content. Several can be leaving at once when the kind changes quickly.
void TavviPanel::sendSlotAway() {
    if (!upperSlot_.get_first_child())
        return;
    // The content leaves the slot at once, so the slot always holds only
    // what the field asks for, and plays its way out beside it.
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    while (auto* child = upperSlot_.get_first_child()) {
        // The slot may hold the last reference to a managed child, so removing it could destroy it
        // before it is appended to the new box. The extra reference bridges that gap.
        GObject* held = G_OBJECT(g_object_ref(child->gobj()));
        upperSlot_.remove(*child);
        content->append(*child);
        g_object_unref(held);
    }
    auto* leaving = Gtk::make_managed<RiseFadeRevealer>();
    leaving->setChild(*content);
    // Picks up where the entrance stood: content half revealed starts leaving from half, not from
    // fully shown, so it does not jump.
    leaving->jumpTo(true, slotPlace_.progress());
    // Each leaving revealer goes directly before slotPlace_, which therefore stays the last child,
    // with the newest leaving content just above it.
    if (auto* last = slotPlace_.get_prev_sibling())
        slotArea_.insert_child_after(*leaving, *last);
    else
        slotArea_.prepend(*leaving);
    leaving->onHidden([this, leaving, content] {
        // Removal waits for an idle moment because it destroys the revealer whose own callback is
        // running. track_obj() drops the call if the panel is gone by then.
        Glib::signal_idle().connect_once(sigc::track_obj(
            [this, leaving, content] {
                // The form is a member of the panel, so it must leave this box before the box is
                // destroyed. If it was opened again meanwhile, it already sits in the slot, its
                // parent differs, and it is left alone.
                if (form_.get_parent() == content)
                    content->remove(form_);
                slotArea_.remove(*leaving);
            },
            *this));
    });
    leaving->setRevealed(false, Motion::snappy);
}

std::vector<RiseFadeRevealer*> TavviPanel::leavingSlots() const {
    std::vector<RiseFadeRevealer*> list;
    // The cast is unchecked. It relies on slotArea_ holding nothing but slotPlace_ and the
    // revealers that sendSlotAway() puts in, so another kind of child there would break it.
    for (auto* child = slotArea_.get_first_child(); child; child = child->get_next_sibling())
        if (child != &slotPlace_)
            list.push_back(static_cast<RiseFadeRevealer*>(const_cast<Gtk::Widget*>(child)));
    return list;
}

// Adds an empty list with its caption to the slot and returns it for the caller to fill. The slot
// owns the list, and the pointer is good until the slot's content is next replaced.
Gtk::Box* TavviPanel::suggestions(const char* title) {
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    list->set_margin(6);
    auto* caption = Gtk::make_managed<Gtk::Label>(Glib::ustring(title).uppercase());
    caption->add_css_class("tavvi-caption");
    caption->add_css_class("tavvi-list-title");
    caption->set_halign(Gtk::Align::START);
    list->append(*caption);
    upperSlot_.append(*list);
    return list;
}

// Lists the matching skills and ends with the row for a new one, which is there even when nothing
// matches.
void TavviPanel::fillSkills(Gtk::Box& list, const std::string& query) {
    for (const auto& skill : skills_.matching(query)) {
        auto* row = skillRow(skill, [this, skill] { sendSkill(skill); });
        // A skill of the user's can be deleted from its row; a built-in one
        // has no menu.
        ContextPopover::attach(*row, skillMenuPrefix, [this, skill](ContextPopover::Actions& actions) {
            if (skill.builtIn)
                return Glib::RefPtr<Gio::MenuModel>();
            // The action holds the store and a copy of the skill, not the panel or the row.
            // Removing a skill changes the store's custom list, which makes updateUpperSlot()
            // replace the very row the menu was opened on.
            SkillStore* skills = &skills_;
            actions.add("delete", true, [skills, skill] { skills->remove(skill); });
            auto menu = Gio::Menu::create();
            menu->append("Delete Skill", std::string(skillMenuPrefix) + ".delete");
            return Glib::RefPtr<Gio::MenuModel>(menu);
        });
        list.append(*row);
    }
    auto* add = Gtk::make_managed<Gtk::Button>();
    add->add_css_class("tavvi-list-row");
    add->add_css_class("tavvi-new-skill");
    add->set_has_frame(false);
    auto* label = Gtk::make_managed<Gtk::Box>();
    label->set_spacing(6);
    auto* plus = Gtk::make_managed<Gtk::Image>();
    plus->set_from_icon_name(SymbolIcons::iconName("plus"));
    label->append(*plus);
    label->append(*Gtk::make_managed<Gtk::Label>("New skill\u2026"));
    add->set_child(*label);
    // The text typed as the query becomes the new skill's name, so a search that found nothing can
    // go straight into the form.
    add->signal_clicked().connect([this, query] {
        form_.setName(query);
        setMakingSkill(true);
    });
    list.append(*add);
}

// Fills the list and records each row in mentionRows_ in the same order, which followTitles()
// relies on when it compares the two by index.
void TavviPanel::fillMentions(Gtk::Box& list, const std::string& query) {
    const auto tabs = PanelQueries::mentionable(store_, mentions_, query);
    if (tabs.empty()) {
        auto* none = Gtk::make_managed<Gtk::Label>("No other open tabs match");
        none->add_css_class("tavvi-list-empty");
        none->set_halign(Gtk::Align::START);
        list.append(*none);
        return;
    }
    for (const auto& tab : tabs) {
        auto* row = Gtk::make_managed<Gtk::Button>();
        row->add_css_class("tavvi-list-row");
        row->set_has_frame(false);
        auto* box = Gtk::make_managed<Gtk::Box>();
        box->set_spacing(10);
        const std::string host = tab->displayHost();
        box->append(*Gtk::make_managed<SiteIcon>(host, 14, false, tab->faviconStore()));
        auto* title = Gtk::make_managed<Gtk::Label>();
        title->set_text(tab->title());
        title->set_single_line_mode(true);
        title->set_ellipsize(Pango::EllipsizeMode::END);
        title->set_xalign(0);
        title->set_hexpand(true);
        box->append(*title);
        auto* hostLabel = Gtk::make_managed<Gtk::Label>();
        hostLabel->set_text(host);
        hostLabel->set_single_line_mode(true);
        hostLabel->add_css_class("tavvi-row-host");
        box->append(*hostLabel);
        row->set_child(*box);
        // The click keeps the tab's id and looks the tab up again, so a row whose tab has closed
        // since does nothing.
        const Uuid id = tab->id();
        // The host is stored beside the label so followTitles() can tell a tab that moved to
        // another site, whose row needs a new icon, from one that just changed its title.
        mentionRows_.push_back({id, title, host, row});
        row->signal_clicked().connect([this, id] {
            for (const auto& open : store_.tabs.get())
                if (open->id() == id) {
                    mention(*open);
                    return;
                }
        });
        list.append(*row);
    }
}

void TavviPanel::mention(const BrowserTab& tab) {
    // Comes before the text changes, because set_text() runs updateUpperSlot() at once and that
    // should already count this tab as mentioned.
    mentions_.push_back(tab.id());
    const std::string text = field_.get_text();
    if (text.find('@') != std::string::npos)
        field_.set_text(PanelQueries::withoutMentionWord(text));
    // Position -1 is the end of the text, so typing goes on after the rest of the question.
    field_.set_position(-1);
    updateChips();
    // Called outright because the text may not have changed above, and then no signal would have
    // refreshed the list.
    updateUpperSlot();
    field_.grab_focus();
}

// Builds the chips anew from mentions_. chipTitles_ points at their labels and buttons, so it is
// emptied together with the row.
void TavviPanel::updateChips() {
    while (auto* child = chipRow_.get_first_child())
        chipRow_.remove(*child);
    chipTitles_.clear();
    for (const auto& tab : PageGathering::mentionedTabs(store_, mentions_)) {
        auto* chip = Gtk::make_managed<Gtk::Box>();
        chip->set_spacing(5);
        chip->add_css_class("tavvi-mention-chip");
        chip->set_size_request(-1, 24);
        auto* title = Gtk::make_managed<Gtk::Label>();
        title->set_text("@" + tab->title());
        title->set_single_line_mode(true);
        title->set_ellipsize(Pango::EllipsizeMode::END);
        title->set_max_width_chars(20);
        chip->append(*title);
        auto* remove = Gtk::make_managed<Gtk::Button>();
        remove->set_icon_name(SymbolIcons::iconName("xmark"));
        remove->set_has_frame(false);
        AccessibleName::set(*remove, "Remove " + tab->title());
        const Uuid id = tab->id();
        remove->signal_clicked().connect([this, id] {
            std::erase(mentions_, id);
            // Out of the click that removes the chip's own button.
            Glib::signal_idle().connect_once(sigc::track_obj(
                [this] {
                    updateChips();
                    updateUpperSlot();
                },
                *this));
        });
        chip->append(*remove);
        chipRow_.append(*chip);
        chipTitles_.push_back({id, title, tab->displayHost(), remove});
    }
    // Hides the scroller rather than leaving an empty row, whose top margin would still take up
    // space in the card.
    chipScroll_.set_visible(!mentions_.empty());
}

// Does nothing when the state is already right, so a repeated call does not move the focus. The
// slot is updated first because the form has to be in the window before its name field can take
// the focus.
void TavviPanel::setMakingSkill(bool making) {
    if (makingSkill_ == making)
        return;
    makingSkill_ = making;
    updateUpperSlot();
    if (making)
        form_.nameField().grab_focus();
    else
        field_.grab_focus();
}

// If the store refuses the skill, the form stays open with its text for the user to correct.
void TavviPanel::saveSkill() {
    if (!skills_.add(form_.name(), form_.instruction()))
        return;
    form_.setName("");
    form_.setInstruction("");
    // Set directly, not through setMakingSkill(), which would run updateUpperSlot() while the
    // field still holds its old "/" text and bring the skill list back for a moment. With the flag
    // down first, clearing the field takes the slot straight to empty.
    makingSkill_ = false;
    field_.set_text("");
    updateUpperSlot();
    field_.grab_focus();
}

}  // namespace orvo

namespace orvo {

// Renews the connections whenever the tab list changes. Without disconnecting the old ones first,
// a tab that stays open would call followTitles() once more for each change of the list.
void TavviPanel::watchTabs() {
    for (auto& watch : tabWatches_)
        watch.disconnect();
    tabWatches_.clear();
    for (const auto& tab : store_.tabs.get())
        tabWatches_.push_back(tab->changed.connect(sigc::mem_fun(*this, &TavviPanel::followTitles)));
}

// A page that changes its title (or moves to another site) while the list
// or its chip is shown: the labels follow at once. The rows stay where they
// are unless the tabs on offer change, so a row under the pointer or the
// keyboard is not replaced by a title alone.
void TavviPanel::followTitles() {
    if (slot_ == Slot::mentions) {
        const std::string text = field_.get_text();
        const auto query = PanelQueries::mentionQuery(text);
        // A text that is no longer a mention query counts as an empty query here.
        const auto offered = PanelQueries::mentionable(store_, mentions_, query.value_or(""));
        bool same = offered.size() == mentionRows_.size();
        // With tabs A and B offered and listed, a new title on A passes this test and only its
        // label is set. If B moves to another host, or drops out so that one tab faces two rows,
        // the list is rebuilt.
        for (std::size_t i = 0; same && i < offered.size(); ++i)
            same = offered[i]->id() == mentionRows_[i].tab && offered[i]->displayHost() == mentionRows_[i].host;
        if (!same) {
            updateUpperSlot();
        } else {
            // Both lists have the same length and order here, so one index serves both.
            for (std::size_t i = 0; i < offered.size(); ++i)
                if (mentionRows_[i].title->get_text().raw() != offered[i]->title())
                    mentionRows_[i].title->set_text(offered[i]->title());
        }
    }
    for (const auto& chip : chipTitles_) {
        const auto tabs = PageGathering::mentionedTabs(store_, {chip.tab});
        // The tab is no longer open; its chip is left for updateChips(), which runs when the tab
        // list changes.
        if (tabs.empty())
            continue;
        const std::string title = tabs.front()->title();
        // One tab's change visits the chips of the others too, so those whose title stands are
        // skipped. The "@" matches how updateChips() writes the label.
        if (chip.title->get_text().raw() == "@" + title)
            continue;
        chip.title->set_text("@" + title);
        AccessibleName::set(*chip.named, "Remove " + title);
    }
}

}  // namespace orvo
