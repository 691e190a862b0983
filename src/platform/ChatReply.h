#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvo {

// Joins the reply of a chat completion as it arrives: a stream of server-sent
// events ("data: {...}" lines, ended by "data: [DONE]") whose pieces carry
// `choices[0].delta.content`, or, from a server that does not stream, one
// JSON object with `choices[0].message.content`.
class ChatReply {
  public:
    explicit ChatReply(bool streamed) : streamed_(streamed) {}

    // Takes the next bytes; returns false once nothing more is wanted (the
    // stream said it is done, or sent an error).
    bool feed(std::string_view bytes);
    // The body ended: completes a reply that did not stream.
    void end();

    bool isComplete() const { return complete_; }
    const std::string& text() const { return text_; }
    // The server's own message when it reported an error in the body.
    const std::optional<std::string>& error() const { return error_; }
    // The body held something that is not a chat reply.
    bool isMalformed() const { return malformed_; }

    // The message of an error body ({"error": {"message": ...}} or
    // {"error": "..."}), if the body is one.
    static std::optional<std::string> errorMessage(std::string_view body);

  private:
    void line(std::string_view text);

    bool streamed_;
    std::string pending_;
    std::string text_;
    std::optional<std::string> error_;
    bool complete_ = false;
    bool malformed_ = false;
    bool finishSeen_ = false;
};

}  // namespace orvo
