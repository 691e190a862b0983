/*
 * Builds the first-run view and moves it through its three pages. The constructor stacks the
 * indicator, a grid with the pages and a button bar, then calls update() to bring them in line
 * with step_. From then on Back, Continue and Return go through back() and next() to setStep(),
 * which changes step_ and calls update() again. What lies outside the view is left to the
 * callbacks, such as done_, which next() calls on the last page.
 */
#include "settings/OnboardingView.h"

#include <algorithm>

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/grid.h>

#include "core/Desk.h"
#include "kit/Accent.h"
#include "kit/BloomMark.h"
#include "kit/DeskStyle.h"
#include "platform/DefaultBrowser.h"

namespace orvo {
namespace {

const char* sheet = R"(
.onboarding { background-color: #000000; color: #ffffff; }
.onboarding .wordmark { font-size: 60px; font-weight: 900; letter-spacing: -2px; }
.onboarding .lede { font-size: 15px; color: rgba(255, 255, 255, 0.7); }
.onboarding .heading { font-size: 26px; font-weight: 600; }
.onboarding .aside { font-size: 14px; color: rgba(255, 255, 255, 0.6); }
.onboarding .body { font-size: 14px; color: rgba(255, 255, 255, 0.7); }
.onboarding .soft { font-size: 14px; color: rgba(255, 255, 255, 0.65); }
.onboarding .hint { font-size: 13px; color: rgba(255, 255, 255, 0.5); }
)";

Gtk::Label& text(const char* words, const char* style) {
    auto* label = Gtk::make_managed<Gtk::Label>(words);
    label->set_use_markup(false);
    label->add_css_class(style);
    label->set_wrap(true);
    // A wrapping label asks for its whole text on one line unless told
    // otherwise, which would widen the fixed-size window.
    label->set_max_width_chars(60);
    label->set_xalign(0);
    label->set_halign(Gtk::Align::START);
    return *label;
}

// CENTER is the one value told apart: START makes the box fill its cell, so its children begin at
// the top and align themselves across the width.
Gtk::Box& column(Gtk::Align align, int spacing) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    box->set_halign(align == Gtk::Align::CENTER ? Gtk::Align::CENTER : Gtk::Align::FILL);
    box->set_valign(align == Gtk::Align::CENTER ? Gtk::Align::CENTER : Gtk::Align::FILL);
    box->set_hexpand(true);
    box->set_vexpand(true);
    return *box;
}

}  // namespace

OnboardingView::OnboardingView(std::function<void()> makeDefault,
                               std::function<void()> done,
                               std::function<void()> chooseBrowser)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 22),
      makeDefault_(std::move(makeDefault)),
      done_(std::move(done)),
      chooseBrowser_(std::move(chooseBrowser)),
      steps_(Gtk::make_managed<OnboardingSteps>()),
      back_(Gtk::make_managed<PillButton>(PillButtonStyle::Kind::plain, "Back")),
      next_(Gtk::make_managed<PillButton>(PillButtonStyle::Kind::prominent, "Continue")) {
    DeskStyle::addSheet("onboarding", sheet);
    add_css_class("onboarding");
    // 32 points of padding inside the window's 620 by 500.
    set_margin(padding);
    // Margins lie outside the requested size, so the padding comes off twice: 620 - 64 gives 556
    // wide and 500 - 64 gives 436 high.
    set_size_request(width - 2 * padding, height - 2 * padding);
    Accent::set(*this, Desk::sky);

    append(*steps_);

    // The pages share one cell; only the current one is revealed and takes
    // input, the others blur away.
    auto* area = Gtk::make_managed<Gtk::Grid>();
    area->set_hexpand(true);
    area->set_vexpand(true);
    // The order is the step number: 0 is the welcome, 1 the import, 2 the finish. A further page
    // also needs lastStep, the size of pages_ and the indicator's count raised.
    Gtk::Widget* content[] = {&makeWelcome(), &makeImporter(), &makeFinish()};
    for (int i = 0; i <= lastStep; ++i) {
        pages_[i] = Gtk::make_managed<BlurFadeRevealer>();
        pages_[i]->set_hexpand(true);
        pages_[i]->set_vexpand(true);
        pages_[i]->setChild(*content[i]);
        area->attach(*pages_[i], 0, 0);
    }
    append(*area);

    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    bar->append(*back_);
    bar->append(*space);
    bar->append(*next_);
    append(*bar);
    back_->signal_clicked().connect(sigc::mem_fun(*this, &OnboardingView::back));
    next_->signal_clicked().connect(sigc::mem_fun(*this, &OnboardingView::next));

    // Return is the right-hand button's wherever the focus is, as for the
    // default button of a dialog.
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the view sees the key before the focused button does, so Return goes
    // forward even from Back. Returning true ends the key there; otherwise a focused Continue
    // would be pressed as well and skip a page.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            if (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter && keyval != GDK_KEY_ISO_Enter)
                return false;
            next();
            return true;
        },
        false);
    add_controller(keys);

    // Called directly because setStep(0) would return early, step_ being 0 already. The pages and
    // buttons must exist by now.
    update();
}

