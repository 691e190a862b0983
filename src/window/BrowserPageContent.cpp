#include "window/BrowserPageContent.h"

#include "assistant/SearchAnswer.h"
#include "assistant/SearchAnswerCard.h"
#include "assistant/SearchStrip.h"
#include "core/BrowserTab.h"
#include "core/OrvoWebView.h"
#include "kit/DeskStyle.h"
#include "kit/Motion.h"
#include "kit/WidthLimit.h"
#include "notch/ReaderView.h"
#include "platform/Defaults.h"
#include "window/BrowserNewTabPage.h"
#include "window/NewTabPageKeeper.h"
#include "window/WebViewParking.h"

namespace orvo {

namespace {

const char* const sheet = R"(
.page-content { background-color: #ffffff; border-radius: 16px; }
.page-content.fills-card { background: none; }
)";

}  // namespace

BrowserPageContent::BrowserPageContent(BrowserStore& store,
                                       BrowserStore::TabPtr tab,
                                       WebViewParking& parking,
                                       NewTabPageKeeper& newTabPages)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      store_(store),
      tab_(std::move(tab)),
      newTabPages_(newTabPages),
      host_(*tab_, parking) {
    DeskStyle::addSheet("page-content", sheet);
    add_css_class("page-content");
    set_overflow(Gtk::Overflow::HIDDEN);
    set_hexpand(true);
    set_vexpand(true);

    // The web page stays at the bottom of the stack whatever covers it, so
    // it keeps running in the window.
    stack_.set_hexpand(true);
    stack_.set_vexpand(true);
    stack_.set_child(host_);

    stripReveal_.set_transition_type(Gtk::RevealerTransitionType::SLIDE_DOWN);
    stripReveal_.set_transition_duration(static_cast<unsigned>(Motion::open.response * 1000));
    stripReveal_.set_reveal_child(false);
    // The strip keeps its height and scrolls sideways, under an indicator
    // only while it scrolls, where the content is narrower than the strip.
    stripScroll_.set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::NEVER);
    stripReveal_.set_child(stripScroll_);
    // The keys go to the strip's buttons; the scroll area is no stop of its own.
    stripScroll_.set_focusable(false);
    append(stripReveal_);
    cardReveal_.set_transition_type(Gtk::RevealerTransitionType::SLIDE_LEFT);
    cardReveal_.set_transition_duration(static_cast<unsigned>(Motion::open.response * 1000));
    cardReveal_.set_reveal_child(false);
    body_.set_hexpand(true);
    body_.set_vexpand(true);
    append(body_);

    // The host fills the content, whose corners are already clipped, until
    // the strip or the card takes some of its space: only then does it
    // round its own corners. One rounded clip over the page instead of
    // several nested ones spares the renderer an offscreen copy of the whole
    // page every frame (GL keeps it as a texture; cairo as a clip mask).
    for (auto* revealer : {&stripReveal_, &cardReveal_}) {
        revealer->property_reveal_child().signal_changed().connect(
            sigc::mem_fun(*this, &BrowserPageContent::updateHostClip));
        revealer->property_child_revealed().signal_changed().connect(
            sigc::mem_fun(*this, &BrowserPageContent::updateHostClip));
    }
    updateHostClip();

    readerFade_.set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
    readerFade_.set_transition_duration(static_cast<unsigned>(Motion::snappy.response * 1000));
    readerFade_.set_hexpand(true);
    readerFade_.set_vexpand(true);
    readerFade_.set_can_target(false);
    readerFade_.property_child_revealed().signal_changed().connect([this] {
        if (!readerFade_.get_child_revealed() && !readerFade_.get_reveal_child())
            dropReader();
    });
    stack_.add_overlay(readerFade_);
    readerFade_.set_visible(false);

    tabChanged_ = tab_->changed.connect([this] { update(); });
    // A new tab makes its web view when it first loads, under the new-tab
    // page; a tab shown at start, once the window has drawn. Shown, the page
    // may be what takes the keys now, wherever GTK put them meanwhile.
    viewMade_ = store_.signalWebViewMade().connect([this](BrowserTab& made) {
        if (&made != tab_.get())
            return;
        host_.update();
        activate_action("browser.keys-to-shown");
    });
    readerChanged_ = store_.reader.signalChanged().connect([this] {
        updateReader();
        updateSearch();
    });
    settingsChanged_ = Defaults::standard().signalChanged().connect([this](const std::string& key) {
        if (key == "searchAnswerOpen" || key == "searchAnswers")
            updateSearch();
    });
    update();
}

BrowserPageContent::~BrowserPageContent() {
    tabChanged_.disconnect();
    viewMade_.disconnect();
    readerChanged_.disconnect();
    settingsChanged_.disconnect();
    stripScroll_.unset_child();
    stripReveal_.unset_child();
    cardReveal_.unset_child();
    cardWidth_.reset();
    readerFade_.unset_child();
    stack_.remove_overlay(readerFade_);
    dropNewTabPage();
}

Gtk::Widget* BrowserPageContent::keyTarget() {
    if (reader_ && shownArticle_)
        return &reader_->keyTarget();
    if (auto* page = newTabPage())
        return &page->field();
    if (tab_->hasWebView())
        return &tab_->webView().widget();
    return nullptr;
}

bool BrowserPageContent::isLeaving(const Gtk::Widget& focus) const {
    return reader_ && !shownArticle_ && (&focus == reader_.get() || focus.is_ancestor(*reader_));
}

void BrowserPageContent::update() {
    // It goes as soon as the tab starts loading, before it has an address.
    const bool newTab = tab_->isNewTab() && !tab_->isLoading.get();
    if (newTab && !wantsNewTabPage_) {
        wantsNewTabPage_ = true;
        updateHostFocus();
        newTabPages_.show(stack_);
    } else if (!newTab && wantsNewTabPage_) {
        dropNewTabPage();
    }
    host_.update();
    updateReader();
    updateSearch();
}

