#include "platform/Url.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace orvo {
namespace {

// Characters that never stand unescaped in an address the engine reports,
// and that mark typed text as no address: white space, controls and the
// quote and angle brackets.
constexpr bool isForbidden(unsigned char c) {
    if (c <= 0x20 || c == 0x7F)
        return true;
    return std::string_view("\"<>").find(static_cast<char>(c)) != std::string_view::npos;
}

// Characters a host or user name may not hold unescaped.
bool isForbiddenInAuthority(unsigned char c) {
    return std::string_view("\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos;
}

// Schemes whose paths treat a backslash as "/", as web addresses do.
bool isSpecial(std::string_view scheme) {
    for (const char* special : {"http", "https", "ws", "wss", "ftp", "file"})
        if (g_ascii_strncasecmp(scheme.data(), special, scheme.size()) == 0 &&
            std::string_view(special).size() == scheme.size())
            return true;
    return false;
}

bool isHex(char c) {
    return g_ascii_isxdigit(c);
}

// Characters no host holds, once its escapes are decoded: those that end
// or divide the authority, and those no host name or address literal uses.
bool isForbiddenInHost(unsigned char c) {
    return isForbidden(c) || isForbiddenInAuthority(c) ||
           std::string_view("#%/:?@[]").find(static_cast<char>(c)) != std::string_view::npos;
}

// What each character may be in the plain form fromStored() splits itself.
enum : std::uint8_t {
    schemeChar = 1,         // letters, digits, "+", "-", "."
    hostChar = 2,           // letters, digits, "-", "."
    endsHost = 4,           // "/", "?", "#"
    startsQuery = 8,        // "?", "#"
    refusedInAny = 16,      // what parse() would escape or refuse anywhere
    refusedInSpecial = 32,  // the same, and "\\", in a scheme whose paths take it as "/"
    refusedInPath = 64,     // "^", "{", "}", which parse() escapes in a path
};

constexpr std::array<std::uint8_t, 256> charClasses = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        std::uint8_t kind = 0;
        if (alnum || c == '+' || c == '-' || c == '.')
            kind |= schemeChar;
        if (alnum || c == '-' || c == '.')
            kind |= hostChar;
        if (c == '/' || c == '?' || c == '#')
            kind |= endsHost;
        if (c == '?' || c == '#')
            kind |= startsQuery;
        if (c >= 0x80 || isForbidden(static_cast<unsigned char>(c)) || c == '`')
            kind |= refusedInAny | refusedInSpecial;
        if (c == '\\')
            kind |= refusedInSpecial;
        if (c == '^' || c == '{' || c == '}')
            kind |= refusedInPath;
        table[static_cast<std::size_t>(c)] = kind;
    }
    return table;
}();

std::uint8_t charClass(char c) {
    return charClasses[static_cast<unsigned char>(c)];
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
    return out;
}

}  // namespace

std::string Url::percentEncode(std::string_view text, std::string_view kept) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (g_ascii_isalnum(c) || (c < 0x80 && kept.find(static_cast<char>(c)) != std::string_view::npos)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0xF]);
        }
    }
    return out;
}

std::optional<std::string> Url::percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
            return std::nullopt;
        out.push_back(
            static_cast<char>(g_ascii_xdigit_value(text[i + 1]) * 16 + g_ascii_xdigit_value(text[i + 2])));
        i += 2;
    }
    if (!g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr))
        return std::nullopt;
    return out;
}

