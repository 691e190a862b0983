#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/LocalModel.h"
#include "platform/MainLoop.h"
#include "support/Limits.h"
#include "support/TestServer.h"

namespace orvo::test {

inline constexpr const char* modelsPath = "/v1/models";
inline constexpr const char* chatPath = "/v1/chat/completions";

// One event of a streamed chat reply carrying a piece of the text.
inline std::string piece(const std::string& text) {
    nlohmann::json event = {
        {"object", "chat.completion.chunk"},
        {"choices", {{{"index", 0}, {"delta", {{"content", text}}}, {"finish_reason", nullptr}}}}};
    return "data: " + event.dump() + "\n\n";
}
inline const std::string doneEvent = "data: [DONE]\n\n";

// A whole streamed reply of these pieces.
inline TestServer::Stream reply(const std::vector<std::string>& texts,
                                std::chrono::milliseconds interval = std::chrono::milliseconds(5)) {
    TestServer::Stream stream;
    for (const auto& text : texts)
        stream.pieces.push_back(piece(text));
    stream.pieces.push_back(doneEvent);
    stream.interval = interval;
    return stream;
}

// A reply that sends its pieces and then keeps generating until its client
// goes away.
inline TestServer::Stream endless(const std::vector<std::string>& texts,
                                  std::chrono::milliseconds interval = std::chrono::milliseconds(20)) {
    TestServer::Stream stream;
    for (const auto& text : texts)
        stream.pieces.push_back(piece(text));
    stream.interval = interval;
    stream.hold = true;
    return stream;
}

// Prose of `bytes` bytes, as a long answer reads: words of two to eleven
// letters, a paragraph every eighty words or so, a full stop at the end.
inline std::string prose(std::size_t bytes) {
    std::string text;
    unsigned seed = 11;
    int words = 0;
    while (text.size() < bytes) {
        seed = seed * 1103515245 + 12345;
        const std::size_t length = 2 + (seed >> 16) % 10;
        for (std::size_t i = 0; i < length; ++i)
            text += static_cast<char>('a' + (seed >> (i % 16)) % 26);
        text += ++words % 80 == 0 ? "\n\n" : " ";
    }
    text.resize(bytes);
    text.back() = '.';
    return text;
}

// A reply streamed in pieces of `size` bytes, sent as fast as the server can.
inline TestServer::Stream replyInPieces(const std::string& text, std::size_t size) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < text.size(); at += size)
        parts.push_back(text.substr(at, size));
    return reply(parts, std::chrono::milliseconds(0));
}

// A scripted loopback server speaking the chat API, and a client of its own
// pointed at it.
struct ModelServer {
    TestServer server;

    ModelServer() { serveModels({"tiny-model", "other-model"}); }

    void serveModels(const std::vector<std::string>& ids) {
        nlohmann::json data = nlohmann::json::array();
        for (const auto& id : ids)
            data.push_back({{"id", id}, {"object", "model"}, {"owned_by", "library"}});
        server.serve(modelsPath, 200, "application/json",
                     nlohmann::json{{"object", "list"}, {"data", data}}.dump());
    }

    LocalModel::Config config() const {
        LocalModel::Config config;
        config.candidates = {server.url("")};
        return config;
    }

    // The chat requests' bodies, parsed.
    std::vector<nlohmann::json> chats() const {
        std::vector<nlohmann::json> out;
        for (const auto& request : server.requests())
            if (request.path == chatPath)
                out.push_back(nlohmann::json::parse(request.body, nullptr, false));
        return out;
    }
};

// Waits for the model's probe to answer.
inline bool probed(LocalModel& model, std::chrono::milliseconds limit = patience) {
    model.probe();
    return runMainLoopUntil([&] { return !model.isProbing(); }, limit);
}

}  // namespace orvo::test
