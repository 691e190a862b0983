/*
 * Checks AddressPolicy from tables, first on bare addresses and then on the scheme and host of a
 * target. publicOnly refuses special ranges, and allowing adds single exceptions to that.
 */
#include <gtest/gtest.h>

#include "platform/AddressPolicy.h"

using namespace orvo;

TEST(AddressPolicy, RefusesEverySpecialAddressAndAllowsPublicOnes) {
    struct Case {
        const char* address;
        bool allowed;
    };
    // Neighbouring entries mark where a range ends: 172.31 is refused and 172.32 allowed, 100.127
    // refused and 100.128 allowed. An IPv6 address that carries an IPv4 one is judged by the inner
    // address: 808:808 is the bytes 8, 8, 8, 8 and passes, while 7f00:1 is loopback and does not.
    // Text that is no address is refused.
    const Case cases[] = {
        {"93.184.215.14", true},
        {"8.8.8.8", true},
        {"2606:4700::1111", true},
        {"0.0.0.0", false},
        {"10.1.2.3", false},
        {"100.64.0.1", false},
        {"100.127.255.254", false},
        {"100.128.0.1", true},
        {"127.0.0.1", false},
        {"127.255.0.9", false},
        {"169.254.169.254", false},
        {"172.16.0.1", false},
        {"172.31.255.255", false},
        {"172.32.0.1", true},
        {"192.168.1.1", false},
        {"224.0.0.251", false},
        {"239.255.255.250", false},
        {"255.255.255.255", false},
        {"::", false},
        {"::1", false},
        {"::ffff:127.0.0.1", false},
        {"::ffff:169.254.169.254", false},
        {"::ffff:10.0.0.1", false},
        {"::ffff:8.8.8.8", true},
        {"::127.0.0.1", false},
        {"64:ff9b::a9fe:a9fe", false},
        {"64:ff9b::808:808", true},
        {"2002:7f00:1::", false},
        {"2002:808:808::", true},
        {"fc00::1", false},
        {"fd12:3456::1", false},
        {"fe80::1", false},
        {"febf::1", false},
        {"fec0::1", false},
        {"ff02::1", false},
        {"[::1]", false},
        {"not an address", false},
    };
    const auto policy = AddressPolicy::publicOnly();
    for (const auto& c : cases)
        EXPECT_EQ(policy.allowsAddress(std::string_view(c.address)), c.allowed) << c.address;
}

// An exception covers one exact address, not its range: the next loopback address stays refused,
// also in its IPv6-mapped form, and so does IPv6 loopback.
TEST(AddressPolicy, AllowsOnlyTheListedExtraAddresses) {
    const auto policy = AddressPolicy::allowing({"127.0.0.1"});
    EXPECT_TRUE(policy.allowsAddress(std::string_view("127.0.0.1")));
    EXPECT_FALSE(policy.allowsAddress(std::string_view("127.0.0.2")));
    EXPECT_FALSE(policy.allowsAddress(std::string_view("::1")));
    EXPECT_FALSE(policy.allowsAddress(std::string_view("::ffff:127.0.0.2")));
}

// Scheme and host ignore case, and a trailing dot does not hide localhost. Only the end of the
// name counts, so api.localhost is refused and localhost.example.com allowed. A literal address as
// host, bracketed or not, follows the address rules.
TEST(AddressPolicy, TargetsAreWebSchemesAndNeverLocalhost) {
    struct Case {
        const char* scheme;
        const char* host;
        bool allowed;
    };
    const Case cases[] = {
        {"https", "example.com", true},
        {"HTTP", "example.com", true},
        {"ftp", "example.com", false},
        {"file", "", false},
        {"javascript", "example.com", false},
        {"http", "", false},
        {"http", "localhost", false},
        {"http", "LocalHost.", false},
        {"http", "api.localhost", false},
        {"http", "localhost.example.com", true},
        {"http", "127.0.0.1", false},
        {"http", "[::1]", false},
        {"http", "[::ffff:192.168.0.1]", false},
        {"http", "169.254.169.254", false},
        {"https", "93.184.215.14", true},
    };
    const auto policy = AddressPolicy::publicOnly();
    for (const auto& c : cases)
        EXPECT_EQ(policy.allowsTarget(c.scheme, c.host), c.allowed) << c.scheme << "://" << c.host;
}
