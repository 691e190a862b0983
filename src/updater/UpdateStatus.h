#pragma once

#include <string>

#include "updater/Updater.h"

namespace orvo {

// What the settings show for an updater state: the status line and the one
// button beside it.
struct UpdateStatus {
    enum class Button { checkNow, restartToUpdate };

    std::string line;
    Button button = Button::checkNow;
    // False only while a check runs.
    bool enabled = true;

    static UpdateStatus of(const Updater::State& state);
    // The button's title.
    static const char* title(Button button);

    bool operator==(const UpdateStatus&) const = default;
};

}  // namespace orvo
