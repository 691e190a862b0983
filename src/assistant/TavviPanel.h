#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "assistant/AnswerText.h"
#include "assistant/BrowserThinkingDots.h"
#include "assistant/FlowChips.h"
#include "assistant/NewSkillForm.h"
#include "assistant/PageGathering.h"
#include "assistant/SkillStore.h"
#include "assistant/Tavvi.h"
#include "core/BrowserStore.h"
#include "kit/DotFaceView.h"
#include "kit/RiseFadeRevealer.h"
#include "kit/ScrollArea.h"
#include "kit/SettledBox.h"
#include "kit/WidthLimit.h"
#include "platform/Published.h"
#include "platform/Uuid.h"

namespace orvo {

class IconButton;

// The assistant's panel beside the page: it greets, takes a question, reads
// the pages the question is about and hands both to the application's one
// engine, whose progress, answer and sources it shows. "/" in the field
// offers skills and "@" other tabs. Its own state (the text, the mentions,
// the last question, the skill form) lives as long as the panel is shown.
class TavviPanel : public SettledBox {
  public:
    static constexpr int width = 360;

    TavviPanel(BrowserStore& store,
               Tavvi& tavvi,
               SkillStore& skills,
               PageGathering& gathering,
               Published<std::optional<std::string>>& pending,
               std::function<void()> close);
    ~TavviPanel() override;

    // The greeting.
    std::string intro() const;
    // What the question bubble shows; empty before the first question.
    const std::string& lastQuestion() const { return lastQuestion_; }
    const std::vector<Uuid>& mentions() const { return mentions_; }
    bool makingSkill() const { return makingSkill_; }

    // Return in the field and the Send button.
    void submit();

    Gtk::Entry& field() { return field_; }
    Gtk::Button& sendButton();
    Gtk::Button& closeButton();
    DotFaceView& face() { return face_; }
    // The conversation's content, the input card's upper slot and its row
    // of mention chips.
    Gtk::Box& conversation() { return conversation_; }
    Gtk::Box& upperSlot() { return upperSlot_; }
    // Where the upper slot's content comes in, and the content on its way
    // out (the newest last), for tests.
    RiseFadeRevealer& upperSlotPlace() { return slotPlace_; }
    std::vector<RiseFadeRevealer*> leavingSlots() const;
    Gtk::Box& chipRow() { return chipRow_; }
    // The question's bubble (at the end of its row in the conversation) and
    // its text, the answer's text and an error's message.
    Gtk::Box& questionBubble() { return questionBubble_; }
    AnswerText& questionText() { return questionText_; }
    AnswerText& answerText() { return answerText_; }
    AnswerText& message() { return message_; }
    NewSkillForm& skillForm() { return form_; }

  private:
    // What the upper slot shows.
    enum class Slot { none, form, skills, mentions };
    // A row of the mention list or a chip, with the label that shows its
    // tab's title.
    struct TitleLabel {
        Uuid tab;
        Gtk::Label* title;
        std::string host;
        Gtk::Widget* named;
    };

    void buildHeader();
    void buildInputCard();
    void takePending();
    void send(const std::string& question, std::optional<std::string> shown);
    void updateFace();
    void updateConversation();
    void updateSend();
    Gtk::Button* skillRow(const TavviSkill& skill, std::function<void()> action);
    void sendSkill(const TavviSkill& skill);

    // The suggestion lists, the chips and the skill form.
    void updateUpperSlot();
    void updateChips();
    void sendSlotAway();
    void watchTabs();
    void followTitles();
    Gtk::Box* suggestions(const char* title);
    void fillSkills(Gtk::Box& list, const std::string& query);
    void fillMentions(Gtk::Box& list, const std::string& query);
    void mention(const BrowserTab& tab);
    void setMakingSkill(bool making);
    void saveSkill();
    bool onKey(guint key, guint code, Gdk::ModifierType state);

    BrowserStore& store_;
    Tavvi& tavvi_;
    SkillStore& skills_;
    PageGathering& gathering_;
    Published<std::optional<std::string>>& pending_;
    std::function<void()> close_;

    std::vector<Uuid> mentions_;
    Slot slot_ = Slot::none;
    std::vector<TitleLabel> mentionRows_;
    std::vector<TitleLabel> chipTitles_;
    // Each open tab's changes, so titles follow the pages while shown.
    std::vector<sigc::connection> tabWatches_;
    std::string lastQuestion_;
    bool makingSkill_ = false;

    SettledBox header_;
    DotFaceView face_;
    IconButton* closeButton_ = nullptr;
    ScrollArea scroll_;
    Gtk::Box conversation_{Gtk::Orientation::VERTICAL};
    // A column: a row asks its children their widths for a height, which a
    // text in wrapping pieces finds only by laying every piece out at width
    // after width, anew for each height it grows to.
    Gtk::Box questionBubble_{Gtk::Orientation::VERTICAL};
    AnswerText questionText_{"tavvi-question", true};
    // Holds the bubble at the end of its row in the conversation, as wide as
    // its text where that fits.
    WidthLimit questionPlace_{questionBubble_, std::nullopt, false, Gtk::Align::END};
    BrowserThinkingDots dots_;
    // The sources' chips, made again only when the sources change.
    FlowChips* chips_ = nullptr;
    std::vector<std::string> chipSources_;
    AnswerText answerText_{"tavvi-answer", true};
    AnswerText message_{"tavvi-warning", false};
    Gtk::Box card_{Gtk::Orientation::VERTICAL};
    Gtk::Box upperSlot_{Gtk::Orientation::VERTICAL};
    // Scrolls the slot's content where the panel has no room for all of it.
    ScrollArea slotScroll_;
    // Holds the content going out above the place of the one coming in.
    Gtk::Box slotArea_{Gtk::Orientation::VERTICAL};
    RiseFadeRevealer slotPlace_;
    ScrollArea chipScroll_;
    Gtk::Box chipRow_;
    Gtk::Box inputRow_;
    Gtk::Entry field_;
    IconButton* sendButton_ = nullptr;
    NewSkillForm form_;
};

}  // namespace orvo
