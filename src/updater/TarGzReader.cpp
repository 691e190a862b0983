/*
 * Unpacks a gzip-compressed tar archive into an existing folder, entry by entry, without holding a
 * whole file in memory. The compressed stream is wrapped in a decompressor and handed to an
 * Unpacker, whose loop reads a 512-byte header, checks it and consumes that entry's data and
 * padding, so that the stream stands at the next header again. Long-name and pax entries only
 * leave values in members for the next real entry to pick up. The first error ends the run, and
 * whatever was unpacked before it stays in the destination.
 */
#include "updater/TarGzReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/GObjectRef.h"
#include "platform/MainLoop.h"

namespace orvo {

namespace {

constexpr std::size_t blockSize = 512;
// Long names and pax records are metadata; anything bigger is not a real one.
constexpr std::uint64_t maxMetadataSize = 64 * 1024;

using Block = std::array<unsigned char, blockSize>;

// Closes a descriptor when it goes out of scope.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // The moved-from object is left with -1, so a descriptor has one owner and is closed once.
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0)
                close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

// Reads a numeric header field: leading blanks, octal digits, then nothing but blanks or NULs. The
// digits "0000644" give 420. A field without digits or with any other byte gives nothing rather
// than 0, so callers can tell a malformed field from a real zero.
std::optional<std::uint64_t> octal(const unsigned char* field, std::size_t size) {
    std::size_t i = 0;
    while (i < size && field[i] == ' ')
        ++i;
    std::uint64_t value = 0;
    bool any = false;
    for (; i < size && field[i] >= '0' && field[i] <= '7'; ++i) {
        // Tested before the shift, which would otherwise push the top bits out.
        if (value > (UINT64_MAX >> 3))
            return std::nullopt;
        value = (value << 3) | static_cast<std::uint64_t>(field[i] - '0');
        any = true;
    }
    for (; i < size; ++i) {
        if (field[i] != ' ' && field[i] != '\0')
            return std::nullopt;
    }
    if (!any)
        return std::nullopt;
    return value;
}

// A field that fills its whole width has no closing NUL. The size then ends the text, so a
// 100-byte name doesn't run on into the next field.
std::string field(const unsigned char* start, std::size_t size) {
    const auto* end = static_cast<const unsigned char*>(std::memchr(start, 0, size));
    return std::string(reinterpret_cast<const char*>(start),
                       end ? static_cast<std::size_t>(end - start) : size);
}

// The checksum is the sum of the header's 512 bytes, with its own 8 bytes at offset 148 counted as
// blanks. Some old archivers summed signed bytes, so either sum is accepted. They agree for plain
// ASCII and part from 0x80 upwards: 0xE9 counts as 233 in one and as -23 in the other.
bool checksumMatches(const Block& block) {
    const auto stored = octal(block.data() + 148, 8);
    if (!stored)
        return false;
    std::uint64_t unsignedSum = 0;
    std::int64_t signedSum = 0;
    for (std::size_t i = 0; i < blockSize; ++i) {
        const unsigned char byte = (i >= 148 && i < 156) ? ' ' : block[i];
        unsignedSum += byte;
        signedSum += static_cast<signed char>(byte);
    }
    return *stored == unsignedSum || static_cast<std::int64_t>(*stored) == signedSum;
}

// Splits an entry name into its parts, dropping empty and "." parts. Fails
// on absolute names and on any "..".
std::optional<std::vector<std::string>> splitName(const std::string& name) {
    if (name.empty() || name.front() == '/')
        return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // "app/./bin/" gives "app" and "bin". A name such as "./" gives an empty list, which is not a
    // failure here; entry() decides what it means.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string part = name.substr(start, end - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

// A link stays inside the top folder when its target is relative, climbs
// with ".." only at its start and never above the top folder, and names
// nothing else with "..". Every folder a link sits in is a real folder (the
// reader never creates anything through a link), so following such a target
// and then further links of the same kind never leaves the tree.
bool linkStaysInside(const std::vector<std::string>& linkParts, const std::string& target) {
    if (target.empty() || target.front() == '/')
        return false;
    // The folders between the top folder and the link: the link's parts
    // without the top folder and without its own name.
    const std::size_t depth = linkParts.size() - 2;
    // entry() refuses a link with fewer than two parts before calling this, so the subtraction
    // above can't wrap. For the link "app/lib/x" the depth is 1: "../share" climbs once and
    // passes, "../../share" climbs twice and is refused.
    std::size_t climbs = 0;
    bool named = false;
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t end = target.find('/', start);
        if (end == std::string::npos)
            end = target.size();
        const std::string part = target.substr(start, end - start);
        if (part == "..") {
            // Once a name has been passed, it may itself be a link, and ".." would then climb from
            // wherever that link leads. So "lib/../x" is refused although it reads as "x".
            if (named)
                return false;
            ++climbs;
        } else if (!part.empty() && part != ".") {
            named = true;
        }
        start = end + 1;
    }
    return climbs <= depth;
}

// Works through one archive. The stream and the root descriptor are borrowed and must stay open
// until run() returns. The counts and the top name build up and are not reset, so each archive
// needs its own object.
class Unpacker {
  public:
    Unpacker(GInputStream* input, int root, const Cancellable* cancellable, TarGzReader::Limits limits)
        : input_(input), root_(root), cancellable_(cancellable), limits_(limits) {}

