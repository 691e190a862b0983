/*
 * Checks how the client finds a model server, what reason it gives when there is none, and that
 * nothing outside loopback is ever sent a request. Test servers on this machine play the model
 * server, the proxy and the outside peer, all on the main loop that the client uses too, so a test
 * has to turn that loop before a probe can finish. Reading the reason gives the last known answer
 * at once and may start a probe; the tests then wait for the probe and read again.
 */
#include <cstdlib>
#include <optional>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include "assistant/Tavvi.h"
#include "platform/Http.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/ModelServer.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// These are compared as whole strings, so a change of wording in the application has to be made
// here too.
const std::string notRunning =
    "Start a model server on this computer, such as Ollama or llama.cpp, so Tavvi can answer.";
const std::string noModel = "The model server on this computer has no model yet.";
const std::string loading = "The model on this computer is still loading. Try again in a bit.";
const std::string other = "The model on this computer isn't available right now.";
const std::string notLoopback = "Tavvi only uses a model server on this computer.";

// An address on loopback where nothing listens.
std::string closedPort() {
    // The address is built before the server is destroyed on return, so the caller gets a port
    // that was free a moment ago and now refuses connections.
    test::TestServer gone;
    return gone.url("");
}

// One answer to the probe and the reason it must lead to; an empty `reason` means that the model
// can be used.
struct AvailabilityCase {
    const char* name;
    std::function<void(test::TestServer&)> script;
    std::optional<std::string> reason;
    // How long the probe waits: the server's answer takes its time on a busy
    // machine; a server that never answers is given up on soon.
    std::chrono::milliseconds deadline = test::patience;
};

class ModelAvailability : public testing::TestWithParam<AvailabilityCase> {};

TEST_P(ModelAvailability, ProbeAnswerGivesTheReason) {
    test::ModelServer model;
    // The script runs on top of what the model server already serves, so a case replaces only the
    // answer it is about, and an empty script keeps the usual model list.
    GetParam().script(model.server);
    auto config = model.config();
    config.probeDeadline = GetParam().deadline;
    LocalModel client(config);

    // Before any probe has answered, the reason is the general one, given at
    // once; reading it starts the probe.
    EXPECT_EQ(Tavvi::unavailableReason(client), other);
    EXPECT_TRUE(client.isProbing());
    ASSERT_TRUE(runMainLoopUntil([&] { return !client.isProbing(); }, test::patience));
    EXPECT_EQ(Tavvi::unavailableReason(client), GetParam().reason);
    // The reason has been read twice by now, yet one request was made: the second read found an
    // answer fresh enough to use.
    EXPECT_EQ(model.server.hits(test::modelsPath), 1);
    EXPECT_EQ(model.server.requests().at(0).method, "GET");
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    ModelAvailability,
    testing::Values(
        AvailabilityCase{"Models", [](test::TestServer&) {}, std::nullopt},
        AvailabilityCase{"NoModels",
                         [](test::TestServer& s) {
                             s.serve(test::modelsPath, 200, "application/json",
                                     R"({"object":"list","data":[]})");
                         },
                         noModel},
        AvailabilityCase{"NullModels",
                         [](test::TestServer& s) {
                             s.serve(test::modelsPath, 200, "application/json",
                                     R"({"object":"list","data":null})");
                         },
                         noModel},
        AvailabilityCase{"Loading",
                         [](test::TestServer& s) {
                             s.serve(test::modelsPath, 503, "application/json",
                                     R"({"error":{"message":"Loading model"}})");
                         },
                         loading},
        AvailabilityCase{"ServerError",
                         [](test::TestServer& s) { s.serve(test::modelsPath, 500, "text/plain", "oops"); },
                         other},
        AvailabilityCase{
            "NotFound", [](test::TestServer& s) { s.serve(test::modelsPath, 404, "text/plain", ""); }, other},
        AvailabilityCase{
            "NotAList",
            [](test::TestServer& s) { s.serve(test::modelsPath, 200, "text/html", "<html></html>"); }, other},
        AvailabilityCase{"TimeOut",
                         [](test::TestServer& s) {
                             // A paused message is never answered, so only the probe's own
                             // deadline can end it. The 300 ms here keep the case short, where the
                             // others may wait as long as the test's patience.
                             s.route(test::modelsPath,
                                     [](SoupServerMessage* m) { soup_server_message_pause(m); });
                         },
                         other, 300ms}),
    [](const testing::TestParamInfo<AvailabilityCase>& info) { return std::string(info.param.name); });

