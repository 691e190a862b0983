/*
 * Checks two lifetime helpers: weak handles that expire with their owner, and a holder that owns
 * one GObject reference. The handle test runs the same callbacks before and after the owner dies.
 * The holder tests mostly put the holder in an inner scope and watch the object from outside it,
 * so that the count after the scope shows what the destructor gave back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <glib-object.h>

#include "platform/GObjectRef.h"
#include "platform/WeakToken.h"

using namespace orvo;

namespace {

// life is the last member and so is destroyed first: handles expire before the rest of the owner
// goes.
struct Owner {
    int calls = 0;
    WeakToken<Owner> life{this};
};

// A plain GObject whose finalization the test can see.
struct Watched {
    GObject* object;
    GObject* alive;  // cleared by GObject when the object is finalized

    explicit Watched(GObject* made) : object(made), alive(made) {
        // GObject will write null to the address of alive, so a Watched must not move.
        g_object_add_weak_pointer(object, reinterpret_cast<gpointer*>(&alive));
    }
    ~Watched() {
        // Unregisters while the object still lives; otherwise GObject would later write into a
        // destroyed Watched.
        if (alive)
            g_object_remove_weak_pointer(alive, reinterpret_cast<gpointer*>(&alive));
    }
    unsigned refs() const { return alive ? alive->ref_count : 0; }
};

}  // namespace

TEST(WeakToken, HandlesReachTheOwnerOnlyWhileItLives) {
    std::vector<std::function<void()>> callbacks;
    Weak<Owner> kept;
    {
        auto owner = std::make_unique<Owner>();
        kept = owner->life.weak();
        // Each callback carries a handle of its own, so two calls are counted.
        for (int i = 0; i < 2; ++i)
            callbacks.push_back([life = owner->life.weak()] {
                if (auto* self = life.get())
                    ++self->calls;
            });
        for (auto& call : callbacks)
            call();
        EXPECT_EQ(owner->calls, 2);
        EXPECT_EQ(kept.get(), owner.get());
        EXPECT_TRUE(kept);
    }
    EXPECT_EQ(kept.get(), nullptr);
    EXPECT_FALSE(kept);
    for (auto& call : callbacks)
        call();  // would touch freed memory if the handle did not expire
    EXPECT_FALSE(Weak<Owner>());
}

TEST(WeakToken, ResetExpiresHandlesBeforeTheOwnerGoes) {
    Owner owner;
    const auto handle = owner.life.weak();
    // After a reset, handles taken earlier are empty, and so are those taken afterwards.
    owner.life.reset();
    EXPECT_EQ(handle.get(), nullptr);
    EXPECT_EQ(owner.life.weak().get(), nullptr);
}

TEST(GRef, AdoptTakesOverTheCallersReference) {
    // A new GObject starts with one reference. adopt keeps the count at 1, so the holder's end
    // finalizes the object.
    Watched watched(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    {
        auto ref = GRef<GObject>::adopt(watched.object);
        EXPECT_EQ(watched.refs(), 1u);
        EXPECT_EQ(ref.get(), watched.object);
        EXPECT_TRUE(ref);
    }
    EXPECT_EQ(watched.alive, nullptr);
}

TEST(GRef, RefCopyAndMoveCountReferences) {
    Watched watched(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    {
        auto first = GRef<GObject>::ref(watched.object);
        EXPECT_EQ(watched.refs(), 2u);
        GRef<GObject> copy = first;
        EXPECT_EQ(watched.refs(), 3u);
        GRef<GObject> moved = std::move(copy);
        EXPECT_EQ(watched.refs(), 3u);
        EXPECT_FALSE(copy);       // a moved-from holder is empty
        moved = GRef<GObject>();  // assigning over a holder drops what it held
        EXPECT_EQ(watched.refs(), 2u);
        first.reset();
        EXPECT_EQ(watched.refs(), 1u);
        // Resetting an empty holder must not drop a second reference; the one left belongs to the
        // test.
        first.reset();
        EXPECT_EQ(watched.refs(), 1u);
    }
    EXPECT_EQ(watched.refs(), 1u);
    g_object_unref(watched.object);
    EXPECT_EQ(watched.alive, nullptr);
}

TEST(GRef, ReleaseHandsTheReferenceBack) {
    Watched watched(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    GObject* released = nullptr;
    {
        auto ref = GRef<GObject>::adopt(watched.object);
        // Empties the holder without lowering the count, so the test has to unref the object.
        released = ref.release();
        EXPECT_FALSE(ref);
    }
    EXPECT_EQ(released, watched.object);
    EXPECT_EQ(watched.refs(), 1u);
    g_object_unref(released);
    EXPECT_EQ(watched.alive, nullptr);
}

TEST(GRef, SinkClaimsAFloatingReference) {
    Watched watched(G_OBJECT(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr)));
    ASSERT_TRUE(g_object_is_floating(watched.object));
    {
        // A floating object already counts 1. Sinking claims that reference instead of adding one,
        // so the count stays at 1.
        auto ref = GRef<GObject>::sink(watched.object);
        EXPECT_FALSE(g_object_is_floating(watched.object));
        EXPECT_EQ(watched.refs(), 1u);
    }
    EXPECT_EQ(watched.alive, nullptr);
}

TEST(GRef, EmptyHoldersHoldNothing) {
    EXPECT_FALSE(GRef<GObject>());
    EXPECT_FALSE(GRef<GObject>::ref(nullptr));
    EXPECT_FALSE(GRef<GObject>::adopt(nullptr));
    EXPECT_EQ(GRef<GObject>().release(), nullptr);
}
