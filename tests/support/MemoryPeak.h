#pragma once

#include <cstddef>

namespace orvo::test {

// Whether this program was built with AddressSanitizer, which takes over the
// C library's allocator: freed memory is held back in a quarantine instead of
// being reused, the allocator's settings (mallopt) are not the C library's,
// and an allocation that can't be met ends the program with a report instead
// of throwing std::bad_alloc.
#if defined(__SANITIZE_ADDRESS__)
#define ORVO_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVO_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef ORVO_TEST_ADDRESS_SANITIZER
inline constexpr bool addressSanitizer = true;
#else
inline constexpr bool addressSanitizer = false;
#endif

// The most memory the process held at any time since the peak was made,
// above what it held then. In a normal build that is the kernel's count of
// the process's resident memory, so the allocator's own overhead counts too.
// Under AddressSanitizer, whose quarantine keeps freed memory resident, it is
// the bytes handed out by the allocator and not yet given back, counted at
// every allocation and release; one peak is measured at a time.
class MemoryPeak {
  public:
    MemoryPeak();
    MemoryPeak(const MemoryPeak&) = delete;
    MemoryPeak& operator=(const MemoryPeak&) = delete;

    std::size_t above() const;

  private:
    long long before_ = 0;
};

}  // namespace orvo::test
