#pragma once

#include <chrono>
#include <string>

#include <webkit/webkit.h>

namespace orvo::test {

// The value of a script expression in the page's own world, as JSON text
// ("" when it could not be had within the deadline).
std::string evaluatePageJson(WebKitWebView* view,
                             const std::string& expression,
                             std::chrono::milliseconds deadline = std::chrono::seconds(60));

}  // namespace orvo::test
