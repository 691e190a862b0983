#include "platform/HeapPolicy.h"

#include <malloc.h>

namespace orvo::HeapPolicy {

bool keepFrameMemory() {
    // Setting either limit stops the C library adjusting the other, so both
    // are set: the heap block size first, as the library would have raised
    // it, then what stays free.
    const bool block = mallopt(M_MMAP_THRESHOLD, static_cast<int>(largestHeapBlock)) == 1;
    const bool kept = mallopt(M_TRIM_THRESHOLD, static_cast<int>(keptFree)) == 1;
    return block && kept;
}

}  // namespace orvo::HeapPolicy