// The target of the redirect would give a usable model list, so a client that followed it would
// report no reason at all instead of the general one.
TEST(LocalModel, ARedirectIsNotFollowed) {
    test::TestServer server;
    server.serve(test::modelsPath, 302, "text/plain", "", {{"Location", "/elsewhere"}});
    server.serve("/elsewhere", 200, "application/json", R"({"data":[{"id":"m"}]})");
    LocalModel client({{server.url("")}});
    ASSERT_TRUE(test::probed(client));
    EXPECT_EQ(Tavvi::unavailableReason(client), other);
    EXPECT_EQ(server.hits("/elsewhere"), 0);
}

// Each candidate must refuse the connection for this answer; a server that replies, even with an
// error, gives another reason.
TEST(LocalModel, RefusedEverywhereMeansNotRunning) {
    LocalModel client({{closedPort(), closedPort()}});
    ASSERT_TRUE(test::probed(client));
    EXPECT_EQ(client.availability(), LocalModel::Availability::notRunning);
    EXPECT_EQ(Tavvi::unavailableReason(client), notRunning);
}

// The refusal of the first candidate must not settle the probe: the model id can only come from
// the second.
TEST(LocalModel, ARefusingCandidateGivesWayToTheNext) {
    test::ModelServer model;
    LocalModel client({{closedPort(), model.server.url("")}});
    ASSERT_TRUE(test::probed(client));
    EXPECT_EQ(Tavvi::unavailableReason(client), std::nullopt);
    EXPECT_EQ(client.modelId(), "tiny-model");
}

// The order of the candidates does not decide alone. An empty list from the first server gives way
// to a model on the second, and a server that is still loading counts for more than a later one
// that refuses.
TEST(LocalModel, ALaterServerWithAModelWinsOverAnEmptyOne) {
    test::ModelServer empty;
    empty.serveModels({});
    test::ModelServer full;
    LocalModel client({{empty.server.url(""), full.server.url("")}});
    ASSERT_TRUE(test::probed(client));
    EXPECT_EQ(client.availability(), LocalModel::Availability::available);

    test::ModelServer loadingServer;
    loadingServer.server.serve(test::modelsPath, 503, "text/plain", "");
    LocalModel second({{loadingServer.server.url(""), closedPort()}});
    ASSERT_TRUE(test::probed(second));
    EXPECT_EQ(Tavvi::unavailableReason(second), loading);
}

// Follows one answer through its life: within 400 ms a read reuses it, after that a read returns
// it once more and starts a new probe. The change signal comes once for each of the two probes, as
// both change the availability.
TEST(LocalModel, ReadingTheReasonProbesAgainOnlyAfterItsAge) {
    test::ModelServer model;
    model.server.serve(test::modelsPath, 503, "text/plain", "");
    auto config = model.config();
    config.probeAge = 400ms;
    LocalModel client(config);
    int changes = 0;
    client.signalChanged().connect([&] { ++changes; });
    ASSERT_TRUE(test::probed(client));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Tavvi::unavailableReason(client), loading);
    EXPECT_FALSE(client.isProbing());
    // Still the single request of the first probe, since the read just above came within the
    // answer's age.
    EXPECT_EQ(model.server.hits(test::modelsPath), 1);

    // The server finished loading: the next read after the age still gives
    // the old answer at once, then the new one, with a change signalled.
    model.serveModels({"tiny-model"});
    // The rule is about time: the answer's age must pass. A longer wait on a
    // busy machine changes nothing the test reads.
    runMainLoopUntil([] { return false; }, config.probeAge + 100ms);
    EXPECT_EQ(Tavvi::unavailableReason(client), loading);
    EXPECT_TRUE(client.isProbing());
    ASSERT_TRUE(runMainLoopUntil([&] { return !client.isProbing(); }, test::patience));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(Tavvi::unavailableReason(client), std::nullopt);
}

