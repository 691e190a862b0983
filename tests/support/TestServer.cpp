#include "support/TestServer.h"

#include <stdexcept>

namespace orvo::test {

TestServer::TestServer() {
    server_ = soup_server_new(nullptr, nullptr);
    GError* error = nullptr;
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    g_object_unref(loopback);
    const bool listening =
        soup_server_listen(server_, address, static_cast<SoupServerListenOptions>(0), &error);
    g_object_unref(address);
    if (!listening) {
        std::string message = error ? error->message : "listen failed";
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    soup_server_add_handler(server_, nullptr, &TestServer::onRequest, this, nullptr);
}

TestServer::~TestServer() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
}

void TestServer::route(const std::string& path, Handler handler) {
    routes_[path] = std::move(handler);
}

void TestServer::serve(const std::string& path,
                       int status,
                       const std::string& contentType,
                       const std::string& body,
                       const std::map<std::string, std::string>& headers) {
    route(path, [=](SoupServerMessage* message) {
        auto* responseHeaders = soup_server_message_get_response_headers(message);
        for (const auto& [name, value] : headers)
            soup_message_headers_replace(responseHeaders, name.c_str(), value.c_str());
        soup_server_message_set_status(message, static_cast<guint>(status), nullptr);
        soup_server_message_set_response(message, contentType.c_str(), SOUP_MEMORY_COPY, body.data(),
                                         body.size());
    });
}

std::string TestServer::servePage(const std::string& name) {
    const std::string path = "/" + name;
    if (!routes_.count(path))
        serve(path, 200, "text/html",
              "<html><head><title>Page " + name + "</title></head><body>" + name + "</body></html>");
    return url(path);
}

std::string TestServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int TestServer::hits(const std::string& path) const {
    int count = 0;
    for (const auto& request : requests_)
        count += request.path == path;
    return count;
}

void TestServer::onRequest(SoupServer*,
                           SoupServerMessage* message,
                           const char* path,
                           GHashTable*,
                           gpointer self) {
    auto* server = static_cast<TestServer*>(self);
    Request request{path, {}};
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        std::string key = name;
        for (auto& c : key)
            c = g_ascii_tolower(c);
        request.headers[key] = value;
    }
    server->requests_.push_back(std::move(request));
    auto it = server->routes_.find(path);
    if (it == server->routes_.end()) {
        soup_server_message_set_status(message, 404, nullptr);
        return;
    }
    it->second(message);
}

}  // namespace orvo::test
