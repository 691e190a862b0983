/*
 * Callers append closures under one mutex, and a single thread, started by the first add(), runs
 * them first in, first out.
 */
#include "platform/WriteQueue.h"

namespace orvo {

WriteQueue& WriteQueue::shared() {
    // Destroyed with the other statics at exit, which finishes its writes.
    static WriteQueue queue;
    return queue;
}

WriteQueue::~WriteQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void WriteQueue::add(std::function<void()> write) {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(write));
    ++added_;
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    wake_.notify_one();
}

void WriteQueue::finish() {
    std::unique_lock lock(mutex_);
    // With 5 added and 3 written this waits for 5; a sixth added meanwhile doesn't prolong the
    // wait.
    const std::uint64_t wanted = added_;
    done_.wait(lock, [&] { return written_ >= wanted; });
}

void WriteQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
        // Reached only when stopping with nothing left: queued writes still run after stopping_ is
        // set, which lets the destructor drain the queue.
        if (waiting_.empty())
            return;
        auto write = std::move(waiting_.front());
        waiting_.pop_front();
        // Unlocked during the write, so add() isn't held up by it.
        lock.unlock();
        write();
        // What the write captured goes before it counts as done.
        write = nullptr;
        lock.lock();
        ++written_;
        done_.notify_all();
    }
}

}  // namespace orvo