struct BaseCase {
    const char* url;
    std::optional<std::string> base;
};

TEST(LocalModel, OnlyLoopbackAddressLiteralsAreAcceptedAsTheServer) {
    const BaseCase cases[] = {
        {"http://127.0.0.1:1234", "http://127.0.0.1:1234"},
        {"http://127.0.0.1:1234/", "http://127.0.0.1:1234"},
        {"http://127.0.0.1:1234/v1", "http://127.0.0.1:1234"},
        {"http://127.0.0.1:1234/v1/", "http://127.0.0.1:1234"},
        {"http://127.8.9.10:80/llm", "http://127.8.9.10:80/llm"},
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"http://localhost:11434", std::nullopt},
        {"http://192.0.2.2:11434", std::nullopt},
        {"http://model.example:11434", std::nullopt},
        {"http://user@127.0.0.1:1234", std::nullopt},
        {"http://127.0.0.1:1234/?x=1", std::nullopt},
        {"ftp://127.0.0.1:21", std::nullopt},
        {"127.0.0.1:1234", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalModel::loopbackBase(c.url), c.base) << c.url;
}

TEST(LocalModel, TheEnvironmentNamesTheServerInPlaceOfTheDefaults) {
    // The shell that runs the tests may have the variable set, which would hide the defaults.
    unsetenv(LocalModel::overrideVariable);
    EXPECT_EQ(LocalModel::standardConfig().candidates,
              (std::vector<std::string>{"http://127.0.0.1:11434", "http://127.0.0.1:8080"}));
    setenv(LocalModel::overrideVariable, "http://127.0.0.1:4321/v1", 1);
    EXPECT_EQ(LocalModel::standardConfig().candidates, std::vector<std::string>{"http://127.0.0.1:4321"});
    EXPECT_FALSE(LocalModel::standardConfig().refusedOverride);
    // The environment belongs to the whole process, so the variable must not be left for later
    // tests.
    unsetenv(LocalModel::overrideVariable);
}

TEST(LocalModel, AServerNotOnLoopbackIsRefusedAndNeverContacted) {
    test::ModelServer model;
    // The same server, but named: a name could resolve anywhere.
    const std::string named = "http://localhost:" + std::to_string(model.server.port());
    setenv(LocalModel::overrideVariable, named.c_str(), 1);
    auto config = LocalModel::standardConfig();
    unsetenv(LocalModel::overrideVariable);
    EXPECT_TRUE(config.refusedOverride);
    // A refused override does not fall back to the default addresses; the list stays empty, and so
    // there is nothing to probe.
    EXPECT_TRUE(config.candidates.empty());

    LocalModel client(config);
    Tavvi tavvi(client);
    EXPECT_EQ(Tavvi::unavailableReason(client), notLoopback);
    EXPECT_FALSE(client.isProbing());
    tavvi.ask("What is this?", {{"A", "https://a.example/", "text"}});
    // The error is there as soon as ask() returns, before the loop has turned.
    EXPECT_EQ(tavvi.phase().get(), Tavvi::Phase::error(notLoopback));
    ASSERT_TRUE(test::runPendingWork());
    // An empty list of requests proves something only if the server is answering, which the test's
    // own round trip shows first.
    ASSERT_TRUE(model.server.roundTrip()) << "the server never answered a request of the test's own";
    EXPECT_TRUE(model.server.requests().empty());
}

// An address of this machine that is not on loopback, if it has one.
std::optional<std::string> outsideAddress() {
    // getifaddrs allocates the list, which is freed below once the address has been copied into
    // `found`.
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<std::string> found;
    for (auto* entry = list; entry && !found; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that is checked before the
        // family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
        if (std::string(text).rfind("127.", 0) != 0)
            found = text;
    }
    freeifaddrs(list);
    return found;
}

