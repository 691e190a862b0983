#pragma once

#include <gtkmm.h>

#include "platform/MainLoop.h"

namespace orvo {

class Updater;
class UpdateAsk;

// The corner of a browser window where the update question appears: once
// the window is first shown, at the second launch or later, while the user
// has never answered, and only for a copy that can update itself, the card
// slides in 4 seconds later. The answer is stored under "autoUpdate"; a yes
// starts one background check.
class UpdateAskPlace : public Gtk::Revealer {
  public:
    static constexpr int leading = 14;
    static constexpr int bottom = 96;
    static constexpr std::chrono::milliseconds delay{4000};

    UpdateAskPlace(bool isPrivate, Updater& updater);
    ~UpdateAskPlace() override;

    // Whether the question card is shown.
    bool askUpdates() const { return get_reveal_child(); }
    void scheduleUpdateAsk();
    void answerUpdates(bool automatic);
    UpdateAsk& card() { return *card_; }

  private:
    bool isPrivate_;
    Updater& updater_;
    UpdateAsk* card_ = nullptr;
    Timer wait_;
    bool scheduled_ = false;
};

}  // namespace orvo
