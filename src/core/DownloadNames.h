#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Where a download is written: a name in the Downloads folder that is safe,
// fits the file system and belongs to one download only.
namespace orvo::DownloadNames {

// Bytes kept free in every name for the suffix of the web engine's partial
// file, which sits beside the destination until the download completes.
inline constexpr std::size_t partialSuffixRoom = 16;

// The file name for a suggested name: its last path component (a trailing
// "/" ignored) with every ":" turned into "-"; "download" when that is empty
// or would be hidden (begins with ".").
std::string fileName(std::string_view suggested);

// `name` with the number `counter` after its base ("report 2.pdf", "README 3";
// only the last extension is kept apart: "archive.tar 2.gz"); the name itself
// for a counter below 2. The base is cut, by whole user-perceived characters,
// so the result is at most `maxBytes` long and keeps its extension; an
// extension too long to leave room for a base is cut with the rest.
std::string numbered(const std::string& name, int counter, std::size_t maxBytes);

// The longest file name the folder's file system takes, less the room for
// the partial file's suffix.
std::size_t maxNameBytes(const std::filesystem::path& folder);

// Claims a new file for the suggested name in `folder`: creates it
// exclusively (an existing file, folder or link is never reused or followed)
// under the first free name of fileName(suggested), numbered from 2 on as
// long as names are taken. None when the folder can't be written.
std::optional<std::filesystem::path> claim(const std::filesystem::path& folder, std::string_view suggested);

}  // namespace orvo::DownloadNames
