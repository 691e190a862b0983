// What the model server on this computer answers: its model list, and a chat
// reply streamed as server-sent events or sent whole, in pieces of any size.
// The first byte says whether the reply streams and how it is cut.

#include "FuzzInput.h"
#include "platform/ChatReply.h"
#include "platform/LocalModel.h"

using namespace orvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const auto mode = input.byte();
    const std::size_t piece = 1 + (mode >> 1);
    const auto body = input.rest();

    ChatReply reply((mode & 1) != 0);
    for (std::size_t at = 0; at < body.size(); at += piece) {
        if (!reply.feed(body.substr(at, piece)))
            break;
    }
    reply.end();
    (void)reply.text();

    (void)ChatReply::errorMessage(body);
    (void)LocalModel::firstModel(body);
    return 0;
}
