/*
 * Plays the camera question through from page to answer: a page from the loopback asks for a video
 * stream as it loads, the test answers the dialog, and the page writes the outcome into its title.
 * The fixture prepares mock capture devices, the stored choices and the prompt before a tab is
 * made. Each test then waits for the dialog, responds to it and waits for the title to change from
 * "waiting".
 */
#include <gtest/gtest.h>

#include <adwaita.h>

#include "../core/TabFixture.h"
#include "core/SitePermissions.h"
#include "window/MediaPermissionPrompt.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

class MediaPermissionPromptTest : public test::TabFixture {
  protected:
    MediaPermissionPromptTest() {
        adw_init();
        webkit_settings_set_enable_mock_capture_devices(configuration.settings(), TRUE);
        // The permissions are shared by the whole process, so they are put back to ask; a choice
        // stored earlier could settle the request without a dialog.
        for (auto kind : {SitePermissions::Kind::camera, SitePermissions::Kind::microphone})
            SitePermissions::shared().set(SitePermissions::Choice::ask, kind, "127.0.0.1");
        MediaPermissionPrompt::install();
        server.serve("/call", 200, "text/html",
                     "<html><head><title>waiting</title></head><body><script>"
                     "navigator.mediaDevices.getUserMedia({video: true})"
                     ".then(s => { document.title = 'granted ' + s.getTracks().length; })"
                     ".catch(e => { document.title = 'refused ' + e.name; });"
                     "</script></body></html>");
    }
    ~MediaPermissionPromptTest() override { BrowserTab::setMediaPrompt(nullptr); }

    // Returns the visible message dialog, or null. The model hands out a reference for each item,
    // which is released in the loop, so the result is a borrowed pointer that is good only while
    // the dialog is open.
    static AdwMessageDialog* openDialog() {
        AdwMessageDialog* found = nullptr;
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
            auto* window = static_cast<GObject*>(g_list_model_get_item(toplevels, i));
            if (ADW_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window)))
                found = ADW_MESSAGE_DIALOG(window);
            g_object_unref(window);
        }
        return found;
    }

    bool ended(BrowserTab& tab) {
        return waitUntil(
            [&] { return tab.title().starts_with("granted") || tab.title().starts_with("refused"); });
    }
};

TEST_F(MediaPermissionPromptTest, NamesTheSiteOverThePagesWindowAndAllowsThisRequest) {
    BrowserTab& tab = makeTab("/call");
    ASSERT_TRUE(waitUntil([] { return openDialog() != nullptr; }));
    AdwMessageDialog* dialog = openDialog();
    EXPECT_EQ(std::string(adw_message_dialog_get_heading(dialog)), "Use your camera?");
    EXPECT_EQ(std::string(adw_message_dialog_get_body(dialog)),
              "\u201C127.0.0.1\u201D wants to use your camera.");
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(window.gobj()));
    adw_message_dialog_response(dialog, "allow");
    gtk_window_close(GTK_WINDOW(dialog));
    ASSERT_TRUE(ended(tab));
    EXPECT_EQ(tab.title(), "granted 1");
    EXPECT_EQ(SitePermissions::shared().choice(SitePermissions::Kind::camera, "127.0.0.1"),
              SitePermissions::Choice::ask)
        << "the answer holds for this request only";
}

TEST_F(MediaPermissionPromptTest, BlockAndClosingRefuse) {
    for (const char* response : {"block", "close"}) {
        BrowserTab& tab = makeTab("/call");
        ASSERT_TRUE(waitUntil([] { return openDialog() != nullptr; }));
        AdwMessageDialog* dialog = openDialog();
        // A button answers and then closes the dialog, which answers again
        // with the close response; only the first answer counts.
        if (std::string(response) != "close")
            adw_message_dialog_response(dialog, response);
        gtk_window_close(GTK_WINDOW(dialog));
        ASSERT_TRUE(ended(tab)) << response;
        EXPECT_EQ(tab.title(), "refused NotAllowedError") << response;
        // The old dialog has to be gone before the next round, or openDialog could find it in
        // place of the new one.
        ASSERT_TRUE(waitUntil([] { return openDialog() == nullptr; }));
    }
}

}  // namespace
