/*
 * Checks how numeric and named character references in text become the characters they stand for.
 * Two tables feed the decoder directly: one of input that must change, one of input that must come
 * back exactly as it went in. The last test instead goes through BrowserImporter::readHTML on a
 * file in a temporary folder, which shows that link titles are decoded and addresses are not.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "library/BrowserImporter.h"
#include "library/CharacterReferences.h"
#include "support/TestEnvironment.h"

using namespace orvo;
namespace fs = std::filesystem;

namespace {

struct Case {
    const char* written;
    const char* shown;
};

TEST(CharacterReferencesTest, EachReferenceIsDecodedOnce) {
    // In "&#38;#39;" the number 38 gives "&", and the "#39;" after it is already plain text, so
    // the result is "&#39;" and not an apostrophe. Leading zeros don't count against a number:
    // "&#0000065;" is still 65, "A".
    const Case cases[] = {
        {"Tom&#39;s &quot;Best&quot; Recipes", "Tom's \"Best\" Recipes"},
        {"Two &lt;b&gt;", "Two <b>"},
        {"Fish &amp; Chips", "Fish & Chips"},
        {"it&#8217;s", "it\u2019s"},
        {"it&#x2019;s", "it\u2019s"},
        {"it&#X2019;s", "it\u2019s"},
        {"&#x1F600;", "\U0001F600"},
        {"&#0000065;", "A"},
        // The ";" of a number is optional, as in HTML.
        {"Tom&#39s", "Tom's"},
        // Once: what a reference gives is never read as a reference again.
        {"&amp;lt;", "&lt;"},
        {"&#38;#39;", "&#39;"},
        {"&amp;amp;", "&amp;"},
        // One of each set of HTML 4, and "&apos;".
        {"&eacute;t&eacute;", "\u00e9t\u00e9"},
        {"&nbsp;&copy;&yuml;", "\u00a0\u00a9\u00ff"},
        {"&Omega;&thetasym;&hellip;&rArr;&infin;&diams;", "\u03a9\u03d1\u2026\u21d2\u221e\u2666"},
        {"&lang;x&rang;", "\u27e8x\u27e9"},
        {"&OElig;&ndash;&rsquo;&euro;&zwj;", "\u0152\u2013\u2019\u20ac\u200d"},
        {"&apos;", "'"},
        // 128 to 159 as windows-1252 has them.
        {"&#150; &#x92;", "\u2013 \u2019"},
        {"&#128;&#159;", "\u20ac\u0178"},
    };
    for (const auto& [written, shown] : cases)
        EXPECT_EQ(CharacterReferences::decode(written), shown) << written;
}

TEST(CharacterReferencesTest, WhatNamesNoCharacterStaysAsWritten) {
    // The numbers sit on the edges of what is refused: 57343 is 0xDFFF, the last surrogate, and
    // 1114112 is 0x110000, one past the last code point. The two very long ones don't fit in 64
    // bits, so a value that wrapped round must not pass for a character.
    const char* const unchanged[] = {
        "AT&T",
        "a & b",
        "ends with &",
        "&#",
        "&#;",
        "&#x;",
        "&#xg;",
        "&;",
        // A name needs its ";" and its case.
        "&amp",
        "&lt b",
        "&Amp;",
        "&EACUTE;",
        "&unknown;",
        "&averyveryverylongname;",
        // Numbers that name no character one may show.
        "&#0;",
        "&#x0;",
        "&#1;",
        "&#x7F;",
        "&#x1B;",
        "&#12;",
        "&#129;",
        "&#x9D;",
        "&#xD800;",
        "&#57343;",
        "&#xFFFE;",
        "&#xFDD0;",
        "&#x10FFFF;",
        "&#x110000;",
        "&#1114112;",
        "&#99999999999999999999999999999999;",
        "&#xFFFFFFFFFFFFFFFFFFFFFFFF41;",
    };
    for (const char* text : unchanged)
        EXPECT_EQ(CharacterReferences::decode(text), text) << text;
    // Beside one that stays, the others are still decoded.
    EXPECT_EQ(CharacterReferences::decode("&#0;&lt;&#xD800&gt;"), "&#0;<&#xD800>");
    // Tab and line feed are decoded, unlike the control characters 1, 12 and 0x1B in the table
    // above.
    EXPECT_EQ(CharacterReferences::decode("tab&#9;line&#10;"), "tab\tline\n");
}

TEST(CharacterReferencesTest, AnExportedFileShowsItsTitlesDecoded) {
    const fs::path file = test::makeTempDir("references") / "bookmarks.html";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before readHTML opens it.
    std::ofstream(file) << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
                           "<DT><A HREF=\"https://recipes.example/\">Tom&#39;s &quot;Best&quot; Recipes</A>\n"
                           "<DT><A HREF=\"https://tags.example/?a=1&amp;b=2\">Two &lt;b&gt;</A>\n"
                           "<DT><A HREF=\"https://cafe.example/\">Caf&eacute; &#x2014; &#8220;Menu&#8221;</A>\n"
                           "<DT><A HREF=\"https://odd.example/\">&#0; &amp;lt; &bogus;</A>\n";
    const auto read = BrowserImporter::readHTML(file);
    ASSERT_TRUE(read.has_value());
    const auto& pairs = *read;
    // Stops the test here if a link was missed, as the lines below index up to 3.
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0].second, "Tom's \"Best\" Recipes");
    EXPECT_EQ(pairs[1].second, "Two <b>");
    // The address is taken as written.
    EXPECT_EQ(pairs[1].first.absoluteString(), "https://tags.example/?a=1&amp;b=2");
    EXPECT_EQ(pairs[2].second, "Caf\u00e9 \u2014 \u201cMenu\u201d");
    // The import as a whole decodes once too: "&amp;lt;" ends as "&lt;", not "<".
    EXPECT_EQ(pairs[3].second, "&#0; &lt; &bogus;");
}

}  // namespace
