#pragma once

#include <utility>

#include <glib-object.h>

namespace orvo {

// Owns one reference to a GObject and drops it when destroyed. Copying takes
// another reference. Made only by saying how the reference is had: adopt()
// takes over the one a call returned to the caller, ref() adds a new one to an
// object someone else owns, sink() claims a floating one.
template <class T>
class GRef {
  public:
    GRef() = default;
    ~GRef() { reset(); }
    GRef(const GRef& other) : object_(other.object_) {
        if (object_)
            g_object_ref(object_);
    }
    GRef(GRef&& other) noexcept : object_(other.release()) {}
    GRef& operator=(GRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    static GRef adopt(T* object) { return GRef(object); }
    static GRef ref(T* object) { return GRef(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }
    static GRef sink(T* object) {
        return GRef(object ? static_cast<T*>(g_object_ref_sink(object)) : nullptr);
    }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Gives the reference to the caller, who now drops it.
    T* release() { return std::exchange(object_, nullptr); }
    void reset() {
        if (T* object = release())
            g_object_unref(object);
    }

  private:
    explicit GRef(T* object) : object_(object) {}

    T* object_ = nullptr;
};

}  // namespace orvo
