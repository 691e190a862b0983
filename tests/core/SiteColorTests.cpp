/*
 * Pins how SiteColor::of turns a host into a color: the sum of its code points modulo 6 picks a
 * palette entry, and an empty host gets Desk::line instead.
 */
#include <gtest/gtest.h>

#include "core/Desk.h"
#include "core/SiteColor.h"

using namespace orvo;

TEST(SiteColor, PicksByTheSumOfCodePoints) {
    struct Case {
        std::string host;
        const char* hex;
    };
    // Code points are summed, not bytes: the UTF-8 bytes of é, 195 + 169 = 364, would give 364 % 6
    // = 4 instead of 5.
    const Case cases[] = {
        {"abc", "#5CB2FF"},      // 294 % 6 = 0
        {"a", "#A594FF"},        // 97 % 6 = 1
        {"A", "#9CD3FF"},        // 65 % 6 = 5
        {"\u00E9", "#9CD3FF"},   // precomposed é: 233 % 6 = 5
        {"e\u0301", "#5CB2FF"},  // e + combining acute: 870 % 6 = 0
        {"b", "#FFB547"},        // 98 % 6 = 2
        {"c", "#FF8AD8"},        // 99 % 6 = 3
        {"d", "#6CF0C2"},        // 100 % 6 = 4
    };
    for (const auto& c : cases)
        EXPECT_EQ(SiteColor::of(c.host).hex(), c.hex) << c.host;
}

TEST(SiteColor, OrderDoesNotMatterButCaseDoes) {
    EXPECT_EQ(SiteColor::of("example.com"), SiteColor::of("moc.elpmaxe"));
    EXPECT_NE(SiteColor::of("example.com"),
              SiteColor::of("EXAMPLE.COM"));  // differ by 32 * 7 = 224, 224 % 6 = 2
}

TEST(SiteColor, EmptyHostIsTheHairline) {
    EXPECT_EQ(SiteColor::of(""), Desk::line);
    // A palette entry equal to the hairline would make a real host look like an empty one.
    for (const auto& color : SiteColor::palette())
        EXPECT_NE(color, Desk::line);
}