    TarGzReader::Result run() {
        TarGzReader::Result result;
        if (!readEntries()) {
            result.error = error_;
            return result;
        }
        // Still empty when the archive ended before any entry with a name, which includes one that
        // holds only "./".
        if (top_.empty()) {
            result.error = "the archive is empty";
            return result;
        }
        // Success is reported only after the file system of the destination has been flushed, so
        // the caller can move the tree into place knowing its contents were written out.
        if (syncfs(root_) != 0) {
            result.error = std::string("sync: ") + std::strerror(errno);
            return result;
        }
        result.ok = true;
        result.top = top_;
        return result;
    }

  private:
    // Returns false so that a step can report and leave in one statement. The first message is
    // kept, because a later failure may only be a consequence of it.
    bool fail(std::string message) {
        if (error_.empty())
            error_ = std::move(message);
        return false;
    }

    GCancellable* gcancellable() const { return cancellable_ ? cancellable_->get() : nullptr; }

    // Reads exactly `size` bytes; a short read is a truncated archive.
    bool readExactly(void* buffer, std::size_t size) {
        gsize got = 0;
        GError* error = nullptr;
        const bool ok = g_input_stream_read_all(input_, buffer, size, &got, gcancellable(), &error);
        if (!ok) {
            std::string message = error ? error->message : "read failed";
            g_clear_error(&error);
            return fail("the archive can't be read: " + message);
        }
        // Reaching the end of the stream is not an error for the call above: it succeeds with a
        // smaller count, so the length is checked separately.
        if (got != size)
            return fail("the archive is truncated");
        return true;
    }

    // Entry data fills whole blocks: 0 stays 0, 1 becomes 512 and 513 becomes 1024.
    static std::uint64_t padded(std::uint64_t size) { return (size + blockSize - 1) / blockSize * blockSize; }

    // The decompressed stream is passed over by reading it, padding included, which leaves it at
    // the next header.
    bool skip(std::uint64_t size) {
        std::array<unsigned char, 16 * 1024> buffer{};
        std::uint64_t left = padded(size);
        while (left > 0) {
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
            if (!readExactly(buffer.data(), piece))
                return false;
            left -= piece;
        }
        return true;
    }

    // The size is checked before the buffer is made, so a header can't ask for a large allocation.
    // The padding is read along with the data and then cut off.
    std::optional<std::string> readMetadata(std::uint64_t size) {
        if (size > maxMetadataSize) {
            fail("an archive header is too large");
            return std::nullopt;
        }
        std::string data(static_cast<std::size_t>(padded(size)), '\0');
        if (!readExactly(data.data(), data.size()))
            return std::nullopt;
        data.resize(static_cast<std::size_t>(size));
        return data;
    }

