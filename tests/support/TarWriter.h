#pragma once

#include <string>
#include <vector>

namespace orvo::test {

// Writes small gzip-compressed tar archives for tests, including the kinds
// of entries a careful reader must refuse.
class TarWriter {
  public:
    struct Entry {
        std::string name;
        char type = '0';  // '0' file, '5' folder, '2' symlink, '1' hard link, '3' device, '6' FIFO
        unsigned mode = 0644;
        std::string content;
        std::string link;
    };

    TarWriter& file(std::string name, std::string content, unsigned mode = 0644);
    TarWriter& folder(std::string name, unsigned mode = 0755);
    TarWriter& symlink(std::string name, std::string target);
    TarWriter& add(Entry entry);

    // The archive without compression, ending in two empty blocks.
    std::string tar() const;
    // The archive compressed with gzip.
    std::string gzip() const;
    static std::string gzip(const std::string& bytes);

    // A release of the program: the marker and an executable `bin/orvo`
    // running `script` with /bin/sh, in the top folder `top`.
    static TarWriter release(const std::string& top, const std::string& script = "exit 0\n");

  private:
    std::vector<Entry> entries_;
};

}  // namespace orvo::test
