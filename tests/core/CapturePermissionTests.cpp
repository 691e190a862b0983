/*
 * Has a real web view load a page that calls getUserMedia, and checks that the choices stored for
 * the site settle the request. A test stores its choices first and then calls request(), which
 * turns the main loop until the page writes the outcome into its title. Meanwhile the permission
 * handler notes the host, the capture type and the decision in the fixture, where the test reads
 * them afterwards.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <webkit/webkit.h>

#include "core/SitePermissions.h"
#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "platform/Url.h"
#include "support/Limits.h"
#include "support/TestServer.h"

using namespace orvo;
using namespace std::chrono_literals;
using Kind = SitePermissions::Kind;
using Choice = SitePermissions::Choice;

namespace {

// A bare web view whose capture requests are answered the way a tab answers
// them: with the site's stored decision for the host of the requesting page.
class CaptureRequest : public testing::Test {
  protected:
    void SetUp() override {
        // The stored choices are wiped before the permissions object is built on the same
        // defaults, so a choice from an earlier test can't settle this one's request.
        Defaults::standard().remove(SitePermissions::key);
        permissions_.emplace(Defaults::standard());
        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_enable_media_stream(settings, TRUE);
        // Mock devices let a granted request succeed on a machine that has no camera or
        // microphone.
        webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
        // Sinking the floating reference makes the fixture an owner of the view beside the window,
        // so TearDown can destroy the window first and release the view after it.
        view_ = WEBKIT_WEB_VIEW(
            g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr)));
        g_object_unref(settings);
        g_signal_connect(view_, "permission-request", G_CALLBACK(&CaptureRequest::onPermissionRequest), this);
        // WebKit holds capture requests back while the page is not visible.
        window_ = GTK_WINDOW(gtk_window_new());
        gtk_window_set_child(window_, GTK_WIDGET(view_));
        gtk_window_present(window_);
    }
    void TearDown() override {
        gtk_window_destroy(window_);
        g_object_unref(view_);
    }

    static gboolean onPermissionRequest(WebKitWebView* view,
                                        WebKitPermissionRequest* request,
                                        gpointer data) {
        auto* self = static_cast<CaptureRequest*>(data);
        // FALSE leaves any other kind of request to WebKit's default handling.
        if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request))
            return FALSE;
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        const auto url = Url::parse(webkit_web_view_get_uri(view));
        // An address that can't be parsed or has no host is noted as an empty string, so host_
        // holds a value when it is dereferenced below.
        self->host_ = url ? url->host().value_or("") : "";
        self->type_ = SitePermissions::captureType(media);
        self->decision_ = self->permissions_->decision(*self->type_, *self->host_);
        // Nobody is there to answer a prompt, so an open question is refused like a block. The
        // page sees no difference; tests tell the two apart by decision_.
        if (*self->decision_ == SitePermissions::Decision::grant)
            webkit_permission_request_allow(request);
        else
            webkit_permission_request_deny(request);
        return TRUE;
    }

    // Loads a page that asks for the given media and reports the outcome in
    // its title.
    std::string request(const std::string& constraints) {
        // The constraints are pasted in as JavaScript source. A refusal arrives through the
        // promise's catch, and a call that throws at once through the outer try, so either one
        // changes the title and ends the wait.
        server_.serve("/call", 200, "text/html",
                      "<html><head><title>waiting</title></head><body><script>"
                      "try { navigator.mediaDevices.getUserMedia(" +
                          constraints +
                          ")"
                          ".then(s => { document.title = 'granted ' + s.getTracks().length; })"
                          ".catch(e => { document.title = 'refused ' + e.name; });"
                          "} catch (e) { document.title = 'threw ' + e; }"
                          "</script></body></html>");
        webkit_web_view_load_uri(view_, server_.url("/call").c_str());
        std::string title;
        runMainLoopUntil(
            [&] {
                // A null title and the initial "waiting" both mean there is no outcome yet. The
                // last title seen is returned even when time runs out, and the caller's comparison
                // then shows how far the page got.
                const char* t = webkit_web_view_get_title(view_);
                title = t ? t : "";
                return !title.empty() && title != "waiting";
            },
            test::patience);
        return title;
    }

    test::TestServer server_;
    std::optional<SitePermissions> permissions_;
    WebKitWebView* view_ = nullptr;
    GtkWindow* window_ = nullptr;
    // These three stay empty until the handler runs, so a request that never reached it fails the
    // comparisons instead of matching a default value.
    std::optional<std::string> host_;
    std::optional<SitePermissions::CaptureType> type_;
    std::optional<SitePermissions::Decision> decision_;
};

}  // namespace

TEST_F(CaptureRequest, AllowedCameraIsGrantedWithThePagesHost) {
    permissions_->set(Choice::allow, Kind::camera, "127.0.0.1");
    // The number counts the tracks in the stream: video alone gives one.
    EXPECT_EQ(request("{video: true}"), "granted 1");
    EXPECT_EQ(host_, "127.0.0.1");
    EXPECT_EQ(type_, SitePermissions::CaptureType::camera);
    EXPECT_EQ(decision_, SitePermissions::Decision::grant);
}

TEST_F(CaptureRequest, BlockedMicrophoneDeniesACombinedRequest) {
    permissions_->set(Choice::allow, Kind::camera, "127.0.0.1");
    // One blocked device refuses the whole request; the page doesn't get a stream with only the
    // allowed camera.
    permissions_->set(Choice::block, Kind::microphone, "127.0.0.1");
    EXPECT_EQ(request("{video: true, audio: true}"), "refused NotAllowedError");
    EXPECT_EQ(type_, SitePermissions::CaptureType::cameraAndMicrophone);
    EXPECT_EQ(decision_, SitePermissions::Decision::deny);
}

TEST_F(CaptureRequest, ChoiceForAnotherHostLeavesTheQuestionOpen) {
    permissions_->set(Choice::allow, Kind::microphone, "localhost");
    EXPECT_EQ(request("{audio: true}"), "refused NotAllowedError");
    EXPECT_EQ(host_, "127.0.0.1");
    EXPECT_EQ(type_, SitePermissions::CaptureType::microphone);
    EXPECT_EQ(decision_, SitePermissions::Decision::prompt);
}
