/*
 * Runs the update as a chain of asynchronous steps: fetch the feed, fetch its signature, verify,
 * decode, compare builds, then download, compare the digest, unpack and validate. Each step starts
 * the next from its completion callback, and a failure ends the chain through endCheck or
 * failDownload. The state is both the public report and the guard: a download starts only from
 * available, and no check starts while a download runs or a copy is ready. Members that a state
 * depends on are set before the state is announced, because listeners run inside setState.
 */
#include "updater/Updater.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/Defaults.h"
#include "platform/Ed25519.h"
#include "updater/TarGzReader.h"

namespace orvo {

namespace {

constexpr std::size_t maxFeedBytes = 64 * 1024;
constexpr std::size_t maxSignatureBytes = 1024;

// Lets the feed write its digest in either case: "AB12" becomes "ab12". The cast to unsigned char
// matters because std::tolower is undefined for negative values other than EOF.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// installation_ is built from config_, so config_ must stay declared before it in the class.
Updater::Updater(Config config)
    : config_(std::move(config)), installation_(config_.installation, config_.fileOps) {}

Updater::~Updater() = default;

Updater& Updater::shared() {
    // Deliberately not deleted: it stays usable while other static objects are destroyed at exit.
    static Updater* instance = new Updater(Config::builtIn());
    return *instance;
}

std::optional<bool> Updater::automatic() {
    return Defaults::standard().boolValue(automaticKey);
}

Url Updater::feed() const {
    // The result of the parse is used unchecked, so config_.origin must be a valid scheme and
    // authority, without a trailing slash. The architecture picks the feed.
    return *Url::parse(config_.origin + "/orvo/linux/" + config_.arch + "/update.json");
}

Url Updater::whatsNew() const {
    return *Url::parse(config_.origin + "/orvo/whats-new/");
}

bool Updater::hasSigningKey() const {
    return config_.publicKey.size() == Ed25519::publicKeySize;
}

bool Updater::canUpdateItself() const {
    // A build without the maker's key could never trust a feed.
    return hasSigningKey() && installation_.canUpdateItself();
}

std::string Updater::cantUpdateMessage() const {
    return "This copy of Orvo can't update itself. Download Orvo from " + config_.site + "/orvo.";
}

// An equal state is dropped, so listeners hear only real changes. The new state is stored before
// the signal, since listeners read it back through state().
void Updater::setState(State state) {
    if (state == state_)
        return;
    state_ = std::move(state);
    stateChanged_.emit();
}

void Updater::start() {
    // A copy that can't replace itself (a package, a development build) has
    // nothing to gain from checking behind the user's back; a check the user
    // asks for still tells them where to get a new copy.
    if (!canUpdateItself())
        return;
    firstCheck_ = Timer::after(config_.firstCheckDelay, [this] { check(false); });
    timer_ = Timer::every(config_.checkInterval, [this] { check(false); });
}

Http::Request Updater::feedRequest(const Url& url, std::size_t maxBytes) const {
    Http::Request request;
    request.url = url;
    request.timeout = config_.feedTimeout;
    request.maxBytes = maxBytes;
    // Never an answer kept by a cache on the way.
    request.headers = {{"Cache-Control", "no-cache"}};
    return request;
}

void Updater::check(bool userInitiated) {
    // A download in progress or a staged copy is left alone, so the repeating timer cannot replace
    // it with another release.
    if (state_.kind == State::Kind::downloading || state_.kind == State::Kind::ready)
        return;
    // Without the key no feed could be trusted, so none is asked for: the
    // user learns at once where a new copy comes from.
    if (!hasSigningKey()) {
        if (userInitiated)
            setState(State::failed(cantUpdateMessage()));
        return;
    }
    if (checking_) {
        // One feed request at a time; a user's request makes the running one
        // report and download as if the user had asked for it.
        checkUserInitiated_ = checkUserInitiated_ || userInitiated;
        return;
    }
    // Set before the state is announced, so a listener that asks for a check in response joins
    // this one instead of starting a second.
    checking_ = true;
    checkUserInitiated_ = userInitiated;
    setState(State::checking());
    feedRequest_ = Http::fetch(feedRequest(feed(), maxFeedBytes), [this](Http::Response feedResponse) {
        if (!feedResponse.ok()) {
            endCheck(checkUserInitiated_, std::nullopt);
            return;
        }
        // The signature sits at the feed's address with ".sig" added. The feed's response moves
        // into the next callback, so the bytes verified later are the same ones that were fetched
        // here; the lambda is mutable so that it can move them on again.
        const Url signature = *Url::parse(feed().absoluteString() + ".sig");
        signatureRequest_ =
            Http::fetch(feedRequest(signature, maxSignatureBytes),
                        [this, feedResponse = std::move(feedResponse)](Http::Response signature) mutable {
                            onFeed(std::move(feedResponse), std::move(signature));
                        });
    });
}

// Ends a check that found nothing to act on: a failure is reported only to a
// user who asked, otherwise the updater goes quietly back to idle.
void Updater::endCheck(bool userInitiated, std::optional<State> failure) {
    checking_ = false;
    if (!userInitiated) {
        setState(State::idle());
        return;
    }
    setState(
        failure ? *failure
                : State::failed("Couldn't reach " + config_.site + ". Check your connection and try again."));
}

// Continues the check once both responses are in. It reads the user flag only now, so a user's
// request that joined while either fetch was running still counts.
void Updater::onFeed(Http::Response feedResponse, Http::Response signature) {
    const bool userInitiated = checkUserInitiated_;
    if (!signature.ok()) {
        endCheck(userInitiated, std::nullopt);
        return;
    }
    // The signature is checked over the exact bytes before anything of them
    // is decoded.
    const std::string_view body(reinterpret_cast<const char*>(feedResponse.body.data()),
                                feedResponse.body.size());
    if (signature.status != 200 || !Ed25519::verify(config_.publicKey, body, signature.body)) {
        endCheck(userInitiated,
                 State::failed("The update isn't signed by Drelk, so Orvo didn't install it."));
        return;
    }
    auto release = decode(feedResponse.body);
    if (!release) {
        endCheck(userInitiated, std::nullopt);
        return;
    }
    checking_ = false;
    // Recorded only for a feed that was verified and decoded, so failed checks leave the earlier
    // time in place.
    lastChecked_ = std::chrono::system_clock::now();
    if (!isOnOffer(*release)) {
        setState(State::upToDate());
        return;
    }
    // Stored before the state changes, because download() needs it and a listener may call it at
    // once. In that case the call below does nothing, as the state is no longer available.
    release_ = *release;
    setState(State::available(release->version));
    if (automatic() == true || userInitiated)
        download();
}

// Parsing with exceptions off gives a discarded value for bad JSON. A missing field or a wrong
// type refuses the whole record; unknown extra fields are ignored.
std::optional<Updater::Release> Updater::decode(const Bytes& body) {
    auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto version = json.find("version");
    const auto build = json.find("build");
    const auto url = json.find("url");
    const auto sha256 = json.find("sha256");
    if (version == json.end() || build == json.end() || url == json.end() || sha256 == json.end())
        return std::nullopt;
    if (!version->is_string() || !url->is_string() || !sha256->is_string())
        return std::nullopt;
    Release release;
    // Unsigned is tested first because the JSON library counts unsigned numbers as integers too. A
    // value above 9223372036854775807 would not fit the signed build number and is refused, as are
    // 12.0 and "12".
    if (build->is_number_unsigned()) {
        const auto value = build->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        release.build = static_cast<std::int64_t>(value);
    } else if (build->is_number_integer()) {
        release.build = build->get<std::int64_t>();
    } else {
        return std::nullopt;
    }
    auto parsed = Url::parse(url->get<std::string>());
    if (!parsed)
        return std::nullopt;
    release.version = version->get<std::string>();
    release.url = std::move(*parsed);
    release.sha256 = sha256->get<std::string>();
    return release;
}

bool Updater::isOnOffer(const Release& release) const {
    // Only the build number decides, not the version text: with build 120 running, 120 is refused
    // and 121 goes on to the host check.
    if (release.build <= config_.currentBuild)
        return false;
    // The archive comes from the maker's own host, over the feed's scheme.
    const auto origin = Url::parse(config_.origin);
    return origin && release.url.scheme() == origin->scheme() &&
           release.url.percentEncodedHost() == config_.site;
}

void Updater::download() {
    if (!release_ || state_.kind != State::Kind::available || downloadRequest_.isRunning() ||
        job_.isRunning())
        return;
    const Release release = *release_;
    if (!canUpdateItself()) {
        setState(State::failed(cantUpdateMessage()));
        return;
    }
    setState(State::downloading(release.version));
    // On failure errno is read while the message is built, before setState runs; a call put in
    // between could overwrite it.
    stagingFolder_ = installation_.makeStagingFolder();
    if (!stagingFolder_) {
        setState(State::failed("The update couldn't be downloaded. " + std::string(g_strerror(errno))));
        return;
    }
    HttpDownload::Request request;
    request.url = release.url;
    request.file = *stagingFolder_ / "update.tar.gz";
    request.timeout = config_.downloadTimeout;
    downloadRequest_ = HttpDownload::start(
        std::move(request),
        [this, version = release.version, sha256 = release.sha256](HttpDownload::Result result) {
            onDownloaded(std::move(result), version, sha256);
        });
}

// Removes the staging folder and forgets it before announcing the failure, so a later attempt
// starts with a new folder. It also works when there is no folder.
void Updater::failDownload(std::string message) {
    if (stagingFolder_)
        Installation::remove(*stagingFolder_);
    stagingFolder_.reset();
    setState(State::failed(std::move(message)));
}

void Updater::onDownloaded(HttpDownload::Result result, std::string version, std::string sha256) {
    if (!result.ok()) {
        failDownload("The update couldn't be downloaded. " + result.error);
        return;
    }
    if (result.sha256 != lowered(sha256)) {
        failDownload("The download didn't match what " + config_.site + " published.");
        return;
    }
    struct Staged {
        std::optional<std::filesystem::path> app;
        std::string message;
    };
    // The job gets its own copy of the path, so the work off the main thread does not touch the
    // updater's members.
    const std::filesystem::path folder = *stagingFolder_;
    job_ = BackgroundJob::run<Staged>(
        [folder](const Cancellable& cancellable) {
            const auto archive = folder / "update.tar.gz";
            const auto copy = folder / "copy";
            std::error_code error;
            std::filesystem::create_directory(copy, error);
            auto unpacked = error ? TarGzReader::Result{false, {}, error.message()}
                                  : TarGzReader::unpack(archive, copy, &cancellable);
            // Deleted whether or not the unpacking worked. A failed delete is ignored: error is
            // not read again, and the result already holds its own message.
            std::filesystem::remove(archive, error);
            if (!unpacked.ok)
                return Staged{std::nullopt, "The update couldn't be unpacked."};
            const auto app = copy / unpacked.top;
            if (!Installation::isValidApp(app))
                return Staged{std::nullopt, "The update isn't a valid app."};
            return Staged{app, {}};
        },
        [this, version](Staged staged) {
            // The staging folder is kept on success, since the staged copy lies inside it. staged_
            // is set before the ready state is announced.
            if (!staged.app) {
                failDownload(staged.message);
                return;
            }
            staged_ = staged.app;
            setState(State::ready(version));
        });
}

}  // namespace orvo
