/*
 * Restores a window's saved size and maximized state, then watches those three properties and
 * saves them as a small JSON record. Each property change restarts a short timer, and write() runs
 * when it expires or when flush() forces it. Reading goes through stored() and decodeFrame(),
 * which write() also uses to find the previous size and to skip a save that would change nothing.
 */
#include "platform/FrameAutosave.h"

#include <chrono>

#include "platform/Records.h"

namespace orvo {

namespace {

// A drag resizes the window many times a second; one write once it rests.
constexpr std::chrono::milliseconds writePause{400};

}  // namespace

FrameAutosave::FrameAutosave(Gtk::Window& window, Defaults& defaults, std::string key)
    : window_(window), defaults_(defaults), key_(std::move(key)) {
    if (auto frame = stored(defaults_, key_)) {
        window_.set_default_size(frame->width, frame->height);
        if (frame->maximized)
            window_.maximize();
    }
    // Connected only after the stored frame is applied, so restoring it does not schedule a write.
    width_ = window_.property_default_width().signal_changed().connect([this] { changed(); });
    height_ = window_.property_default_height().signal_changed().connect([this] { changed(); });
    maximized_ = window_.property_maximized().signal_changed().connect([this] { changed(); });
}

FrameAutosave::~FrameAutosave() {
    // The handlers capture this, and the window lives on after it. A waiting change is not written
    // here; call flush() first to keep it.
    width_.disconnect();
    height_.disconnect();
    maximized_.disconnect();
}

std::optional<FrameAutosave::Frame> FrameAutosave::stored(const Defaults& defaults, std::string_view key) {
    auto data = defaults.dataValue(key);
    if (!data)
        return std::nullopt;
    return decodeFrame(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

std::optional<FrameAutosave::Frame> FrameAutosave::decodeFrame(std::string_view text) {
    auto json = Records::decode(text);
    if (!json || !json->is_object())
        return std::nullopt;
    auto width = Records::integer(*json, "width");
    auto height = Records::integer(*json, "height");
    auto maximized = Records::boolean(*json, "maximized");
    // A size outside what a screen can show is damage, not a choice.
    constexpr std::int64_t largest = 1 << 15;
    // 32768 is still accepted and 32769 is not, which also keeps the casts to int below from
    // losing anything.
    if (!width || !height || !maximized || *width <= 0 || *height <= 0 || *width > largest ||
        *height > largest)
        return std::nullopt;
    return Frame{static_cast<int>(*width), static_cast<int>(*height), *maximized};
}

void FrameAutosave::changed() {
    pause_ = Timer::after(writePause, [this] { write(); });
}

void FrameAutosave::flush() {
    if (pause_.isActive()) {
        pause_.cancel();
        write();
    }
}

void FrameAutosave::write() {
    Frame frame;
    frame.maximized = window_.is_maximized();
    // While maximized the window reports the screen's size; the size to
    // come back to is the one stored before.
    auto previous = stored(defaults_, key_);
    // With 1200 by 800 stored, maximizing saves 1200 by 800 with maximized true, so unmaximizing
    // after a restart returns to that size. With nothing stored, the window's default size is
    // used.
    if (frame.maximized && previous) {
        frame.width = previous->width;
        frame.height = previous->height;
    } else {
        window_.get_default_size(frame.width, frame.height);
    }
    if (frame.width <= 0 || frame.height <= 0)
        return;
    // An empty previous never equals a frame, so the first one is always written.
    if (previous == frame)
        return;
    Records::Json json = Records::Json::object();
    json["width"] = frame.width;
    json["height"] = frame.height;
    json["maximized"] = frame.maximized;
    defaults_.setData(key_, Records::encodeData(json));
}

}  // namespace orvo
