#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <gio/gio.h>

namespace orvo {

class Cancellable;

// How much one archive may unpack to.
struct TarGzLimits {
    std::uint64_t maxBytes = 4ull * 1024 * 1024 * 1024;
    std::size_t maxEntries = 200'000;
};

// A strict reader of gzip-compressed tar archives (ustar, with GNU long
// names and pax path records) that unpacks one archive into a folder.
//
// The archive must hold exactly one top folder, and everything it writes
// stays inside that folder under the destination: absolute names, "..",
// entries beside the top folder, hard links, devices, FIFOs and symbolic
// links that would lead out of the tree are refused. Files are created
// exclusively and never through a link, set-id and sticky bits are dropped,
// and the destination's file system is synced before success is reported.
// A refused or broken archive stops the unpacking; what was written so far
// stays for the caller to remove with its folder.
//
// Blocking: run it off the main thread.
class TarGzReader {
  public:
    using Limits = TarGzLimits;

    struct Result {
        bool ok = false;
        // The name of the archive's top folder, now inside the destination.
        std::string top;
        // Why the archive was refused, for logs and tests; not for the user.
        std::string error;
    };

    static Result unpack(const std::filesystem::path& archive,
                         const std::filesystem::path& destination,
                         const Cancellable* cancellable = nullptr,
                         Limits limits = {});
    // The same over a stream of gzip bytes.
    static Result unpack(GInputStream* gzip,
                         const std::filesystem::path& destination,
                         const Cancellable* cancellable = nullptr,
                         Limits limits = {});
};

}  // namespace orvo
