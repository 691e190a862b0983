#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <gdkmm/texture.h>
#include <sigc++/sigc++.h>

#include "platform/BackgroundJob.h"
#include "platform/Http.h"
#include "platform/MainLoop.h"
#include "platform/Url.h"
#include "platform/WeakToken.h"

namespace orvo {

// Site icons by host, from memory, from PNG files on disk, or from the site
// itself. One store serves the normal windows of the process, another the
// private windows: it reads the same files but keeps what it finds in its own
// memory only. Everything runs on the main loop but the reading, decoding
// and writing of icons. Hosts are keyed lower-cased and without a leading
// "www.".
class FaviconStore {
  public:
    using Image = Glib::RefPtr<Gdk::Texture>;

    // Owns one icon download and the decoding of its image: destroying or
    // cancelling it stops both, and its completion is never called after that.
    class Download {
      public:
        Download() = default;
        ~Download() { cancel(); }
        Download(Download&&) noexcept = default;
        Download& operator=(Download&& other) noexcept;

        void cancel();
        bool isRunning() const;

      private:
        friend class FaviconStore;
        Http::Handle request_;
        Timer answer_;
        // Filled by the request's completion, which the download owns.
        std::shared_ptr<BackgroundJob> decoding_ = std::make_shared<BackgroundJob>();
    };

    // The largest side of an icon the store keeps: a larger one is reduced to
    // it when decoded. The largest view draws a site icon 26 points wide, so
    // this is sharp at any scale factor while drawing, copying and writing an
    // icon stay cheap on the main loop.
    static constexpr int keptSide = 256;

    // Whether a store writes the icons it learns to its folder.
    enum class Keeping { onDisk, inMemory };

    // The store of normal windows, with its files in "Favicons" under the data folder.
    static FaviconStore& shared();
    // The store of private windows: it reads the shared files and writes nothing.
    static FaviconStore& forPrivateWindows();
    // The store for a window's views and tabs.
    static FaviconStore& forWindow(bool isPrivate) { return isPrivate ? forPrivateWindows() : shared(); }

    // A store with its files in `folder`, which is created when missing
    // (only for a store that keeps its icons on disk).
    explicit FaviconStore(std::filesystem::path folder, Keeping keeping = Keeping::onDisk);
    ~FaviconStore();
    FaviconStore(const FaviconStore&) = delete;
    FaviconStore& operator=(const FaviconStore&) = delete;

    // The memory cache by key; emitted after every change.
    const std::map<std::string, Image>& icons() const { return icons_; }
    sigc::signal<void()>& signalIconsChanged() { return iconsChanged_; }
    // Connects to the changes of one host's icon only (its key's), so a view
    // of one site is not told about every other site's icon.
    sigc::connection onIconChanged(std::string_view host, sigc::slot<void()> slot);

    // The icon in memory for the host, else none, after starting a search of
    // the disk and then the site when the host has not been searched yet.
    // Observers of the store learn when the icon arrives.
    Image icon(std::string_view host);

    // Whether the store's own search for the host's icon is running.
    bool isLoading(std::string_view host) const { return loading_.contains(key(host)); }

    // Puts an icon into memory and, for a store that keeps its icons on
    // disk, writes it there on the process's write queue, after whatever the
    // store handed it before; the host is no longer counted as missing. An
    // icon with the very pixels of the one held is no change: nothing is
    // written or announced, and the held image stays. Returns the image the
    // store holds for the host afterwards, so that a page reloading the same
    // icon leaves what its views show untouched.
    Image set(Image image, std::string_view host);

    // Waits until every icon handed in so far is on disk. A store that goes
    // does this first, so nothing it was given is lost.
    void finishWrites();

    // Downloads one image over http or https (no cookies, 8 seconds at most,
    // status 200 with 1 to 999,999 bytes of PNG, ICO, JPEG, GIF or WebP whose
    // header declares at most `ImageDecoder::maxSide` a side), decodes it on a
    // worker thread and hands it to `done`, reduced to `keptSide`, or none on
    // any failure. `done` runs on the main loop, never before this returns.
    [[nodiscard]] static Download fetch(const Url& url, std::function<void(Image)> done);

    // The key of a host: lower-cased, with one leading "www." removed.
    static std::string key(std::string_view host);

    // Makes the store's own searches use `scheme` and `port` instead of https
    // on the default port, so tests can reach a server on the loopback.
    void setNetworkBaseForTesting(std::string scheme, int port);

  private:
    struct Search;

    void load(const std::string& key);
    void tryNetwork(const std::string& key, std::size_t next);
    void finishSearch(const std::string& key, Image image);
    std::optional<std::filesystem::path> file(const std::string& key) const;
    void write(const Image& image, const std::string& key);
    // Tells the observers of every icon and of this key's.
    void announce(const std::string& key);

    std::map<std::string, Image> icons_;
    std::set<std::string> loading_;
    std::set<std::string> missing_;
    std::filesystem::path folder_;
    Keeping keeping_;
    bool wrote_ = false;

    sigc::signal<void()> iconsChanged_;
    std::map<std::string, sigc::signal<void()>> keyChanged_;
    std::map<std::string, std::unique_ptr<Search>> searches_;
    std::string scheme_ = "https";
    std::optional<int> port_;
    WeakToken<FaviconStore> life_{this};
};

}  // namespace orvo