TEST(LocalModel, APeerNotOnLoopbackGetsNoRequest) {
    auto address = outsideAddress();
    if (!address)
        GTEST_SKIP() << "this machine has no address outside loopback";
    // A server on this machine's outside address, reached directly: the
    // connection's peer is checked, whatever the configured base says.
    SoupServer* server = soup_server_new(nullptr, nullptr);
    int requests = 0;
    // With a null path the handler receives requests for every path, so any request at all is
    // counted. The plus sign turns the lambda into a plain function pointer, which cannot capture;
    // the counter therefore travels as user data.
    soup_server_add_handler(
        server, nullptr,
        +[](SoupServer*, SoupServerMessage* m, const char*, GHashTable*, gpointer count) {
            ++*static_cast<int*>(count);
            soup_server_message_set_status(m, 200, nullptr);
            // 21 is the length of the body in bytes, without the terminating null. It must change
            // along with the text.
            soup_server_message_set_response(m, "application/json", SOUP_MEMORY_STATIC,
                                             R"({"data":[{"id":"m"}]})", 21);
        },
        &requests, nullptr);
    GInetAddress* inet = g_inet_address_new_from_string(address->c_str());
    // Port 0 lets the system pick a free port; the real one is read back from the server's URIs
    // once it listens.
    GSocketAddress* socketAddress = g_inet_socket_address_new(inet, 0);
    ASSERT_TRUE(soup_server_listen(server, socketAddress, static_cast<SoupServerListenOptions>(0), nullptr));
    g_object_unref(socketAddress);
    g_object_unref(inet);
    GSList* uris = soup_server_get_uris(server);
    const int port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

    LocalModel client({{"http://" + *address + ":" + std::to_string(port)}});
    ASSERT_TRUE(test::probed(client));
    // The peer does listen, so the result is the general reason and not that no server is running.
    EXPECT_EQ(client.availability(), LocalModel::Availability::other);
    // Client and server share this loop over loopback: whatever the client
    // wrote is ready for the server before the loop runs out of ready work.
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_EQ(requests, 0);
    soup_server_disconnect(server);
    g_object_unref(server);
}

// The variables are set in both spellings, as programs differ in which they read. The exceptions
// are removed because one that names loopback would keep requests off the proxy and let the test
// pass without showing anything.
TEST(LocalModel, AProxyInTheEnvironmentSeesNoRequest) {
    test::TestServer proxy;
    proxy.serve("/", 502, "text/plain", "");
    const std::string proxyURL = proxy.url("");
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        setenv(name, proxyURL.c_str(), 1);
    for (const char* name : {"no_proxy", "NO_PROXY"})
        unsetenv(name);

    test::ModelServer model;
    model.server.serveStream(test::chatPath, test::reply({"Hi"}));

    // The environment does reach an ordinary session: this machine's
    // resolver sends such a request through the proxy.
    std::optional<Http::Response> viaDefault;
    auto handle = Http::fetch({*Url::parse(model.server.url(test::modelsPath))},
                              [&](Http::Response r) { viaDefault = std::move(r); });
    ASSERT_TRUE(runMainLoopUntil([&] { return viaDefault.has_value(); }, test::patience));
    const bool environmentHonoured = !proxy.requests().empty();

    // Both counts are taken after the ordinary request, which may have added to either, so that
    // what follows is the client's own traffic.
    const auto proxied = proxy.requests().size();
    const auto direct = model.server.requests().size();
    LocalModel client(model.config());
    Tavvi tavvi(client);
    ASSERT_TRUE(test::probed(client));
    tavvi.ask("Hello?", {});
    ASSERT_TRUE(
        runMainLoopUntil([&] { return tavvi.phase().get() != Tavvi::Phase::thinking(); }, test::patience));
    EXPECT_EQ(tavvi.answer().get(), "Hi");
    EXPECT_EQ(proxy.requests().size(), proxied);
    // The two requests are at least one probe for the model list and one for the chat, both of
    // which reached the server directly.
    EXPECT_GE(model.server.requests().size(), direct + 2);
    // The checks above have run in any case; the skip only tells that the proxy was never in use
    // here, so they prove less.
    if (!environmentHonoured)
        GTEST_SKIP() << "the system's proxy resolver ignores the environment here";
}

}  // namespace
