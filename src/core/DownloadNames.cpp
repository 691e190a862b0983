/*
 * Turns a suggested name into an empty file reserved for one download. The suggestion is reduced
 * to a single visible path component, then numbered and shortened to fit the folder's limit, and
 * each candidate is tried by creating it until one succeeds. Creation itself is the test for a
 * free name, so two downloads cannot claim the same one.
 */
#include "core/DownloadNames.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "platform/Unicode.h"

namespace orvo::DownloadNames {
namespace {

// The longest prefix of whole user-perceived characters within `maxBytes`.
std::string cutToBytes(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    std::size_t low = 0;
    std::size_t high = Unicode::characterCount(text);
    while (low < high) {
        // Rounded up so the range always shrinks: with low 2 and high 3, rounding down would try 2
        // again for ever.
        const std::size_t mid = (low + high + 1) / 2;
        if (Unicode::prefix(text, mid).size() <= maxBytes)
            low = mid;
        else
            high = mid - 1;
    }
    return Unicode::prefix(text, low);
}

}  // namespace

std::string fileName(std::string_view suggested) {
    while (!suggested.empty() && suggested.back() == '/')
        suggested.remove_suffix(1);
    if (const auto slash = suggested.rfind('/'); slash != std::string_view::npos)
        suggested.remove_prefix(slash + 1);
    std::string name(suggested);
    for (char& c : name)
        if (c == ':')
            c = '-';
    // Also catches ".." left over from a suggestion like "../..", which would otherwise name a
    // folder.
    if (name.empty() || name.front() == '.')
        return "download";
    return name;
}

std::string numbered(const std::string& name, int counter, std::size_t maxBytes) {
    std::string base = name;
    std::string extension;
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        base = name.substr(0, dot);
        extension = name.substr(dot);
    }
    const std::string number = counter < 2 ? std::string() : " " + std::to_string(counter);
    // An extension that would leave less than half the name for the base is
    // no real extension: it is cut like the rest of the name.
    if (extension.size() > maxBytes / 2) {
        base += extension;
        extension.clear();
    }
    // For "archive.tar.gz", counter 2 and 239 bytes, the tail is " 2" plus ".gz", 5 bytes, which
    // leaves 234 for "archive.tar".
    const std::size_t tail = number.size() + extension.size();
    return cutToBytes(base, maxBytes > tail ? maxBytes - tail : 1) + number + extension;
}

std::size_t maxNameBytes(const std::filesystem::path& folder) {
    long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0)
        limit = 255;
    const auto bytes = static_cast<std::size_t>(limit);
    // A limit of 255 gives 239; one of 32 or less is returned whole, as the reserve would take
    // half of it or more.
    return bytes > 2 * partialSuffixRoom ? bytes - partialSuffixRoom : bytes;
}

std::optional<std::filesystem::path> claim(const std::filesystem::path& folder, std::string_view suggested) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string name = fileName(suggested);
    const std::size_t maxBytes = maxNameBytes(folder);
    for (int counter = 1;; ++counter) {
        const auto candidate = folder / numbered(name, counter, maxBytes);
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            close(fd);
            return candidate;
        }
        // Only a taken name is worth another number; any other error, such as a folder that could
        // not be created above, would repeat for every candidate.
        if (errno != EEXIST)
            return std::nullopt;
    }
}

}  // namespace orvo::DownloadNames
