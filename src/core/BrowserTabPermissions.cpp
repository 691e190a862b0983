#include <memory>

#include "core/BrowserTab.h"
#include "core/SiteData.h"
#include "core/SitePermissions.h"
#include "platform/GObjectRef.h"
#include "platform/SharedInstance.h"

// Camera and microphone requests, decided by the user's choice for the site
// or, when there is none, by asking.
namespace orvo {
namespace {

// Denies the request when it is dropped unanswered, so a prompt that goes
// away without an answer never leaves the page waiting.
class PendingRequest {
  public:
    explicit PendingRequest(WebKitPermissionRequest* request)
        : request_(GRef<WebKitPermissionRequest>::ref(request)) {}
    ~PendingRequest() {
        if (!answered_)
            webkit_permission_request_deny(request_.get());
    }
    PendingRequest(const PendingRequest&) = delete;
    PendingRequest& operator=(const PendingRequest&) = delete;

    void answer(bool allow) {
        if (answered_)
            return;
        answered_ = true;
        if (allow)
            webkit_permission_request_allow(request_.get());
        else
            webkit_permission_request_deny(request_.get());
    }

  private:
    GRef<WebKitPermissionRequest> request_;
    bool answered_ = false;
};

}  // namespace

BrowserTab::MediaPrompt& BrowserTab::mediaPrompt() {
    static SharedInstance<MediaPrompt> prompt([] { return std::make_unique<MediaPrompt>(); });
    return prompt.get();
}

void BrowserTab::setMediaPrompt(MediaPrompt prompt) {
    mediaPrompt() = std::move(prompt);
}

gboolean BrowserTab::onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
    return static_cast<BrowserTab*>(self)->decidePermission(request);
}

bool BrowserTab::decidePermission(WebKitPermissionRequest* request) {
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request))
        return false;
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // Screen sharing is not a camera or microphone request; the engine's own
    // answer (deny) stands.
    if (webkit_user_media_permission_is_for_display_device(media))
        return false;
    const bool camera = webkit_user_media_permission_is_for_video_device(media);
    const bool microphone = webkit_user_media_permission_is_for_audio_device(media);
    // The engine does not say which origin asks; the page's own is the main
    // frame's, which is the one the user sees and chooses for.
    const auto page = pageUrl();
    const std::string host = page ? page->host().value_or("") : "";

    SitePermissions& permissions = sitePermissions ? *sitePermissions : SitePermissions::shared();
    switch (permissions.decision(SitePermissions::captureType(media), host)) {
        case SitePermissions::Decision::deny:
            webkit_permission_request_deny(request);
            return true;
        case SitePermissions::Decision::grant:
            webkit_permission_request_allow(request);
            return true;
        case SitePermissions::Decision::prompt:
            break;
    }
    auto pending = std::make_shared<PendingRequest>(request);
    if (mediaPrompt())
        mediaPrompt()(*webView_, host, camera, microphone, [pending](bool allow) { pending->answer(allow); });
    return true;
}

void BrowserTab::clearSiteData(const std::string& host, std::function<void(bool cleared)> done) {
    SiteData::clear(session_.get(), host, [life = life_.weak(), done = std::move(done)](bool cleared) {
        if (life.get() && done)
            done(cleared);
    });
}

void BrowserTab::holdsSiteData(const std::string& host, std::function<void(bool holds)> done) const {
    SiteData::holdsStoredData(session_.get(), host, [life = life_.weak(), done = std::move(done)](bool holds) {
        if (life.get() && done)
            done(holds);
    });
}

}  // namespace orvo
