#include "core/FaviconStore.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gio/gio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/ImageDecoder.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"
#include "platform/Unicode.h"
#include "platform/WriteQueue.h"

namespace orvo {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t maxIconBytes = 999'999;
constexpr std::chrono::milliseconds iconTimeout = 8s;
// The longest file name that common Linux file systems accept.
constexpr std::size_t maxFileName = 255;

// The paths tried on a site, in this order, when neither memory nor disk has its icon.
constexpr const char* sitePaths[] = {"/apple-touch-icon.png", "/favicon.ico"};

}  // namespace

struct FaviconStore::Search {
    BackgroundJob reading;
    BackgroundJob decoding;
    Download download;
};

FaviconStore::Download& FaviconStore::Download::operator=(Download&& other) noexcept {
    if (this != &other) {
        cancel();
        request_ = std::move(other.request_);
        answer_ = std::move(other.answer_);
        decoding_ = std::move(other.decoding_);
    }
    return *this;
}

void FaviconStore::Download::cancel() {
    request_.cancel();
    answer_.cancel();
    if (decoding_)
        decoding_->cancel();
}

bool FaviconStore::Download::isRunning() const {
    return request_.isRunning() || answer_.isActive() || (decoding_ && decoding_->isRunning());
}

FaviconStore& FaviconStore::shared() {
    // Kept at exit: views may still ask for icons while the process exits.
    static SharedInstance<FaviconStore> store(
        [] { return std::make_unique<FaviconStore>(Paths::dataDir() / "Favicons"); }, AtExit::keep);
    return store.get();
}

FaviconStore& FaviconStore::forPrivateWindows() {
    static SharedInstance<FaviconStore> store(
        [] { return std::make_unique<FaviconStore>(Paths::dataDir() / "Favicons", Keeping::inMemory); },
        AtExit::keep);
    return store.get();
}

FaviconStore::FaviconStore(std::filesystem::path folder, Keeping keeping)
    : folder_(std::move(folder)), keeping_(keeping) {
    // A folder that cannot be made only makes later reads and writes fail.
    if (keeping_ == Keeping::onDisk)
        g_mkdir_with_parents(folder_.c_str(), 0700);
}

FaviconStore::~FaviconStore() {
    life_.reset();
    searches_.clear();
    finishWrites();
}

void FaviconStore::finishWrites() {
    if (wrote_)
        WriteQueue::shared().finish();
}

std::string FaviconStore::key(std::string_view host) {
    std::string k = Unicode::lowercased(host);
    if (k.starts_with("www."))
        k.erase(0, 4);
    return k;
}

void FaviconStore::setNetworkBaseForTesting(std::string scheme, int port) {
    scheme_ = std::move(scheme);
    port_ = port;
}

FaviconStore::Image FaviconStore::icon(std::string_view host) {
    const std::string k = key(host);
    if (auto it = icons_.find(k); it != icons_.end())
        return it->second;
    if (k.empty() || loading_.contains(k) || missing_.contains(k))
        return {};
    loading_.insert(k);
    load(k);
    return {};
}

namespace {

// Whether two images show the same pixels. Icons are at most `keptSide` a
// side, so reading both back costs little beside the write and the redraws
// that an unchanged icon would otherwise cause.
bool samePixels(const FaviconStore::Image& a, const FaviconStore::Image& b) {
    if (a == b)
        return true;
    if (!a || !b || a->get_width() != b->get_width() || a->get_height() != b->get_height())
        return false;
    const auto stride = static_cast<gsize>(a->get_width()) * 4;
    std::vector<guchar> first(stride * static_cast<gsize>(a->get_height()));
    std::vector<guchar> second(first.size());
    gdk_texture_download(a->gobj(), first.data(), stride);
    gdk_texture_download(b->gobj(), second.data(), stride);
    return first == second;
}

}  // namespace

FaviconStore::Image FaviconStore::set(Image image, std::string_view host) {
    const std::string k = key(host);
    if (k.empty() || !image)
        return image;
    missing_.erase(k);
    if (auto held = icons_.find(k); held != icons_.end() && samePixels(held->second, image))
        return held->second;
    icons_[k] = image;
    write(image, k);
    announce(k);
    return image;
}

sigc::connection FaviconStore::onIconChanged(std::string_view host, sigc::slot<void()> slot) {
    return keyChanged_[key(host)].connect(std::move(slot));
}

void FaviconStore::announce(const std::string& k) {
    iconsChanged_.emit();
    auto it = keyChanged_.find(k);
    if (it == keyChanged_.end())
        return;
    // A key nobody watches any more leaves the table.
    if (it->second.empty())
        keyChanged_.erase(it);
    else
        it->second.emit();
}

namespace {

// Reads an icon file on a worker thread: only a regular file (after links)
// of at most `maxIconBytes`, the cap of a download, so a link to a device or
// a pipe, or a huge file, reads as nothing. The file is opened without
// blocking and checked on the open descriptor.
std::optional<Bytes> readIconFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<Bytes> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        static_cast<std::uint64_t>(info.st_size) <= maxIconBytes) {
        bytes.emplace(maxIconBytes + 1);
        std::size_t filled = 0;
        while (filled < bytes->size()) {
            const auto got = ::read(fd, bytes->data() + filled, bytes->size() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        // A file that grew past the cap while being read is refused too.
        if (filled == 0 || filled > maxIconBytes)
            bytes.reset();
        else
            bytes->resize(filled);
    }
    ::close(fd);
    return bytes;
}

}  // namespace

