#include "library/LibraryList.h"

#include <algorithm>

#include "kit/DeskStyle.h"

namespace orvo {
namespace {

const char* const sheet = R"(
.library-empty { font-size: 14px; color: @desk_muted; padding: 10px; }
)";

}  // namespace

LibraryList::LibraryList(LibraryRow::Actions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      actions_(std::move(actions)),
      allPane_(actions_),
      foundPane_(actions_) {
    DeskStyle::addSheet("library-list", sheet);
    set_hexpand(true);
    set_vexpand(true);

    empty_.add_css_class("library-empty");
    empty_.set_xalign(0);
    empty_.set_valign(Gtk::Align::START);
    empty_.set_wrap(true);
    // Only the child shown is measured, and the switch is instant.
    stack_.set_hhomogeneous(false);
    stack_.set_vhomogeneous(false);
    stack_.set_transition_type(Gtk::StackTransitionType::NONE);
    stack_.set_vexpand(true);
    stack_.add(allPane_);
    stack_.add(foundPane_);
    stack_.add(empty_);
    stack_.set_visible_child(empty_);
    append(stack_);
    attachMenu();
}

LibraryList::~LibraryList() {
    cancelPrepareFound();
    // The stack lets go of its pages before they go.
    stack_.remove(empty_);
    stack_.remove(foundPane_);
    stack_.remove(allPane_);
}

const std::vector<LibraryEntry>& LibraryList::entries() const {
    static const std::vector<LibraryEntry> none;
    if (showsEmptyText())
        return none;
    return showsFound_ ? foundPane_.entries() : allPane_.entries();
}

void LibraryList::setAll(std::vector<LibraryEntry> entries) {
    allPane_.set(std::move(entries));
    if (!showsFound_) {
        reveal(allPane_, allPane_.entries().empty());
        prepareFoundLater();
    }
}

void LibraryList::showAll(std::string_view emptyText) {
    showsFound_ = false;
    empty_.set_text(Glib::ustring(emptyText.data(), emptyText.size()));
    reveal(allPane_, allPane_.entries().empty());
    prepareFoundLater();
}

void LibraryList::prepareFoundLater() {
    const std::size_t built = allPane_.builtRows().size();
    if (prepareTick_ || prepareIdle_.connected() || (built > 0 && foundPane_.builtRows().size() >= built))
        return;
    // A tick comes before its frame's layout and painting, and an idle call
    // after them, when the whole list has the rows of its place built.
    prepareTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        prepareTick_ = 0;
        prepareIdle_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &LibraryList::prepareFoundStep));
        return false;
    });
}

bool LibraryList::prepareFoundStep() {
    const std::size_t built = foundPane_.builtRows().size();
    const std::size_t wanted = allPane_.builtRows().size();
    if (showsFound_ || built >= wanted)
        return false;
    // A few rows at a time, so that no step holds up a frame or a keystroke
    // for long: the start of the whole list, a little longer each time.
    constexpr std::size_t rowsPerStep = 16;
    const auto& all = allPane_.entries();
    const std::size_t count = std::min({all.size(), built + rowsPerStep, wanted});
    foundPane_.set(std::vector<LibraryEntry>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count)));
    return foundPane_.builtRows().size() > built;
}

void LibraryList::cancelPrepareFound() {
    if (prepareTick_)
        remove_tick_callback(prepareTick_);
    prepareTick_ = 0;
    prepareIdle_.disconnect();
}

bool LibraryList::showFound(std::vector<LibraryEntry> entries, std::string_view emptyText) {
    cancelPrepareFound();
    const bool wasEmpty = foundEmpty_ || !showsFound_;
    showsFound_ = true;
    foundEmpty_ = entries.empty();
    const bool changed = foundEmpty_ ? !wasEmpty : foundPane_.set(std::move(entries)) || wasEmpty;
    empty_.set_text(Glib::ustring(emptyText.data(), emptyText.size()));
    reveal(foundPane_, foundEmpty_);
    return changed;
}

void LibraryList::reveal(LibraryPane& pane, bool empty) {
    Gtk::Widget& child = empty ? static_cast<Gtk::Widget&>(empty_) : pane;
    if (stack_.get_visible_child() != &child)
        stack_.set_visible_child(child);
}

void LibraryList::scrollToTop(bool both) {
    pane().scrollToTop();
    if (both)
        (showsFound_ ? allPane_ : foundPane_).scrollToTop();
}

LibraryRow* LibraryList::rowShowing(const Uuid& id) const {
    if (showsEmptyText())
        return nullptr;
    return (showsFound_ ? foundPane_ : allPane_).rowShowing(id);
}

ContextPopover* LibraryList::menu() {
    return ContextPopover::find(*this, menuPrefix);
}

void LibraryList::attachMenu() {
    // The menu is the row's the pointer or the keys are on; a day header
    // has none.
    ContextPopover::attach(*this, menuPrefix, [this](ContextPopover::Actions& actions) {
        std::optional<LibraryEntry> entry;
        for (Gtk::Widget* at = menu() ? menu()->item() : nullptr; at && at != this; at = at->get_parent())
            if (auto* row = dynamic_cast<LibraryRow*>(at)) {
                entry = row->entry();
                break;
            }
        if (!entry)
            return Glib::RefPtr<Gio::MenuModel>();
        // The actions run after the menu has closed; each keeps the entry
        // of this opening.
        const LibraryEntry shown = *entry;
        const LibraryRow::Actions* handlers = &actions_;
        const std::string prefix = std::string(menuPrefix) + ".";
        auto menu = Gio::Menu::create();
        actions.add("open-in-new-tab", true, [handlers, shown] { handlers->openInNewTab(shown); });
        menu->append("Open in New Tab", prefix + "open-in-new-tab");
        actions.add("copy-link", true, [handlers, shown] { handlers->copyLink(shown); });
        menu->append("Copy Link", prefix + "copy-link");
        const char* deletion = shown.kind == LibraryEntry::Kind::visit      ? "Delete from History"
                               : shown.kind == LibraryEntry::Kind::bookmark ? "Delete Bookmark"
                                                                            : nullptr;
        if (deletion) {
            actions.add("delete", true, [handlers, shown] { handlers->remove(shown); });
            menu->append(deletion, prefix + "delete");
        }
        return Glib::RefPtr<Gio::MenuModel>(menu);
    });
}

}  // namespace orvo
