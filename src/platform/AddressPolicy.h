#pragma once

#include <string>
#include <string_view>
#include <vector>

typedef struct _GInetAddress GInetAddress;

namespace orvo {

// Which peers a fetch of an outside address may reach. The public policy
// refuses this computer, the local network and the other special ranges
// (loopback, private, carrier-grade shared, link-local, multicast, reserved
// and unspecified addresses of IPv4 and IPv6, IPv4 forms embedded in IPv6
// included) and the name "localhost" with its subdomains. Names are checked
// again on the address actually connected, since a public name may resolve
// to a refused address.
class AddressPolicy {
  public:
    // Refuses every special address.
    static AddressPolicy publicOnly();
    // The public policy, also allowing these exact address literals (for
    // example "127.0.0.1" for a server of this computer that tests run).
    static AddressPolicy allowing(std::vector<std::string> addresses);

    // Whether a request may go to a URL with this scheme and host: http or
    // https only; a host that is an address literal is checked as an
    // address; other names pass here unless they are "localhost".
    bool allowsTarget(std::string_view scheme, std::string_view host) const;
    // Whether a connection to this address may be used.
    bool allowsAddress(GInetAddress* address) const;
    // The same for an address literal; anything that is not one is refused.
    bool allowsAddress(std::string_view literal) const;

  private:
    std::vector<std::string> allowed_;
};

}  // namespace orvo
