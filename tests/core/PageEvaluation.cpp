/*
 * Evaluates a script expression in a web view and blocks, running the main loop, until the reply
 * arrives or the deadline passes; a timeout records a test failure and returns the empty text.
 */
#include "PageEvaluation.h"

#include <gtest/gtest.h>

#include "platform/MainLoop.h"

namespace orvo::test {

std::string evaluatePageJson(WebKitWebView* view,
                             const std::string& expression,
                             std::chrono::milliseconds deadline) {
    // Shared with the reply, which may come after a caller that gave up.
    struct Result {
        bool done = false;
        std::string json;
    };
    // The callback's data pointer owns one reference and `watched` another, so a reply after the
    // deadline still writes to a live Result.
    auto* result = new std::shared_ptr<Result>(std::make_shared<Result>());
    const std::shared_ptr<Result> watched = *result;
    webkit_web_view_evaluate_javascript(
        view, ("JSON.stringify(" + expression + ")").c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            auto* out = static_cast<std::shared_ptr<Result>*>(data);
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
            // A value JSON cannot express, such as undefined, stringifies to no string and leaves
            // `json` empty.
            if (value && jsc_value_is_string(value)) {
                char* text = jsc_value_to_string(value);
                (*out)->json = text;
                g_free(text);
            }
            g_clear_object(&value);
            (*out)->done = true;
            delete out;
        },
        result);
    EXPECT_TRUE(runMainLoopUntil([&] { return watched->done; }, deadline));
    return watched->json;
}

}  // namespace orvo::test
