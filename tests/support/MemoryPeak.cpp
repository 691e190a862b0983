#include "support/MemoryPeak.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>

#ifdef ORVO_TEST_ADDRESS_SANITIZER

// The allocator's own interface; GCC installs no header for it.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}

namespace orvo::test {
namespace {

// What was handed out less what came back since the hooks went in, which
// goes below zero when memory from before is given back, and its highest.
std::atomic<long long> held{0};
std::atomic<long long> highest{0};

void onAllocated(const volatile void*, std::size_t size) {
    const long long now = held.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    long long top = highest.load();
    while (now > top && !highest.compare_exchange_weak(top, now)) {
    }
}

// Called before the block is released, while its size can still be read.
void onFreed(const volatile void* block) {
    if (block)
        held.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(block)));
}

}  // namespace

MemoryPeak::MemoryPeak() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onAllocated, onFreed) != 0;
    if (!installed)
        std::abort();
    before_ = held.load();
    highest.store(before_);
}

std::size_t MemoryPeak::above() const {
    return static_cast<std::size_t>(std::max(0LL, highest.load() - before_));
}

}  // namespace orvo::test

#else

namespace orvo::test {
namespace {

long long statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field))
            return std::stoll(line.substr(field.size())) * 1024;
    return 0;
}

}  // namespace

MemoryPeak::MemoryPeak() : before_(statusBytes("VmRSS:")) {
    // Sets the kernel's peak of the process's resident memory back to what
    // it holds now.
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::size_t MemoryPeak::above() const {
    return static_cast<std::size_t>(std::max(0LL, statusBytes("VmHWM:") - before_));
}

}  // namespace orvo::test

#endif
