/*
 * Checks the limits Http::fetch keeps: which addresses it may reach, how much of a body it takes,
 * how many redirects it follows and how long the whole may last. A Fetch starts a request and its
 * callback fills in the response while wait runs the main loop. Redirects lead from the test
 * server to a Listener on a refused address, written out or found through InsideResolver, and the
 * Listener's counts show how far a request got. Client and listener share one loop, so neither may
 * block it.
 */
#include <gtest/gtest.h>

#include <gio/gio.h>

#include "platform/Http.h"
#include "platform/MainLoop.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/TestServer.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

const AddressPolicy loopbackForTests = AddressPolicy::allowing({"127.0.0.1"});

// The callback writes through a pointer to this object, so it must stay in place until the
// response is in. Reading response or calling body() is valid after wait has returned true.
struct Fetch {
    std::optional<Http::Response> response;
    Http::Handle handle;

    explicit Fetch(Http::Request request) {
        handle = Http::fetch(std::move(request), [this](Http::Response r) { response = std::move(r); });
    }
    bool wait(std::chrono::milliseconds limit = test::patience) {
        return runMainLoopUntil([this] { return response.has_value(); }, limit);
    }
    std::string body() const { return std::string(response->body.begin(), response->body.end()); }
};

// The url must parse, as the result is used unchecked. The cap of 100,000 bytes is far above the
// bodies these tests serve through it, so it plays no part in their outcome.
Http::Request policed(const std::string& url, std::chrono::milliseconds timeout = test::patience) {
    Http::Request request{*Url::parse(url), timeout, 100'000, {}};
    request.policy = loopbackForTests;
    return request;
}

void redirect(test::TestServer& server, const std::string& from, const std::string& to) {
    // The target is captured by value because the handler runs long after this call has returned.
    server.route(from, [to](SoupServerMessage* m) { soup_server_message_set_redirect(m, 302, to.c_str()); });
}

// A bare TCP listener on another loopback address, which counts the
// connections it accepts and the bytes they bring.
struct Listener {
    GSocketService* service = g_socket_service_new();
    int port = 0;
    int connections = 0;
    std::size_t bytes = 0;

    explicit Listener(const char* address) {
        auto* inet = g_inet_address_new_from_string(address);
        // Port 0 lets the system choose a free port; the address handed back in bound tells which
        // one it chose.
        auto* socketAddress = g_inet_socket_address_new(inet, 0);
        GSocketAddress* bound = nullptr;
        g_socket_listener_add_address(G_SOCKET_LISTENER(service), socketAddress, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr);
        port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_object_unref(bound);
        g_object_unref(socketAddress);
        g_object_unref(inet);
        // The service gets a bare pointer to this object, so a Listener must not be moved or
        // copied while the service runs.
        g_signal_connect(service, "incoming", G_CALLBACK(onIncoming), this);
        g_socket_service_start(service);
    }
    ~Listener() {
        g_socket_service_stop(service);
        g_socket_listener_close(G_SOCKET_LISTENER(service));
        g_object_unref(service);
    }

    static gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
        auto* listener = static_cast<Listener*>(self);
        ++listener->connections;
        // Reads whatever arrives within a moment, without blocking the loop.
        GSocket* socket = g_socket_connection_get_socket(connection);
        g_socket_set_blocking(socket, FALSE);
        // Keeps the connection alive through the loop iterations below, which may run other
        // handlers.
        g_object_ref(connection);
        auto deadline = std::chrono::steady_clock::now() + 300ms;
        while (std::chrono::steady_clock::now() < deadline) {
            char buffer[1024];
            // A negative count mostly means that nothing has arrived yet, so the loop tries again
            // until the 300 ms are over; zero means the peer has closed.
            const gssize n = g_socket_receive(socket, buffer, sizeof buffer, nullptr, nullptr);
            if (n > 0)
                listener->bytes += static_cast<std::size_t>(n);
            else if (n == 0)
                break;
            // The client runs on this same loop. Without this turn it could neither write its
            // request nor close the connection during the wait, and a count of zero bytes would
            // prove nothing.
            g_main_context_iteration(nullptr, FALSE);
        }
        g_object_unref(connection);
        // TRUE tells the service that the connection has been dealt with and stops further
        // handlers.
        return TRUE;
    }
};

