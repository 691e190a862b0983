#pragma once

// The one message the UI process and the page script module exchange. It is
// shared by both sides as plain names, so that the module, which runs inside
// each web process, depends on nothing of the browser but this header.
namespace orvo::PageScriptMessage {

// The name of the request and of its reply.
inline constexpr const char* name = "orvo.page-script";
// The request carries the script's source.
inline constexpr const char* requestType = "s";
// The reply carries the script's value when that is a string, else nothing.
inline constexpr const char* replyType = "ms";

}  // namespace orvo::PageScriptMessage
