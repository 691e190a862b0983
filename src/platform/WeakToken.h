#pragma once

#include <memory>

namespace orvo {

// What a callback keeps of the object that set it up: the object while it
// lives, nothing once it has gone. Cheap to copy into any number of callbacks.
template <class T>
class Weak {
  public:
    Weak() = default;

    // The object, or null once it has been destroyed.
    T* get() const {
        const auto cell = cell_.lock();
        return cell ? *cell : nullptr;
    }
    explicit operator bool() const { return !cell_.expired(); }

  private:
    template <class>
    friend class WeakToken;
    explicit Weak(std::weak_ptr<T*> cell) : cell_(std::move(cell)) {}

    std::weak_ptr<T*> cell_;
};

// Held by an object whose callbacks may run after it has gone: asynchronous
// replies, C callbacks, functions stored by other objects. The callbacks
// capture weak() and do nothing once the token has been destroyed or reset.
// Declared last among the members, the token expires before the rest of the
// object is torn down.
//
// A slot on a sigc signal needs no token: a receiver that derives from
// sigc::trackable binds it with sigc::track_obj, and the signal drops the
// slot itself when the receiver goes.
template <class T>
class WeakToken {
  public:
    explicit WeakToken(T* owner) : cell_(std::make_shared<T*>(owner)) {}
    WeakToken(const WeakToken&) = delete;
    WeakToken& operator=(const WeakToken&) = delete;

    Weak<T> weak() const { return Weak<T>(cell_); }
    // Expires every handle now, for an owner that tears down parts of itself
    // in its destructor whose callbacks must already find it gone.
    void reset() { cell_.reset(); }

  private:
    std::shared_ptr<T*> cell_;
};

}  // namespace orvo
