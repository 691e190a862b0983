#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <sigc++/sigc++.h>
#include <webkit/webkit.h>

namespace orvo {

class Defaults;

// The user's camera and microphone choices per site, one set for the whole
// application (every window, profile and private window), written through to
// the defaults database on every change.
class SitePermissions {
  public:
    enum class Kind { camera, microphone };
    enum class Choice { ask, allow, block };
    // What a page's capture request asks for. Anything the web engine asks
    // that is neither the camera alone nor the microphone alone counts as both.
    enum class CaptureType { camera, microphone, cameraAndMicrophone };
    // The answer to a capture request: leave it to the prompt, grant or deny.
    enum class Decision { prompt, grant, deny };

    static constexpr const char* key = "orvoSitePermissions";

    // The process-wide instance over the standard defaults, made on first use.
    static SitePermissions& shared();

    // Loads the choices stored in `defaults`, which must outlive the instance.
    explicit SitePermissions(Defaults& defaults);
    // The choices of one private window: made there, they stay in memory and
    // apply to that window only; where it has made none, `base` (which must
    // outlive the instance) decides.
    explicit SitePermissions(SitePermissions& base);
    ~SitePermissions();
    SitePermissions(const SitePermissions&) = delete;
    SitePermissions& operator=(const SitePermissions&) = delete;

    // The stored choice; ask when there is none. Hosts are taken exactly as
    // given: "www.example.com" and "example.com" are different sites.
    Choice choice(Kind kind, std::string_view host) const;
    // Stores the choice (ask included, so the entry stays) and writes all choices.
    void set(Choice choice, Kind kind, std::string_view host);
    // One blocked kind denies, all kinds allowed grants, anything else prompts.
    Decision decision(CaptureType type, std::string_view host) const;

    // The capture type of a WebKit request for the camera, the microphone or both.
    static CaptureType captureType(WebKitUserMediaPermissionRequest* request);

    static std::string_view rawValue(Kind kind);
    static std::string_view rawValue(Choice choice);
    static std::optional<Choice> choiceFromRawValue(std::string_view raw);
    // The choices in a stored record's text, by "host|kind" entry; none when
    // any part of it does not decode.
    static std::optional<std::map<std::string, Choice>> decodeChoices(std::string_view text);

    // Whether choices are kept in memory only.
    bool isPrivate() const { return base_ != nullptr; }

    // Emitted after the choices changed, including those of the base.
    sigc::signal<void()>& signalChanged() { return changed_; }

  private:
    static std::string entryKey(Kind kind, std::string_view host);
    void load();

    Defaults* defaults_ = nullptr;
    SitePermissions* base_ = nullptr;
    std::map<std::string, Choice> choices_;
    sigc::signal<void()> changed_;
    sigc::connection baseChanged_;
};

}  // namespace orvo