// A resolver that knows one name, "inside.test", as 127.0.0.2: a name that
// only resolving turns into a refused address. Made the default resolver
// while it lives.
struct InsideResolver {
    // GObject needs the parent's structure first in both the instance and the class; this type
    // adds no fields of its own.
    struct Instance {
        GResolver parent;
    };
    struct Class {
        GResolverClass parent;
    };

    static GList* addresses(const char* host, GResolverNameLookupFlags flags, GError** error) {
        // The one known address is IPv4, so a lookup for IPv6 alone has to fail as well.
        if (g_strcmp0(host, "inside.test") != 0 || flags == G_RESOLVER_NAME_LOOKUP_FLAGS_IPV6_ONLY) {
            g_set_error(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "no such name");
            return nullptr;
        }
        // The caller owns the list and the address in it, and frees both with
        // g_resolver_free_addresses.
        return g_list_append(nullptr, g_inet_address_new_from_string("127.0.0.2"));
    }
    static GList* lookup(GResolver*, const char* host, GCancellable*, GError** error) {
        return addresses(host, G_RESOLVER_NAME_LOOKUP_FLAGS_DEFAULT, error);
    }
    static void lookupAsync(GResolver* resolver,
                            const char* host,
                            GResolverNameLookupFlags flags,
                            GCancellable* cancellable,
                            GAsyncReadyCallback callback,
                            gpointer data) {
        GTask* task = g_task_new(resolver, cancellable, callback, data);
        GError* error = nullptr;
        // The destroy function frees the list if nobody collects it. On failure the task takes
        // over the error, so neither branch frees anything here.
        if (GList* list = addresses(host, flags, &error))
            g_task_return_pointer(task, list, reinterpret_cast<GDestroyNotify>(g_resolver_free_addresses));
        else
            g_task_return_error(task, error);
        g_object_unref(task);
    }
    static void lookupDefaultAsync(GResolver* resolver,
                                   const char* host,
                                   GCancellable* cancellable,
                                   GAsyncReadyCallback callback,
                                   gpointer data) {
        lookupAsync(resolver, host, G_RESOLVER_NAME_LOOKUP_FLAGS_DEFAULT, cancellable, callback, data);
    }
    // Serves both asynchronous lookups, since each ends in the same kind of GTask. The pointer
    // passes to the caller, and a stored error comes out through error.
    static GList* lookupFinish(GResolver*, GAsyncResult* result, GError** error) {
        return static_cast<GList*>(g_task_propagate_pointer(G_TASK(result), error));
    }
    static void classInit(gpointer klass, gpointer) {
        auto* resolver = G_RESOLVER_CLASS(klass);
        resolver->lookup_by_name = lookup;
        resolver->lookup_by_name_async = lookupDefaultAsync;
        resolver->lookup_by_name_finish = lookupFinish;
        resolver->lookup_by_name_with_flags_async = lookupAsync;
        resolver->lookup_by_name_with_flags_finish = lookupFinish;
    }
    static GType type() {
        // A type name can be registered once in a process, so the static keeps the type for later
        // resolvers.
        static GType registered =
            g_type_register_static_simple(G_TYPE_RESOLVER, "OrvoTestInsideResolver", sizeof(Class), classInit,
                                          sizeof(Instance), nullptr, GTypeFlags(0));
        return registered;
    }

    // Fetched before the constructor's body replaces the default, so the destructor can put it
    // back. This is a reference of its own and must be released.
    GResolver* previous = g_resolver_get_default();
    GResolver* own = static_cast<GResolver*>(g_object_new(type(), nullptr));

