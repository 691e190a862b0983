#pragma once

#include <string_view>

#include <glib.h>
#include <gtest/gtest.h>

namespace orvo::test {

// Every warning or critical that GLib or GTK logs while a test runs fails
// that test: a view that leaks a child or misuses a widget shows up here.
inline GLogWriterOutput failOnWarnings(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
        for (gsize i = 0; i < count; ++i)
            if (std::string_view(fields[i].key) == "MESSAGE")
                ADD_FAILURE() << "logged: " << static_cast<const char*>(fields[i].value);
    }
    return g_log_writer_default(level, fields, count, nullptr);
}

class LogWatch : public testing::Environment {
  public:
    void SetUp() override { g_log_set_writer_func(&failOnWarnings, nullptr, nullptr); }
};

// Included by one source file of a test program, which then watches the log.
inline const auto* const logWatch = testing::AddGlobalTestEnvironment(new LogWatch);

}  // namespace orvo::test
