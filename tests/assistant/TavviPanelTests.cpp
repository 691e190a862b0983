#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include <X11/keysym.h>

#include "assistant/AnswerText.h"
#include "assistant/BrowserThinkingDots.h"
#include "assistant/FlowChips.h"
#include "assistant/PageGathering.h"
#include "assistant/SkillStore.h"
#include "assistant/TavviPanel.h"
#include "core/Prefs.h"
#include "core/RealInput.h"
#include "core/StoreFixture.h"
#include "kit/ContextPopover.h"
#include "kit/PillButton.h"
#include "kit/RiseFadeRevealer.h"
#include "kit/SlowSprings.h"
#include "notch/AddressNotch.h"
#include "notch/AddressNotchBody.h"
#include "platform/Defaults.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/ModelServer.h"
#include "window/AssistantPlace.h"
#include "window/BrowserNewTabPage.h"
#include "window/BrowserPageCard.h"
#include "window/BrowserPageContent.h"
#include "window/BrowserWindowFixture.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {


// The texts the widgets under `root` show, in order, one per label.
void collectTexts(const Gtk::Widget& root, std::vector<std::string>& texts) {
    if (auto* label = dynamic_cast<const Gtk::Label*>(&root); label && label->get_visible())
        texts.push_back(label->get_text());
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        collectTexts(*child, texts);
}
std::vector<std::string> texts(const Gtk::Widget& root) {
    std::vector<std::string> list;
    collectTexts(root, list);
    return list;
}
bool shows(const Gtk::Widget& root, const std::string& text) {
    const auto list = texts(root);
    return std::find(list.begin(), list.end(), text) != list.end();
}
template <class W>
W* find(Gtk::Widget& root) {
    if (auto* widget = dynamic_cast<W*>(&root))
        return widget;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = find<W>(*child))
            return found;
    return nullptr;
}
// The buttons under `root` whose labels include `text`.
Gtk::Button* buttonShowing(Gtk::Widget& root, const std::string& text) {
    if (auto* button = dynamic_cast<Gtk::Button*>(&root); button && shows(*button, text))
        return button;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = buttonShowing(*child, text))
            return found;
    return nullptr;
}

// The measures GTK asks of each label while it is watched, counted in
// GtkLabel's own measure, so each is a real one that lays text out.
class LabelMeasures {
  public:
    struct Asked {
        GtkOrientation orientation;
        int forSize;
    };

    LabelMeasures()
        : class_(GTK_WIDGET_CLASS(g_type_class_ref(GTK_TYPE_LABEL))), original_(class_->measure) {
        watching_ = this;
        class_->measure = &measured;
    }
    ~LabelMeasures() {
        class_->measure = original_;
        watching_ = nullptr;
        g_type_class_unref(class_);
    }
    LabelMeasures(const LabelMeasures&) = delete;
    LabelMeasures& operator=(const LabelMeasures&) = delete;

    std::vector<Asked> of(const Gtk::Label& label) const {
        const auto found = asked_.find(GTK_WIDGET(label.gobj()));
        return found == asked_.end() ? std::vector<Asked>{} : found->second;
    }

  private:
    static void measured(GtkWidget* widget,
                         GtkOrientation orientation,
                         int forSize,
                         int* minimum,
                         int* natural,
                         int* minimumBaseline,
                         int* naturalBaseline) {
        watching_->asked_[widget].push_back({orientation, forSize});
        watching_->original_(widget, orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    }

    static inline LabelMeasures* watching_ = nullptr;
    GtkWidgetClass* class_;
    void (*original_)(GtkWidget*, GtkOrientation, int, int*, int*, int*, int*);
    std::map<const GtkWidget*, std::vector<Asked>> asked_;
};

// A browser window whose panel asks an engine on a scripted model server.
class TavviPanelTest : public test::BrowserWindowTest {
  protected:
    ~TavviPanelTest() override {
        // The panel observes the engine: the window goes first.
        if (window_)
            window_->destroy();
        window_.reset();
    }

    BrowserView& openAssistedWindow(bool isPrivate = false, LocalModel::Config config = {}) {
        if (config.candidates.empty())
            config = model_.config();
        BrowserView& view = openWindow(isPrivate, 1280, 800);
        client_ = std::make_unique<LocalModel>(std::move(config));
        tavvi_ = std::make_unique<Tavvi>(*client_);
        EXPECT_TRUE(test::probed(*client_));
        view.setAssistant(*tavvi_);
        return view;
    }

    TavviPanel& openPanel() {
        view().state().tavviOpen.update(true);
        EXPECT_NE(view().assistantPanel(), nullptr);
        runMainLoopUntil([&] { return view().assistantPlace().progress() == 1.0; }, test::patience);
        return *view().assistantPanel();
    }

    // Whether the widget, or the text inside it, has the window's keyboard.
    bool focused(Gtk::Widget& widget) {
        auto* focus = window_->get_focus();
        return focus && (focus == &widget || focus->is_ancestor(widget));
    }

    void type(TavviPanel& panel, const std::string& text) { panel.field().set_text(text); }

    // Generous: the pages a question reads load in web processes a busy
    // machine is slow to start.
    bool answered(TavviPanel& panel, const std::string& answer, std::chrono::milliseconds limit = test::patience) {
        return runMainLoopUntil([&] { return shows(panel.conversation(), answer); }, limit);
    }

    // The questions of the chat requests the model server received.
    std::vector<std::string> askedQuestions() const {
        std::vector<std::string> list;
        for (const auto& chat : model_.chats()) {
            const std::string prompt = chat["messages"][1]["content"];
            const auto at = prompt.rfind("My question: ");
            list.push_back(at == std::string::npos ? prompt : prompt.substr(at + 13));
        }
        return list;
    }

