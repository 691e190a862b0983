/*
 * Splits an answer text into plain pieces and citation numbers. The reading walks from one "[" to
 * the next "]", and readInteger() decides whether what stands between them is a number. Plain and
 * citation pieces alternate and the last is plain, so n citations give 2n + 1 pieces, empty ones
 * included.
 */
#include "assistant/SearchCitations.h"

#include <charconv>
#include <cstdint>

namespace orvo {
namespace {

std::string_view trimmedOfBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A whole decimal integer with an optional sign, in 64 bits.
bool readInteger(std::string_view text, std::int64_t& value) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+')
        return false;
    // from_chars takes a minus sign only, and only before a digit.
    const bool negative = digits.front() == '-';
    const std::string_view unsignedPart = negative ? digits.substr(1) : digits;
    if (unsignedPart.empty() || unsignedPart.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    // Refuses "+-5": the plus is already gone from `digits`, so what is left would read as -5.
    if (negative && text.front() == '+')
        return false;
    const auto* end = digits.data() + digits.size();
    // A number beyond 64 bits gives an error code here, not a wrapped value.
    const auto result = std::from_chars(digits.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

std::vector<SearchCitations::Piece> SearchCitations::cited(std::string_view text) {
    std::vector<Piece> pieces;
    std::string_view rest = text;
    while (true) {
        const std::size_t open = rest.find('[');
        if (open == std::string_view::npos)
            break;
        const std::size_t close = rest.find(']', open + 1);
        if (close == std::string_view::npos)
            break;
        const std::string_view inner = rest.substr(open + 1, close - open - 1);
        std::int64_t number = 0;
        if (inner.empty() || !readInteger(inner, number))
            break;
        // In "[1][2]" nothing stands before either number, so an empty plain piece goes in each
        // time.
        pieces.push_back({std::string(trimmedOfBlanks(rest.substr(0, open))), false});
        pieces.push_back({" " + std::to_string(number), true});
        rest = rest.substr(close + 1);
    }
    // Not trimmed: "Rain [+02] fell" gives "Rain", " 2" and " fell".
    pieces.push_back({std::string(rest), false});
    return pieces;
}

}  // namespace orvo
