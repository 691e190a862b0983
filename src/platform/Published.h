#pragma once

#include <utility>

#include <sigc++/sigc++.h>

namespace orvo {

// A published field: a value with a signal emitted after every write, so an
// observer that reads the field in its slot sees the new value.
template <class T>
class Published {
  public:
    Published() = default;
    explicit Published(T initial) : value_(std::move(initial)) {}

    const T& get() const { return value_; }
    operator const T&() const { return value_; }

    void set(T value) {
        value_ = std::move(value);
        changed_.emit();
    }
    // Writes only when the value differs; returns whether it wrote.
    bool update(T value) {
        if (value_ == value)
            return false;
        set(std::move(value));
        return true;
    }

    // Changes the value in place, for a large value of which a little
    // changes, then emits.
    template <class Change>
    void modify(Change change) {
        change(value_);
        changed_.emit();
    }

    sigc::signal<void()>& signalChanged() { return changed_; }

  private:
    T value_{};
    sigc::signal<void()> changed_;
};

}  // namespace orvo