    test::ModelServer model_;
    std::unique_ptr<LocalModel> client_;
    std::unique_ptr<Tavvi> tavvi_;
};

TEST_F(TavviPanelTest, AQuestionShowsTheDotsThenTheAnswerAsTypedWithItsSources) {
    openAssistedWindow();
    load("a");
    model_.server.serveStream(test::chatPath, test::reply({"It is **bold** <b>", " and #1."}, 200ms));
    TavviPanel& panel = openPanel();
    EXPECT_EQ(
        panel.intro(),
        "I can read \u201CPage a\u201D when you ask. Type @ to add other tabs. Everything stays on this "
        "computer.");
    type(panel, "  what is it?  ");
    panel.submit();
    EXPECT_EQ(panel.lastQuestion(), "what is it?");
    EXPECT_EQ(panel.field().get_text(), "");
    EXPECT_NE(find<BrowserThinkingDots>(panel.conversation()), nullptr) << "dots while the pages are read";
    ASSERT_TRUE(
        runMainLoopUntil([&] { return tavvi_->phase().get() == Tavvi::Phase::thinking(); }, test::patience));
    EXPECT_EQ(panel.face().mood(), Mood::thinking);
    ASSERT_TRUE(answered(panel, "It is **bold** <b> and #1."));
    EXPECT_EQ(panel.face().mood(), Mood::happy);
    auto* chips = find<FlowChips>(panel.conversation());
    ASSERT_NE(chips, nullptr);
    EXPECT_EQ(chips->items(), (std::vector<std::string>{"Page a"}));
    EXPECT_EQ(find<BrowserThinkingDots>(panel.conversation()), nullptr);
    // The page's text went with the question.
    ASSERT_EQ(model_.chats().size(), 1u);
    const std::string prompt = model_.chats()[0]["messages"][1]["content"];
    EXPECT_NE(prompt.find("\"text\":\"a\""), std::string::npos) << prompt;
}

// A pasted token of 64 KB is one word: the question shows in pieces of
// bounded length that break anywhere, as an answer does, and the update that
// each streamed part of the answer brings leaves the question's widgets as
// they are. Each piece is laid out for the width it gets and not again: a
// piece asked its width for a height lays its text out at width after width,
// and a bubble that did so for each piece it grew by stopped the window for
// a third of a second and more.
TEST_F(TavviPanelTest, ALongOneWordQuestionShowsInBoundedPiecesThatStayWhileTheAnswerStreams) {
    openAssistedWindow();
    load("a");
    // The answer waits until the question is on screen, so what its
    // streaming does to the question's pieces shows apart.
    SoupServerMessage* held = nullptr;
    model_.server.route(test::chatPath, [&](SoupServerMessage* message) {
        held = SOUP_SERVER_MESSAGE(g_object_ref(message));
        soup_server_message_pause(message);
    });
    TavviPanel& panel = openPanel();
    // 64 KB, within the most an entry holds (65535 characters).
    const std::string word(64'000, 'w');
    type(panel, word);
    std::size_t answerUpdates = 0;
    auto counting = tavvi_->answer().signalChanged().connect([&] { ++answerUpdates; });
    LabelMeasures measures;
    panel.submit();
    EXPECT_TRUE(panel.lastQuestion() == word) << panel.lastQuestion().size() << " bytes asked";
    Gtk::Box& bubble = panel.questionBubble();
    AnswerText& question = panel.questionText();
    EXPECT_TRUE(bubble.is_ancestor(panel.conversation()));
    EXPECT_TRUE(question.text() == word);
    ASSERT_TRUE(runMainLoopUntil([&] { return question.isWhole(); }, test::patience));
    const auto labels = question.labels();
    const auto pieces = question.pieceTexts();
    EXPECT_EQ(labels.size(), pieces.size());
    EXPECT_GE(pieces.size(), word.size() / AnswerText::pieceBytes);
    for (const auto& piece : pieces)
        EXPECT_LE(piece.size(), AnswerText::pieceBytes);
    ASSERT_TRUE(runMainLoopUntil([&] { return held != nullptr; }, test::patience)) << "the question was never asked";
    ASSERT_TRUE(test::waitForFrames(panel));
    std::vector<std::size_t> settled;
    for (auto* label : labels) {
        const auto asked = measures.of(*label);
        EXPECT_FALSE(asked.empty()) << "a piece was never laid out";
        const auto forHeight = std::find_if(asked.begin(), asked.end(), [](const LabelMeasures::Asked& measure) {
            return measure.orientation == GTK_ORIENTATION_HORIZONTAL && measure.forSize >= 0;
        });
        EXPECT_TRUE(forHeight == asked.end()) << "a piece was asked its width for a height of " << forHeight->forSize;
        settled.push_back(asked.size());
    }

    model_.server.streamReply(held, test::reply({"It ", "is ", "a ", "long ", "word."}, 50ms));
    g_object_unref(held);
    ASSERT_TRUE(answered(panel, "It is a long word."));
    ASSERT_TRUE(test::waitForFrames(panel));
    for (std::size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(measures.of(*labels[i]).size(), settled[i]) << "piece " << i << " was measured again";
    counting.disconnect();
    EXPECT_GT(answerUpdates, 1u) << "the answer came in one update";
    EXPECT_TRUE(bubble.is_ancestor(panel.conversation()));
    EXPECT_EQ(question.labels(), labels) << "the question's labels were made again";
    for (auto* label : labels)
        EXPECT_TRUE(label->is_ancestor(bubble));
    // Laid out within the panel, however long the word.
    ASSERT_TRUE(runMainLoopUntil([&] { return bubble.get_width() > 0; }, test::patience));
    EXPECT_LE(bubble.get_width(), panel.conversation().get_width());
    EXPECT_LE(panel.get_width(), TavviPanel::width);
}

TEST_F(TavviPanelTest, WithoutAModelServerTheGreetingSaysSoAndAQuestionShowsWhy) {
    LocalModel::Config nowhere;
    nowhere.candidates = {"http://127.0.0.1:1"};
    openAssistedWindow(false, nowhere);
    TavviPanel& panel = openPanel();
    const std::string reason =
        "Start a model server on this computer, such as Ollama or llama.cpp, so Tavvi can answer.";
    EXPECT_TRUE(shows(panel.conversation(), reason));
    EXPECT_TRUE(shows(panel.conversation(), "/sum"));
    type(panel, "hello");
    panel.submit();
    EXPECT_TRUE(shows(panel.conversation(), "hello"));
    EXPECT_TRUE(shows(panel.conversation(), reason));
    EXPECT_EQ(panel.face().mood(), Mood::surprised);
}

// The texts a model server sends, up to the reply cap, show whole (the
// pieces joined are the text; each label holds its piece) in pieces no
// longer than the bound, and a long one comes on screen over several frames
// rather than in one that stops the window. A NUL ends nothing.
TEST_F(TavviPanelTest, LongAndOddTextsShowWholeInBoundedPiecesOverFrames) {
    LocalModel::Config config = model_.config();
    // Room for a whole mebibyte of text in its stream's framing.
    config.maxReplyBytes = 4 * 1024 * 1024;
    openAssistedWindow(false, config);
    TavviPanel& panel = openPanel();

    struct Case {
        const char* name;
        std::string errorMessage;  // sent with status 500 when not empty
        std::string answer;
        std::string shown;
        bool spread;  // comes on screen over more than one frame
    };
    const std::string word(16 * 1024, 'w');
    const std::string book = test::prose(1024 * 1024);
    const std::string error(10 * 1024, 'e');
    static const char odd[] = "A\0B\x01 and\x7F the rest\r\nend.";
    const Case cases[] = {
        {"an error of 10 KiB without a space", error, "", std::string(Tavvi::failurePrefix) + error, false},
        {"one word of 16 KiB", "", word, word, false},
        {"a mebibyte of prose", "", book, book, true},
        {"a NUL and other controls", "", std::string(odd, sizeof odd - 1), "AB and the rest\nend.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.errorMessage.empty()) {
            model_.server.serve(test::chatPath, 500, "application/json",
                                nlohmann::json{{"error", {{"message", c.errorMessage}}}}.dump());
        } else {
            model_.server.serveStream(test::chatPath, test::replyInPieces(c.answer, 64 * 1024));
        }
        AnswerText& text = c.errorMessage.empty() ? panel.answerText() : panel.message();
        int frames = 0;
        bool started = false;
        const guint tick = panel.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
            if (text.get_parent() && !text.text().empty() && !text.isWhole())
                started = true;
            if (started && !text.isWhole())
                ++frames;
            return true;
        });
        type(panel, c.name);
        panel.submit();
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return text.get_parent() && text.text() == c.shown && text.isWhole(); }, test::patience))
            << "shown: " << text.text().size() << " bytes";
        panel.remove_tick_callback(tick);

        const auto pieces = text.pieceTexts();
        std::string joined;
        for (const auto& piece : pieces) {
            EXPECT_LE(piece.size(), AnswerText::pieceBytes);
            joined += piece;
        }
        EXPECT_TRUE(joined == c.shown) << "the pieces hold " << joined.size() << " bytes";
        const auto labels = text.labels();
        ASSERT_EQ(labels.size(), pieces.size());
        for (std::size_t i = 0; i < labels.size(); ++i) {
            std::string piece = pieces[i];
            if (!piece.empty() && piece.back() == '\n')
                piece.pop_back();
            // The label may add zero-width spaces to break a long run at.
            std::string label = labels[i]->get_text();
            for (auto at = label.find("\u200B"); at != std::string::npos; at = label.find("\u200B", at))
                label.erase(at, 3);
            ASSERT_TRUE(label == piece) << "piece " << i;
            EXPECT_EQ(labels[i]->get_wrap_mode(), Pango::WrapMode::WORD_CHAR);
        }
        if (c.spread) {
            EXPECT_GT(frames, 1) << "the window drew no frame while the pieces came";
        }
    }
}