    InsideResolver() { g_resolver_set_default(own); }
    ~InsideResolver() {
        // The old resolver goes back first; g_resolver_set_default holds its own reference, so
        // both held here can then be dropped.
        g_resolver_set_default(previous);
        g_object_unref(previous);
        g_object_unref(own);
    }
};

}  // namespace

TEST(HttpPolicy, TruncateModeKeepsTheFirstBytes) {
    test::TestServer server;
    server.serve("/declared", 200, "text/html", std::string(5000, 'a') + std::string(5000, 'b'));
    server.route("/chunked", [](SoupServerMessage* m) {
        soup_server_message_set_status(m, 200, nullptr);
        auto* headers = soup_server_message_get_response_headers(m);
        soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
        auto* body = soup_server_message_get_response_body(m);
        // Static because SOUP_MEMORY_STATIC makes the body point at these bytes without copying
        // them, and they are still being sent after the handler returns.
        static const std::string chunk(64 * 1024, 'z');
        for (int i = 0; i < 20; ++i)
            soup_message_body_append(body, SOUP_MEMORY_STATIC, chunk.data(), chunk.size());
        soup_message_body_complete(body);
    });
    for (const char* path : {"/declared", "/chunked"}) {
        // One body declares its length of 10,000 and the other, 20 chunks of 65,536 bytes,
        // doesn't, so the cut at 6000 must work with and without a length known beforehand.
        Http::Request request{*Url::parse(server.url(path)), test::patience, 6000, {}};
        request.overflow = Http::Overflow::truncate;
        Fetch fetch(request);
        ASSERT_TRUE(fetch.wait()) << path;
        EXPECT_TRUE(fetch.response->ok()) << path;
        EXPECT_TRUE(fetch.response->truncated) << path;
        ASSERT_EQ(fetch.response->body.size(), 6000u) << path;
    }
    // A body exactly as long as the cap is complete: 10,000 bytes under a cap of 10,000 must not
    // be marked as truncated.
    Http::Request whole{*Url::parse(server.url("/declared")), test::patience, 10000, {}};
    whole.overflow = Http::Overflow::truncate;
    Fetch fits(whole);
    ASSERT_TRUE(fits.wait());
    EXPECT_FALSE(fits.response->truncated);
    EXPECT_EQ(fits.body(), std::string(5000, 'a') + std::string(5000, 'b'));
}

TEST(HttpPolicy, ThePublicPolicyRefusesThisComputer) {
    test::TestServer server;
    server.serve("/page", 200, "text/html", "<p>secret</p>");
    Http::Request request{*Url::parse(server.url("/page")), test::patience, 1000, {}};
    request.policy = AddressPolicy::publicOnly();
    Fetch fetch(request);
    ASSERT_TRUE(fetch.wait());
    EXPECT_EQ(fetch.response->failure, Http::Failure::refused);
    EXPECT_EQ(server.hits("/page"), 0);

    // The same page under the test policy succeeds, which shows that the refusal above came from
    // the policy and not from the server.
    Fetch allowed(policed(server.url("/page")));
    ASSERT_TRUE(allowed.wait());
    EXPECT_TRUE(allowed.response->ok());
    EXPECT_EQ(allowed.body(), "<p>secret</p>");
}