    // Reads the records of a pax header: "LENGTH key=value\n" each.
    bool readPax(const std::string& data) {
        // LENGTH counts the whole record, its own digits, the blank and the newline included. In
        // "12 path=a/b\n" the blank is at 2, so the record text starts at 3 and is 12 - 2 - 2 = 8
        // characters long: "path=a/b".
        std::size_t at = 0;
        while (at < data.size()) {
            const std::size_t blank = data.find(' ', at);
            if (blank == std::string::npos)
                return fail("a pax record is malformed");
            std::size_t length = 0;
            for (std::size_t i = at; i < blank; ++i) {
                // The limit is tested before each multiplication, which keeps `length` small
                // enough never to overflow.
                if (data[i] < '0' || data[i] > '9' || length > maxMetadataSize)
                    return fail("a pax record is malformed");
                length = length * 10 + static_cast<std::size_t>(data[i] - '0');
            }
            // The record must reach past its blank, end within the data and close with a newline.
            // The first test also catches a record without digits, whose length is 0, and keeps
            // the loop moving forward.
            if (length <= blank - at + 1 || at + length > data.size() || data[at + length - 1] != '\n')
                return fail("a pax record is malformed");
            const std::string record = data.substr(blank + 1, at + length - blank - 2);
            const std::size_t equals = record.find('=');
            if (equals == std::string::npos)
                return fail("a pax record is malformed");
            const std::string key = record.substr(0, equals);
            const std::string value = record.substr(equals + 1);
            // Other keys are ignored. If a key is repeated, the last value stands.
            if (key == "path") {
                paxPath_ = value;
            } else if (key == "linkpath") {
                paxLink_ = value;
            } else if (key == "size") {
                const auto size = octalFreeDecimal(value);
                if (!size)
                    return fail("a pax size is malformed");
                paxSize_ = size;
            }
            at += length;
        }
        return true;
    }

    // Nineteen digits at most: the largest such number, just under 10^19, still fits in 64 bits,
    // so the loop needs no overflow check.
    static std::optional<std::uint64_t> octalFreeDecimal(const std::string& text) {
        if (text.empty() || text.size() > 19)
            return std::nullopt;
        std::uint64_t value = 0;
        for (char c : text) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return value;
    }

    // Each turn starts with the stream at a header. Metadata entries store their value and go
    // straight to the next header; real entries collect what was stored and go to entry(), which
    // must consume their data.
    bool readEntries() {
        Block block{};
        for (;;) {
            if (cancellable_ && cancellable_->isCancelled())
                return fail("cancelled");
            if (!readExactly(block.data(), blockSize))
                return false;
            // A single block of zeros ends the archive, and nothing after it is read. An archive
            // that stops without one fails as truncated.
            if (std::all_of(block.begin(), block.end(), [](unsigned char c) { return c == 0; }))
                return true;
            if (!checksumMatches(block))
                return fail("an archive header is damaged");
            // Counted before the type is looked at, so metadata entries use up the limit as well.
            if (++entries_ > limits_.maxEntries)
                return fail("the archive has too many entries");
            const auto headerSize = octal(block.data() + 124, 12);
            if (!headerSize)
                return fail("an entry size is malformed");
            const char type = static_cast<char>(block[156]);
            switch (type) {
                case 'L': {
                    auto name = readMetadata(*headerSize);
                    if (!name)
                        return false;
                    // The data of a long name normally ends with a NUL, which field() cuts off.
                    longName_ = field(reinterpret_cast<const unsigned char*>(name->data()), name->size());
                    continue;
                }
                case 'K': {
                    auto link = readMetadata(*headerSize);
                    if (!link)
                        return false;
                    longLink_ = field(reinterpret_cast<const unsigned char*>(link->data()), link->size());
                    continue;
                }
                case 'x': {
                    auto records = readMetadata(*headerSize);
                    if (!records || !readPax(*records))
                        return false;
                    continue;
                }
                // Values in a global pax header are passed over and don't affect later entries.
                case 'g':
                    if (!skip(*headerSize))
                        return false;
                    continue;
                default:
                    break;
            }

            std::string name = field(block.data(), 100);
            // Splitting a path over two fields allows longer names: prefix "app/share" and name
            // "icon.png" give "app/share/icon.png".
            if (std::memcmp(block.data() + 257, "ustar", 5) == 0) {
                const std::string prefix = field(block.data() + 345, 155);
                if (!prefix.empty())
                    name = prefix + "/" + name;
            }
            std::string link = field(block.data() + 157, 100);
            std::uint64_t size = *headerSize;
            // Later assignments win: a pax value over a long-name entry, and that over the
            // header's own field. Each value is cleared as it is taken, so it applies to one entry
            // and doesn't leak into the next.
            if (longName_)
                name = *std::exchange(longName_, std::nullopt);
            if (longLink_)
                link = *std::exchange(longLink_, std::nullopt);
            if (paxPath_)
                name = *std::exchange(paxPath_, std::nullopt);
            if (paxLink_)
                link = *std::exchange(paxLink_, std::nullopt);
            if (paxSize_)
                size = *std::exchange(paxSize_, std::nullopt);
            // An unreadable mode doesn't fail the archive; the entry is treated as 0644.
            const auto mode = octal(block.data() + 100, 8).value_or(0644);

            if (!entry(type, name, link, size, static_cast<mode_t>(mode & 07777)))
                return false;
        }
    }