TEST_F(TavviPanelTest, OnlyTheLatestQuestionOfTheWindowIsAsked) {
    openAssistedWindow();
    load("a");
    model_.server.serveStream(test::chatPath, test::reply({"second answer"}));
    TavviPanel& panel = openPanel();
    // Both questions read the page first; the first is still reading when
    // the second is sent.
    type(panel, "first");
    panel.submit();
    type(panel, "second");
    panel.submit();
    ASSERT_TRUE(answered(panel, "second answer"));
    ASSERT_TRUE(model_.server.roundTrip()) << "the model's server never answered a request of the test's own";
    EXPECT_EQ(askedQuestions(), (std::vector<std::string>{"second"}));
    EXPECT_EQ(panel.lastQuestion(), "second");
}

TEST_F(TavviPanelTest, APageStuckInAScriptIsReadAsEmptyAfterItsDeadline) {
    openWindow();
    // The script asks the server, then sticks in the same task: once the
    // server has seen the request, the page takes no other work.
    server_.serve("/entered", 204, "text/plain", "");
    server_.serve("/stuck", 200, "text/html",
                  "<title>Stuck</title>stuck<script>setTimeout(() => { const r = new XMLHttpRequest(); "
                  "r.open('GET', '/entered', false); r.send(); while (true) {} }, 100)</script>");
    BrowserTab& fine = load("a");
    store().open(server_.url("/stuck"), true);
    auto stuck = store().active();
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return stuck->title() == "Stuck" && !stuck->isLoading.get() && server_.hits("/entered") == 1; }, test::patience))
        << "the page's script never ran";

    PageGathering gathering(1s);
    std::optional<std::vector<Tavvi::Page>> pages;
    const auto start = std::chrono::steady_clock::now();
    gathering.read({stuck, store().tabs.get().front()}, [&](std::vector<Tavvi::Page> read) { pages = read; });
    ASSERT_TRUE(runMainLoopUntil([&] { return pages.has_value(); }, test::patience))
        << "the question is never asked";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    ASSERT_EQ(pages->size(), 2u);
    EXPECT_EQ((*pages)[0].title, "Stuck");
    EXPECT_EQ((*pages)[0].text, "");
    EXPECT_EQ((*pages)[1].title, fine.title());
}

