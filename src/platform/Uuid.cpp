/*
 * Converts identifiers between 16 bytes and hexadecimal text, and hashes the bytes so that ids can
 * key unordered containers.
 */
#include "platform/Uuid.h"

#include <glib.h>

namespace orvo {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// The nil id is the fallback should GLib's text not parse. parse() copies the value out, so the
// text can be freed right after.
Uuid Uuid::random() {
    gchar* text = g_uuid_string_random();
    auto id = parse(text);
    g_free(text);
    return id.value_or(Uuid{});
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36)
        return std::nullopt;
    Uuid id;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hexValue(text[i]);
        // i + 1 stays in range: the length is 36 and the hyphens are skipped one at a time, so the
        // last pair is at 34 and 35.
        const int lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        id.bytes_[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return id;
}

std::string Uuid::string() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Two digits a byte make the groups: 4 bytes, then 2, 2 and 2, then the last 6, which
        // gives 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back('-');
        out.push_back(digits[bytes_[i] >> 4]);
        out.push_back(digits[bytes_[i] & 0xF]);
    }
    return out;
}

bool Uuid::isNil() const {
    for (auto b : bytes_)
        if (b != 0)
            return false;
    return true;
}

}  // namespace orvo

std::size_t std::hash<orvo::Uuid>::operator()(const orvo::Uuid& id) const noexcept {
    std::size_t h = 1469598103934665603ull;
    for (auto b : id.bytes()) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}
