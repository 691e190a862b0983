/*
 * Draws a SearchAnswer as a card: a lasting header with face, status and close button, and below
 * it content that depends on the phase. A change of a published field runs update, which takes the
 * old content off the stack and appends the new through the add methods, in the order they are
 * called; content_ records what must come off next time. Clicks go the other way: a source loads
 * in the tab, and a follow-up goes to SearchAnswer::ask, whose changes redraw the card.
 */
#include "assistant/SearchAnswerCard.h"

#include <algorithm>

#include "assistant/SearchCitations.h"
#include "assistant/ShimmerLine.h"
#include "core/BrowserTab.h"
#include "core/Desk.h"
#include "kit/Accent.h"
#include "kit/DeskStyle.h"
#include "kit/DotFaceView.h"
#include "kit/SiteIcon.h"
#include "platform/SymbolIcons.h"
#include "kit/AccessibleName.h"

namespace orvo {
namespace {

// SKY is a token, not a CSS colour, so the sheet must go through DeskStyle::withTokens before it
// is added.
const char* const sheet = R"(
.search-answer-card { background-color: BLACK; border-radius: 22px; color: #FFFFFF;
                      box-shadow: 0 14px 24px rgba(0, 0, 0, 0.18); }
.search-answer-card label { color: #FFFFFF; }
.search-answer-card .answer-face { background-color: #000000; border-radius: 9px; padding: 4px; }
.search-answer-card .answer-title { font-size: 14px; font-weight: 600; }
.search-answer-card label.answer-status { font-size: 11px; opacity: 0.5; }
.search-answer-card button { background: none; border: none; box-shadow: none; outline: none; min-height: 0;
                             min-width: 0; padding: 0; color: #FFFFFF; }
.search-answer-card button.answer-close { background-color: rgba(255, 255, 255, 0.08); border-radius: 13px;
                                          -gtk-icon-size: 10px; }
.search-answer-card label.answer-question { color: SKY; font-size: 13px; font-weight: 500; }
.search-answer-card label.answer-text { font-size: 14px; line-height: 1.3; }
.search-answer-card label.answer-failed { font-size: 13px; opacity: 0.7; }
.search-answer-card label.answer-unavailable { font-size: 12px; opacity: 0.5; }
.search-answer-card button.answer-source { background-color: rgba(255, 255, 255, 0.05); border-radius: 10px;
                                           padding: 6px 8px; }
.search-answer-card label.source-number { font-family: monospace; font-size: 10px; font-weight: 700; color: SKY; }
.search-answer-card label.source-title { font-size: 12px; font-weight: 500; }
.search-answer-card label.source-host { font-size: 11px; opacity: 0.45; }
.search-answer-card label.answer-caption { font-family: monospace; font-size: 10px; font-weight: 500;
                                           letter-spacing: 1px; opacity: 0.45; }
.search-answer-card button.answer-follow-up { background-color: rgba(255, 255, 255, 0.06); border-radius: 12px;
                                              padding: 8px 10px; }
.search-answer-card .answer-follow-up image { color: SKY; -gtk-icon-size: 10px; }
.search-answer-card label.follow-up-text { font-size: 13px; }
)";

using Kind = SearchAnswer::Phase::Kind;

}  // namespace

// The number is capped at four: with ten sources the line says "Read 4 results", with two "Read 2
// results". Failed and unavailable searches claim no reading, only "Top results".
std::string SearchAnswerCard::status(const SearchAnswer::Phase& phase, std::size_t sources) {
    const std::string n = std::to_string(std::min<std::size_t>(4, sources));
    switch (phase.kind) {
        case Kind::unavailable:
        case Kind::failed:
            return "Top results";
        case Kind::reading:
            return "Reading the top results\xE2\x80\xA6";
        case Kind::thinking:
            return "Read " + n + " results \xC2\xB7 on this computer";
        case Kind::done:
            return "From " + n + " results \xC2\xB7 on this computer";
    }
    return "Top results";
}

std::string SearchAnswerCard::rowHost(const SearchAnswer::Source& source) {
    const Url& url = source.shown ? *source.shown : source.url;
    std::string host = url.percentEncodedHost().value_or("");
    for (auto at = host.find("www."); at != std::string::npos; at = host.find("www.", at))
        host.erase(at, 4);
    return host;
}

// Joins the pieces into one text and makes the citations small, bold and raised. Pango ranges
// count bytes, as std::string::size does: after the 5 bytes of "Rain " a one-byte citation gets
// start 5 and end 6, the end being exclusive.
SearchAnswerCard::Styled SearchAnswerCard::cited(const std::string& text) {
    Styled styled;
    for (const auto& piece : SearchCitations::cited(text)) {
        const auto start = static_cast<unsigned>(styled.text.size());
        styled.text += piece.text;
        if (!piece.citation)
            continue;
        const auto end = static_cast<unsigned>(styled.text.size());
        auto size = Pango::Attribute::create_attr_size_absolute(10 * PANGO_SCALE);
        auto weight = Pango::Attribute::create_attr_weight(Pango::Weight::BOLD);
        // Pango colours have 16 bits a channel; times 257 spreads 0 to 255 over the full range, as
        // 255 * 257 is 65535.
        auto colour = Pango::Attribute::create_attr_foreground(static_cast<guint16>(Desk::sky.red * 257),
                                                               static_cast<guint16>(Desk::sky.green * 257),
                                                               static_cast<guint16>(Desk::sky.blue * 257));
        auto rise = Pango::Attribute::create_attr_rise(5 * PANGO_SCALE);
        for (Pango::Attribute* attribute :
             std::initializer_list<Pango::Attribute*>{&size, &weight, &colour, &rise}) {
            // Without a range an attribute would cover the whole text, not just this citation.
            attribute->set_start_index(start);
            attribute->set_end_index(end);
            styled.attributes.insert(*attribute);
        }
    }
    return styled;
}

SearchAnswerCard::SearchAnswerCard(SearchAnswer& answer, BrowserTab& tab, std::function<void()> close)
    : Gtk::Box(Gtk::Orientation::VERTICAL), answer_(answer), tab_(tab), closeCard_(std::move(close)) {
    DeskStyle::addSheet("search-answer-card", DeskStyle::withTokens(sheet));
    add_css_class("search-answer-card");
    set_size_request(minimumWidth, -1);
    set_overflow(Gtk::Overflow::HIDDEN);
    Accent::set(*this, Desk::sky);
    answerReveal_.setChild(answerText_);

    // Scrolls without ever showing its indicators.
    scroll_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
    scroll_.set_vexpand(true);
    scroll_.set_child(stack_);
    append(scroll_);
    for (auto margin : {&Gtk::Widget::set_margin_top, &Gtk::Widget::set_margin_bottom,
                        &Gtk::Widget::set_margin_start, &Gtk::Widget::set_margin_end})
        (stack_.*margin)(18);

    face_ = Gtk::make_managed<DotFaceView>(Mood::thinking, 2.0, 0.5);
    auto* faceBox = Gtk::make_managed<Gtk::Box>();
    faceBox->add_css_class("answer-face");
    faceBox->append(*face_);
    faceBox->set_valign(Gtk::Align::CENTER);
    header_.append(*faceBox);
    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    auto* title = Gtk::make_managed<Gtk::Label>("Tavvi");
    title->add_css_class("answer-title");
    title->set_xalign(0);
    titles->append(*title);
    status_.add_css_class("answer-status");
    status_.set_xalign(0);
    titles->append(status_);
    titles->set_valign(Gtk::Align::CENTER);
    titles->set_hexpand(true);
    header_.append(*titles);
    close_.set_icon_name(SymbolIcons::iconName("xmark"));
    close_.add_css_class("answer-close");
    close_.set_size_request(26, 26);
    close_.set_valign(Gtk::Align::CENTER);
    AccessibleName::set(close_, "Hide answer");
    close_.signal_clicked().connect([this] {
        // Calling an empty std::function would throw, so a card made without a close action
        // ignores the click.
        if (closeCard_)
            closeCard_();
    });
    header_.append(close_);
    stack_.append(header_);

    // Whichever field changes, the whole card is redrawn. One step of the search may set several
    // fields, so update must give the same result when repeated.
    for (auto* signal :
         {&answer_.phase.signalChanged(), &answer_.question.signalChanged(), &answer_.answer.signalChanged(),
          &answer_.followUps.signalChanged(), &answer_.sources.signalChanged()})
        connections_.push_back(signal->connect([this] { update(); }));
    // The signals tell only of later changes; what the answer already holds is drawn here.
    update();
}

// The handlers capture this, and the answer's signals may live longer than the card: a handler
// left connected would run update on a destroyed card.
SearchAnswerCard::~SearchAnswerCard() {
    for (auto& connection : connections_)
        connection.disconnect();
}

void SearchAnswerCard::update() {
    const auto& phase = answer_.phase.get();
    const bool thinking = phase.kind == Kind::reading || phase.kind == Kind::thinking;
    face_->setMood(thinking ? Mood::thinking : Mood::happy);
    status_.set_text(status(phase, answer_.sources.get().size()));

    // The button lists point into these widgets, so they are emptied along with content_. The
    // failure text and the answer reveal are members, not managed widgets, and can be appended
    // again.
    for (auto* widget : content_)
        stack_.remove(*widget);
    content_.clear();
    sourceButtons_.clear();
    followUpButtons_.clear();
    shimmerLines_ = 0;

    // Leaving done forgets the shown text, so the next answer fades in even when it is worded the
    // same.
    if (phase.kind != Kind::done)
        answerShown_.reset();
    switch (phase.kind) {
        case Kind::unavailable:
            addSourceList();
            addMessage(phase.message, "answer-unavailable");
            break;
        case Kind::failed:
            // The model server's own message may be as long as a reply.
            failure_.setText(phase.message);
            stack_.append(failure_);
            content_.push_back(&failure_);
            addSourceList();
            break;
        case Kind::reading:
            addPlaceholder();
            addSourceList();
            break;
        case Kind::thinking:
            if (!answer_.question.get().empty())
                addQuestion(false);
            addPlaceholder();
            addSourceList();
            break;
        case Kind::done: {
            addQuestion(true);
            // The citations' attributes count the bytes of the text the
            // pieces show, so it is made displayable before they are found.
            auto styled = cited(AnswerText::displayable(answer_.answer.get()));
            // gobj lends the attribute list, which styled still owns, so styled must last through
            // this call.
            answerText_.setText(styled.text, styled.attributes.gobj());
            addAnswer();
            addSourceList();
            if (!answer_.followUps.get().empty())
                addFollowUps();
            break;
        }
    }
}

// The answer text comes in with the kit's blur and fade the first time the
// card shows it; redrawn for its sources or follow-ups, it stays as it is.
void SearchAnswerCard::addAnswer() {
    stack_.append(answerReveal_);
    content_.push_back(&answerReveal_);
    // answerShown_ is empty after any other phase, and an empty optional equals no string, so the
    // first drawing in done goes on to the fade. A later redraw with the same text stops here.
    if (answerShown_ == answer_.answer.get()) {
        answerReveal_.setRevealedAtOnce(true);
        return;
    }
    answerShown_ = answer_.answer.get();
    // The reveal may still be open from an earlier answer; hiding it at once gives the fade its
    // start.
    answerReveal_.setRevealedAtOnce(false);
    answerReveal_.setRevealed(true, Motion::open);
}

void SearchAnswerCard::addQuestion(bool limited) {
    // A follow-up is the model's text: a NUL in it would end the label's.
    auto* label = Gtk::make_managed<Gtk::Label>(AnswerText::displayable(answer_.question.get()));
    label->add_css_class("answer-question");
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_xalign(0);
    // Above an answer the question is held to two lines; while thinking it wraps in full. GTK
    // needs both wrapping and ellipsizing for the line limit to hold.
    if (limited) {
        label->set_lines(2);
        label->set_ellipsize(Pango::EllipsizeMode::END);
    }
    stack_.append(*label);
    content_.push_back(label);
}

// Stands in for the answer with three lines of falling width. shimmerLines_ counts them from the
// zero that update sets, so it is 3 while they show and 0 otherwise.
void SearchAnswerCard::addPlaceholder() {
    auto* block = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    for (double scale : {1.0, 0.92, 0.75}) {
        block->append(*Gtk::make_managed<ShimmerLine>(scale));
        ++shimmerLines_;
    }
    stack_.append(*block);
    content_.push_back(block);
}

// The message goes in as plain text, not markup, so a "<" in it shows as it is. style names a CSS
// class from the sheet above.
void SearchAnswerCard::addMessage(const std::string& message, const char* style) {
    auto* label = Gtk::make_managed<Gtk::Label>(message);
    label->add_css_class(style);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_xalign(0);
    stack_.append(*label);
    content_.push_back(label);
}

// Lists at most sourceRows sources. It is called in every phase, also before any source is known,
// when it appends an empty box.
void SearchAnswerCard::addSourceList() {
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    const auto& sources = answer_.sources.get();
    for (std::size_t i = 0; i < sources.size() && i < sourceRows; ++i) {
        const auto source = sources[i];
        const std::string host = rowHost(source);
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        // The id is shown, not i: it starts at 1 and is the number the answer cites.
        auto* number = Gtk::make_managed<Gtk::Label>(std::to_string(source.id));
        number->add_css_class("source-number");
        number->set_size_request(14, -1);
        row->append(*number);
        auto* icon = Gtk::make_managed<SiteIcon>(host, 16, false, tab_.faviconStore());
        icon->set_valign(Gtk::Align::CENTER);
        row->append(*icon);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
        auto* title = Gtk::make_managed<Gtk::Label>(source.title);
        title->add_css_class("source-title");
        title->set_xalign(0);
        title->set_ellipsize(Pango::EllipsizeMode::END);
        texts->append(*title);
        auto* hostLabel = Gtk::make_managed<Gtk::Label>(host);
        hostLabel->add_css_class("source-host");
        hostLabel->set_xalign(0);
        hostLabel->set_ellipsize(Pango::EllipsizeMode::END);
        texts->append(*hostLabel);
        texts->set_hexpand(true);
        row->append(*texts);
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->set_child(*row);
        button->add_css_class("answer-source");
        button->set_tooltip_text(source.url.absoluteString());
        // The button opens the result's own address, even where the row shows the host of the
        // printed one. url is copied, since the published list may be replaced while the button
        // stands.
        button->signal_clicked().connect([this, url = source.url] { tab_.load(url); });
        list->append(*button);
        sourceButtons_.push_back(button);
    }
    stack_.append(*list);
    content_.push_back(list);
}

// update calls this only with at least one follow-up, so the caption never stands alone.
void SearchAnswerCard::addFollowUps() {
    auto* block = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    auto* caption = Gtk::make_managed<Gtk::Label>("ASK NEXT");
    caption->add_css_class("answer-caption");
    caption->set_xalign(0);
    block->append(*caption);
    for (const auto& followUp : answer_.followUps.get()) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto* arrow = Gtk::make_managed<Gtk::Image>();
        arrow->set_from_icon_name(SymbolIcons::iconName("arrow.turn.down.right"));
        row->append(*arrow);
        // Only the label gets the displayable form; a click passes on the text as it was
        // published.
        auto* text = Gtk::make_managed<Gtk::Label>(AnswerText::displayable(followUp));
        text->add_css_class("follow-up-text");
        text->set_wrap(true);
        text->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        text->set_xalign(0);
        text->set_hexpand(true);
        row->append(*text);
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->set_child(*row);
        button->add_css_class("answer-follow-up");
        button->signal_clicked().connect([this, followUp] { answer_.ask(followUp); });
        block->append(*button);
        followUpButtons_.push_back(button);
    }
    stack_.append(*block);
    // Recorded like the other blocks, or the next update would leave it on the stack and add a
    // second.
    content_.push_back(block);
}

}  // namespace orvo