TEST_F(TavviPanelTest, ANewReadingDropsTheOneBefore) {
    openWindow();
    load("a");
    PageGathering gathering;
    int firstDone = 0, secondDone = 0;
    gathering.read({store().active()}, [&](std::vector<Tavvi::Page>) { ++firstDone; });
    gathering.read({store().active()}, [&](std::vector<Tavvi::Page>) { ++secondDone; });
    ASSERT_TRUE(runMainLoopUntil([&] { return secondDone == 1; }, test::patience));
    // A later reading of the same page answers after the first would have.
    int thirdDone = 0;
    gathering.read({store().active()}, [&](std::vector<Tavvi::Page>) { ++thirdDone; });
    ASSERT_TRUE(runMainLoopUntil([&] { return thirdDone == 1; }, test::patience)) << "the third reading never ended";
    EXPECT_EQ(firstDone, 0);
    EXPECT_EQ(secondDone, 1);
}

// Which tabs a question reads is the store's rule alone: the cases build
// their tabs from a saved session, without a window or a web view per tab.
class TavviReadsTest : public test::StoreTest {
  protected:
    void TearDown() override { Defaults::standard().remove("tavviReadsPages"); }

    // The names of the pages of the tabs, in order.
    static std::vector<std::string> names(const PageGathering::Tabs& tabs) {
        std::vector<std::string> list;
        for (const auto& tab : tabs)
            list.push_back(label(*tab));
        return list;
    }
};

