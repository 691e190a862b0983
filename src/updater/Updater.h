#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/sigc++.h>

#include "platform/BackgroundJob.h"
#include "platform/Http.h"
#include "platform/HttpDownload.h"
#include "platform/MainLoop.h"
#include "platform/Url.h"
#include "updater/Installation.h"

namespace orvo {

// Keeps the installed copy current: asks the maker's signed update feed for
// a newer build, downloads and checks the archive, stages it beside the
// installation and swaps it in at a restart or at quit. One per process
// (`shared()`), on the main thread; tests make their own with a config.
class Updater {
  public:
    struct State {
        enum class Kind { idle, checking, upToDate, available, downloading, ready, failed };
        Kind kind = Kind::idle;
        // The version for available, downloading and ready; the message for failed.
        std::string text;

        static State idle() { return {Kind::idle, {}}; }
        static State checking() { return {Kind::checking, {}}; }
        static State upToDate() { return {Kind::upToDate, {}}; }
        static State available(std::string v) { return {Kind::available, std::move(v)}; }
        static State downloading(std::string v) { return {Kind::downloading, std::move(v)}; }
        static State ready(std::string v) { return {Kind::ready, std::move(v)}; }
        static State failed(std::string m) { return {Kind::failed, std::move(m)}; }
        bool operator==(const State&) const = default;
    };

    // One record of the update feed.
    struct Release {
        std::string version;
        std::int64_t build = 0;
        Url url;
        std::string sha256;
    };

    struct Config {
        // The maker's host name: the only host updates come from, and {site}
        // in messages.
        std::string site;
        // Scheme and authority the feed is fetched from: "https://{site}"
        // for the program, a loopback server in tests.
        std::string origin;
        std::string arch;
        // The raw Ed25519 key the feed must be signed with.
        std::vector<std::uint8_t> publicKey;
        std::filesystem::path installation;
        Installation::FileOps fileOps = Installation::FileOps::system();
        std::string currentVersion;
        std::int64_t currentBuild = 0;
        // Ends the application; the shared updater quits the default application.
        std::function<void()> quit;
        std::chrono::milliseconds firstCheckDelay{8000};
        std::chrono::milliseconds checkInterval{std::chrono::hours(4)};
        std::chrono::milliseconds feedTimeout{15000};
        std::chrono::milliseconds downloadTimeout{std::chrono::minutes(15)};

        // The program's own settings, made when it was built.
        static Config builtIn();
    };

    static constexpr const char* automaticKey = "autoUpdate";
    static constexpr const char* whatsNewKey = "showWhatsNewFor";

    explicit Updater(Config config);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    static Updater& shared();

    // None until the user has answered the update question or set the
    // setting; read anew at every call.
    static std::optional<bool> automatic();

    const State& state() const { return state_; }
    sigc::signal<void()>& signalState() { return stateChanged_; }
    std::optional<std::chrono::system_clock::time_point> lastChecked() const { return lastChecked_; }

    const std::string& site() const { return config_.site; }
    const std::string& currentVersion() const { return config_.currentVersion; }
    Url feed() const;
    Url whatsNew() const;
    // Whether this copy may replace itself; the update question is asked only then.
    bool canUpdateItself() const;
    // Whether the build carries the key that update feeds are signed with;
    // without it the updater never asks for a feed.
    bool hasSigningKey() const;

    // Schedules the checks: one after a pause (8 seconds), then one every
    // 4 hours for the life of the updater, none of them asked for by the user.
    void start();
    // Loads the feed and decides. One check runs at a time: a check asked
    // for while one runs joins it, and a user's request makes it report
    // failures and download what it finds. A build without the signing key
    // asks for nothing; a user's request then fails at once with where to
    // get a new copy.
    void check(bool userInitiated);
    // Downloads, checks and stages the build on offer; only from
    // `available`, and only one at a time.
    void download();
    // Swaps the staged copy in, then quits so that the new copy starts.
    void installAndRestart();
    // At quit with automatic updates on: swaps the staged copy in.
    void installOnQuitIfReady();
    // True once after an update to the running version.
    bool takeWhatsNewToShow();
    // After the application has ended: starts the new copy when a restart
    // to update swapped it in. Returns whether it was started.
    bool relaunchIfInstalled();

    // The record of a feed whose signature has been checked: a JSON object
    // with a text version, url (a URL) and sha256 and an integer build.
    static std::optional<Release> decode(const Bytes& body);

  private:
    void setState(State state);
    // What a copy that can't replace itself tells the user.
    std::string cantUpdateMessage() const;
    Http::Request feedRequest(const Url& url, std::size_t maxBytes) const;
    void endCheck(bool userInitiated, std::optional<State> failure);
    void onFeed(Http::Response feed, Http::Response signature);
    bool isOnOffer(const Release& release) const;
    void onDownloaded(HttpDownload::Result result, std::string version, std::string sha256);
    void failDownload(std::string message);

    Config config_;
    Installation installation_;
    State state_;
    sigc::signal<void()> stateChanged_;
    std::optional<std::chrono::system_clock::time_point> lastChecked_;
    std::optional<Release> release_;
    std::optional<std::filesystem::path> staged_;
    std::optional<std::filesystem::path> stagingFolder_;
    std::optional<std::filesystem::path> relaunch_;

    Timer firstCheck_;
    Timer timer_;
    bool checking_ = false;
    bool checkUserInitiated_ = false;
    Http::Handle feedRequest_;
    Http::Handle signatureRequest_;
    HttpDownload::Handle downloadRequest_;
    BackgroundJob job_;
};

}  // namespace orvo
