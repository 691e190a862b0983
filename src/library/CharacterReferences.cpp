/*
 * Turns the character references in a piece of HTML text into the UTF-8 characters they stand for.
 * decode() copies the text from one "&" to the next and lets readReference() judge what starts at
 * each. That function works out numeric references itself, filtered by shownCharacter(), and looks
 * names up through named(). Its length tells decode() how far to move on, and zero means the "&"
 * is ordinary text. Nothing here fails: what can't be decoded stays in the result as written.
 */
#include "library/CharacterReferences.h"

#include <array>
#include <unordered_map>
#include <utility>

#include <glib.h>

namespace orvo {

namespace {

// The longest name looked up; a longer run of letters is no reference.
constexpr std::size_t longestName = 8;
constexpr char32_t lastCodePoint = 0x10FFFF;

// The named references of HTML 4 (its Latin-1, symbol and special sets)
// and "&apos;", with the code points HTML gives them today: "lang" and
// "rang" are the mathematical angle brackets.
constexpr std::pair<std::string_view, char32_t> names[] = {
    {"quot", 34},      {"amp", 38},       {"apos", 39},     {"lt", 60},        {"gt", 62},
    {"nbsp", 160},     {"iexcl", 161},    {"cent", 162},    {"pound", 163},    {"curren", 164},
    {"yen", 165},      {"brvbar", 166},   {"sect", 167},    {"uml", 168},      {"copy", 169},
    {"ordf", 170},     {"laquo", 171},    {"not", 172},     {"shy", 173},      {"reg", 174},
    {"macr", 175},     {"deg", 176},      {"plusmn", 177},  {"sup2", 178},     {"sup3", 179},
    {"acute", 180},    {"micro", 181},    {"para", 182},    {"middot", 183},   {"cedil", 184},
    {"sup1", 185},     {"ordm", 186},     {"raquo", 187},   {"frac14", 188},   {"frac12", 189},
    {"frac34", 190},   {"iquest", 191},   {"Agrave", 192},  {"Aacute", 193},   {"Acirc", 194},
    {"Atilde", 195},   {"Auml", 196},     {"Aring", 197},   {"AElig", 198},    {"Ccedil", 199},
    {"Egrave", 200},   {"Eacute", 201},   {"Ecirc", 202},   {"Euml", 203},     {"Igrave", 204},
    {"Iacute", 205},   {"Icirc", 206},    {"Iuml", 207},    {"ETH", 208},      {"Ntilde", 209},
    {"Ograve", 210},   {"Oacute", 211},   {"Ocirc", 212},   {"Otilde", 213},   {"Ouml", 214},
    {"times", 215},    {"Oslash", 216},   {"Ugrave", 217},  {"Uacute", 218},   {"Ucirc", 219},
    {"Uuml", 220},     {"Yacute", 221},   {"THORN", 222},   {"szlig", 223},    {"agrave", 224},
    {"aacute", 225},   {"acirc", 226},    {"atilde", 227},  {"auml", 228},     {"aring", 229},
    {"aelig", 230},    {"ccedil", 231},   {"egrave", 232},  {"eacute", 233},   {"ecirc", 234},
    {"euml", 235},     {"igrave", 236},   {"iacute", 237},  {"icirc", 238},    {"iuml", 239},
    {"eth", 240},      {"ntilde", 241},   {"ograve", 242},  {"oacute", 243},   {"ocirc", 244},
    {"otilde", 245},   {"ouml", 246},     {"divide", 247},  {"oslash", 248},   {"ugrave", 249},
    {"uacute", 250},   {"ucirc", 251},    {"uuml", 252},    {"yacute", 253},   {"thorn", 254},
    {"yuml", 255},     {"OElig", 338},    {"oelig", 339},   {"Scaron", 352},   {"scaron", 353},
    {"Yuml", 376},     {"fnof", 402},     {"circ", 710},    {"tilde", 732},    {"Alpha", 913},
    {"Beta", 914},     {"Gamma", 915},    {"Delta", 916},   {"Epsilon", 917},  {"Zeta", 918},
    {"Eta", 919},      {"Theta", 920},    {"Iota", 921},    {"Kappa", 922},    {"Lambda", 923},
    {"Mu", 924},       {"Nu", 925},       {"Xi", 926},      {"Omicron", 927},  {"Pi", 928},
    {"Rho", 929},      {"Sigma", 931},    {"Tau", 932},     {"Upsilon", 933},  {"Phi", 934},
    {"Chi", 935},      {"Psi", 936},      {"Omega", 937},   {"alpha", 945},    {"beta", 946},
    {"gamma", 947},    {"delta", 948},    {"epsilon", 949}, {"zeta", 950},     {"eta", 951},
    {"theta", 952},    {"iota", 953},     {"kappa", 954},   {"lambda", 955},   {"mu", 956},
    {"nu", 957},       {"xi", 958},       {"omicron", 959}, {"pi", 960},       {"rho", 961},
    {"sigmaf", 962},   {"sigma", 963},    {"tau", 964},     {"upsilon", 965},  {"phi", 966},
    {"chi", 967},      {"psi", 968},      {"omega", 969},   {"thetasym", 977}, {"upsih", 978},
    {"piv", 982},      {"ensp", 8194},    {"emsp", 8195},   {"thinsp", 8201},  {"zwnj", 8204},
    {"zwj", 8205},     {"lrm", 8206},     {"rlm", 8207},    {"ndash", 8211},   {"mdash", 8212},
    {"lsquo", 8216},   {"rsquo", 8217},   {"sbquo", 8218},  {"ldquo", 8220},   {"rdquo", 8221},
    {"bdquo", 8222},   {"dagger", 8224},  {"Dagger", 8225}, {"bull", 8226},    {"hellip", 8230},
    {"permil", 8240},  {"prime", 8242},   {"Prime", 8243},  {"lsaquo", 8249},  {"rsaquo", 8250},
    {"oline", 8254},   {"frasl", 8260},   {"euro", 8364},   {"image", 8465},   {"weierp", 8472},
    {"real", 8476},    {"trade", 8482},   {"alefsym", 8501}, {"larr", 8592},   {"uarr", 8593},
    {"rarr", 8594},    {"darr", 8595},    {"harr", 8596},   {"crarr", 8629},   {"lArr", 8656},
    {"uArr", 8657},    {"rArr", 8658},    {"dArr", 8659},   {"hArr", 8660},    {"forall", 8704},
    {"part", 8706},    {"exist", 8707},   {"empty", 8709},  {"nabla", 8711},   {"isin", 8712},
    {"notin", 8713},   {"ni", 8715},      {"prod", 8719},   {"sum", 8721},     {"minus", 8722},
    {"lowast", 8727},  {"radic", 8730},   {"prop", 8733},   {"infin", 8734},   {"ang", 8736},
    {"and", 8743},     {"or", 8744},      {"cap", 8745},    {"cup", 8746},     {"int", 8747},
    {"there4", 8756},  {"sim", 8764},     {"cong", 8773},   {"asymp", 8776},   {"ne", 8800},
    {"equiv", 8801},   {"le", 8804},      {"ge", 8805},     {"sub", 8834},     {"sup", 8835},
    {"nsub", 8836},    {"sube", 8838},    {"supe", 8839},   {"oplus", 8853},   {"otimes", 8855},
    {"perp", 8869},    {"sdot", 8901},    {"lceil", 8968},  {"rceil", 8969},   {"lfloor", 8970},
    {"rfloor", 8971},  {"lang", 10216},   {"rang", 10217},  {"loz", 9674},     {"spades", 9824},
    {"clubs", 9827},   {"hearts", 9829},  {"diams", 9830},
};

// What windows-1252 puts at 128 to 159, where Unicode has controls; zero
// where it puts nothing either.
constexpr std::array<char32_t, 32> windows1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The character a numeric reference stands for, none when it names nothing
// a title may hold.
std::optional<char32_t> shownCharacter(char32_t value) {
    // Pages written for windows-1252 use these numbers for its characters. For example, 150 is
    // index 22 of the table, which gives 0x2013, an en dash; 129 is index 1, a zero, and gives
    // none.
    if (value >= 0x80 && value <= 0x9F) {
        const char32_t mapped = windows1252[value - 0x80];
        return mapped ? std::optional<char32_t>(mapped) : std::nullopt;
    }
    const bool whitespace = value == '\t' || value == '\n' || value == '\r';
    if ((value < 0x20 && !whitespace) || value == 0x7F)
        return std::nullopt;
    // Surrogates are halves of UTF-16 pairs and have no UTF-8 form of their own.
    if ((value >= 0xD800 && value <= 0xDFFF) || value > lastCodePoint)
        return std::nullopt;
    // These are Unicode's noncharacters. The mask drops the lowest bit and the plane, so it
    // catches the last two values of each plane: 0x1FFFE and 0x1FFFF both come out as 0xFFFE.
    if ((value >= 0xFDD0 && value <= 0xFDEF) || (value & 0xFFFE) == 0xFFFE)
        return std::nullopt;
    return value;
}

// The character must be a valid code point, which holds for what shownCharacter() and the name
// table give.
void appendUtf8(std::string& out, char32_t character) {
    // Six bytes is the room GLib asks for. It writes no terminating zero, so the returned length
    // decides how much is appended.
    char bytes[6];
    const int length = g_unichar_to_utf8(static_cast<gunichar>(character), bytes);
    out.append(bytes, static_cast<std::size_t>(length));
}

// Gives -1 for a character that is no digit in the chosen base, which is how readReference() finds
// the end of a number. The GLib functions look at ASCII alone, whatever the locale.
int digitValue(char c, bool hex) {
    return hex ? g_ascii_xdigit_value(c) : g_ascii_digit_value(c);
}

// Reads the reference that starts at `at` (an "&"): its length and the
// character it stands for, or a length of zero when no reference starts
// there. A reference that names no character keeps its length, so that it
// is copied as written and none of it is read again.
std::pair<std::size_t, std::optional<char32_t>> readReference(std::string_view text, std::size_t at) {
    // The "&" may be the last character, so each look at the text below checks the bound first.
    std::size_t next = at + 1;
    if (next < text.size() && text[next] == '#') {
        ++next;
        const bool hex = next < text.size() && (text[next] == 'x' || text[next] == 'X');
        if (hex)
            ++next;
        const std::size_t digits = next;
        // Every digit belongs to the reference; the value stops growing once
        // it is past the last code point, so no length of digits overflows.
        char32_t value = 0;
        for (; next < text.size() && digitValue(text[next], hex) >= 0; ++next) {
            // The largest value that still grows is 0x10FFFF, and 0x10FFFF * 16 + 15 is 0x10FFFFF,
            // well within 32 bits. That result is past the last code point, so it stays put and
            // shownCharacter() turns it down.
            if (value <= lastCodePoint)
                value = value * (hex ? 16 : 10) + static_cast<char32_t>(digitValue(text[next], hex));
        }
        // "&#;" and "&#x" have no digits and are no references, so the "&" is kept as text.
        if (next == digits)
            return {0, std::nullopt};
        // The semicolon is optional after a number: "&#65;" has length 5 and "&#65 b" has length
        // 4, and both give "A".
        if (next < text.size() && text[next] == ';')
            ++next;
        return {next - at, shownCharacter(value)};
    }
    const std::size_t start = next;
    // Stops after nine characters at most, one more than the longest name, so a long run of
    // letters after an "&" is not read to its end. Nine characters are already too many for the
    // table to match.
    while (next < text.size() && next - start <= longestName && g_ascii_isalnum(text[next]))
        ++next;
    // A name, unlike a number, needs its semicolon. That keeps "AT&T" and the "&copy=2" of an
    // address as they are.
    if (next == start || next >= text.size() || text[next] != ';')
        return {0, std::nullopt};
    const auto character = CharacterReferences::named(text.substr(start, next - start));
    // An unknown name such as "&foo;" gives length zero, so decode() copies the "&" and goes on
    // with "foo;", which leaves the text unchanged.
    if (!character)
        return {0, std::nullopt};
    // Here next is at the semicolon, and the added one takes it in: for "&lt;" at 0, next is 3 and
    // the length is 4.
    return {next + 1 - at, character};
}

}  // namespace

// Matches the exact name, without "&" or ";". Case counts: "dagger" is 8224 and "Dagger" is 8225.
std::optional<char32_t> CharacterReferences::named(std::string_view name) {
    // Filled once, on the first call, even when several threads arrive together. The map is never
    // deleted, so it can still be used while other static objects are destroyed at exit. Its keys
    // are views of the literals in names.
    static const auto* table = [] {
        auto* map = new std::unordered_map<std::string_view, char32_t>();
        for (const auto& [key, value] : names)
            map->emplace(key, value);
        return map;
    }();
    const auto found = table->find(name);
    return found == table->end() ? std::nullopt : std::optional<char32_t>(found->second);
}

// Goes through the text once and never reads its own output again, so "&amp;lt;" becomes "&lt;"
// and not "<".
std::string CharacterReferences::decode(std::string_view text) {
    std::string out;
    // Enough for the whole result, since no reference is shorter than the UTF-8 it turns into:
    // "&le;" takes four bytes and its character three.
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', from)) {
        out.append(text.substr(from, at - from));
        const auto [length, character] = readReference(text, at);
        // Moving past just the "&" guarantees progress and still lets a reference right after it
        // be found, as in "&&amp;", which becomes "&&".
        if (length == 0) {
            out.push_back('&');
            from = at + 1;
            continue;
        }
        // A length without a character is a well-formed number that a title may not hold, such as
        // "&#0;". It is copied whole.
        if (character)
            appendUtf8(out, *character);
        else
            out.append(text.substr(at, length));
        from = at + length;
    }
    // The rest after the last "&", or the whole text when there was none. A reference ends within
    // the text, so from is at most its size and substr can't throw.
    out.append(text.substr(from));
    return out;
}

}  // namespace orvo
