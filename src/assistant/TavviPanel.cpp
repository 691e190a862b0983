/*
 * Builds the assistant panel's widgets and keeps them in step with the engine, the skill store and
 * the browser's tabs. A question comes from the field, a skill row or the shared pending value,
 * and each path ends in send(), which notes it in lastQuestion_, clears the input and hands it to
 * the engine, after the pages are read if there are tabs to read. The engine's progress comes back
 * through change signals that run updateFace() and updateConversation(). Those methods work out
 * what to show from the current state, so they can run at any time once the constructor has built
 * the widgets.
 */
#include "assistant/TavviPanel.h"

#include <algorithm>

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>

#include "assistant/AnswerText.h"
#include "assistant/PanelQueries.h"
#include "core/BrowserTab.h"
#include "core/Desk.h"
#include "kit/Accent.h"
#include "kit/DeskStyle.h"
#include "kit/ElidedLabel.h"
#include "kit/IconButton.h"
#include "platform/SymbolIcons.h"
#include "platform/Unicode.h"
#include "kit/AccessibleName.h"

namespace orvo {

namespace {

// An upper bound, not a fixed count: with five built-in skills the greeting shows the first three,
// with two it shows both.
constexpr std::size_t greetingSkills = 3;

// SKY is not a CSS colour, so the sheet has to go through DeskStyle::withTokens() before it is
// added. The rule for labels inside the panel weighs a class plus an element, more than a single
// class, so a label with a colour of its own needs a selector such as ".tavvi-panel
// label.tavvi-warning"; with ".tavvi-warning" alone it would stay white.
const char* const sheet = R"(
.tavvi-panel { background-color: BLACK; border-radius: 16px; color: #FFFFFF; }
.tavvi-panel label { color: #FFFFFF; }
.tavvi-title { font-size: 15px; font-weight: 600; }
.tavvi-conversation { font-size: 14px; }
.tavvi-intro { opacity: 0.85; }
.tavvi-panel label.tavvi-warning { color: rgb(255, 181, 71); }
.tavvi-bubble { background-color: rgba(255, 255, 255, 0.09); border-radius: 18px 18px 5px 18px;
                padding: 10px 14px; }
.tavvi-answer { opacity: 0.9; }
.tavvi-caption { font-family: monospace; font-size: 10px; font-weight: 500; letter-spacing: 1px; }
.tavvi-flow-chips .tavvi-caption { opacity: 0.45; }
.tavvi-list-title { opacity: 0.5; margin: 10px 10px 4px 10px; }
.tavvi-chip { font-size: 12px; min-height: 24px; padding: 0 10px; border-radius: 12px;
              background-color: rgba(255, 255, 255, 0.08); }
.tavvi-card { background-color: rgb(26, 27, 32); border-radius: 18px; }
.tavvi-card entry, .tavvi-card entry text { background: none; border: none; box-shadow: none; outline: none;
                                            color: #FFFFFF; font-size: 14px; min-height: 0; }
.tavvi-card textview, .tavvi-card textview text { background: none; color: #FFFFFF; font-size: 13px; }
.tavvi-skill-row { background-color: rgba(255, 255, 255, 0.06); border-radius: 12px; min-height: 36px;
                   padding: 0 10px; border: none; box-shadow: none; }
.tavvi-skill-row:hover { background-color: rgba(255, 255, 255, 0.10); }
.tavvi-list-row { background: none; border: none; box-shadow: none; min-height: 34px; padding: 0 10px;
                  border-radius: 10px; }
.tavvi-list-row:hover { background-color: rgba(255, 255, 255, 0.06); }
.tavvi-new-skill label { font-size: 13px; opacity: 0.7; }
.tavvi-skill-name { font-family: monospace; font-size: 12px; color: SKY; }
.tavvi-panel label.tavvi-skill-name { color: SKY; }
.tavvi-skill-instruction { font-size: 13px; }
.tavvi-yours, .tavvi-row-host { font-size: 11px; opacity: 0.45; }
.tavvi-list-empty { font-size: 13px; opacity: 0.5; margin: 10px; }
.tavvi-mention-chip { min-height: 24px; padding: 0 9px; border-radius: 12px;
                      background-color: rgba(108, 240, 194, 0.16); }
.tavvi-panel .tavvi-mention-chip label, .tavvi-mention-chip button { color: rgb(108, 240, 194); font-size: 12px; }
.tavvi-mention-chip button { background: none; border: none; box-shadow: none; min-height: 0; min-width: 0;
                             padding: 0; -gtk-icon-size: 8px; }
.tavvi-field { background-color: rgba(255, 255, 255, 0.06); border-radius: 10px; padding: 0 10px; }
.tavvi-name-row { min-height: 32px; }
.tavvi-mono, .tavvi-mono text { font-family: monospace; font-size: 13px; }
.tavvi-hint { opacity: 0.4; font-size: 13px; }
.tavvi-field.tavvi-instruction-box { padding: 10px; }
)";

}  // namespace

// Works in three steps whose order matters: the widgets are built, the signals connected, then
// each update runs once by hand, because the signals only tell of later changes. updateSend()
// dereferences sendButton_, which is null until buildInputCard() has run. The store, the engine,
// the skills, the gathering and the pending value are held by reference and must outlive the
// panel.
TavviPanel::TavviPanel(BrowserStore& store,
                       Tavvi& tavvi,
                       SkillStore& skills,
                       PageGathering& gathering,
                       Published<std::optional<std::string>>& pending,
                       std::function<void()> close)
    : SettledBox(Gtk::Orientation::VERTICAL),
      store_(store),
      tavvi_(tavvi),
      skills_(skills),
      gathering_(gathering),
      pending_(pending),
      close_(std::move(close)),
      face_(Mood::happy, 3.0, 0.8),
      form_([this] { setMakingSkill(false); }, [this] { saveSkill(); }) {
    DeskStyle::addSheet("tavvi-panel", DeskStyle::withTokens(sheet));
    add_css_class("tavvi-panel");
    // A minimum width with the height left open; the window decides how tall the panel gets.
    set_size_request(width, -1);
    // Clips the children to the rounded corners of the panel's background.
    set_overflow(Gtk::Overflow::HIDDEN);
    Accent::set(*this, Desk::sky);

    buildHeader();
    // The question shows like an answer: in bounded pieces that break
    // anywhere, so a pasted token of any length costs no more to lay out.
    questionBubble_.add_css_class("tavvi-bubble");
    questionBubble_.append(questionText_);
    conversation_.set_spacing(12);
    conversation_.add_css_class("tavvi-conversation");
    conversation_.set_margin_start(16);
    conversation_.set_margin_end(16);
    scroll_.set_child(conversation_);
    // Without horizontal scrolling the content's minimum width becomes the scroller's own, so text
    // in the conversation has to wrap or elide, or it would widen the panel.
    scroll_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // The conversation takes the spare height, which keeps the input card at the bottom.
    scroll_.set_vexpand(true);
    append(scroll_);
    buildInputCard();

    // Escape closes the skill form and goes no further; otherwise the
    // window's own Escape sees it.
    auto keys = Gtk::EventControllerKey::create();
    // Capture runs from the window down to the focused widget, so the panel sees Escape before the
    // form's own text fields can use it.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(sigc::mem_fun(*this, &TavviPanel::onKey), false);
    add_controller(keys);

    // The phase drives both the face and the conversation, since an error or the wait for an
    // answer shows in both.
    tavvi_.phase().signalChanged().connect(sigc::mem_fun(*this, &TavviPanel::updateFace));
    tavvi_.phase().signalChanged().connect(sigc::mem_fun(*this, &TavviPanel::updateConversation));
    tavvi_.answer().signalChanged().connect(sigc::mem_fun(*this, &TavviPanel::updateConversation));
    tavvi_.sources().signalChanged().connect(sigc::mem_fun(*this, &TavviPanel::updateConversation));
    tavvi_.signalAvailabilityChanged().connect(sigc::mem_fun(*this, &TavviPanel::updateConversation));
    skills_.custom().signalChanged().connect(sigc::mem_fun(*this, &TavviPanel::updateUpperSlot));
    skills_.custom().signalChanged().connect(sigc::mem_fun(*this, &TavviPanel::updateConversation));
    // The per-tab connections belong to the tabs that were open when they were made, so a change
    // of the list has to renew them as well as redraw the lists and chips.
    store_.tabs.signalChanged().connect(sigc::mem_fun(*this, &TavviPanel::watchTabs));
    store_.tabs.signalChanged().connect(sigc::mem_fun(*this, &TavviPanel::updateUpperSlot));
    store_.tabs.signalChanged().connect(sigc::mem_fun(*this, &TavviPanel::updateChips));
    // The greeting names the active tab's title, so switching tabs can change it.
    store_.activeID.signalChanged().connect(sigc::mem_fun(*this, &TavviPanel::updateConversation));
    store_.activeID.signalChanged().connect(sigc::mem_fun(*this, &TavviPanel::updateUpperSlot));
    pending_.signalChanged().connect(sigc::mem_fun(*this, &TavviPanel::takePending));

    watchTabs();
    updateFace();
    updateConversation();
    updateUpperSlot();
    updateChips();
    updateSend();
    // Coming on screen: a question handed over meanwhile goes first. The
    // window gives the field the keys.
    takePending();
}

TavviPanel::~TavviPanel() {
    // The tabs may outlive the panel.
    for (auto& watch : tabWatches_)
        watch.disconnect();
}

void TavviPanel::buildHeader() {
    header_.set_spacing(12);
    header_.set_margin(16);
    face_.set_valign(Gtk::Align::CENTER);
    header_.append(face_);
    auto* title = Gtk::make_managed<Gtk::Label>("Tavvi");
    title->add_css_class("tavvi-title");
    header_.append(*title);
    // An empty box that expands pushes the close button to the far end of the header.
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    header_.append(*space);
    closeButton_ = Gtk::make_managed<IconButton>(IconButtonStyle{false, 30});
    closeButton_->set_icon_name(SymbolIcons::iconName("xmark"));
    closeButton_->set_tooltip_text("Close Tavvi");
    AccessibleName::set(*closeButton_, "Close Tavvi");
    closeButton_->set_valign(Gtk::Align::CENTER);
    closeButton_->signal_clicked().connect([this] {
        // An empty std::function throws when called, so a panel made without a close action
        // ignores the click.
        if (close_)
            close_();
    });
    header_.append(*closeButton_);
    append(header_);
}

void TavviPanel::buildInputCard() {
    card_.add_css_class("tavvi-card");
    card_.set_margin(12);
    // Three layers: upperSlot_ holds the current content, slotPlace_ animates it in, and slotArea_
    // stacks that place below any content still on its way out.
    slotPlace_.setChild(upperSlot_);
    slotArea_.append(slotPlace_);
    // A long list of skills or tabs scrolls within the card: it never makes
    // the panel, and with it the window, taller than the window's height.
    slotScroll_.set_child(slotArea_);
    slotScroll_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // Lets the scroller grow to its content's height while there is room; without it a short list
    // would be squeezed to the scroller's minimum height.
    slotScroll_.set_propagate_natural_height(true);
    card_.append(slotScroll_);
    chipRow_.set_spacing(6);
    chipRow_.set_margin_start(14);
    chipRow_.set_margin_end(14);
    chipRow_.set_margin_top(10);
    chipScroll_.set_child(chipRow_);
    // EXTERNAL lets the chips run wider than the card and scroll sideways without showing a
    // scrollbar. NEVER in its place would make the panel as wide as the whole row of chips.
    chipScroll_.set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
    chipScroll_.set_propagate_natural_height(true);
    card_.append(chipScroll_);

    inputRow_.set_spacing(8);
    inputRow_.set_margin_start(14);
    inputRow_.set_margin_end(6);
    inputRow_.set_size_request(-1, 44);
    field_.set_has_frame(false);
    AccessibleName::set(field_, "Ask Tavvi");
    field_.set_hexpand(true);
    field_.set_valign(Gtk::Align::CENTER);
    field_.set_placeholder_text(store_.isPrivate() ? "Ask anything" : "Ask, @ a tab, or / for skills");
    field_.signal_activate().connect(sigc::mem_fun(*this, &TavviPanel::submit));
    // Connected while sendButton_ is still null. This holds because nothing changes the field's
    // text before the button is made a few lines below; setting an initial text here would make
    // updateSend() dereference null.
    field_.signal_changed().connect(sigc::mem_fun(*this, &TavviPanel::updateSend));
    field_.signal_changed().connect(sigc::mem_fun(*this, &TavviPanel::updateUpperSlot));
    inputRow_.append(field_);
    sendButton_ = Gtk::make_managed<IconButton>(IconButtonStyle{true, 30});
    sendButton_->set_icon_name(SymbolIcons::iconName("arrow.up"));
    AccessibleName::set(*sendButton_, "Send");
    sendButton_->set_valign(Gtk::Align::CENTER);
    sendButton_->signal_clicked().connect(sigc::mem_fun(*this, &TavviPanel::submit));
    inputRow_.append(*sendButton_);
    card_.append(inputRow_);
    append(card_);
}

// Valid as soon as the constructor has returned, and for as long as the button stays in the
// panel's widget tree, which owns it.
Gtk::Button& TavviPanel::sendButton() {
    return *sendButton_;
}

Gtk::Button& TavviPanel::closeButton() {
    return *closeButton_;
}

// The private case is tested first, so a private window with a page open still gets the text about
// not reading pages. Otherwise an open page is named by its title, and a new tab or no active tab
// at all gets the general line.
std::string TavviPanel::intro() const {
    if (store_.isPrivate())
        return "This is a private window, so I don't read pages. Ask me anything else.";
    if (auto tab = store_.active(); tab && !tab->isNewTab())
        return "I can read \u201C" + tab->title() +
               "\u201D when you ask. Type @ to add other tabs. Everything stays on this computer.";
    return "Ask me anything, or type @ to bring in a tab.";
}

// Takes a question left in the shared value, at construction and whenever that value changes. An
// absent or empty value is ignored, which also ends the nested call if clearing the value below
// signals a change.
void TavviPanel::takePending() {
    const auto& value = pending_.get();
    if (!value || value->empty())
        return;
    // A copy, because value refers into pending_ and the next line empties it. Clearing before
    // sending means the question is taken once.
    const std::string question = *value;
    pending_.set(std::nullopt);
    send(question, std::nullopt);
}

// The question is what the engine gets; shown, when given, is put before it in the bubble. With
// "/sum" as shown and "Summarise this" as question, the bubble reads "/sum · Summarise this" while
// the engine is asked "Summarise this". A question that trims to nothing leaves the field and the
// mentions as they were.
void TavviPanel::send(const std::string& question, std::optional<std::string> shown) {
    const std::string q = Unicode::trimmed(question);
    if (q.empty())
        return;
    // Settled before mentions_ is cleared below; taken afterwards, the mentioned tabs would be
    // lost from the question.
    const auto tabs = PageGathering::tabsFor(store_, mentions_);
    lastQuestion_ = shown ? *shown + " \u00B7 " + q : q;
    // Setting the text emits the field's change signal, so updateSend() and updateUpperSlot() run
    // from here: the button goes insensitive and an open suggestion list closes.
    field_.set_text("");
    mentions_.clear();
    updateChips();
    // Called here because the engine may hear of the question only later, once the pages are read,
    // while the bubble should show it at once.
    updateConversation();
    // A question sent later supersedes this window's earlier one, also one
    // whose pages are still being read.
    if (tabs.empty()) {
        // With no pages to read there is no new read() to take over, so a reading still under way
        // is cancelled by hand; otherwise it could finish later and ask the older question on top
        // of this one.
        gathering_.cancel();
        tavvi_.ask(q, {});
        return;
    }
    // The callback holds the engine and its own copy of the question rather than the panel, so the
    // question still goes through if the panel is closed while the pages are being read.
    Tavvi* tavvi = &tavvi_;
    gathering_.read(tabs, [tavvi, q](std::vector<Tavvi::Page> pages) { tavvi->ask(q, pages); });
}

// Return acts on the suggestion list before it sends. A skill query with matches sends the first
// skill, a mention query with matches adds the first tab and sends nothing yet, and anything else
// goes out as typed, including a "/" or "@" word that matches nothing. The matches come from the
// same calls that fill the lists, so the first match is the top row.
void TavviPanel::submit() {
    const std::string text = field_.get_text();
    if (auto query = PanelQueries::skillQuery(text)) {
        const auto matches = skills_.matching(*query);
        if (!matches.empty()) {
            sendSkill(matches.front());
            return;
        }
    }
    // Private windows get no mentions, here as in updateUpperSlot(), so an "@" is plain text in
    // them.
    if (auto query = PanelQueries::mentionQuery(text); query && !store_.isPrivate()) {
        const auto tabs = PanelQueries::mentionable(store_, mentions_, *query);
        if (!tabs.empty()) {
            mention(*tabs.front());
            return;
        }
    }
    send(text, std::nullopt);
}

void TavviPanel::sendSkill(const TavviSkill& skill) {
    send(skill.instruction, "/" + skill.name);
}

void TavviPanel::updateFace() {
    using Kind = Tavvi::Phase::Kind;
    // There is no default case, so a compiler that checks switches can point out a phase added
    // without a mood.
    switch (tavvi_.phase().get().kind) {
        case Kind::thinking:
            face_.setMood(Mood::thinking);
            break;
        case Kind::error:
            face_.setMood(Mood::surprised);
            break;
        case Kind::idle:
        case Kind::done:
            face_.setMood(Mood::happy);
            break;
    }
}

void TavviPanel::updateSend() {
    // This governs the button alone. Return in the field still reaches submit(), and send() drops
    // blank text there.
    sendButton_->set_sensitive(!Unicode::trimmedOfSpaces(field_.get_text().raw()).empty());
}

// Works out the wanted children from the engine's state and this panel's lastQuestion_, then
// changes the box to match. The engine is shared, so until this panel has asked something it shows
// the greeting, even if the engine holds an answer. After that a non-empty answer wins over
// everything, also over an error: with half an answer and the phase at error, the half stays. With
// no answer yet, an error shows its message and any other phase shows the dots.
void TavviPanel::updateConversation() {
    const auto& answer = tavvi_.answer().get();
    const auto& phase = tavvi_.phase().get();
    const auto& sources = tavvi_.sources().get();
    const bool asked = !lastQuestion_.empty();
    const bool answerShown = asked && !answer.empty();
    const bool messageShown = asked && answer.empty() && phase.kind == Tavvi::Phase::Kind::error;
    // The conversation changes many times a second while an answer streams;
    // each update changes only what differs. The question, the answer and an
    // error come in any length and show in bounded pieces; taken out and
    // put back, or made again, every piece would be measured and laid out
    // again. The greeting's few rows are made again when it shows.
    if (!asked)
        questionText_.setText("");
    else
        questionText_.setText(lastQuestion_);
    if (!answerShown)
        answerText_.setText("");
    else
        answerText_.setText(answer);
    if (!messageShown)
        message_.setText("");
    else
        message_.setText(phase.message);
    const bool chipsShown = answerShown && !sources.empty();
    // Chips that exist are in the conversation, since a run that makes them also inserts them.
    // Removing the managed widget gives up its last owner, so the pointer has to be cleared with
    // it.
    if (chips_ && (!chipsShown || chipSources_ != sources)) {
        conversation_.remove(*chips_);
        chips_ = nullptr;
    }
    if (chipsShown && !chips_) {
        chips_ = Gtk::make_managed<FlowChips>(sources);
        chipSources_ = sources;
    }

    // The children wanted, in order from top to bottom. The two loops at the end bring the box in
    // line with this list.
    std::vector<Gtk::Widget*> shown;
    if (!asked) {
        auto addLabel = [&shown](const std::string& text, const char* css) {
            auto* label = Gtk::make_managed<Gtk::Label>();
            label->set_text(text);
            label->set_wrap(true);
            // Breaks inside a word where needed, so a page title without spaces cannot force the
            // greeting wider than the panel.
            label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
            label->set_xalign(0);
            label->set_halign(Gtk::Align::FILL);
            label->add_css_class(css);
            shown.push_back(label);
        };
        addLabel(intro(), "tavvi-intro");
        if (auto reason = Tavvi::unavailableReason(tavvi_.model()))
            addLabel(*reason, "tavvi-warning");
        const auto& builtIn = SkillStore::builtIn();
        for (std::size_t i = 0; i < builtIn.size() && i < greetingSkills; ++i) {
            // A copy for the click handler, which runs long after this loop.
            const TavviSkill skill = builtIn[i];
            shown.push_back(skillRow(skill, [this, skill] { sendSkill(skill); }));
        }
    } else {
        shown.push_back(&questionPlace_);
        if (messageShown) {
            shown.push_back(&message_);
        } else if (!answerShown) {
            shown.push_back(&dots_);
        } else {
            shown.push_back(&answerText_);
            if (chips_)
                shown.push_back(chips_);
        }
    }
    // The next sibling is fetched before a removal, because a removed child has none. Greeting
    // rows from an earlier run are not in the new list, so they go here and the fresh ones replace
    // them.
    for (auto* child = conversation_.get_first_child(); child;) {
        auto* next = child->get_next_sibling();
        if (std::find(shown.begin(), shown.end(), child) == shown.end())
            conversation_.remove(*child);
        child = next;
    }
    // Whatever is new goes in after the one before it; what stays is not moved.
    Gtk::Widget* last = nullptr;
    // Suppose the box holds the question and the dots, and the list is question, answer, chips.
    // The dots are already gone, the question has a parent and stays, the answer goes in after it
    // and the chips after the answer. This relies on the widgets that stay having the same order
    // in each list.
    for (auto* widget : shown) {
        if (!widget->get_parent()) {
            if (last)
                conversation_.insert_child_after(*widget, *last);
            else
                conversation_.prepend(*widget);
        }
        last = widget;
    }
}

// Makes a row for the greeting and for the skill list alike. The button is managed and has no
// parent yet, so the caller must add it to a container. The action runs on each click.
Gtk::Button* TavviPanel::skillRow(const TavviSkill& skill, std::function<void()> action) {
    auto* row = Gtk::make_managed<Gtk::Button>();
    row->add_css_class("tavvi-skill-row");
    row->set_has_frame(false);
    auto* box = Gtk::make_managed<Gtk::Box>();
    box->set_spacing(10);
    auto* name = Gtk::make_managed<Gtk::Label>();
    name->set_text("/" + skill.name);
    elideStoredText(*name, 24);
    name->add_css_class("tavvi-skill-name");
    box->append(*name);
    auto* instruction = Gtk::make_managed<Gtk::Label>();
    instruction->set_text(skill.instruction);
    // Keeps an instruction with line breaks to one row; what does not fit the width ends in an
    // ellipsis.
    instruction->set_single_line_mode(true);
    instruction->set_ellipsize(Pango::EllipsizeMode::END);
    instruction->set_xalign(0);
    instruction->set_hexpand(true);
    instruction->add_css_class("tavvi-skill-instruction");
    box->append(*instruction);
    if (!skill.builtIn) {
        auto* yours = Gtk::make_managed<Gtk::Label>("yours");
        yours->add_css_class("tavvi-yours");
        box->append(*yours);
    }
    row->set_child(*box);
    row->signal_clicked().connect(std::move(action));
    return row;
}

// Returning true stops the key here, and that happens just while the form is open. Other keys, and
// Escape without the form, travel on untouched.
bool TavviPanel::onKey(guint key, guint, Gdk::ModifierType) {
    if (key != GDK_KEY_Escape || !makingSkill_)
        return false;
    setMakingSkill(false);
    return true;
}

}  // namespace orvo