TEST_F(TavviReadsTest, TheTabsAQuestionReads) {
    struct Case {
        const char* name;
        bool readsPages;
        // Builds the store and gives the mentions.
        std::function<std::pair<std::unique_ptr<BrowserStore>, std::vector<Uuid>>()> build;
        std::vector<std::string> expected;
    };
    using Built = std::pair<std::unique_ptr<BrowserStore>, std::vector<Uuid>>;
    const Case cases[] = {
        {"the active tab", true, [this] { return Built{arranged("b [a]"), std::vector<Uuid>{}}; }, {"a"}},
        {"the new-tab page reads nothing", true, [this] { return Built{makeStore(), std::vector<Uuid>{}}; }, {}},
        {"a side-by-side pair, the active tab first, each once",
         true,
         [this] {
             auto store = arranged("a [b]");
             store->toggleSideBySide();
             return Built{std::move(store), std::vector<Uuid>{}};
         },
         {"b", "a"}},
        {"mentions after the active tab, a mentioned active tab once, closed ones left out",
         true,
         [this] {
             auto store = arranged("a b [c]");
             const auto a = tab(*store, "a")->id();
             const auto b = tab(*store, "b")->id();
             const auto c = tab(*store, "c")->id();
             return Built{std::move(store), std::vector<Uuid>{b, Uuid::random(), a, b, c}};
         },
         {"c", "b", "a"}},
        {"a private window reads nothing",
         true,
         [this] {
             auto store = makeStore(true);
             store->open(page("a").absoluteString(), false);
             return Built{std::move(store), std::vector<Uuid>{}};
         },
         {}},
        {"the setting off reads nothing", false, [this] { return Built{arranged("[a]"), std::vector<Uuid>{}}; }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Defaults::standard().setBool("tavviReadsPages", c.readsPages);
        // No case starts from the tabs another case left saved.
        Defaults::standard().remove(key("browserSession"));
        auto [store, mentions] = c.build();
        if (std::string(c.name) == "a private window reads nothing") {
            ASSERT_TRUE(store->isPrivate());
            ASSERT_FALSE(store->active()->isNewTab()) << "the private window shows no page";
        }
        EXPECT_EQ(names(PageGathering::tabsFor(*store, mentions)), c.expected);
    }
}

// A tab restored from the last session that has not been shown has no page
// yet: mentioned, it loads its saved address and is read like any other.
TEST_F(TavviPanelTest, AMentionedTabRestoredUnloadedIsLoadedAndRead) {
    const std::string session = "[{\"url\":\"" + page("a").absoluteString() + "\",\"pinned\":false},{\"url\":\"" +
                                page("b").absoluteString() + "\",\"pinned\":false}]";
    Defaults::standard().setData(profile_.defaultsKey("browserSession"), Bytes(session.begin(), session.end()));
    openAssistedWindow();
    // The restored tab's page loads in a web process started for it, which a
    // busy machine may take longer to start than the window's deadline for a
    // page; what is checked here is that it is loaded and read at all.
    view().pageGathering().setDeadlineForTesting(std::chrono::minutes(2));
    ASSERT_EQ(store().tabs.get().size(), 2u);
    const auto restored = store().tabs.get()[1];
    ASSERT_NE(store().active(), restored);
    ASSERT_FALSE(restored->hasWebView());
    model_.server.serveStream(test::chatPath, test::reply({"read both"}));
    TavviPanel& panel = openPanel();
    type(panel, "@");
    panel.submit();
    ASSERT_EQ(panel.mentions(), (std::vector<Uuid>{restored->id()}));
    type(panel, "compare them");
    panel.submit();
    // Past the reading's own deadline, so a page that never came shows as
    // an empty text below rather than as no answer.
    ASSERT_TRUE(answered(panel, "read both", std::chrono::minutes(3))) << "the question was never answered";
    ASSERT_EQ(model_.chats().size(), 1u);
    const std::string prompt = model_.chats()[0]["messages"][1]["content"];
    EXPECT_NE(prompt.find("\"text\":\"b\""), std::string::npos) << "the restored tab went empty: " << prompt;
    EXPECT_TRUE(restored->hasWebView());
}

// The list of tabs and the chips show each tab's title as it is now, also
// when the page changes it while they are shown; a row stays the same row.
TEST_F(TavviPanelTest, TheMentionListAndTheChipsFollowATabsTitle) {
    openAssistedWindow();
    load("a");
    store().open(page("b").absoluteString(), true);
    const auto b = store().active();
    ASSERT_TRUE(finished(*b, page("b")));
    store().selectTab(1);
    TavviPanel& panel = openPanel();
    auto retitle = [&](const std::string& title) {
        const std::string script = "document.title = '" + title + "'";
        webkit_web_view_evaluate_javascript(b->webView().view(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    };

    type(panel, "@");
    Gtk::Button* row = buttonShowing(panel.upperSlot(), "Page b");
    ASSERT_NE(row, nullptr) << testing::PrintToString(texts(panel.upperSlot()));
    retitle("Renamed b");
    EXPECT_TRUE(runMainLoopUntil([&] { return shows(panel.upperSlot(), "Renamed b"); }, test::patience))
        << "the list keeps the old title";
    EXPECT_FALSE(shows(panel.upperSlot(), "Page b"));
    EXPECT_EQ(buttonShowing(panel.upperSlot(), "Renamed b"), row);

    panel.submit();
    ASSERT_TRUE(shows(panel.chipRow(), "@Renamed b"));
    retitle("Again b");
    EXPECT_TRUE(runMainLoopUntil([&] { return shows(panel.chipRow(), "@Again b"); }, test::patience))
        << "the chip keeps the old title";
}

// The skill list, the mention list and the skill form come in moving up
// from the bottom edge of their place as they fade in, and go the same way;
// what goes out leaves the slot at once.
TEST_F(TavviPanelTest, TheListsAndTheFormRiseAndFadeInAndOut) {
    const test::SlowSprings slow;
    openAssistedWindow();
    TavviPanel& panel = openPanel();
    RiseFadeRevealer& place = panel.upperSlotPlace();
    // Each frame: how far the slot's content lies below where it comes to
    // rest, measured from the field it stands on, and the transition's state.
    struct Frame {
        double below;
        double progress;
    };
    std::vector<Frame> frames;
    auto bottom = [&] {
        graphene_rect_t r;
        if (!gtk_widget_compute_bounds(GTK_WIDGET(panel.upperSlot().gobj()), GTK_WIDGET(panel.field().gobj()), &r))
            return 0.0;
        return static_cast<double>(r.origin.y + r.size.height);
    };
    const guint tick = place.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
        frames.push_back(Frame{bottom(), place.progress()});
        return true;
    });
    auto cameIn = [&](const char* what) {
        SCOPED_TRACE(what);
        frames.clear();
        EXPECT_LT(place.progress(), 0.5) << "shown at once";
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return !place.isAnimating() && place.progress() == 1.0 && frames.size() > 2; },
            test::patience));
        // Settled: the place keeps its last frame's layout.
        ASSERT_TRUE(test::waitForFrames(place)) << "the window drew no frames";
        const double rest = bottom();
        const bool lowerFirst =
            std::any_of(frames.begin(), frames.end(), [&](const Frame& f) { return f.below > rest + 4; });
        const bool halfway = std::any_of(frames.begin(), frames.end(),
                                         [](const Frame& f) { return f.progress > 0.1 && f.progress < 0.9; });
        EXPECT_TRUE(lowerFirst) << "it did not move in from below";
        EXPECT_TRUE(halfway) << "it did not fade in over several frames";
    };

    type(panel, "/");
    ASSERT_TRUE(shows(panel.upperSlot(), "SKILLS"));
    cameIn("the skill list");

    test::click(*buttonShowing(panel.upperSlot(), "New skill\u2026"));
    ASSERT_TRUE(panel.makingSkill());
    ASSERT_EQ(panel.leavingSlots().size(), 1u);
    EXPECT_FALSE(shows(panel.upperSlot(), "SKILLS")) << "the list left the slot at once";
    EXPECT_TRUE(shows(*panel.leavingSlots().front(), "SKILLS")) << "the list fades out";
    cameIn("the form");
    EXPECT_TRUE(runMainLoopUntil([&] { return panel.leavingSlots().empty(); }, test::patience))
        << "the list never went";

    test::click(panel.skillForm().cancelButton());
    type(panel, "hello @");
    ASSERT_TRUE(shows(panel.upperSlot(), "MENTION A TAB"));
    cameIn("the mention list");

    // Going: it fades out and the place closes, then it is gone.
    type(panel, "hello");
    EXPECT_EQ(panel.upperSlot().get_first_child(), nullptr);
    ASSERT_FALSE(panel.leavingSlots().empty());
    RiseFadeRevealer* leaving = panel.leavingSlots().back();
    EXPECT_GT(leaving->progress(), 0.5);
    double least = 1.0;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            const auto list = panel.leavingSlots();
            if (std::find(list.begin(), list.end(), leaving) == list.end())
                return true;
            least = std::min(least, leaving->progress());
            return false;
        },
        test::patience));
    EXPECT_LT(least, 0.5) << "it went at once";
    place.remove_tick_callback(tick);
}

TEST_F(TavviPanelTest, AQuestionHandedOverIsSentOnceWithTheFieldFocused) {
    openAssistedWindow();
    model_.server.serveStream(test::chatPath, test::reply({"hi there"}));
    view().ask("  hello  ");
    EXPECT_FALSE(view().state().pendingQuestion.get().has_value());
    TavviPanel* panel = view().assistantPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->lastQuestion(), "hello");
    ASSERT_TRUE(answered(*panel, "hi there"));
    EXPECT_TRUE(runMainLoopUntil([&] { return focused(panel->field()); }, test::patience));

    // Handed over again while the panel is open: sent again.
    view().ask("hello");
    ASSERT_TRUE(runMainLoopUntil([&] { return model_.chats().size() == 2; }, test::patience));
    ASSERT_TRUE(model_.server.roundTrip()) << "the model's server never answered a request of the test's own";
    EXPECT_EQ(askedQuestions(), (std::vector<std::string>{"hello", "hello"}));

    // An empty question is not sent and stays in the binding.
    view().ask("");
    ASSERT_TRUE(test::runPendingWork());
    ASSERT_TRUE(model_.server.roundTrip()) << "the model's server never answered a request of the test's own";
    EXPECT_EQ(view().state().pendingQuestion.get(), std::optional<std::string>(""));
    EXPECT_EQ(model_.chats().size(), 2u);
}

