#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace orvo {

// Reads and copies files that another program keeps, or that the user chose,
// as only plain files of a bounded size. Whatever stands at the path (a
// pipe, a device, a link to one) is opened without waiting for a writer and
// checked on the opened descriptor, so the check and the read are of the same
// file; every read ends after at most the limit's bytes.
class RegularFile {
  public:
    RegularFile() = delete;

    enum class Outcome {
        read,
        // Nothing stands at the path.
        missing,
        // A folder, a pipe, a device or a socket.
        notRegular,
        // Larger than the limit, or grew past it while it was read.
        tooLarge,
        // There, but it could not be opened or read.
        failed,
    };

    struct Contents {
        Outcome outcome = Outcome::failed;
        // The whole file when the outcome is `read`, else empty.
        std::string bytes;
    };

    // The whole file, when it is a plain file of at most `limit` bytes.
    static Contents read(const std::filesystem::path& file, std::uintmax_t limit);
    // At most the first `count` bytes of a plain file of any size.
    static Contents head(const std::filesystem::path& file, std::size_t count);
    // Copies a plain file of at most `limit` bytes to `to`, which must not
    // exist yet; it is made readable by this account only. A copy that
    // fails on the way is removed.
    static Outcome copy(const std::filesystem::path& from,
                        const std::filesystem::path& to,
                        std::uintmax_t limit);
};

}  // namespace orvo
