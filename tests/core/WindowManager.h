#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace orvo::test {

// Openbox managing the windows of this test's display while the object
// lives, for what shows only under a window manager: windows in frames, the
// keyboard given out by the manager as windows come and go. Start it before
// the test opens its windows, so it manages them from their first showing,
// as a desktop does.
//
// Only on a display of the test process's own (ORVO_TEST_OWN_DISPLAY, as the
// test command runs them): on a shared one it would take over the windows of
// other tests. Where it cannot run, running() is false and trouble() says
// why, for the test to skip with.
class WindowManager {
  public:
    // Starts openbox and waits until it manages the screen.
    WindowManager();
    // Stops it and waits until it has let go of the screen.
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& trouble() const { return trouble_; }

  private:
    pid_t pid_ = -1;
    std::string trouble_;
};

// Where a case runs, for a case run on both: on the bare display, or under
// openbox (a WindowManager started before its windows open).
enum class Desk { bare, openbox };

// "Bare" or "Openbox", to name a case by.
std::string deskName(const testing::TestParamInfo<Desk>& info);

// The cases of `Fixture` run on the desk of their parameter: under openbox
// the manager starts before the fixture opens its windows, and the
// fixture's window (its `window_`) goes before the manager that holds it.
template <class Fixture>
class OnDesk : public Fixture, public testing::WithParamInterface<Desk> {
  protected:
    void SetUp() override {
        if (GetParam() == Desk::openbox) {
            manager_ = std::make_unique<WindowManager>();
            if (!manager_->running())
                GTEST_SKIP() << "no window manager: " << manager_->trouble();
        }
        Fixture::SetUp();
    }
    ~OnDesk() override {
        if (this->window_)
            this->window_->destroy();
        this->window_.reset();
    }

    std::unique_ptr<WindowManager> manager_;
};

}  // namespace orvo::test
