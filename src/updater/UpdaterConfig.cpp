// The settings the program was built with.

#include <gio/gio.h>

#include "updater/Updater.h"

namespace orvo {

namespace {

// Two digits make one byte, the high one first: "a0" gives 10 * 16 + 0 = 160. An odd length or a
// character that is no hex digit gives an empty result, never the bytes read so far.
std::vector<std::uint8_t> fromHex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    if (hex.size() % 2 != 0)
        return {};
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = g_ascii_xdigit_value(hex[i]);
        const int low = g_ascii_xdigit_value(hex[i + 1]);
        if (high < 0 || low < 0)
            return {};
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

// The whole text must be a decimal number that fits 64 bits; anything else gives 0. The copy
// supplies the ending zero byte, which a string_view doesn't promise.
std::int64_t buildNumber(std::string_view text) {
    std::int64_t value = 0;
    if (!g_ascii_string_to_signed(std::string(text).c_str(), 10, G_MININT64, G_MAXINT64, &value, nullptr))
        return 0;
    return value;
}

}  // namespace

Updater::Config Updater::Config::builtIn() {
    Config config;
    config.site = ORVO_UPDATE_SITE;
    config.origin = std::string("https://") + ORVO_UPDATE_SITE;
    config.arch = ORVO_UPDATE_ARCH;
    config.publicKey = fromHex(ORVO_UPDATE_PUBLIC_KEY);
    config.installation = Installation::running();
    config.currentVersion = ORVO_VERSION;
    config.currentBuild = buildNumber(ORVO_BUILD_NUMBER);
    // The application is looked up when quit runs, not when the config is built.
    config.quit = [] {
        if (GApplication* application = g_application_get_default())
            g_application_quit(application);
    };
    return config;
}

}  // namespace orvo
