#include <gtest/gtest.h>

#include <pango/pango.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include <gtkmm.h>

#include "assistant/AnswerText.h"
#include "platform/MainLoop.h"

using namespace orvo;

namespace {

// Text of `bytes` bytes in lines of about a hundred.
std::string lines(std::size_t bytes) {
    std::string text;
    for (int i = 0; text.size() < bytes; ++i)
        text += "line " + std::to_string(i) + (i % 12 == 11 ? " ends here.\n" : " goes on and on and on ");
    text.resize(bytes);
    return text;
}

// The rise attributes of the labels as (start, end) in the whole text.
std::vector<std::pair<std::size_t, std::size_t>> raised(const AnswerText& text) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    const auto pieces = text.pieceTexts();
    std::size_t offset = 0;
    const auto labels = text.labels();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        PangoAttrList* list = gtk_label_get_attributes(labels[i]->gobj());
        GSList* all = list ? pango_attr_list_get_attributes(list) : nullptr;
        for (GSList* item = all; item; item = item->next) {
            auto* attribute = static_cast<PangoAttribute*>(item->data);
            if (attribute->klass->type == PANGO_ATTR_RISE)
                out.emplace_back(offset + attribute->start_index, offset + attribute->end_index);
            pango_attribute_destroy(attribute);
        }
        g_slist_free(all);
        offset += pieces[i].size();
    }
    return out;
}

// The labels under `root`, in the order they are shown.
void collectLabels(Gtk::Widget& root, std::vector<Gtk::Label*>& labels) {
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* label = dynamic_cast<Gtk::Label*>(child))
            labels.push_back(label);
        else
            collectLabels(*child, labels);
    }
}
std::vector<Gtk::Label*> labelsUnder(Gtk::Widget& root) {
    std::vector<Gtk::Label*> labels;
    collectLabels(root, labels);
    return labels;
}
std::size_t childrenOf(Gtk::Widget& root) {
    std::size_t count = 0;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        ++count;
    return count;
}

}  // namespace

// Styled ranges (the search card's raised citations) follow the text into
// its pieces: one that spans a cut is split between the two labels.
TEST(AnswerTextView, AttributesFollowTheTextIntoItsPieces) {
    AnswerText text("answer-text", true);
    const std::string shown = lines(3000);
    static_assert(AnswerText::firstBytes >= 3000, "shown at once");
    const auto cuts = AnswerText::pieces(shown);
    ASSERT_GE(cuts.size(), 2u);
    const std::size_t cut = cuts[0].end;
    PangoAttrList* attributes = pango_attr_list_new();
    for (auto [start, end] : {std::pair<std::size_t, std::size_t>{2, 6}, {cut - 3, cut + 4}, {2990, 2995}}) {
        PangoAttribute* rise = pango_attr_rise_new(5 * PANGO_SCALE);
        rise->start_index = static_cast<guint>(start);
        rise->end_index = static_cast<guint>(end);
        pango_attr_list_insert(attributes, rise);
    }
    text.setText(shown, attributes);
    pango_attr_list_unref(attributes);
    ASSERT_TRUE(text.isWhole());
    EXPECT_EQ(raised(text), (std::vector<std::pair<std::size_t, std::size_t>>{
                                {2, 6}, {cut - 3, cut}, {cut, cut + 4}, {2990, 2995}}));
    // The first label takes the keyboard for the whole answer; the rest
    // select with the pointer only.
    const auto labels = text.labels();
    EXPECT_TRUE(labels[0]->get_selectable() && labels[0]->get_focusable());
    EXPECT_TRUE(labels[1]->get_selectable());
    EXPECT_FALSE(labels[1]->get_focusable());
}

