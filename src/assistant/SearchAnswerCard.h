#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm.h>
#include <pangomm/attrlist.h>

#include "assistant/AnswerText.h"
#include "assistant/SearchAnswer.h"
#include "kit/BlurFadeRevealer.h"

namespace orvo {

class BrowserTab;
class DotFaceView;

// The dark card beside a results page that shows the search answer: the
// assistant's face, name and status, pulsing lines while the results are
// read and the answer written, then the answer with its citation numbers
// raised, the numbered sources and the follow-up searches. Pressing a
// source loads it in the tab; pressing a follow-up asks it. The card starts
// no work of its own.
class SearchAnswerCard : public Gtk::Box {
  public:
    // The card's width where the page beside it leaves room, and the
    // least it narrows to where it doesn't.
    static constexpr int width = 340;
    static constexpr int minimumWidth = 200;
    static constexpr std::size_t sourceRows = 5;

    SearchAnswerCard(SearchAnswer& answer, BrowserTab& tab, std::function<void()> close);
    ~SearchAnswerCard() override;

    // The status line for a phase and a number of sources.
    static std::string status(const SearchAnswer::Phase& phase, std::size_t sources);
    // The host a source row shows: of `shown`, else of `url`, with every
    // "www." removed.
    static std::string rowHost(const SearchAnswer::Source& source);
    // The answer text with its citations, as plain text and the Pango
    // attributes that raise and colour the numbers.
    struct Styled {
        std::string text;
        Pango::AttrList attributes;
    };
    static Styled cited(const std::string& text);

    // The parts, for tests.
    std::string statusText() const { return status_.get_text(); }
    Gtk::Button& closeButton() { return close_; }
    std::vector<Gtk::Button*> sourceButtons() const { return sourceButtons_; }
    std::vector<Gtk::Button*> followUpButtons() const { return followUpButtons_; }
    // The answer's text, in the card while an answer shows.
    AnswerText& answerText() { return answerText_; }
    bool showsAnswer() const { return answerReveal_.get_parent() != nullptr; }
    AnswerText& failure() { return failure_; }
    std::size_t shimmerLines() const { return shimmerLines_; }

  private:
    void update();
    void addQuestion(bool limited);
    void addPlaceholder();
    void addSourceList();
    void addFollowUps();
    void addMessage(const std::string& message, const char* style);
    void addAnswer();

    SearchAnswer& answer_;
    BrowserTab& tab_;
    std::function<void()> closeCard_;
    Gtk::ScrolledWindow scroll_;
    Gtk::Box stack_{Gtk::Orientation::VERTICAL, 14};
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 10};
    DotFaceView* face_ = nullptr;
    Gtk::Label status_;
    Gtk::Button close_;
    std::vector<Gtk::Widget*> content_;
    std::vector<Gtk::Button*> sourceButtons_;
    std::vector<Gtk::Button*> followUpButtons_;
    AnswerText answerText_{"answer-text", true};
    AnswerText failure_{"answer-failed", false};
    // Brings the answer's text in; declared after it, so it lets go of the
    // text before the text goes.
    BlurFadeRevealer answerReveal_;
    // The answer the card shows, so that a redraw for anything else keeps
    // it in place instead of bringing it in again.
    std::optional<std::string> answerShown_;
    std::size_t shimmerLines_ = 0;
    std::vector<sigc::connection> connections_;
};

}  // namespace orvo
