// The window's key table: one place to read every shortcut, and whose each
// key is first.

#include "window/WindowKeys.h"

#include <algorithm>
#include <cctype>

#include "core/ProfileStore.h"

namespace orvo {

Glib::RefPtr<Gtk::Shortcut> WindowKeys::addShortcut(Gtk::ShortcutController& keys,
                                                    const std::string& trigger,
                                                    const std::string& action,
                                                    const Glib::VariantBase& argument) {
    auto shortcut = Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string(trigger),
                                          Gtk::NamedAction::create("browser." + action));
    if (argument.gobj())
        shortcut->set_arguments(argument);
    keys.add_shortcut(shortcut);
    return shortcut;
}

void WindowKeys::buildShortcuts(bool profileKeys) {
    // The window's own keys are caught on their way down, before the page or
    // the focused control sees them: the keys that open, close or switch tabs
    // and windows or open the command bar, which a page must never hold (a
    // busy page would keep them waiting, and what the user typed after them
    // would go into the page), and the desktop's history, tab, reload and
    // menu keys, which a page (it takes plain and Alt arrows to scroll and
    // reports them handled) or a text field (Ctrl+Tab moves the focus out of
    // one) would keep too.
    ownKeys_ = Gtk::ShortcutController::create();
    ownKeys_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    ownKeys_->set_scope(Gtk::ShortcutScope::LOCAL);
    // Every other key bubbles: a key typed into the page or a text field
    // reaches it first, and comes here only when it was not used there.
    shortcuts_ = Gtk::ShortcutController::create();
    shortcuts_->set_propagation_phase(Gtk::PropagationPhase::BUBBLE);
    shortcuts_->set_scope(Gtk::ShortcutScope::LOCAL);

    // Whose a key is first: the window's, as it is pressed; the page's or
    // the focused control's, and then the window's; or the same, but what
    // is typed after it waits while a page answers it, as the command opens
    // something or moves the keys (see catchHandedBackKeys).
    enum class First { window, page, pageThenHeld };
    struct Key {
        const char* trigger;
        const char* action;
        First first;
    };
    constexpr First window = First::window, page = First::page, held = First::pageThenHeld;
    const Key table[] = {
        {"<Control>t", "new-tab", window},
        {"<Control>w", "close-tab", window},
        {"<Control><Shift>t", "reopen-closed", window},
        {"<Control>l", "open-location", window},
        {"<Control>r", "reload", page},
        {"<Control>bracketleft", "back", page},
        {"<Control>bracketright", "forward", page},
        {"<Control>f", "find", held},
        {"<Control>j", "toggle-assistant", held},
        {"<Control><Alt>s", "side-by-side", held},
        {"<Control><Shift>r", "reader", held},
        {"<Control>d", "bookmark", page},
        {"<Control>h", "history", held},
        {"<Control><Alt>b", "bookmarks", held},
        // Zoom answers every form keyboards type its keys in: plus is
        // Shift and = on most of them, and the keypad has its own plus,
        // minus and 0 (with Num Lock off, its 0 is Insert, which stays so).
        {"<Control>equal", "zoom-in", page},
        {"<Control>plus", "zoom-in", page},
        {"<Control>KP_Add", "zoom-in", page},
        {"<Control>minus", "zoom-out", page},
        {"<Control>KP_Subtract", "zoom-out", page},
        {"<Control>0", "zoom-reset", page},
        {"<Control>KP_0", "zoom-reset", page},
        {"Escape", "escape", page},
        // The desktop's keys.
        {"<Alt>Left", "back", window},
        {"<Alt>Right", "forward", window},
        {"<Control>Tab", "next-tab", window},
        {"<Control>Page_Down", "next-tab", window},
        // Shift turns Tab into ISO_Left_Tab on X11.
        {"<Control><Shift>ISO_Left_Tab", "previous-tab", window},
        {"<Control><Shift>Tab", "previous-tab", window},
        {"<Control>Page_Up", "previous-tab", window},
        {"F5", "reload", window},
        {"F10", "more-menu", window},
    };
    for (const auto& [trigger, action, first] : table) {
        Gtk::ShortcutController& keys = first == window ? *ownKeys_ : *shortcuts_;
        std::vector<Glib::RefPtr<Gtk::Shortcut>> made{addShortcut(keys, trigger, action)};
        // With Shift held the key arrives as its capital, which a trigger
        // of the small letter does not match outside the web view.
        const std::string text = trigger;
        if (text.find("<Shift>") != std::string::npos &&
            std::islower(static_cast<unsigned char>(text.back())) && text.find('>') == text.size() - 2)
            made.push_back(
                addShortcut(keys,
                            text.substr(0, text.size() - 1) +
                                static_cast<char>(std::toupper(static_cast<unsigned char>(text.back()))),
                            action));
        if (first == held)
            pageFirstCommands_.insert(pageFirstCommands_.end(), made.begin(), made.end());
    }
    // Tab selection by number, and profile switching (below), are the
    // window's too.
    for (int n = 1; n <= 9; ++n)
        addShortcut(*ownKeys_, "<Control>" + std::to_string(n), "select-tab", Glib::Variant<int>::create(n));
    view_.add_controller(ownKeys_);
    view_.add_controller(shortcuts_);

    if (profileKeys) {
        rebuildProfileShortcuts();
        ProfileStore::shared().profiles.signalChanged().connect(
            sigc::mem_fun(*this, &WindowKeys::rebuildProfileShortcuts));
    }
}