    // Checks one real entry and creates it. Kind, name and top folder are checked before anything
    // is made on disk. On success the data and padding have been consumed, even for folders and
    // links, which normally have none.
    bool entry(char type, const std::string& name, const std::string& link, std::uint64_t size, mode_t mode) {
        const bool regular = type == '0' || type == '\0' || type == '7';
        const bool directory = type == '5';
        const bool symlink = type == '2';
        if (type == '1')
            return fail("hard links are refused: " + name);
        if (!regular && !directory && !symlink)
            return fail("an entry of an unsupported kind is refused: " + name);

        auto parts = splitName(name);
        if (!parts)
            return fail("an entry name leaves the folder: " + name);
        if (parts->empty()) {
            // "./" itself, as some archivers write it.
            if (directory)
                return skip(size);
            return fail("an entry has no name");
        }
        // The first named entry settles the top folder, and all later ones must share it. After
        // "app/bin/orvo", an entry "other/x" is refused.
        if (top_.empty()) {
            top_ = parts->front();
        } else if (parts->front() != top_) {
            return fail("an entry lies outside the top folder: " + name);
        }
        // Also guarantees that files and links have at least two parts, which linkStaysInside()
        // relies on.
        if (parts->size() == 1 && !directory)
            return fail("the top of the archive is not a folder: " + name);

        Fd parent = openParent(*parts);
        if (!parent.valid())
            return false;
        const std::string& leaf = parts->back();

        if (directory) {
            if (!makeFolder(parent.get(), leaf, mode))
                return false;
            return skip(size);
        }
        if (symlink) {
            // Checked before the link is made, so a refused target never reaches the disk.
            if (!linkStaysInside(*parts, link))
                return fail("a link leads out of the tree: " + name + " -> " + link);
            if (symlinkat(link.c_str(), parent.get(), leaf.c_str()) != 0)
                return fail("a link can't be made: " + name + ": " + std::strerror(errno));
            return skip(size);
        }
        return writeFile(parent.get(), leaf, name, size, mode);
    }

    // Opens the folder that holds the entry, walking down from the
    // destination one real folder at a time and making missing ones.
    Fd openParent(const std::vector<std::string>& parts) {
        // A duplicate, because the walk closes each folder as it steps into the next, while the
        // root descriptor belongs to the caller and is needed for later entries.
        Fd current(dup(root_));
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            if (!current.valid()) {
                fail(std::string("a folder can't be opened: ") + std::strerror(errno));
                return Fd();
            }
            int next =
                openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // Archives may list a file before its folder, or leave the folder out. A missing one
            // is made with mode 0700, and the folder's own entry may set its mode later. EEXIST is
            // accepted because the open that follows decides whether it is a real folder.
            if (next < 0 && errno == ENOENT) {
                if (mkdirat(current.get(), parts[i].c_str(), 0700) != 0 && errno != EEXIST) {
                    fail(std::string("a folder can't be made: ") + std::strerror(errno));
                    return Fd();
                }
                next =
                    openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            if (next < 0) {
                // ELOOP or ENOTDIR: a link or a file stands where a folder
                // should be, and nothing is written through it.
                fail("an entry's folder is not a real folder: " + parts[i]);
                return Fd();
            }
            current = Fd(next);
        }
        return current;
    }

