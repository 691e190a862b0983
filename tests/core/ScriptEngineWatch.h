#pragma once

namespace orvo::test {

// How many JavaScript engines (global script contexts) this process has
// asked JavaScriptCore for so far. The program's calls to JavaScriptCore's
// entry points that make one are watched: the test program defines them
// itself, and so is called first, and hands each call on to the library.
// The program must export its symbols for this (ENABLE_EXPORTS).
int scriptEnginesMade();

}  // namespace orvo::test
