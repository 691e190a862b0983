#include "platform/HeapPolicy.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/MemoryPeak.h"

namespace orvo {
namespace {

constexpr std::size_t pageSize = 4096;
// A page's frame as the renderer and the web engine make it: several
// buffers of a few megabytes each, together more than twice the largest.
const std::vector<std::size_t> frameBuffers = {4u << 20, 4u << 20, 4u << 20, 4u << 20};

long pagesOf(const std::vector<std::size_t>& sizes) {
    std::size_t bytes = 0;
    for (auto size : sizes)
        bytes += size;
    return static_cast<long>(bytes / pageSize);
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Allocates the buffers, writes every page of each, frees them all, and
// returns the page faults that took.
long drawOneFrame() {
    const long before = minorFaults();
    std::vector<volatile unsigned char*> buffers;
    for (auto size : frameBuffers) {
        auto* bytes = static_cast<volatile unsigned char*>(std::malloc(size));
        for (std::size_t at = 0; at < size; at += pageSize)
            bytes[at] = 1;
        buffers.push_back(bytes);
    }
    for (auto* bytes : buffers)
        std::free(const_cast<unsigned char*>(bytes));
    return minorFaults() - before;
}

struct Frames {
    bool policySet = false;
    long first = 0;
    long third = 0;
};

// Draws three frames in a child process of its own (the heap's limits are
// the whole process's), with the policy set first.
Frames framesInChild() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        Frames frames;
        frames.policySet = HeapPolicy::keepFrameMemory();
        frames.first = drawOneFrame();
        drawOneFrame();
        frames.third = drawOneFrame();
        const bool written =
            write(pipeEnds[1], &frames, sizeof frames) == static_cast<ssize_t>(sizeof frames);
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    Frames frames;
    const bool read =
        child > 0 && ::read(pipeEnds[0], &frames, sizeof frames) == static_cast<ssize_t>(sizeof frames);
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    EXPECT_TRUE(read && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return frames;
}

TEST(HeapPolicyTest, ALaterFrameReusesTheMemoryOfTheOneBefore) {
    if (test::addressSanitizer)
        GTEST_SKIP() << "AddressSanitizer's allocator stands in for the C library's: it takes no settings "
                        "(mallopt) and holds freed memory back from reuse, so there is no policy to check";
    const Frames frames = framesInChild();
    ASSERT_TRUE(frames.policySet);
    const long pages = pagesOf(frameBuffers);
    // The first frame takes fresh memory, a fault for each page it writes:
    // the count sees the faults.
    EXPECT_GE(frames.first, pages / 2);
    // The third finds the memory the frames before it freed still there.
    EXPECT_LT(frames.third, pages / 16)
        << "of " << pages << " pages, the first frame faulted " << frames.first;
}

}  // namespace
}  // namespace orvo
