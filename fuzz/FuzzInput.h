#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Defaults.h"

// Helpers the fuzz targets share: reading the fuzzer's bytes in pieces, and a
// home of their own so nothing a target reads or writes is the user's.
namespace orvo::fuzz {

// Takes small numbers off the front of the input and hands out the rest.
class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : text_(reinterpret_cast<const char*>(data), size) {}

    // The next byte, or 0 once the input is used up.
    std::uint8_t byte() {
        if (text_.empty())
            return 0;
        const auto value = static_cast<std::uint8_t>(text_.front());
        text_.remove_prefix(1);
        return value;
    }
    // The next two bytes, little end first.
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
    // Up to `length` bytes.
    std::string_view take(std::size_t length) {
        const auto piece = text_.substr(0, length);
        text_.remove_prefix(piece.size());
        return piece;
    }
    std::string_view rest() const { return text_; }
    Bytes restBytes() const { return Bytes(text_.begin(), text_.end()); }

  private:
    std::string_view text_;
};

// Points HOME and the XDG folders at a fresh folder under the system's
// temporary folder, removed at exit; call it once before the first input.
void usePrivateHome();

// Writes the input to a file of that name in the private home, for readers
// that take a file; returns its path.
std::filesystem::path writeHomeFile(const char* name, const std::uint8_t* data, std::size_t size);

// Stops the run as a finding when `condition` does not hold.
void check(bool condition, const char* what);

}  // namespace orvo::fuzz