void FaviconStore::load(const std::string& k) {
    auto& search = searches_[k];
    search = std::make_unique<Search>();
    const auto path = file(k);
    if (!path) {
        tryNetwork(k, 0);
        return;
    }
    // The store writes only PNG files, so nothing else is decoded from disk.
    // The search is the store's and ends with it, so its jobs' completions
    // can reach the store.
    search->reading = BackgroundJob::run<std::optional<Bytes>>(
        [path = *path](const Cancellable&) { return readIconFile(path); },
        [this, k](std::optional<Bytes> bytes) {
            auto it = searches_.find(k);
            if (it == searches_.end())
                return;
            if (!bytes || ImageDecoder::formatOf(*bytes) != ImageDecoder::Format::png) {
                tryNetwork(k, 0);
                return;
            }
            it->second->decoding =
                ImageDecoder::decodeInBackground(std::move(*bytes), keptSide, [this, k](Image image) {
                    if (image)
                        finishSearch(k, image);
                    else
                        tryNetwork(k, 0);
                });
        });
}

void FaviconStore::tryNetwork(const std::string& k, std::size_t next) {
    auto it = searches_.find(k);
    if (it == searches_.end())
        return;
    for (; next < std::size(sitePaths); ++next) {
        auto url = Url::make(scheme_, k, sitePaths[next], {}, port_);
        // A key that is no plain host (one with "/", "@" or ":" in it) must not
        // steer the request to another site or path.
        if (!url || url->percentEncodedHost() != k || url->percentEncodedPath() != sitePaths[next])
            continue;
        it->second->download = fetch(*url, [life = life_.weak(), k, next](Image image) {
            auto* self = life.get();
            if (!self)
                return;
            FaviconStore& store = *self;
            if (!image) {
                store.tryNetwork(k, next + 1);
                return;
            }
            store.set(image, k);
            store.loading_.erase(k);
            store.searches_.erase(k);
        });
        return;
    }
    missing_.insert(k);
    loading_.erase(k);
    searches_.erase(it);
}

void FaviconStore::finishSearch(const std::string& k, Image image) {
    icons_[k] = std::move(image);
    loading_.erase(k);
    searches_.erase(k);
    announce(k);
}

FaviconStore::Download FaviconStore::fetch(const Url& url, std::function<void(Image)> done) {
    Download download;
    if (url.scheme() != "http" && url.scheme() != "https") {
        download.answer_ = Timer::after(0ms, [done = std::move(done)] { done({}); });
        return download;
    }
    Http::Request request{url, iconTimeout, maxIconBytes, {}};
    // The request's completion is the download's, so it may reach the
    // download's decoding, which it starts.
    download.request_ = Http::fetch(std::move(request), [done = std::move(done), decoding = download.decoding_](
                                                            Http::Response response) mutable {
        if (!response.ok() || response.status != 200 || response.body.empty()) {
            done({});
            return;
        }
        *decoding = ImageDecoder::decodeInBackground(std::move(response.body), keptSide, std::move(done));
    });
    return download;
}

std::optional<std::filesystem::path> FaviconStore::file(const std::string& k) const {
    // Letters, digits, "." and "-" stand for themselves; every other byte,
    // "_" included, becomes "_" and two hex digits. The name is thus made
    // injectively from the key, and no two hosts share a file.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string name;
    for (const char c : k) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '.' || byte == '-') {
            name.push_back(c);
        } else {
            name.push_back('_');
            name.push_back(hex[byte >> 4]);
            name.push_back(hex[byte & 0xF]);
        }
    }
    name += ".png";
    if (name.size() > maxFileName)
        return std::nullopt;
    return folder_ / name;
}

void FaviconStore::write(const Image& image, const std::string& k) {
    if (keeping_ != Keeping::onDisk)
        return;
    const auto path = file(k);
    if (!path)
        return;
    // The pixels are taken here, where the image is known to be readable;
    // making the PNG and writing it wait for nothing on the main loop.
    const int width = image->get_width();
    const int height = image->get_height();
    if (width <= 0 || height <= 0)
        return;
    const auto stride = static_cast<gsize>(width) * 4;
    auto pixels = std::make_shared<std::vector<guchar>>(stride * static_cast<gsize>(height));
    gdk_texture_download(image->gobj(), pixels->data(), stride);
    wrote_ = true;
    WriteQueue::shared().add([path = *path, pixels, width, height, stride] {
        GBytes* bytes = g_bytes_new(pixels->data(), pixels->size());
        // The format gdk_texture_download() hands out.
        GdkTexture* copy = gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes, stride);
        g_bytes_unref(bytes);
        GBytes* png = gdk_texture_save_to_png_bytes(copy);
        g_object_unref(copy);
        if (!png)
            return;
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(png, &size));
        // Written through a temporary file and renamed, so a crash never
        // leaves half an icon behind. A failed write leaves the old file.
        if (size > 0)
            g_file_set_contents(path.c_str(), data, static_cast<gssize>(size), nullptr);
        g_bytes_unref(png);
    });
}

}  // namespace orvo