TEST_F(TavviPanelTest, ControlJTogglesThePanelAndItComesBackWithTheGreeting) {
    openAssistedWindow();
    model_.server.serveStream(test::chatPath, test::reply({"an answer"}));
    test::InputHold hold;
    ASSERT_TRUE(test::realKey(view(), XK_j, true));
    ASSERT_TRUE(runMainLoopUntil([&] { return view().assistantPanel() != nullptr; }, test::patience));
    TavviPanel* panel = view().assistantPanel();
    ASSERT_TRUE(runMainLoopUntil([&] { return focused(panel->field()); }, test::patience));
    type(*panel, "question");
    panel->submit();
    ASSERT_TRUE(answered(*panel, "an answer"));
    EXPECT_EQ(panel->get_width(), BrowserView::assistantWidth);

    ASSERT_TRUE(test::realKey(panel->field(), XK_j, true));
    ASSERT_TRUE(runMainLoopUntil([&] { return view().assistantPanel() == nullptr; }, test::patience))
        << "slides out";
    EXPECT_FALSE(view().state().tavviOpen.get());

    view().state().tavviOpen.update(true);
    test::click(view().assistantPanel()->closeButton());
    EXPECT_FALSE(view().state().tavviOpen.get());
    view().state().tavviOpen.update(true);
    panel = view().assistantPanel();
    EXPECT_EQ(panel->lastQuestion(), "");
    EXPECT_EQ(panel->field().get_text(), "");
    EXPECT_TRUE(shows(panel->conversation(), panel->intro()));
}

TEST_F(TavviPanelTest, WhatReturnDoesWithTheTypedText) {
    openAssistedWindow();
    model_.server.serveStream(test::chatPath, test::reply({"ok"}));
    load("a");
    store().open(page("b").absoluteString(), true);
    finished(*store().active(), page("b"));
    store().newTab(std::nullopt, false);
    store().selectTab(1);
    TavviPanel& panel = openPanel();

    // Blanks: the button is off and Return sends nothing.
    type(panel, "   ");
    EXPECT_FALSE(panel.sendButton().get_sensitive());
    panel.submit();
    EXPECT_EQ(panel.field().get_text(), "   ");
    EXPECT_EQ(panel.lastQuestion(), "");

    // "@" and the start of a title: the first offered tab becomes a chip.
    type(panel, "compare @pag");
    ASSERT_TRUE(shows(panel.upperSlot(), "MENTION A TAB"));
    EXPECT_TRUE(shows(panel.upperSlot(), "Page b"))
        << "the active tab and the new-tab page are never offered";
    EXPECT_FALSE(shows(panel.upperSlot(), "Page a"));
    panel.submit();
    EXPECT_EQ(panel.field().get_text(), "compare ");
    ASSERT_EQ(panel.mentions().size(), 1u);
    EXPECT_TRUE(shows(panel.chipRow(), "@Page b"));
    EXPECT_EQ(panel.lastQuestion(), "") << "nothing sent";
    type(panel, "compare @");
    EXPECT_TRUE(shows(panel.upperSlot(), "No other open tabs match"))
        << "a mentioned tab is not offered again";

    // A skill query: the first match's instruction goes, labelled.
    type(panel, "/su");
    ASSERT_TRUE(shows(panel.upperSlot(), "SKILLS"));
    EXPECT_TRUE(shows(panel.upperSlot(), "/sum"));
    EXPECT_FALSE(shows(panel.upperSlot(), "/todo"));
    EXPECT_TRUE(shows(panel.upperSlot(), "New skill\u2026"));
    panel.submit();
    EXPECT_EQ(panel.lastQuestion(), "/sum \u00B7 Sum up the page in three short lines.");
    EXPECT_TRUE(panel.mentions().empty()) << "sending empties the chips";
    ASSERT_TRUE(runMainLoopUntil([&] { return model_.chats().size() == 1; }, test::patience));
    EXPECT_EQ(askedQuestions(), (std::vector<std::string>{"Sum up the page in three short lines."}));
    const std::string prompt = model_.chats()[0]["messages"][1]["content"];
    EXPECT_NE(prompt.find("Page a"), std::string::npos);
    EXPECT_NE(prompt.find("Page b"), std::string::npos) << "the mentioned tab is read too";

    // A skill query with a blank is an ordinary question.
    type(panel, "/sum it up");
    EXPECT_FALSE(shows(panel.upperSlot(), "SKILLS"));
    panel.submit();
    EXPECT_EQ(panel.lastQuestion(), "/sum it up");
}

TEST_F(TavviPanelTest, APrivateWindowOffersNoTabsAndSaysSo) {
    openAssistedWindow(true);
    load("a");
    store().open(page("b").absoluteString(), true);
    finished(*store().active(), page("b"));
    TavviPanel& panel = openPanel();
    EXPECT_EQ(panel.field().get_placeholder_text(), "Ask anything");
    EXPECT_EQ(panel.intro(), "This is a private window, so I don't read pages. Ask me anything else.");
    type(panel, "@pag");
    EXPECT_EQ(panel.upperSlot().get_first_child(), nullptr);
    EXPECT_TRUE(PageGathering::tabsFor(store(), {}).empty());
}

