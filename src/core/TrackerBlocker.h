#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <webkit/webkit.h>

// Blocks requests that pages make to other sites on a fixed list of tracker
// domains and their subdomains. The list becomes a content filter that WebKit
// compiles once per process; every window's content manager gets the one
// compiled filter, and managers that ask while it compiles wait for it.
namespace orvo::TrackerBlocker {

// The identifier of the compiled list in the filter store.
inline constexpr const char* identifier = "drelk-trackers";

// The 20 built-in tracker domains.
const std::vector<std::string>& builtInDomains();
// The domains that the next compilation uses: the built-in ones unless
// replaced, which tests do to block hosts of their own.
const std::vector<std::string>& domains();
void useDomains(std::vector<std::string> domains);

// The JSON rule list: per domain, in order, one rule that blocks third-party
// loads of http and https URLs whose host is the domain or a subdomain of it.
std::string trackerRuleList(const std::vector<std::string>& domains);

// The folder of WebKit's filter store, under the cache folder.
std::filesystem::path storeDir();

// Makes sure the compiled list is, or will be, added to the manager. Returns
// at once; until a compilation has succeeded, pages load without blocking.
// A failed compilation is silent, and the next install tries again.
void install(WebKitUserContentManager* manager);
// Installs when the "blockTrackers" setting is on (absent counts as on).
// The setting is read only here, when a window's configuration is made.
void installIfEnabled(WebKitUserContentManager* manager);

// The compiled filter, none until a compilation has succeeded.
WebKitUserContentFilter* compiled();
// Whether a compilation is running (managers are waiting for it).
bool isCompiling();

}  // namespace orvo::TrackerBlocker