std::optional<Url> Url::parse(std::string_view input) {
    if (input.empty() || !g_utf8_validate(input.data(), static_cast<gssize>(input.size()), nullptr))
        return std::nullopt;
    // The text is written as web addresses are: non-ASCII characters become
    // UTF-8 escapes, and each part escapes the characters that the web's
    // address rules escape in it. Everything else is kept as given, a "%"
    // without two hex digits too, so an address the engine reports reads
    // back unchanged. White space, controls, quotes and angle brackets make
    // the text no URL.
    const auto colon = input.find(':');
    const bool special = colon != std::string_view::npos && isSpecial(input.substr(0, colon));
    enum class Part { scheme, authority, path, query, fragment };
    Part part = Part::scheme;
    std::string text;
    text.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        auto c = static_cast<unsigned char>(input[i]);
        if (c >= 0x80) {
            text += percentEncode(input.substr(i, 1), {});
            continue;
        }
        if (isForbidden(c))
            return std::nullopt;
        if (special && c == '\\' && part < Part::query)
            c = '/';
        switch (part) {
            case Part::scheme:
                if (i == colon) {
                    part = Part::path;
                    const auto rest = input.substr(i + 1);
                    if (rest.starts_with("//") ||
                        (special && rest.size() >= 2 && (rest[0] == '/' || rest[0] == '\\') &&
                         (rest[1] == '/' || rest[1] == '\\'))) {
                        text += "://";
                        i += 2;
                        part = Part::authority;
                        continue;
                    }
                }
                break;
            case Part::authority:
                if (c == '/' || c == '?' || c == '#')
                    part = c == '/' ? Part::path : c == '?' ? Part::query : Part::fragment;
                else if (isForbiddenInAuthority(c))
                    return std::nullopt;
                break;
            case Part::path:
                if (c == '?' || c == '#') {
                    part = c == '?' ? Part::query : Part::fragment;
                } else if (std::string_view("^`{}").find(static_cast<char>(c)) != std::string_view::npos) {
                    text += percentEncode(input.substr(i, 1), {});
                    continue;
                }
                break;
            case Part::query:
                if (c == '#')
                    part = Part::fragment;
                break;
            case Part::fragment:
                if (c == '`') {
                    text += percentEncode(input.substr(i, 1), {});
                    continue;
                }
                break;
        }
        text.push_back(static_cast<char>(c));
    }

    GError* error = nullptr;
    GUri* uri = g_uri_parse(
        text.c_str(),
        static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS | G_URI_FLAGS_PARSE_RELAXED),
        &error);
    if (!uri) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::unique_ptr<GUri, decltype(&g_uri_unref)> guard(uri, g_uri_unref);

    Url url;
    url.scheme_ = lowered(g_uri_get_scheme(uri));
    if (const char* user = g_uri_get_user(uri))
        url.user_ = user;
    if (const char* host = g_uri_get_host(uri)) {
        std::string encodedHost = host;
        // An international host becomes its ASCII (punycode) form, as in the
        // address a browser sends.
        if (encodedHost.find('%') != std::string::npos) {
            auto decoded = percentDecode(encodedHost);
            if (!decoded)
                return std::nullopt;
            gchar* ascii = g_hostname_to_ascii(decoded->c_str());
            if (!ascii)
                return std::nullopt;
            const std::string asciiHost = ascii;
            g_free(ascii);
            // An escaped blank, "/" or "@" would otherwise stand in the text
            // as itself, where it ends the host or the address.
            if (std::any_of(asciiHost.begin(), asciiHost.end(),
                            [](unsigned char c) { return isForbiddenInHost(c); }))
                return std::nullopt;
            // The host's whole span is replaced where it stands, between the
            // user name and the port: the user name, path or query may hold
            // the same text, and the parser's host may write its escapes
            // differently from the text.
            const auto authority = text.find("//") + 2;
            const auto end = std::min(text.find_first_of("/?#", authority), text.size());
            const auto userEnd = text.rfind('@', end - 1);
            const auto hostStart = userEnd != std::string::npos && userEnd >= authority ? userEnd + 1 : authority;
            const auto hostEnd = std::min(text.find(':', hostStart), end);
            text.replace(hostStart, hostEnd - hostStart, asciiHost);
            // The text must read back with this host, or it is no address.
            GUri* again = g_uri_parse(
                text.c_str(),
                static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS | G_URI_FLAGS_PARSE_RELAXED),
                nullptr);
            const bool readsBack = again && g_uri_get_host(again) && asciiHost == g_uri_get_host(again);
            if (again)
                g_uri_unref(again);
            if (!readsBack)
                return std::nullopt;
            encodedHost = asciiHost;
        }
        url.host_ = encodedHost;
    }
    if (g_uri_get_port(uri) >= 0)
        url.port_ = g_uri_get_port(uri);
    url.path_ = g_uri_get_path(uri);
    if (const char* query = g_uri_get_query(uri))
        url.query_ = query;
    if (const char* fragment = g_uri_get_fragment(uri))
        url.fragment_ = fragment;
    url.text_ = std::move(text);
    return url;
}