std::vector<std::pair<std::string, std::string>> WindowKeys::keyCommands() const {
    std::vector<std::pair<std::string, std::string>> list;
    for (const auto& controller : {ownKeys_, shortcuts_}) {
        auto model = std::const_pointer_cast<Gtk::ShortcutController>(controller);
        for (guint i = 0; i < model->get_n_items(); ++i) {
            auto shortcut = std::dynamic_pointer_cast<Gtk::Shortcut>(model->get_object(i));
            if (!shortcut)
                continue;
            auto action = std::dynamic_pointer_cast<Gtk::NamedAction>(shortcut->get_action());
            std::string name = action ? std::string(action->get_action_name()) : std::string();
            if (auto argument = shortcut->get_arguments(); argument.gobj())
                name += "(" + argument.print() + ")";
            list.emplace_back(shortcut->get_trigger()->to_string(), name);
        }
    }
    return list;
}

void WindowKeys::rebuildProfileShortcuts() {
    for (const auto& shortcut : profileShortcuts_)
        ownKeys_->remove_shortcut(shortcut);
    profileShortcuts_.clear();
    const auto count = std::min<size_t>(ProfileStore::shared().profiles.get().size(), 9);
    for (size_t position = 1; position <= count; ++position) {
        auto shortcut =
            Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string("<Alt>" + std::to_string(position)),
                                  Gtk::NamedAction::create("browser.switch-profile"));
        shortcut->set_arguments(Glib::Variant<int>::create(static_cast<int>(position)));
        ownKeys_->add_shortcut(shortcut);
        profileShortcuts_.push_back(shortcut);
    }
}

Glib::RefPtr<Gtk::Shortcut> WindowKeys::pageFirstCommand(GdkEvent* event) const {
    // As the key table matches it: the first exact match, else the first
    // that matches but for the keyboard's layout or a consumed modifier.
    Glib::RefPtr<Gtk::Shortcut> partial;
    for (guint i = 0; i < shortcuts_->get_n_items(); ++i) {
        auto shortcut = std::dynamic_pointer_cast<Gtk::Shortcut>(
            std::const_pointer_cast<Gtk::ShortcutController>(shortcuts_)->get_object(i));
        if (!shortcut)
            continue;
        const GdkKeyMatch match = gtk_shortcut_trigger_trigger(shortcut->get_trigger()->gobj(), event, FALSE);
        const bool waits = std::find(pageFirstCommands_.begin(), pageFirstCommands_.end(), shortcut) !=
                           pageFirstCommands_.end();
        if (match == GDK_KEY_MATCH_EXACT)
            return waits ? shortcut : nullptr;
        if (match == GDK_KEY_MATCH_PARTIAL && !partial)
            partial = waits ? shortcut : Glib::RefPtr<Gtk::Shortcut>();
    }
    return partial;
}

}  // namespace orvo