// The instruction's first line shows whole, 10 points in from the top of
// its box, within the part of the box the text scrolls in; the hint stands
// where that line goes.
TEST_F(TavviPanelTest, TheSkillFormShowsTheInstructionsFirstLineWhole) {
    openAssistedWindow();
    TavviPanel& panel = openPanel();
    type(panel, "/plan");
    Gtk::Button* add = buttonShowing(panel.upperSlot(), "New skill\u2026");
    ASSERT_NE(add, nullptr);
    test::click(*add);
    ASSERT_TRUE(panel.makingSkill());
    NewSkillForm& form = panel.skillForm();
    Gtk::TextView& text = form.instructionField();
    auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(text.get_parent());
    ASSERT_NE(scroll, nullptr);
    Gtk::Widget* box = scroll->get_parent();
    ASSERT_NE(box, nullptr);

    for (const char* instruction : {"", "Plan the day.", "One\nTwo\nThree\nFour\nFive\nSix"}) {
        form.setInstruction(instruction);
        ASSERT_TRUE(runMainLoopUntil([&] { return text.get_mapped() && text.get_height() > 0; }, test::patience));
        ASSERT_TRUE(test::waitForFrames(view())) << "the window drew no frames";
        // A longer text scrolls to its end as typed; its first line is the
        // one scrolled back to.
        scroll->get_vadjustment()->set_value(0);
        ASSERT_TRUE(test::waitForFrames(view()));

        // Measured in the form's coordinates, against the box's outline.
        Gtk::Widget* holder = box->get_parent();
        graphene_rect_t boxBounds{}, scrollBounds{};
        ASSERT_TRUE(gtk_widget_compute_bounds(box->gobj(), holder->gobj(), &boxBounds));
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(scroll->gobj()), holder->gobj(), &scrollBounds));
        Gdk::Rectangle line;
        text.get_iter_location(text.get_buffer()->begin(), line);
        int x = 0, y = 0;
        text.buffer_to_window_coords(Gtk::TextWindowType::WIDGET, line.get_x(), line.get_y(), x, y);
        double left = 0, top = 0;
        ASSERT_TRUE(text.translate_coordinates(*holder, x, y, left, top));
        ASSERT_GT(line.get_height(), 0);
        const double bottom = top + line.get_height();
        const double boxTop = boxBounds.origin.y, boxBottom = boxTop + boxBounds.size.height;
        const double scrollTop = scrollBounds.origin.y, scrollBottom = scrollTop + scrollBounds.size.height;
        EXPECT_NEAR(top - boxTop, 10, 1) << "the first line of \"" << instruction << "\" is not 10 in from the top";
        EXPECT_GE(top, scrollTop) << "the first line is cut at the top";
        EXPECT_LE(bottom, scrollBottom) << "the first line is cut at the bottom";
        EXPECT_LE(bottom, boxBottom - 10 + 1) << "the first line leaves no room below it";
        if (*instruction == '\0') {
            Gtk::Widget* hint = scroll->get_next_sibling();
            ASSERT_NE(hint, nullptr);
            ASSERT_TRUE(hint->get_mapped()) << "no hint over the empty field";
            graphene_rect_t hintBounds{};
            ASSERT_TRUE(gtk_widget_compute_bounds(hint->gobj(), holder->gobj(), &hintBounds));
            EXPECT_NEAR(hintBounds.origin.x, left, 1) << "the hint stands beside the text";
            EXPECT_NEAR(hintBounds.origin.y, top, 2) << "the hint stands above or below the text";
        }

        // Scrolled to its end, as while typing, the box shows whole lines
        // from its top edge to its bottom edge.
        scroll->get_vadjustment()->set_value(scroll->get_vadjustment()->get_upper() -
                                             scroll->get_vadjustment()->get_page_size());
        ASSERT_TRUE(test::waitForFrames(view()));
        Gdk::Rectangle visible;
        text.get_visible_rect(visible);
        Gtk::TextIter iter;
        int lineTop = 0, lineHeight = 0;
        text.get_line_at_y(iter, visible.get_y(), lineTop);
        text.get_line_yrange(iter, lineTop, lineHeight);
        EXPECT_GE(lineTop, visible.get_y()) << "the top line of \"" << instruction << "\" is cut";
        text.get_line_at_y(iter, visible.get_y() + visible.get_height() - 1, lineTop);
        text.get_line_yrange(iter, lineTop, lineHeight);
        EXPECT_LE(lineTop + lineHeight, visible.get_y() + visible.get_height())
            << "the bottom line of \"" << instruction << "\" is cut";
    }
}

