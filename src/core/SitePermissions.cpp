/*
 * Keeps camera and microphone choices by host and turns them into an answer to a page's capture
 * request. An instance stands either on a defaults database, which it reads once when made and
 * rewrites in full on each set, or on another instance, which it asks when it has no entry of its
 * own. The decision for a request is built from choice, so it follows the same fallback. Changes
 * are announced through one signal, which a dependent instance passes on from its base.
 */
#include "core/SitePermissions.h"

#include <nlohmann/json.hpp>

#include "platform/Defaults.h"
#include "platform/Records.h"
#include "platform/SharedInstance.h"

namespace orvo {

SitePermissions& SitePermissions::shared() {
    static SharedInstance<SitePermissions> instance(
        [] { return std::make_unique<SitePermissions>(Defaults::standard()); });
    return instance.get();
}

SitePermissions::SitePermissions(Defaults& defaults) : defaults_(&defaults) {
    load();
}

SitePermissions::SitePermissions(SitePermissions& base) : base_(&base) {
    // Passed on even when an entry of this instance hides the base's change, so listeners should
    // ask again rather than assume a different answer.
    baseChanged_ = base.signalChanged().connect([this] { changed_.emit(); });
}

SitePermissions::~SitePermissions() {
    // The slot captures `this` and the base lives longer, so a connection left in place would call
    // into a destroyed object. Without a base the connection is empty and this does nothing.
    baseChanged_.disconnect();
}

std::string_view SitePermissions::rawValue(Kind kind) {
    switch (kind) {
        case Kind::camera:
            return "camera";
        case Kind::microphone:
            return "microphone";
    }
    return "camera";
}

// These words are what the stored record holds. Changing one makes records that contain the old
// word undecodable as a whole.
std::string_view SitePermissions::rawValue(Choice choice) {
    switch (choice) {
        case Choice::ask:
            return "ask";
        case Choice::allow:
            return "allow";
        case Choice::block:
            return "block";
    }
    return "ask";
}

std::optional<SitePermissions::Choice> SitePermissions::choiceFromRawValue(std::string_view raw) {
    for (Choice choice : {Choice::ask, Choice::allow, Choice::block})
        if (rawValue(choice) == raw)
            return choice;
    return std::nullopt;
}

// The camera entry of "example.com" is "example.com|camera".
std::string SitePermissions::entryKey(Kind kind, std::string_view host) {
    std::string entry(host);
    entry += '|';
    entry += rawValue(kind);
    return entry;
}

void SitePermissions::load() {
    const auto data = defaults_->dataValue(key);
    if (!data)
        return;
    // A record that does not decode leaves `choices_` empty, as a missing one does.
    if (auto decoded =
            decodeChoices(std::string_view(reinterpret_cast<const char*>(data->data()), data->size())))
        choices_ = std::move(*decoded);
}

std::optional<std::map<std::string, SitePermissions::Choice>> SitePermissions::decodeChoices(
    std::string_view text) {
    const auto json = Records::decode(text);
    if (!json || !json->is_object())
        return std::nullopt;
    // All or nothing: one bad member makes the whole record unreadable.
    std::map<std::string, Choice> decoded;
    for (const auto& [entry, value] : json->items()) {
        if (!value.is_string())
            return std::nullopt;
        const auto choice = choiceFromRawValue(value.get<std::string>());
        if (!choice)
            return std::nullopt;
        decoded.emplace(entry, *choice);
    }
    return decoded;
}

SitePermissions::Choice SitePermissions::choice(Kind kind, std::string_view host) const {
    // An own entry wins even when it is ask: if the base allows the camera and a private window
    // has set ask, the result is ask.
    const auto it = choices_.find(entryKey(kind, host));
    if (it != choices_.end())
        return it->second;
    return base_ ? base_->choice(kind, host) : Choice::ask;
}

void SitePermissions::set(Choice choice, Kind kind, std::string_view host) {
    // Stored before the signal goes out, so a listener that calls choice already sees the new
    // value.
    choices_[entryKey(kind, host)] = choice;
    if (!defaults_) {
        changed_.emit();
        return;
    }
    Records::Json object = Records::Json::object();
    for (const auto& [entry, value] : choices_)
        object[entry] = std::string(rawValue(value));
    defaults_->setData(key, Records::encodeData(object));
    changed_.emit();
}

SitePermissions::Decision SitePermissions::decision(CaptureType type, std::string_view host) const {
    bool allAllowed = true;
    // Returns whether the kind is blocked and, as a side effect, clears `allAllowed` unless the
    // kind is allowed. With the camera on allow and the microphone on ask, nothing is blocked but
    // `allAllowed` is false, so the decision is prompt.
    auto consider = [&](Kind kind) {
        const Choice c = choice(kind, host);
        allAllowed = allAllowed && c == Choice::allow;
        return c == Choice::block;
    };
    bool blocked = false;
    switch (type) {
        case CaptureType::camera:
            blocked = consider(Kind::camera);
            break;
        case CaptureType::microphone:
            blocked = consider(Kind::microphone);
            break;
        case CaptureType::cameraAndMicrophone:
            blocked = consider(Kind::camera);
            blocked = consider(Kind::microphone) || blocked;
            break;
    }
    if (blocked)
        return Decision::deny;
    return allAllowed ? Decision::grant : Decision::prompt;
}

SitePermissions::CaptureType SitePermissions::captureType(WebKitUserMediaPermissionRequest* request) {
    const bool video = webkit_user_media_permission_is_for_video_device(request);
    const bool audio = webkit_user_media_permission_is_for_audio_device(request);
    if (video && !audio)
        return CaptureType::camera;
    if (audio && !video)
        return CaptureType::microphone;
    // Also reached when neither flag is set; a grant then needs both kinds allowed.
    return CaptureType::cameraAndMicrophone;
}

}  // namespace orvo
