/*
 * Loads, samples or copies plain files through POSIX descriptors. The public methods all begin
 * with openPlain, which opens the path, checks the kind of file on the open descriptor and reports
 * its size; the caller hands that descriptor to a Descriptor before testing the outcome. Bytes
 * then come in through readSome, and in a copy go out through writeAll. In read and copy the
 * reported size turns down oversized files early, and the bytes that really arrive are counted
 * against the limit as well.
 */
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace orvo {

namespace {

using Outcome = RegularFile::Outcome;

// A descriptor closed on every road out.
class Descriptor {
  public:
    // A negative fd stands for a failed open; the destructor then closes nothing.
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same number twice, and by then it could belong to another file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Opens the file for reading and tells its size. Without O_NONBLOCK opening
// a pipe waits for a writer, perhaps for ever; on a plain file it changes
// nothing, so it is left on.
Outcome openPlain(const std::filesystem::path& file, int& fd, std::uintmax_t& size) {
    // The descriptor reaches the caller whatever the outcome: a folder turned down below still
    // leaves one open, which the caller must close.
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Outcome::missing : Outcome::failed;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return Outcome::failed;
    if (!S_ISREG(info.st_mode))
        return Outcome::notRegular;
    size = static_cast<std::uintmax_t>(info.st_size);
    return Outcome::read;
}

// Reads up to `count` bytes; fewer only at the end of the file. -1 on an error.
ssize_t readSome(int fd, char* into, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        // One read may return less than was asked, so the loop goes on until the buffer is full or
        // a read gives 0.
        const ssize_t got = ::read(fd, into + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// One write may take only part of the bytes; `from` and `count` then move past that part. True
// only once all of them are written.
bool writeAll(int fd, const char* from, std::size_t count) {
    while (count > 0) {
        const ssize_t put = ::write(fd, from, count);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        from += put;
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

RegularFile::Contents RegularFile::read(const std::filesystem::path& file, std::uintmax_t limit) {
    int raw = -1;
    std::uintmax_t size = 0;
    const Outcome opened = openPlain(file, raw, size);
    const Descriptor fd(raw);
    if (opened != Outcome::read)
        return {opened, {}};
    if (size > limit)
        return {Outcome::tooLarge, {}};
    // One byte more than the limit tells a file that grew past it since the
    // size was taken.
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        const ssize_t got = readSome(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0)
            return {Outcome::failed, {}};
        filled += static_cast<std::size_t>(got);
        if (filled > limit)
            return {Outcome::tooLarge, {}};
        if (filled < bytes.size())
            break;
        // The spare byte was filled, so the file has grown. With a size of 10 and a limit of 100
        // the buffer goes 11, 22, 44, 88, 101; filling the last one exceeds the limit and ends the
        // loop above.
        bytes.resize(std::min<std::uintmax_t>(bytes.size() * 2, limit + 1));
    }
    bytes.resize(filled);
    return {Outcome::read, std::move(bytes)};
}

RegularFile::Contents RegularFile::head(const std::filesystem::path& file, std::size_t count) {
    int raw = -1;
    std::uintmax_t size = 0;
    const Outcome opened = openPlain(file, raw, size);
    const Descriptor fd(raw);
    if (opened != Outcome::read)
        return {opened, {}};
    std::string bytes(count, '\0');
    const ssize_t got = readSome(fd.get(), bytes.data(), count);
    if (got < 0)
        return {Outcome::failed, {}};
    bytes.resize(static_cast<std::size_t>(got));
    return {Outcome::read, std::move(bytes)};
}

Outcome RegularFile::copy(const std::filesystem::path& from,
                          const std::filesystem::path& to,
                          std::uintmax_t limit) {
    int raw = -1;
    std::uintmax_t size = 0;
    const Outcome opened = openPlain(from, raw, size);
    const Descriptor in(raw);
    if (opened != Outcome::read)
        return opened;
    if (size > limit)
        return Outcome::tooLarge;
    // O_EXCL makes an existing target an error, and returning here skips the removal at the end,
    // so a file that already stood there is kept.
    const Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (out.get() < 0)
        return Outcome::failed;
    Outcome outcome = Outcome::read;
    std::vector<char> buffer(1 << 20);
    std::uintmax_t copied = 0;
    for (;;) {
        const ssize_t got = readSome(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            outcome = Outcome::failed;
            break;
        }
        if (got == 0)
            break;
        copied += static_cast<std::uintmax_t>(got);
        // Checked before the write, so the target never receives more than `limit` bytes.
        if (copied > limit) {
            outcome = Outcome::tooLarge;
            break;
        }
        if (!writeAll(out.get(), buffer.data(), static_cast<std::size_t>(got))) {
            outcome = Outcome::failed;
            break;
        }
    }
    if (outcome != Outcome::read) {
        // With an error_code a failed removal doesn't throw, and the caller still gets the outcome
        // that stopped the copy.
        std::error_code ignored;
        std::filesystem::remove(to, ignored);
    }
    return outcome;
}

}  // namespace orvo
