#pragma once

#include <cstddef>

// How the process's heap hands freed memory back to the system.
//
// Drawing on the processor, GTK makes the picture it draws a frame into, and
// the web engine the copy of its page that a frame shows, afresh for every
// frame: a few megabytes each for a frame of the page, freed once the frame
// is on the screen. By default the C library gives the free memory at the top
// of its heap back to the system once it is more than twice the largest
// block it has handed out, which the buffers of one such frame together
// pass. Every frame of the page then takes its memory from the system anew,
// and the UI thread stops on a page fault for each page it first writes,
// which costs more than the drawing itself where faults are dear (in virtual
// machines, several times over). Keeping that much free at the top of the
// heap lets the next frame reuse it.
namespace orvo::HeapPolicy {

// Blocks up to this size come from the heap, larger ones straight from the
// system: the C library's own ceiling when it adjusts the limit itself, and
// above a frame of a whole 3840 by 2160 screen (31.6 MiB).
constexpr std::size_t largestHeapBlock = 32u << 20;
// Free memory up to this much stays at the top of the heap for reuse.
constexpr std::size_t keptFree = 64u << 20;

// Sets both for the whole process; call it first thing in main, before
// other threads start. Returns whether the C library took both.
bool keepFrameMemory();

}  // namespace orvo::HeapPolicy
