#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

namespace orvo::test {

// Every warning or critical that GLib or GTK logs while a test runs fails
// that test: a view that leaks a child or misuses a widget shows up here.
// Given log domains, only messages of those domains count (a test that
// loads pages leaves the web engine's own warnings aside).
class LogWatch : public testing::Environment {
  public:
    explicit LogWatch(std::vector<std::string> domains = {}) { watched() = std::move(domains); }
    void SetUp() override { g_log_set_writer_func(&failOnWarnings, nullptr, nullptr); }

  private:
    static std::vector<std::string>& watched() {
        static std::vector<std::string> domains;
        return domains;
    }

    static GLogWriterOutput failOnWarnings(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
        if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
            std::string domain, message;
            for (gsize i = 0; i < count; ++i) {
                if (std::string_view(fields[i].key) == "GLIB_DOMAIN")
                    domain = static_cast<const char*>(fields[i].value);
                else if (std::string_view(fields[i].key) == "MESSAGE")
                    message = static_cast<const char*>(fields[i].value);
            }
            const auto& domains = watched();
            if (domains.empty() || std::find(domains.begin(), domains.end(), domain) != domains.end())
                ADD_FAILURE() << "logged: " << message;
        }
        return g_log_writer_default(level, fields, count, nullptr);
    }
};

// One source file of a test program watches the log with one of these:
//   const auto* const logWatch = orvo::test::watchLog();
inline const testing::Environment* watchLog(std::vector<std::string> domains = {}) {
    return testing::AddGlobalTestEnvironment(new LogWatch(std::move(domains)));
}

}  // namespace orvo::test
