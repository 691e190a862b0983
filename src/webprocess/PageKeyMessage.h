#pragma once

// The message by which the page script module tells the UI process how a
// page answered a key typed with Control or Alt, once the page has handled
// it. Shared by both sides as plain names, as PageScriptMessage is.
namespace orvo::PageKeyMessage {

inline constexpr const char* name = "orvo.key-answered";
// The key as the page saw it (the DOM's `key`: "f", "R"), whether Control
// and Alt were held, and whether the page used it (cancelled its default).
inline constexpr const char* type = "(sbbb)";

}  // namespace orvo::PageKeyMessage
