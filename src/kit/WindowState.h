#pragma once

#include <optional>
#include <string>

#include "platform/Published.h"

namespace orvo {

// The interface state that several views of one window share: the root view
// owns it and hands it to the top bar, the tab column, the page card and the
// notch, which observe and write the fields they are given. Nothing of it is
// stored; a new window or a profile switch starts from these values.
struct WindowState {
    // The address notch is open as a command bar.
    Published<bool> commandOpen{false};
    // The text of the command bar.
    Published<std::string> query;
    // The assistant panel is shown.
    Published<bool> tavviOpen{false};
    // The tab column shows icons only.
    Published<bool> narrow{false};
    // The find bar is shown over the page.
    Published<bool> findOpen{false};
    // A question handed to the assistant panel, which sends it and clears it.
    Published<std::optional<std::string>> pendingQuestion;
};

}  // namespace orvo