Gtk::Widget& OnboardingView::makeWelcome() {
    auto& page = column(Gtk::Align::CENTER, 18);
    auto* mark = Gtk::make_managed<BloomMark>(Color{255, 90, 20}, false);
    mark->set_size_request(132, 132);
    mark->set_halign(Gtk::Align::CENTER);
    page.append(*mark);
    auto* name = Gtk::make_managed<Gtk::Label>("orvo");
    name->add_css_class("wordmark");
    page.append(*name);
    auto& lede = text(
        "A browser where the address hangs from the top edge, and Tavvi answers questions about "
        "the page on your computer.",
        "lede");
    lede.set_justify(Gtk::Justification::CENTER);
    lede.set_xalign(0.5);
    lede.set_halign(Gtk::Align::CENTER);
    // About 420 points at this size.
    lede.set_max_width_chars(52);
    page.append(lede);
    return page;
}

Gtk::Widget& OnboardingView::makeImporter() {
    auto& page = column(Gtk::Align::START, 14);
    page.append(text("Bring your web with you", "heading"));
    page.append(text("Nothing leaves this computer.", "aside"));
    page.append(
        text("Orvo can bring bookmarks and recent history from Chrome, Chromium, Brave, Edge or Firefox.",
             "body"));
    if (chooseBrowser_) {
        // The import window opens beside this one, which stays on this page.
        chooseBrowserButton_ =
            Gtk::make_managed<PillButton>(PillButtonStyle::Kind::prominent, "Choose a Browser…");
        chooseBrowserButton_->set_halign(Gtk::Align::START);
        chooseBrowserButton_->signal_clicked().connect([this] { chooseBrowser_(); });
        page.append(*chooseBrowserButton_);
    }
    page.append(text("You can do this later from More › Orvo › Import from Another Browser…", "hint"));
    return page;
}

Gtk::Widget& OnboardingView::makeFinish() {
    auto& page = column(Gtk::Align::START, 14);
    page.append(text("Make Orvo your browser", "heading"));
    page.append(text("Links from your mail, chat and other apps will open in Orvo.", "soft"));
    makeDefaultButton_ =
        Gtk::make_managed<PillButton>(PillButtonStyle::Kind::plain, "Make Orvo Your Default Browser");
    makeDefaultButton_->set_halign(Gtk::Align::START);
    makeDefaultButton_->signal_clicked().connect(sigc::mem_fun(*this, &OnboardingView::makeDefaultBrowser));
    page.append(*makeDefaultButton_);
    // The desktop asks nothing, so the outcome is read back and told here.
    answer_ = &text("", "hint");
    answer_->set_visible(false);
    page.append(*answer_);
    return page;
}

void OnboardingView::makeDefaultBrowser() {
    if (makeDefault_)
        makeDefault_();
    // Read as soon as the callback returns, so makeDefault_ has to have finished its work by then.
    // The text tells the present state, not the success of the call: if Orvo was the default
    // before, it says so too.
    answer_->set_text(DefaultBrowser::isDefault() ? "Orvo is your default browser"
                                                  : "Orvo could not be made your default browser");
    answer_->set_visible(true);
}

void OnboardingView::setStep(int step) {
    // A step out of range is held at the nearer end: 5 becomes 2 and -1 becomes 0. The current
    // step starts no new animation.
    step = std::clamp(step, 0, lastStep);
    if (step == step_)
        return;
    step_ = step;
    update();
}

void OnboardingView::next() {
    // The step stays at 2 and done_ is kept, so another press calls it again; closing the window
    // is the callback's task.
    if (step_ == lastStep) {
        if (done_)
            done_();
        return;
    }
    setStep(step_ + 1);
}

void OnboardingView::back() {
    // On the first page this asks for -1, which setStep clamps to 0 and then ignores.
    setStep(step_ - 1);
}

void OnboardingView::update() {
    steps_->setStep(step_);
    for (int i = 0; i <= lastStep; ++i) {
        // The pages overlap in one cell, so a faded page lying on top would take the clicks meant
        // for the current one.
        pages_[i]->set_can_target(i == step_);
        pages_[i]->setRevealed(i == step_, Motion::open);
    }
    back_->set_visible(step_ >= 1);
    next_->set_label(step_ == lastStep ? "Start browsing" : "Continue");
}

}  // namespace orvo
