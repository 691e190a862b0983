#include <gtest/gtest.h>

#include "app/Links.h"

TEST(Links, OnlyHttpAndHttpsAreOpened) {
    struct Case {
        const char* text;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.com/", true},
        {"http://127.0.0.1:8080/x", true},
        {"HTTPS://Example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"about:blank", false},
        {"ftp://example.com/", false},
        {"example.com", false},
        {"https://", false},
        {"data:text/html,hi", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orvo::Links::acceptable(c.text).has_value(), c.opened) << c.text;
}