// A text that grows keeps the labels of its earlier pieces and changes only
// the last; a different text starts over.
TEST(AnswerTextView, AGrowingTextChangesOnlyItsLastPiece) {
    AnswerText text("tavvi-answer", false);
    const std::string whole = lines(AnswerText::firstBytes);
    text.setText(whole.substr(0, AnswerText::firstBytes * 5 / 8));
    const auto before = text.labels();
    ASSERT_GE(before.size(), 3u);
    text.setText(whole);
    ASSERT_TRUE(text.isWhole());
    const auto after = text.labels();
    ASSERT_GT(after.size(), before.size());
    for (std::size_t i = 0; i + 1 < before.size(); ++i)
        EXPECT_EQ(after[i], before[i]) << "label " << i << " was made again";
    std::string joined;
    for (const auto& piece : text.pieceTexts())
        joined += piece;
    EXPECT_EQ(joined, whole);
    EXPECT_EQ(text.pieceTexts(), [&] {
        std::vector<std::string> fresh;
        for (const auto& range : AnswerText::pieces(whole))
            fresh.push_back(whole.substr(range.start, range.end - range.start));
        return fresh;
    }()) << "the same pieces as the whole text cut at once";

    text.setText("Another answer.");
    ASSERT_EQ(text.labels().size(), 1u);
    EXPECT_EQ(std::string(text.labels()[0]->get_text()), "Another answer.");
    EXPECT_EQ(labelsUnder(text), text.labels()) << "a label of the earlier text is still shown";
}

// The labels of a long text are in groups, in the order of its pieces:
// every label is shown once, and a text that shrinks takes its labels out.
TEST(AnswerTextView, ALongTextsLabelsAreAllShownInOrderAndGoWhenItShrinks) {
    // The pieces after the first join frame by frame, in a window.
    Gtk::Window window;
    window.set_default_size(600, 400);
    Gtk::ScrolledWindow scroll;
    auto* shown = Gtk::make_managed<AnswerText>("tavvi-answer", false);
    scroll.set_child(*shown);
    window.set_child(scroll);
    window.present();
    AnswerText& text = *shown;
    const std::string whole = lines(200 * 1024);
    text.setText(whole);
    ASSERT_TRUE(runMainLoopUntil([&] { return text.isWhole(); }, std::chrono::seconds(60)))
        << "the pieces never all got labels";
    ASSERT_GT(text.labels().size(), AnswerText::groupLabels * 3);
    EXPECT_EQ(labelsUnder(text), text.labels());
    EXPECT_LT(childrenOf(text), text.labels().size() / 4) << "the labels are not grouped";

    // A text that shrinks is cut afresh.
    const std::string shorter = whole.substr(0, 70 * 1024);
    text.setText(shorter);
    ASSERT_TRUE(runMainLoopUntil([&] { return text.isWhole(); }, std::chrono::seconds(60)));
    EXPECT_EQ(labelsUnder(text), text.labels());
    EXPECT_EQ(text.labels().size(), AnswerText::pieces(shorter).size());
    EXPECT_EQ(text.text(), shorter);
    window.destroy();
}

// A run without a place to break gets zero-width spaces to break at, and
// styled ranges inside it still cover the same characters.
TEST(AnswerTextView, ALongRunGetsPlacesToBreakAndKeepsItsStyles) {
    AnswerText text("answer-text", true);
    const std::string word(2000, 'w');
    PangoAttrList* attributes = pango_attr_list_new();
    PangoAttribute* rise = pango_attr_rise_new(5 * PANGO_SCALE);
    rise->start_index = 100;
    rise->end_index = 110;
    pango_attr_list_insert(attributes, rise);
    text.setText(word, attributes);
    pango_attr_list_unref(attributes);
    ASSERT_TRUE(text.isWhole());
    const std::string shown = text.labels()[0]->get_text();
    std::string plain;
    std::size_t run = 0, longest = 0;
    for (std::size_t at = 0; at < shown.size();) {
        if (shown.compare(at, 3, "\u200B") == 0) {
            at += 3;
            run = 0;
            continue;
        }
        plain += shown[at++];
        longest = std::max(longest, ++run);
    }
    EXPECT_EQ(plain, text.pieceTexts()[0]);
    EXPECT_LE(longest, 16u) << "a run too long to wrap cheaply";
    const auto ranges = raised(text);
    ASSERT_EQ(ranges.size(), 1u);
    std::string styled = shown.substr(ranges[0].first, ranges[0].second - ranges[0].first);
    for (auto at = styled.find("\u200B"); at != std::string::npos; at = styled.find("\u200B", at))
        styled.erase(at, 3);
    EXPECT_EQ(styled, std::string(10, 'w'));
}
