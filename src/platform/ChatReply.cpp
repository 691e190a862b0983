/*
 * Turns the bytes of a chat completion into reply text, an error or a malformed mark. A streamed
 * body is cut into lines as feed gets it, and the data lines add their pieces to the text; an
 * unstreamed body is only gathered, and end parses it whole. Once one of the three end states is
 * set, later calls to feed and end change nothing. Call end after the last bytes, since an
 * unstreamed reply completes only there.
 */
#include "platform/ChatReply.h"

#include <nlohmann/json.hpp>

namespace orvo {

namespace {

// The result points into object, so object must outlive it.
const nlohmann::json* firstChoice(const nlohmann::json& object) {
    if (!object.is_object())
        return nullptr;
    auto choices = object.find("choices");
    if (choices == object.end() || !choices->is_array() || choices->empty())
        return nullptr;
    return &(*choices)[0];
}

std::optional<std::string> contentOf(const nlohmann::json& choice, const char* member) {
    if (!choice.is_object())
        return std::nullopt;
    auto part = choice.find(member);
    if (part == choice.end() || !part->is_object())
        return std::nullopt;
    auto content = part->find("content");
    if (content == part->end() || !content->is_string())
        return std::nullopt;
    return content->get<std::string>();
}

std::optional<std::string> errorOf(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    auto error = json.find("error");
    if (error == json.end())
        return std::nullopt;
    if (error->is_string())
        return error->get<std::string>();
    if (error->is_object()) {
        auto message = error->find("message");
        if (message != error->end() && message->is_string())
            return message->get<std::string>();
    }
    // An error member of another shape still counts, with an empty message, so test the optional
    // and not the text.
    return std::string();
}

}  // namespace

std::optional<std::string> ChatReply::errorMessage(std::string_view body) {
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return errorOf(json);
}

bool ChatReply::feed(std::string_view bytes) {
    if (complete_ || error_ || malformed_)
        return false;
    pending_.append(bytes);
    if (!streamed_)
        return true;
    std::size_t start = 0;
    for (;;) {
        // A line may be split between calls: after "data: {" the unfinished part stays in pending_
        // until a later call brings its newline.
        const auto newline = pending_.find('\n', start);
        if (newline == std::string::npos)
            break;
        std::string_view text(pending_.data() + start, newline - start);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        line(text);
        start = newline + 1;
        if (complete_ || error_ || malformed_)
            break;
    }
    // The views handed to line point into pending_, so handled lines are erased only after the
    // loop.
    pending_.erase(0, start);
    return !(complete_ || error_ || malformed_);
}

void ChatReply::line(std::string_view text) {
    // Blank lines end an event and lines starting ":" are comments; only the
    // data lines carry the reply.
    if (text.substr(0, 5) != "data:")
        return;
    text.remove_prefix(5);
    if (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    if (text == "[DONE]") {
        complete_ = true;
        return;
    }
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        malformed_ = true;
        return;
    }
    if (auto error = errorOf(json)) {
        error_ = std::move(error);
        return;
    }
    const auto* choice = firstChoice(json);
    // An object without choices is skipped and doesn't make the stream malformed.
    if (!choice)
        return;
    if (auto content = contentOf(*choice, "delta"))
        text_ += *content;
    auto reason = choice->find("finish_reason");
    // Only noted here, since more lines may follow; end relies on it when no [DONE] came.
    if (reason != choice->end() && !reason->is_null())
        finishSeen_ = true;
}

void ChatReply::end() {
    if (complete_ || error_ || malformed_)
        return;
    if (streamed_) {
        // A stream that closes after its last piece said why it finished is
        // whole even without the closing line.
        if (!pending_.empty())
            line(pending_);
        pending_.clear();
        // Without a finish reason the reply stays incomplete, which tells a cut-off stream from a
        // whole one.
        if (!complete_ && !error_ && !malformed_ && finishSeen_)
            complete_ = true;
        return;
    }
    auto json = nlohmann::json::parse(pending_, nullptr, false);
    pending_.clear();
    if (json.is_discarded() || !json.is_object()) {
        malformed_ = true;
        return;
    }
    if (auto error = errorOf(json)) {
        error_ = std::move(error);
        return;
    }
    const auto* choice = firstChoice(json);
    auto content = choice ? contentOf(*choice, "message") : std::nullopt;
    // An empty string is still content and completes the reply.
    if (!content) {
        malformed_ = true;
        return;
    }
    text_ = *content;
    complete_ = true;
}

}  // namespace orvo
