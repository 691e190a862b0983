#pragma once

#include <string_view>

namespace orvo::DefaultBrowser {

// The application's desktop file, which declares the web link types.
inline constexpr std::string_view desktopID = "eu.drelk.Orvo.desktop";

// Makes the application of `desktopFile` the default handler for http and
// https links in the user's own associations. Returns whether both were set;
// callers that have nothing to tell the user may ignore it.
bool makeDefault(std::string_view desktopFile = desktopID);

// Whether the user's associations, as the desktop reads them now, open both
// http and https links with the application of `desktopFile`.
bool isDefault(std::string_view desktopFile = desktopID);

}  // namespace orvo::DefaultBrowser
