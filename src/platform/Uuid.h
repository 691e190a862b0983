#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvo {

// A 128-bit identifier written as upper-case hexadecimal in 8-4-4-4-12 groups.
class Uuid {
  public:
    Uuid() = default;  // all zeros
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}
    static Uuid random();
    // Accepts either case; anything but the 36-character form gives none.
    static std::optional<Uuid> parse(std::string_view text);

    std::string string() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    bool isNil() const;

    auto operator<=>(const Uuid&) const = default;

  private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace orvo

template <>
struct std::hash<orvo::Uuid> {
    std::size_t operator()(const orvo::Uuid& id) const noexcept;
};