TEST_F(TavviPanelTest, TheSkillForm) {
    openAssistedWindow();
    TavviPanel& panel = openPanel();
    test::InputHold hold;
    type(panel, "/plan");
    Gtk::Button* add = buttonShowing(panel.upperSlot(), "New skill\u2026");
    ASSERT_NE(add, nullptr);
    test::click(*add);
    ASSERT_TRUE(panel.makingSkill());
    EXPECT_EQ(panel.skillForm().name(), "plan");
    EXPECT_FALSE(panel.skillForm().saveButton().get_sensitive());
    panel.skillForm().setInstruction("Plan the day.");
    EXPECT_TRUE(panel.skillForm().saveButton().get_sensitive());

    // Cancel keeps both fields and the typed text; the list is back.
    test::click(panel.skillForm().cancelButton());
    EXPECT_FALSE(panel.makingSkill());
    EXPECT_EQ(panel.field().get_text(), "/plan");
    EXPECT_TRUE(shows(panel.upperSlot(), "SKILLS"));
    type(panel, "/sum");
    test::click(*buttonShowing(panel.upperSlot(), "New skill\u2026"));
    EXPECT_EQ(panel.skillForm().name(), "sum") << "the name takes the new query";
    EXPECT_EQ(panel.skillForm().instruction(), "Plan the day.") << "the instruction is kept";

    // A built-in name is refused: nothing changes, the form stays.
    test::click(panel.skillForm().saveButton());
    EXPECT_TRUE(panel.makingSkill());
    EXPECT_TRUE(SkillStore::shared().customSkills().empty());

    // Escape closes the form and goes no further (the window's Escape would
    // close the find bar); without the form the window has it.
    view().state().findOpen.update(true);
    ASSERT_TRUE(test::waitForFrames(view())) << "the window drew no frames";
    // The find bar takes the keys as it shows; they go back to the form.
    panel.skillForm().nameField().grab_focus();
    ASSERT_TRUE(runMainLoopUntil([&] { return focused(panel.skillForm().nameField()); }, test::patience));
    ASSERT_TRUE(test::realKey(panel.skillForm().nameField(), XK_Escape, false));
    ASSERT_TRUE(runMainLoopUntil([&] { return !panel.makingSkill(); }, test::patience));
    // The key's whole handling has run.
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_TRUE(view().state().findOpen.get()) << "the form's Escape went on to the window";
    ASSERT_TRUE(runMainLoopUntil([&] { return focused(panel.field()); }, test::patience));
    ASSERT_TRUE(test::realKey(panel.field(), XK_Escape, false));
    EXPECT_TRUE(runMainLoopUntil([&] { return !view().state().findOpen.get(); }, test::patience));

    // Saved under its stored name, the form closes and the field empties.
    test::click(*buttonShowing(panel.upperSlot(), "New skill\u2026"));
    panel.skillForm().setName("Read Later");
    test::click(panel.skillForm().saveButton());
    EXPECT_FALSE(panel.makingSkill());
    EXPECT_EQ(panel.field().get_text(), "");
    EXPECT_EQ(panel.skillForm().name(), "");
    EXPECT_EQ(panel.skillForm().instruction(), "");
    ASSERT_EQ(SkillStore::shared().customSkills().size(), 1u);
    EXPECT_EQ(SkillStore::shared().customSkills()[0].name, "read-later");
    type(panel, "/");
    // The list moves in: clicks wait until it stands still.
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !panel.upperSlotPlace().isAnimating() && panel.upperSlotPlace().progress() == 1.0; },
        test::patience));
    Gtk::Button* row = buttonShowing(panel.upperSlot(), "/read-later");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(shows(*row, "yours"));
    EXPECT_FALSE(shows(*buttonShowing(panel.upperSlot(), "/sum"), "yours"));

    // A built-in row has no menu; the user's row deletes its skill at once.
    Gtk::Button* builtIn = buttonShowing(panel.upperSlot(), "/sum");
    ASSERT_TRUE(test::realClicks(*builtIn, 3, 1));
    // The click is handled and whatever it opened is drawn.
    ASSERT_TRUE(test::runPendingWork());
    ASSERT_TRUE(test::waitForFrames(*builtIn)) << "the window drew no frames";
    auto* builtInMenu = ContextPopover::find(*builtIn, "tavvi-skill");
    EXPECT_TRUE(!builtInMenu || !builtInMenu->isOpen());
    ASSERT_TRUE(test::realClicks(*row, 3, 1));
    auto* menu = ContextPopover::find(*row, "tavvi-skill");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return menu->isOpen(); }, test::patience));
    ASSERT_TRUE(menu->actions()->has_action("delete"));
    menu->popover().activate_action("tavvi-skill.delete");
    menu->popdown();
    ASSERT_TRUE(
        runMainLoopUntil([&] { return SkillStore::shared().customSkills().empty(); }, test::patience));
    EXPECT_TRUE(
        runMainLoopUntil([&] { return !buttonShowing(panel.upperSlot(), "/read-later"); }, test::patience));
}

TEST_F(TavviPanelTest, TheNewTabPageAndTheCommandBarAskThroughThePanel) {
    openAssistedWindow();
    model_.server.serveStream(test::chatPath, test::reply({"from the page"}, 100ms));
    test::InputHold hold;

    // The new-tab page's field and its "Ask Tavvi" button.
    auto* content = view().card().pageContent();
    ASSERT_NE(content, nullptr);
    ASSERT_NE(content->newTabPage(), nullptr);
    content->newTabPage()->field().set_text("what is new?");
    ASSERT_TRUE(test::realClick(content->newTabPage()->askButton(), false));
    ASSERT_TRUE(runMainLoopUntil([&] { return view().assistantPanel() != nullptr; }, test::patience));
    TavviPanel* panel = view().assistantPanel();
    EXPECT_TRUE(runMainLoopUntil([&] { return panel->lastQuestion() == "what is new?"; }, test::patience));
    EXPECT_NE(find<BrowserThinkingDots>(panel->conversation()), nullptr);
    ASSERT_TRUE(answered(*panel, "from the page"));

    // Ctrl+Return in the command bar.
    view().state().tavviOpen.update(false);
    ASSERT_TRUE(runMainLoopUntil([&] { return view().assistantPanel() == nullptr; }, test::patience));
    load("a");
    model_.server.serveStream(test::chatPath, test::reply({"from the bar"}, 100ms));
    view().state().query.set("");
    view().state().commandOpen.update(true);
    auto& field = view().notch().body()->commandBar().field();
    ASSERT_TRUE(runMainLoopUntil([&] { return focused(field); }, test::patience));
    field.set_text("and this page?");
    ASSERT_TRUE(test::realKey(field, XK_Return, true));
    ASSERT_TRUE(runMainLoopUntil([&] { return view().assistantPanel() != nullptr; }, test::patience));
    panel = view().assistantPanel();
    EXPECT_FALSE(view().state().commandOpen.get());
    EXPECT_EQ(panel->lastQuestion(), "and this page?");
    ASSERT_TRUE(answered(*panel, "from the bar"));
    auto* chips = find<FlowChips>(panel->conversation());
    ASSERT_NE(chips, nullptr);
    EXPECT_EQ(chips->items(), (std::vector<std::string>{"Page a"}));
}

}  // namespace