    // The folder may already exist, made by openParent() for an earlier entry, and then only its
    // mode changes. The mode is set through the opened descriptor, so it can't land on a link's
    // target. A mode of 0555 becomes 0755.
    bool makeFolder(int parent, const std::string& leaf, mode_t mode) {
        if (mkdirat(parent, leaf.c_str(), 0700) != 0 && errno != EEXIST)
            return fail("a folder can't be made: " + leaf + ": " + std::strerror(errno));
        Fd folder(openat(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.valid())
            return fail("a folder entry names something else: " + leaf);
        // The owner keeps writing into it while the rest unpacks.
        if (fchmod(folder.get(), (mode & 0777) | 0700) != 0)
            return fail(std::string("a folder's mode can't be set: ") + std::strerror(errno));
        return true;
    }

    bool writeFile(int parent,
                   const std::string& leaf,
                   const std::string& name,
                   std::uint64_t size,
                   mode_t mode) {
        // The declared size is counted before the file is made, so an entry over the limit leaves
        // no file behind.
        written_ += size;
        if (written_ > limits_.maxBytes)
            return fail("the archive unpacks to too many bytes");
        // O_EXCL makes a second entry of the same name fail instead of overwriting the first. The
        // file stays private at 0600 until its contents are complete.
        Fd file(openat(parent, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.valid())
            return fail("a file can't be made: " + name + ": " + std::strerror(errno));
        std::array<unsigned char, 64 * 1024> buffer{};
        std::uint64_t left = size;
        while (left > 0) {
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
            if (!readExactly(buffer.data(), piece))
                return false;
            std::size_t done = 0;
            // write() may take only part of the piece, so the rest is offered again, and an
            // interrupted call is repeated.
            while (done < piece) {
                const ssize_t n = write(file.get(), buffer.data() + done, piece - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return fail("a file can't be written: " + name + ": " + std::strerror(errno));
                done += static_cast<std::size_t>(n);
            }
            left -= piece;
        }
        // A file of 700 bytes fills two blocks, so 324 bytes of padding are left to read. A
        // multiple of 512, or an empty file, has none.
        const std::uint64_t padding = padded(size) - size;
        if (padding > 0) {
            Block rest{};
            if (!readExactly(rest.data(), static_cast<std::size_t>(padding)))
                return false;
        }
        // Only the permission bits: never set-user-id, set-group-id or sticky.
        if (fchmod(file.get(), mode & 0777) != 0)
            return fail(std::string("a file's mode can't be set: ") + std::strerror(errno));
        return true;
    }

    GInputStream* input_;
    int root_;
    const Cancellable* cancellable_;
    TarGzReader::Limits limits_;
    std::string error_;
    std::string top_;
    std::size_t entries_ = 0;
    std::uint64_t written_ = 0;
    // Values waiting for the next real entry; an empty optional means its own header field counts.
    std::optional<std::string> longName_;
    std::optional<std::string> longLink_;
    std::optional<std::string> paxPath_;
    std::optional<std::string> paxLink_;
    std::optional<std::uint64_t> paxSize_;
};

}  // namespace

TarGzReader::Result TarGzReader::unpack(GInputStream* gzip,
                                        const std::filesystem::path& destination,
                                        const Cancellable* cancellable,
                                        Limits limits) {
    // The destination must already exist and be a real folder: a link in its place is not
    // followed. Everything the Unpacker makes is reached from this descriptor.
    Fd root(open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.valid())
        return Result{false, {}, std::string("the destination can't be opened: ") + std::strerror(errno)};
    auto decompressor =
        GRef<GZlibDecompressor>::adopt(g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP));
    auto tar = GRef<GInputStream>::adopt(g_converter_input_stream_new(gzip, G_CONVERTER(decompressor.get())));
    return Unpacker(tar.get(), root.get(), cancellable, limits).run();
}

TarGzReader::Result TarGzReader::unpack(const std::filesystem::path& archive,
                                        const std::filesystem::path& destination,
                                        const Cancellable* cancellable,
                                        Limits limits) {
    // Opens the archive file and leaves the rest to the stream overload. The cancellable isn't
    // used for the opening, only for the unpacking.
    auto file = GRef<GFile>::adopt(g_file_new_for_path(archive.c_str()));
    GError* error = nullptr;
    auto stream = GRef<GFileInputStream>::adopt(g_file_read(file.get(), nullptr, &error));
    if (!stream) {
        std::string message = error ? error->message : "unreadable";
        g_clear_error(&error);
        return Result{false, {}, "the archive can't be opened: " + message};
    }
    return unpack(G_INPUT_STREAM(stream.get()), destination, cancellable, limits);
}

}  // namespace orvo