TEST(HttpPolicy, ARedirectToARefusedAddressNeverReachesIt) {
    test::TestServer server;
    InsideResolver resolver;
    Listener inside("127.0.0.2");
    const std::string port = std::to_string(inside.port);
    // The address written out: refused before any connection is made.
    redirect(server, "/to-literal", "http://127.0.0.2:" + port + "/admin");
    // A name that only the resolver turns into the refused address: the
    // connection is checked and dropped before the request is written.
    redirect(server, "/to-name", "http://inside.test:" + port + "/admin");
    redirect(server, "/to-localhost", "http://localhost:" + port + "/admin");
    // No address is involved here: the scheme alone must lead to the same refusal.
    redirect(server, "/to-file", "file:///etc/passwd");

    for (const char* path : {"/to-literal", "/to-localhost", "/to-file"}) {
        Fetch fetch(policed(server.url(path)));
        ASSERT_TRUE(fetch.wait()) << path;
        EXPECT_EQ(fetch.response->failure, Http::Failure::refused) << path;
        // The listener accepts on this loop: a connection made would be
        // ready for it before the loop runs out of ready work.
        ASSERT_TRUE(test::runPendingWork());
        EXPECT_EQ(inside.connections, 0) << path;
    }
    Fetch byName(policed(server.url("/to-name")));
    ASSERT_TRUE(byName.wait());
    EXPECT_EQ(byName.response->failure, Http::Failure::refused);
    // The client can fail before the listener's handler has run, so the connection is waited for.
    // The handler returns only when it has finished reading, so the byte count below is final.
    EXPECT_TRUE(runMainLoopUntil([&] { return inside.connections >= 1; }, test::patience))
        << "the resolved name was never tried";
    EXPECT_EQ(inside.connections, 1);
    EXPECT_EQ(inside.bytes, 0u) << "the request was written to a refused peer";
}

TEST(HttpPolicy, FollowsAtMostFiveRedirects) {
    test::TestServer server;
    // Builds /r0 to /r1 and so on up to /r5 to /r6, so the starting point sets the number of
    // redirects.
    for (int i = 0; i < 6; ++i)
        redirect(server, "/r" + std::to_string(i), server.url("/r" + std::to_string(i + 1)));
    server.serve("/r6", 200, "text/html", "end");
    server.serve("/r5-end", 200, "text/html", "end of five");
    redirect(server, "/five0", server.url("/r2"));

    // /five0 -> r2 -> r3 -> r4 -> r5 -> r6: five redirects.
    Fetch five(policed(server.url("/five0")));
    ASSERT_TRUE(five.wait());
    EXPECT_TRUE(five.response->ok());
    EXPECT_EQ(five.body(), "end");

    // r0 -> ... -> r6: six redirects.
    Fetch six(policed(server.url("/r0")));
    ASSERT_TRUE(six.wait());
    EXPECT_EQ(six.response->failure, Http::Failure::network);
    // The one hit is from the first fetch; a second would mean that the chain of six was followed
    // to its end.
    EXPECT_EQ(server.hits("/r6"), 1) << "the sixth redirect was followed";
}

TEST(HttpPolicy, TheDeadlineCoversEveryRedirect) {
    test::TestServer server;
    // Each hop answers after 300 ms; four hops take longer than the deadline.
    std::vector<Timer> delays;
    for (int i = 0; i < 4; ++i) {
        const std::string next = server.url("/slow" + std::to_string(i + 1));
        server.route("/slow" + std::to_string(i), [&delays, next](SoupServerMessage* m) {
            soup_server_message_pause(m);
            // The reference keeps the paused message alive until the timer has set the redirect
            // and let it go on.
            g_object_ref(m);
            delays.push_back(Timer::after(300ms, [m, next] {
                soup_server_message_set_redirect(m, 302, next.c_str());
                soup_server_message_unpause(m);
                g_object_unref(m);
            }));
        });
    }
    server.serve("/slow4", 200, "text/html", "late");
    const auto start = std::chrono::steady_clock::now();
    // The hops answer at about 300 and 600 ms at the earliest and the third not before 900, so 800
    // ms run out while /slow2 or an earlier hop is still waiting.
    Fetch fetch(policed(server.url("/slow0"), 800ms));
    ASSERT_TRUE(fetch.wait());
    EXPECT_EQ(fetch.response->failure, Http::Failure::timedOut);
    // Each hop alone is within the deadline, so only a deadline over the
    // whole chain ends it before the last hop answers, however slow the
    // machine; and it never ends before its time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 800ms);
    EXPECT_EQ(server.hits("/slow4"), 0);
}
