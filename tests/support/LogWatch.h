#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

namespace orvo::test {

// Watches what GLib and GTK log while tests run. Every GUI test program
// fails a test in which GTK finalizes a widget of ours that still holds
// children (one that let go of them too late, in its C++ destructor); a
// program that watches the log (watchLog below) also fails a test on any
// other warning or critical. GLib takes one log writer per process, so both
// go through this one.
class LogWatch : public testing::Environment {
  public:
    explicit LogWatch(std::vector<std::string> domains = {}) {
        watchingAll() = true;
        watched() = std::move(domains);
    }
    void SetUp() override { install(); }

    // Installs the writer; once per process, whoever asks first.
    static void install() {
        static const bool installed = [] {
            g_log_set_writer_func(&failOnWarnings, nullptr, nullptr);
            return true;
        }();
        (void)installed;
    }

  private:
    static bool& watchingAll() {
        static bool all = false;
        return all;
    }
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
            const bool leftChildren =
                domain == "Gtk" && message.find("but it still has children left") != std::string::npos;
            if (leftChildren || (watchingAll() && (domains.empty() || std::find(domains.begin(), domains.end(),
                                                                               domain) != domains.end())))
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
