#pragma once

#include "kit/SpringValue.h"

namespace orvo::test {

// Springs started in the scope take ten times as long: a busy machine draws
// a window a few frames a second, which may all miss the middle of a quick
// spring, or come only after its end; ten times slower, the middle lasts
// about a second.
struct SlowSprings {
    SlowSprings() { SpringValue::setSlowMotionForTesting(10); }
    ~SlowSprings() { SpringValue::setSlowMotionForTesting(1); }
    SlowSprings(const SlowSprings&) = delete;
    SlowSprings& operator=(const SlowSprings&) = delete;
};

}  // namespace orvo::test
