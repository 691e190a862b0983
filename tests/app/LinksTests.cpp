/*
 * Checks which texts handed over as links are accepted, using a table of addresses and a real file
 * in a temporary folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/Links.h"
#include "support/TestEnvironment.h"

TEST(Links, OnlyWebPagesAndLocalFilesAreOpened) {
    const auto folder = orvo::test::makeTempDir("links");
    const std::string page = (folder / "saved page.html").string();
    // The temporary stream closes at the end of this statement, so the file exists in full before
    // any address is checked.
    std::ofstream(page) << "<title>Saved</title>";
    // The address of the file as a file manager hands it over.
    const std::string pageUri = "file://" + folder.string() + "/saved%20page.html";

    struct Case {
        std::string text;
        bool opened;
    };
    // The scheme may be in any case. A file address needs an existing file, not a folder, and
    // either no host or localhost.
    const Case cases[] = {
        {"https://example.com/", true},
        {"http://127.0.0.1:8080/x", true},
        {"HTTPS://Example.com", true},
        {pageUri, true},
        {"FILE://" + folder.string() + "/saved%20page.html", true},
        {"file://localhost" + folder.string() + "/saved%20page.html", true},
        {"file://otherhost" + folder.string() + "/saved%20page.html", false},
        {"file://" + folder.string() + "/missing.html", false},
        {"file://" + folder.string(), false},
        {"javascript:alert(1)", false},
        {"about:blank", false},
        {"ftp://example.com/", false},
        {"mailto:someone@example.com", false},
        {"example.com", false},
        {"https://", false},
        {"data:text/html,hi", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orvo::Links::acceptable(c.text).has_value(), c.opened) << c.text;
}
