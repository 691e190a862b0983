#pragma once

#include <functional>
#include <map>
#include <string>

#include <sigc++/sigc++.h>

namespace orvo {

// The in-process notification bus: posts named notifications to every
// receiver. A receiver that derives from sigc::trackable and is bound with
// sigc::mem_fun is dropped when it dies, so the bus holds it weakly.
class NotificationBus {
  public:
    static NotificationBus& shared();

    sigc::connection observe(const std::string& name, sigc::slot<void()> slot);
    void post(const std::string& name);

  private:
    std::map<std::string, sigc::signal<void()>> signals_;
};

}  // namespace orvo
