#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo {

// An absolute URL, parsed with GLib's GUri. The text is kept as given (after
// non-ASCII characters are percent-encoded and an international host is
// written in its ASCII form), and the components are kept percent-encoded;
// the decoded forms are computed on request.
class Url {
  public:
    struct QueryItem {
        std::string name;
        std::optional<std::string> value;
        bool operator==(const QueryItem&) const = default;
    };

    // Characters kept as they are in a query value, besides ASCII letters and
    // digits: what a URL query allows, less "&", "+", "=", "#" and "?".
    static constexpr std::string_view queryValueKept = "-._~!$'()*,;:@/";
    // Characters kept in a path, besides ASCII letters and digits.
    static constexpr std::string_view pathKept = "-._~!$&'()*+,;=:@/";

    // Parses an absolute URL as web addresses are read: each part escapes
    // what the web's address rules escape in it ("{", "}", "^" and "`" in a
    // path, "`" in a fragment) and keeps the rest, a "%" without two hex
    // digits included, so every address the engine reports reads back as it
    // was reported. Text with white space, control characters, quotes or angle
    // brackets, a host holding a backslash, "^", "`", "{", "|" or "}", and text
    // without a scheme give none.
    static std::optional<Url> parse(std::string_view text);
    // Reads back the text of a parsed URL (its absoluteString(), as stored),
    // to the same URL as parse() would. Plain addresses are split directly,
    // without GUri, which makes reading thousands of stored ones cheap; any
    // other text is parsed.
    static std::optional<Url> fromStored(std::string_view text);

    // Builds a URL from decoded parts; the query items are encoded keeping
    // only `queryValueKept`, so a value comes back from queryItems() unchanged.
    static std::optional<Url> make(std::string_view scheme,
                                   std::string_view host,
                                   std::string_view path,
                                   const std::vector<QueryItem>& query = {},
                                   std::optional<int> port = std::nullopt);

    // Percent-encodes every UTF-8 byte outside ASCII letters, digits and `kept`,
    // with upper-case hexadecimal digits.
    static std::string percentEncode(std::string_view text, std::string_view kept);
    // Decodes %XX escapes; none when an escape is malformed or the result is not UTF-8.
    static std::optional<std::string> percentDecode(std::string_view text);

    const std::string& absoluteString() const { return text_; }
    // Lower-cased scheme.
    const std::string& scheme() const { return scheme_; }
    std::optional<std::string> host() const;
    const std::optional<std::string>& percentEncodedHost() const { return host_; }
    std::optional<int> port() const { return port_; }
    std::string path() const;
    const std::string& percentEncodedPath() const { return path_; }
    const std::optional<std::string>& percentEncodedQuery() const { return query_; }
    std::vector<QueryItem> queryItems() const;
    std::optional<std::string> fragment() const;
    const std::optional<std::string>& user() const { return user_; }
    // The same address without its user name and password; none only when
    // that address does not parse.
    std::optional<Url> withoutUserInfo() const;

    bool operator==(const Url& other) const { return text_ == other.text_; }

  private:
    std::string text_;
    std::string scheme_;
    std::optional<std::string> user_;
    std::optional<std::string> host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}  // namespace orvo
