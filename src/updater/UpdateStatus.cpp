/*
 * Turns an updater state into the text and button shown for it, without keeping anything. Cases
 * that name only the line take the struct's defaults, an enabled "Check Now" button.
 */
#include "updater/UpdateStatus.h"

namespace orvo {

UpdateStatus UpdateStatus::of(const Updater::State& state) {
    using Kind = Updater::State::Kind;
    switch (state.kind) {
        case Kind::available:
            return {"Orvo " + state.text + " is available."};
        case Kind::downloading:
            return {"Downloading Orvo " + state.text + "\u2026"};
        case Kind::ready:
            return {"Orvo " + state.text + " is ready. Restart to finish.", Button::restartToUpdate};
        case Kind::failed:
            return {state.text};
        case Kind::checking:
            return {"Checking\u2026", Button::checkNow, false};
        case Kind::upToDate:
            return {"Orvo is up to date."};
        case Kind::idle:
            break;
    }
    // Reached by idle, which leaves the switch above; the other kinds return inside it.
    return {"Orvo checks for updates on its own."};
}

const char* UpdateStatus::title(Button button) {
    return button == Button::restartToUpdate ? "Restart to Update" : "Check Now";
}

}  // namespace orvo
