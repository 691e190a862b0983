#pragma once

#include <optional>
#include <string>

// The accessibility bus the web engine tells the sandboxes of its web
// processes about. Before it starts a web process, the engine starts a D-Bus
// proxy for that bus in a sandbox of its own, into which it binds the folder
// of the bus's socket; when that folder is gone (a runtime folder emptied at
// the end of a login, a bus launcher left from a session whose folder went),
// the proxy can't start and the engine ends the whole program. The engine
// looks the address up once per process, so it is checked before the first
// web process starts.
namespace orvo::AccessibilityBusAddress {

// The address, looked up where the engine looks, in its order: the
// AT_SPI_BUS_ADDRESS variable, the bus GTK's accessibility connected to,
// then the bus launcher on the session bus. (The AT_SPI_BUS property of the
// X root window, which older engines read, is not read by this one.) Empty
// when there is none.
std::string find();

// Whether `address` names a socket in a folder that is gone, read as the
// engine reads it.
bool inGoneFolder(const std::string& address);

// When the bus the engine would use lives in a folder that is gone, points
// the engine (through AT_SPI_BUS_ADDRESS, which it reads first) at a socket
// in a folder of ours where no bus listens: web processes then start without
// an accessibility bus rather than not at all. Returns the address put in
// place of the gone one, or nothing when there was none to replace.
std::optional<std::string> avoidGoneBus();

}  // namespace orvo::AccessibilityBusAddress
