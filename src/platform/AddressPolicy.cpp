#include "platform/AddressPolicy.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <gio/gio.h>

#include "platform/GObjectRef.h"

namespace orvo {
namespace {

struct Range4 {
    std::uint32_t base;
    int bits;
};

// The IPv4 ranges no fetch of an outside address may reach.
constexpr std::array<Range4, 10> refused4{{
    {0x00000000, 8},   // "this network", the unspecified address included
    {0x0A000000, 8},   // private
    {0x64400000, 10},  // carrier-grade shared address space
    {0x7F000000, 8},   // loopback
    {0xA9FE0000, 16},  // link-local, cloud metadata services included
    {0xAC100000, 12},  // private
    {0xC0000000, 24},  // protocol assignments
    {0xC0A80000, 16},  // private
    {0xE0000000, 4},   // multicast
    {0xF0000000, 4},   // reserved, the broadcast address included
}};

bool refusedV4(std::uint32_t address) {
    return std::any_of(refused4.begin(), refused4.end(), [address](const Range4& range) {
        const std::uint32_t mask = range.bits == 0 ? 0 : ~std::uint32_t{0} << (32 - range.bits);
        return (address & mask) == range.base;
    });
}

std::uint32_t v4At(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

bool refusedV6(const std::uint8_t* b) {
    const bool zero80 = std::all_of(b, b + 10, [](std::uint8_t x) { return x == 0; });
    // IPv4-mapped (::ffff:a.b.c.d) and the old IPv4-compatible form
    // (::a.b.c.d, which covers :: and ::1 too) reach the IPv4 address.
    if (zero80 && b[10] == 0xFF && b[11] == 0xFF)
        return refusedV4(v4At(b + 12));
    if (zero80 && b[10] == 0 && b[11] == 0)
        return true;
    // NAT64 (64:ff9b::a.b.c.d) and 6to4 (2002:aabb:ccdd::) carry an IPv4
    // address that a gateway reaches.
    static constexpr std::uint8_t nat64[12] = {0x00, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
    if (std::equal(b, b + 12, nat64))
        return refusedV4(v4At(b + 12));
    if (b[0] == 0x20 && b[1] == 0x02)
        return refusedV4(v4At(b + 2));
    if ((b[0] & 0xFE) == 0xFC)  // unique local (private)
        return true;
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80)  // link-local
        return true;
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0)  // old site-local
        return true;
    if (b[0] == 0xFF)  // multicast
        return true;
    return false;
}

std::string lowercasedAscii(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

AddressPolicy AddressPolicy::publicOnly() {
    return {};
}

AddressPolicy AddressPolicy::allowing(std::vector<std::string> addresses) {
    AddressPolicy policy;
    policy.allowed_ = std::move(addresses);
    return policy;
}

bool AddressPolicy::allowsAddress(GInetAddress* address) const {
    if (!address)
        return false;
    char* text = g_inet_address_to_string(address);
    const bool listed = std::find(allowed_.begin(), allowed_.end(), text) != allowed_.end();
    g_free(text);
    if (listed)
        return true;
    const auto* bytes = g_inet_address_to_bytes(address);
    if (g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV4)
        return !refusedV4(v4At(bytes));
    if (g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV6)
        return !refusedV6(bytes);
    return false;
}

bool AddressPolicy::allowsAddress(std::string_view literal) const {
    std::string text(literal);
    // A URL writes an IPv6 literal in brackets.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    auto address = GRef<GInetAddress>::adopt(g_inet_address_new_from_string(text.c_str()));
    return address && allowsAddress(address.get());
}

bool AddressPolicy::allowsTarget(std::string_view scheme, std::string_view host) const {
    const std::string lowScheme = lowercasedAscii(scheme);
    if (lowScheme != "http" && lowScheme != "https")
        return false;
    std::string name = lowercasedAscii(host);
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    if (name.empty())
        return false;
    if (name == "localhost" || name.ends_with(".localhost"))
        return false;
    std::string bare = name;
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    if (g_hostname_is_ip_address(bare.c_str()))
        return allowsAddress(bare);
    return true;
}

}  // namespace orvo
