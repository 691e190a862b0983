#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvo {

// An answer text read as plain pieces and the citation numbers between them.
struct SearchCitations {
    struct Piece {
        std::string text;
        bool citation = false;
        bool operator==(const Piece&) const = default;
    };

    // Each "[n]" whose inside is one whole decimal integer (an optional sign,
    // digits only, within 64 bits) becomes a citation piece, " n" with a plus
    // sign and leading zeros dropped, after the text before it trimmed of
    // spaces (U+0020) at both ends. The first bracket that holds anything
    // else, or a "[" without a "]", ends the reading: the rest is one plain
    // piece, as it stands.
    static std::vector<Piece> cited(std::string_view text);
};

}  // namespace orvo
