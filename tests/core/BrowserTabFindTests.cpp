#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TabFixture.h"
#include "support/Limits.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// Three paragraphs holding the same word in three casings, far enough apart
// that each match scrolls the page.
const char* const orchard =
    "<html><head><title>Orchard</title></head><body>"
    "<p id='first'>An apple a day.</p><div style='height:1500px'></div>"
    "<p id='second'>Apple pie.</p><div style='height:1500px'></div>"
    "<p id='third'>APPLE juice.</p><div style='height:1500px'></div>"
    "</body></html>";

class BrowserTabFind : public test::TabFixture {
  protected:
    void SetUp() override {
        server.serve("/orchard", 200, "text/html", orchard);
        tab = &makeTab();
        load(*tab, "/orchard");
    }

    // Runs one search and waits for its answer. The receiver goes with the
    // helper's frame, so an answer that comes later writes nowhere.
    std::optional<bool> find(const std::string& text, bool backwards = false) {
        std::optional<bool> answer;
        const auto receiver = tab->find(text, backwards, [&answer](bool found) { answer = found; });
        if (!waitUntil([&] { return answer.has_value(); }, test::patience))
            return std::nullopt;
        return answer;
    }

    // The id of the paragraph the engine selected, and the selected text.
    std::string selectedParagraph() {
        return evaluateJson(
            *tab,
            "(() => { const s = window.getSelection();"
            " return s.rangeCount && s.anchorNode ? s.anchorNode.parentElement.id : ''; })()");
    }
    std::string selectedText() { return evaluateJson(*tab, "window.getSelection().toString()"); }

    BrowserTab* tab = nullptr;
};

TEST_F(BrowserTabFind, TypingAWordFindsItsFirstOccurrenceInAnyCase) {
    for (const char* typed : {"a", "ap", "app", "appl", "apple"})
        ASSERT_EQ(find(typed), true) << typed;
    EXPECT_EQ(selectedParagraph(), "\"first\"");
    EXPECT_EQ(selectedText(), "\"apple\"");
}

TEST_F(BrowserTabFind, TheSameTextStepsThroughTheMatchesAndWrapsRound) {
    ASSERT_EQ(find("APPLE"), true);
    ASSERT_EQ(selectedParagraph(), "\"first\"");
    const std::vector<std::pair<bool, const char*>> steps = {
        {false, "second"}, {false, "third"}, {false, "first"},  // forward, round the end
        {true, "third"},   {true, "second"}, {true, "first"},   // backwards, round the start
        {true, "third"},
    };
    for (const auto& [backwards, paragraph] : steps) {
        ASSERT_EQ(find("APPLE", backwards), true);
        EXPECT_EQ(selectedParagraph(), std::string("\"") + paragraph + "\"")
            << (backwards ? "previous" : "next");
    }
}

TEST_F(BrowserTabFind, AWordThatDoesNotOccurIsReportedAsNotFound) {
    ASSERT_EQ(find("apple"), true);
    ASSERT_EQ(find("apple"), true);
    ASSERT_EQ(selectedParagraph(), "\"second\"");
    EXPECT_EQ(find("applesauce"), false);
    EXPECT_EQ(find("pear"), false);
    EXPECT_EQ(find("pear", true), false) << "stepping a miss is still a miss";
}

TEST_F(BrowserTabFind, AnEmptyTextIsNeverSearched) {
    ASSERT_EQ(find("apple"), true);
    bool answered = false;
    const auto forwards = tab->find("", false, [&answered](bool) { answered = true; });
    const auto backwards = tab->find("", true, [&answered](bool) { answered = true; });
    // A later search answers after the empty ones would have.
    EXPECT_EQ(find("apple"), true);
    EXPECT_FALSE(answered);
}

TEST_F(BrowserTabFind, AFinishedSearchHearsNoMoreAnswers) {
    int oldAnswers = 0;
    const auto old = tab->find("apple", false, [&oldAnswers](bool) { ++oldAnswers; });
    tab->finishFind();
    // Searching again after the finish works as before, and answers after
    // the finished search would have.
    EXPECT_EQ(find("pie"), true);
    EXPECT_EQ(oldAnswers, 0) << "the answer of a finished search goes nowhere";
    EXPECT_EQ(selectedParagraph(), "\"second\"");
    EXPECT_EQ(oldAnswers, 0);
}

// A receiver whose holder is gone hears nothing more, even of the search it
// was given to: the tab never calls into a frame or an object that has ended.
TEST_F(BrowserTabFind, ADroppedReceiverHearsNothing) {
    int droppedAnswers = 0;
    {
        const auto dropped = tab->find("juice", false, [&droppedAnswers](bool) { ++droppedAnswers; });
    }
    // The search runs all the same, and the page answers this question only
    // after it has made the selection and sent its answer.
    EXPECT_EQ(selectedParagraph(), "\"third\"");
    // A later search answers after the dropped one would have.
    EXPECT_EQ(find("pie"), true);
    EXPECT_EQ(selectedParagraph(), "\"second\"");
    EXPECT_EQ(droppedAnswers, 0);
}

}  // namespace
