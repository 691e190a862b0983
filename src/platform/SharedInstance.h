#pragma once

#include <functional>
#include <memory>

namespace orvo {

// The one instance of a process-wide object (the defaults database, the
// profile list and the like), made on first use. Every such instance is
// listed in one place, so a test program can drop them all between its cases
// and the next case starts from what is on disk, as a new process would.
class SharedInstanceBase {
  public:
    // Drops every process-wide instance made so far, newest first, so that
    // an instance goes before the ones it was made from. Nothing may hold on
    // to an instance across the call.
    static void resetAllForTesting();

  protected:
    SharedInstanceBase() = default;
    ~SharedInstanceBase() = default;
    SharedInstanceBase(const SharedInstanceBase&) = delete;
    SharedInstanceBase& operator=(const SharedInstanceBase&) = delete;

    // Called once the instance is made, and once it is dropped.
    void made();
    void dropped();

  private:
    virtual void drop() = 0;
};

// What happens to an instance when the process exits: destroyed with the
// other statics, or kept, for an instance that may still be used while the
// process tears down.
enum class AtExit { destroy, keep };

// Used as a function-local static: `static SharedInstance<T> s([] { ... });`.
template <class T>
class SharedInstance final : private SharedInstanceBase {
  public:
    explicit SharedInstance(std::function<std::unique_ptr<T>()> make, AtExit atExit = AtExit::destroy)
        : make_(std::move(make)), atExit_(atExit) {}
    ~SharedInstance() {
        if (atExit_ == AtExit::keep)
            static_cast<void>(instance_.release());
    }

    T& get() {
        if (!instance_) {
            instance_ = make_();
            made();
        }
        return *instance_;
    }

  private:
    void drop() override {
        // Taken out first, so that whatever the destructor calls makes a
        // new instance rather than reaching the one going away.
        auto gone = std::move(instance_);
        dropped();
        gone.reset();
    }

    std::function<std::unique_ptr<T>()> make_;
    AtExit atExit_;
    std::unique_ptr<T> instance_;
};

}  // namespace orvo