void BrowserPageContent::updateHostFocus() {
    // A page under the new-tab page or the reader is out of Tab's reach.
    host_.set_can_focus(!wantsNewTabPage_ && !shownArticle_);
}

void BrowserPageContent::dropNewTabPage() {
    if (!wantsNewTabPage_)
        return;
    wantsNewTabPage_ = false;
    // The page can take the keys back before the new-tab page lets them go.
    updateHostFocus();
    // Hiding the widget that has the keys makes GTK move them on a frame
    // later, past wherever they were put meanwhile: the page takes them first.
    if (auto* page = newTabPage()) {
        auto* window = dynamic_cast<Gtk::Window*>(get_root());
        auto* focus = window ? window->get_focus() : nullptr;
        if (focus && (focus == page || focus->is_ancestor(*page)) && tab_->hasWebView())
            tab_->webView().widget().grab_focus();
    }
    newTabPages_.hide(stack_);
}

BrowserNewTabPage* BrowserPageContent::newTabPage() const {
    return newTabPages_.shownOver(stack_);
}

SearchStrip* BrowserPageContent::searchStrip() const {
    return stripReveal_.get_reveal_child() ? strip_.get() : nullptr;
}

SearchAnswerCard* BrowserPageContent::answerCard() const {
    return cardReveal_.get_reveal_child() ? card_.get() : nullptr;
}

void BrowserPageContent::setFillsCard() {
    set_overflow(Gtk::Overflow::VISIBLE);
    add_css_class("fills-card");
}

bool BrowserPageContent::hostSharesSpace() const {
    // A revealer's child takes space from the start of its showing to the
    // end of its hiding.
    const auto takesSpace = [](const Gtk::Revealer& r) { return r.get_reveal_child() || r.get_child_revealed(); };
    return takesSpace(stripReveal_) || takesSpace(cardReveal_);
}

void BrowserPageContent::updateHostClip() {
    host_.set_overflow(hostSharesSpace() ? Gtk::Overflow::HIDDEN : Gtk::Overflow::VISIBLE);
}

SearchAnswer& BrowserPageContent::searchAnswer() {
    // One per page view, made when first needed.
    if (!searchAnswer_)
        searchAnswer_ = std::make_unique<SearchAnswer>();
    return *searchAnswer_;
}

void BrowserPageContent::updateSearch() {
    const auto recognised = Prefs::searchQuery(tab_->url.get());
    // Read only where it is shown: away from a results page, with no strip
    // to update (every new tab), the database is left alone.
    const bool answerOpen = (recognised || strip_) && Prefs::boolean("searchAnswerOpen", true);

    // The strip: on a recognised results page without a reader article,
    // rebuilt for another engine or query.
    const bool strip = recognised && !store_.readerArticle(*tab_);
    if (strip && (!strip_ || stripQuery_ != recognised)) {
        stripScroll_.unset_child();
        strip_ = std::make_unique<SearchStrip>(recognised->engine, recognised->query, *tab_, answerOpen, [] {
            Defaults::standard().setBool("searchAnswerOpen", true);
        });
        stripQuery_ = recognised;
        stripScroll_.set_child(*strip_);
    }
    if (strip_)
        strip_->setAnswerOpen(answerOpen);
    stripReveal_.set_reveal_child(strip);

    // The card: answers on and open, and never in a private window.
    const bool card =
        recognised && answerOpen && Prefs::boolean("searchAnswers", true) && !store_.isPrivate();
    if (card && !card_) {
        card_ = std::make_unique<SearchAnswerCard>(
            searchAnswer(), *tab_, [] { Defaults::standard().setBool("searchAnswerOpen", false); });
        for (auto margin : {&Gtk::Widget::set_margin_top, &Gtk::Widget::set_margin_bottom,
                            &Gtk::Widget::set_margin_start, &Gtk::Widget::set_margin_end})
            (card_.get()->*margin)(10);
        cardWidth_ = std::make_unique<WidthLimit>(*card_, SearchAnswerCard::width + 20, false);
        cardReveal_.set_child(*cardWidth_);
    }
    cardReveal_.set_reveal_child(card);

    // The answer runs when the card comes to show and for each new query
    // while it shows; closing the card lets a running answer finish.
    const std::optional<std::string> key = card ? std::optional(recognised->query) : std::nullopt;
    if (key != answeredQuery_) {
        answeredQuery_ = key;
        if (key)
            searchAnswer().run(*tab_, *key);
    }
}

void BrowserPageContent::updateReader() {
    auto article = store_.readerArticle(*tab_);
    if (article == shownArticle_)
        return;
    shownArticle_ = article;
    if (!article) {
        // Fades out; the view goes once it is hidden.
        readerFade_.set_can_target(false);
        readerFade_.set_reveal_child(false);
        updateHostFocus();
        activate_action("browser.keys-to-shown");
        return;
    }
    // Each new article gets a new view, with its controls collapsed.
    readerFade_.unset_child();
    reader_ = std::make_unique<ReaderView>(std::move(*article), [this] { store_.reader.set(std::nullopt); });
    readerFade_.set_child(*reader_);
    readerFade_.set_visible(true);
    readerFade_.set_can_target(true);
    readerFade_.set_reveal_child(true);
    updateHostFocus();
    activate_action("browser.keys-to-shown");
}

void BrowserPageContent::dropReader() {
    readerFade_.unset_child();
    reader_.reset();
    readerFade_.set_visible(false);
}

}  // namespace orvo
