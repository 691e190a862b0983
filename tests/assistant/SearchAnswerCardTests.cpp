/*
 * Checks the pure text helpers of the answer card without building a widget: the status line, the
 * host shown for a source and the styled citations. The citation test walks the Pango attribute
 * list, since the raised look lives there and not in the text.
 */
#include <gtest/gtest.h>

#include <pango/pango.h>

#include "assistant/SearchAnswerCard.h"

using namespace orvo;
using Phase = SearchAnswer::Phase;

TEST(SearchAnswerCard, StatusTable) {
    struct Case {
        Phase phase;
        std::size_t sources;
        const char* status;
    };
    // The count shown stops at four: 6 sources give "4 results", 2 give "2 results".
    const Case cases[] = {
        {Phase::reading(), 6, "Reading the top results\xE2\x80\xA6"},
        {Phase::thinking(), 6, "Read 4 results \xC2\xB7 on this computer"},
        {Phase::done(), 6, "From 4 results \xC2\xB7 on this computer"},
        {Phase::done(), 2, "From 2 results \xC2\xB7 on this computer"},
        {Phase::failed("x"), 3, "Top results"},
        {Phase::unavailable("y"), 3, "Top results"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchAnswerCard::status(c.phase, c.sources), c.status);
}

TEST(SearchAnswerCard, RowHostDropsEveryWww) {
    const auto source = [](const char* url, const char* shown) {
        // The dereference needs a URL that parses; every address passed below does.
        SearchAnswer::Source s{1, "t", *Url::parse(url), std::nullopt};
        if (shown)
            s.shown = Url::parse(shown);
        return s;
    };
    EXPECT_EQ(SearchAnswerCard::rowHost(source("https://a.example/x", "https://www.shown.example")),
              "shown.example");
    EXPECT_EQ(SearchAnswerCard::rowHost(source("https://www.own.example/", nullptr)), "own.example");
    EXPECT_EQ(SearchAnswerCard::rowHost(source("https://m.www.x.www.example/", nullptr)), "m.x.example");
}

TEST(SearchAnswerCard, CitationsAreRaisedByAttributesNotMarkup) {
    auto styled = SearchAnswerCard::cited("A <b>tag</b> [1] and [12].");
    EXPECT_EQ(styled.text, "A <b>tag</b> 1and 12.");
    // The raised ranges are exactly the citation pieces.
    std::vector<std::pair<int, int>> raised;
    PangoAttrIterator* iterator = pango_attr_list_get_iterator(styled.attributes.gobj());
    do {
        // Pango ranges are byte offsets: "A <b>tag</b>" fills bytes 0 to 12, so " 1" is 12 to 14
        // and " 12" is 17 to 20.
        int start = 0, end = 0;
        pango_attr_iterator_range(iterator, &start, &end);
        if (auto* rise = pango_attr_iterator_get(iterator, PANGO_ATTR_RISE)) {
            EXPECT_EQ(reinterpret_cast<PangoAttrInt*>(rise)->value, 5 * PANGO_SCALE);
            raised.emplace_back(start, end);
        }
    } while (pango_attr_iterator_next(iterator));
    // The iterator belongs to the caller and has to be freed here.
    pango_attr_iterator_destroy(iterator);
    EXPECT_EQ(raised, (std::vector<std::pair<int, int>>{{12, 14}, {17, 20}}));
}