std::optional<Url> Url::fromStored(std::string_view text) {
    // The plain form: an ASCII scheme, "://", a host of letters, digits,
    // dots and hyphens with at most a port of digits, then a path without
    // dot segments. Every character is one parse() keeps as it is. Thousands
    // of these are read at once, so the text is gone through once, each
    // character looked up in a table; anything else is parsed.
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size && (charClass(text[i]) & schemeChar))
        ++i;
    if (i == 0 || !g_ascii_isalpha(text[0]) || text.substr(i, 3) != "://")
        return parse(text);
    const std::size_t colon = i;
    const std::size_t hostStart = colon + 3;
    i = hostStart;
    while (i < size && (charClass(text[i]) & hostChar))
        ++i;
    const std::size_t portAt = i;
    if (portAt == hostStart)
        return parse(text);
    std::optional<int> port;
    if (i < size && text[i] == ':') {
        int value = 0;
        for (++i; i < size && g_ascii_isdigit(text[i]); ++i) {
            if (i - portAt > 5)
                return parse(text);
            value = value * 10 + (text[i] - '0');
        }
        if (i == portAt + 1 || value > 65535)
            return parse(text);
        port = value;
    }
    const std::size_t hostEnd = i;
    if (hostEnd < size && !(charClass(text[hostEnd]) & endsHost))
        return parse(text);
    const int refused = isSpecial(text.substr(0, colon)) ? refusedInSpecial : refusedInAny;
    std::size_t queryAt = size;
    for (; i < size; ++i) {
        const std::uint8_t kind = charClass(text[i]);
        if (kind & (refused | refusedInPath))
            return parse(text);
        if (text[i] == '.' && text[i - 1] == '/')
            return parse(text);
        if (kind & startsQuery) {
            queryAt = i;
            break;
        }
    }
    for (; i < size; ++i)
        if (charClass(text[i]) & refused)
            return parse(text);

    Url url;
    url.text_ = std::string(text);
    url.scheme_ = lowered(text.substr(0, colon));
    url.host_ = std::string(text.substr(hostStart, portAt - hostStart));
    url.port_ = port;
    url.path_ = std::string(text.substr(hostEnd, queryAt - hostEnd));
    if (queryAt < size) {
        const std::size_t fragmentAt = std::min(text.find('#', queryAt), size);
        if (text[queryAt] == '?')
            url.query_ = std::string(text.substr(queryAt + 1, fragmentAt - queryAt - 1));
        if (fragmentAt < size)
            url.fragment_ = std::string(text.substr(fragmentAt + 1));
    }
    return url;
}

std::optional<Url> Url::make(std::string_view scheme,
                             std::string_view host,
                             std::string_view path,
                             const std::vector<QueryItem>& query,
                             std::optional<int> port) {
    std::string text(scheme);
    text += "://";
    text += host;
    if (port)
        text += ":" + std::to_string(*port);
    if (!path.empty() && path.front() != '/')
        text.push_back('/');
    text += percentEncode(path, pathKept);
    if (!query.empty()) {
        text.push_back('?');
        bool first = true;
        for (const auto& item : query) {
            if (!first)
                text.push_back('&');
            first = false;
            text += percentEncode(item.name, queryValueKept);
            if (item.value) {
                text.push_back('=');
                text += percentEncode(*item.value, queryValueKept);
            }
        }
    }
    return parse(text);
}

std::optional<Url> Url::withoutUserInfo() const {
    if (!user_)
        return *this;
    const auto start = text_.find("://");
    if (start == std::string::npos)
        return *this;
    const auto authority = start + 3;
    const auto end = text_.find_first_of("/?#", authority);
    const auto at = text_.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < authority)
        return *this;
    std::string text = text_;
    text.erase(authority, at + 1 - authority);
    return parse(text);
}

std::optional<std::string> Url::host() const {
    if (!host_)
        return std::nullopt;
    return percentDecode(*host_);
}

std::string Url::path() const {
    return percentDecode(path_).value_or(path_);
}

std::vector<Url::QueryItem> Url::queryItems() const {
    std::vector<QueryItem> items;
    if (!query_ || query_->empty())
        return items;
    std::string_view rest = *query_;
    while (true) {
        const auto amp = rest.find('&');
        const std::string_view part = rest.substr(0, amp);
        const auto eq = part.find('=');
        QueryItem item;
        const auto name = part.substr(0, eq);
        item.name = percentDecode(name).value_or(std::string(name));
        if (eq != std::string_view::npos) {
            const auto value = part.substr(eq + 1);
            item.value = percentDecode(value).value_or(std::string(value));
        }
        items.push_back(std::move(item));
        if (amp == std::string_view::npos)
            break;
        rest.remove_prefix(amp + 1);
    }
    return items;
}

std::optional<std::string> Url::fragment() const {
    if (!fragment_)
        return std::nullopt;
    return percentDecode(*fragment_).value_or(*fragment_);
}

}  // namespace orvo
