#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace orvo {

// Writes to disk on a thread of its own, one at a time, in the order they
// were handed in, so that the main loop never waits for the disk and a later
// write of a file is never overtaken by an earlier one of the same file.
//
// A write runs while the caller goes on, so it must capture only what it
// owns: copies of plain data, never widgets, stores or `this`. It must not
// throw; a failure is its own to report.
class WriteQueue {
  public:
    // The process's queue. Whatever is handed to it is written before the
    // process exits normally.
    static WriteQueue& shared();

    WriteQueue() = default;
    // Finishes every write handed in, then stops the thread.
    ~WriteQueue();
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    void add(std::function<void()> write);
    // Waits until every write handed in before the call is done: before the
    // process or a store goes, nothing it handed in is lost.
    void finish();

  private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::function<void()>> waiting_;
    std::uint64_t added_ = 0;
    std::uint64_t written_ = 0;
    bool stopping_ = false;
    // Started with the first write.
    std::thread thread_;
};

}  // namespace orvo
