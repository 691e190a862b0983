#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/JobHandle.h"
#include "platform/Url.h"

namespace orvo {

struct DownloadJob;

// Streams the body of one HTTP GET into a new file, hashing it with SHA-256
// on the way, delivered on the main loop. The whole exchange has a deadline
// and the body a byte cap; the file is made exclusively (never an existing
// one) and is removed again on every failure, so a partial body never stays
// on disk. The status code is not judged: the caller compares the digest.
class HttpDownload {
  public:
    struct Request {
        Url url;
        std::filesystem::path file;
        std::chrono::milliseconds timeout{std::chrono::minutes(10)};
        std::uint64_t maxBytes = 512ull * 1024 * 1024;
    };

    enum class Failure { none, network, timedOut, tooLarge, file };

    struct Result {
        Failure failure = Failure::none;
        int status = 0;
        std::uint64_t size = 0;
        // Lower-case hexadecimal SHA-256 of the bytes written.
        std::string sha256;
        // What went wrong, in a few words for the user.
        std::string error;
        bool ok() const { return failure == Failure::none; }
    };

    // Owns one download: destroying or cancelling it stops the transfer,
    // removes the partial file, and the completion is never called.
    using Handle = JobHandle<DownloadJob>;

    [[nodiscard]] static Handle start(Request request, std::function<void(Result)> done);
};

template <>
void JobHandle<DownloadJob>::cancel();
template <>
bool JobHandle<DownloadJob>::isRunning() const;

}  // namespace orvo
