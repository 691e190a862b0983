/*
 * Decides whether typed text may go to a search engine, asks for suggestions after a pause, and
 * publishes them together with the text they belong to. update() is the way in: it drops earlier
 * work, then publishes an empty list, publishes from the cache, or starts the timer that leads
 * through fetch() to answer(). The cache is keyed by the trimmed, lowercased text. correction()
 * asks nothing itself; it works on what was last published.
 */
#include "notch/SearchSuggester.h"

#include <glib.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "core/Bang.h"
#include "notch/NotchRules.h"
#include "platform/Languages.h"
#include "platform/Unicode.h"

namespace orvo {
namespace {

// A pattern that failed to compile is null and matches nothing. The length is passed along because
// a string_view need not end in a zero byte.
bool matches(GRegex* regex, std::string_view text) {
    return regex && g_regex_match_full(regex, text.data(), static_cast<gssize>(text.size()), 0,
                                       static_cast<GRegexMatchFlags>(0), nullptr, nullptr);
}

// GRegex reads \s and \d by Unicode rules, as the patterns mean them.
GRegex* compile(const char* pattern, int flags) {
    return g_regex_new(pattern, static_cast<GRegexCompileFlags>(flags | G_REGEX_OPTIMIZE),
                       static_cast<GRegexMatchFlags>(0), nullptr);
}

bool holdsEmailAddress(std::string_view text) {
    // Compiled on first use and kept for the life of the program. The pattern has no anchors, so
    // an address in the middle of a sentence is found too.
    static GRegex* const regex = compile("[^\\s@]+@[^\\s@]+\\.[a-z]{2,}", G_REGEX_CASELESS);
    return matches(regex, text);
}

// Nine or more digits, blanks and hyphens from a digit to a digit: a phone
// or card number.
bool holdsLongNumber(std::string_view text) {
    // One digit, at least seven characters and one more digit make nine. Blanks and hyphens count
    // towards them, so "2019-2020" is caught as well.
    static GRegex* const regex = compile("\\d[\\d\\s-]{7,}\\d", 0);
    return matches(regex, text);
}

std::string acceptLanguage() {
    const auto languages = preferredLanguages();
    std::string header;
    // Takes the first three languages in their given order. With none the header text is empty,
    // and fetch() then leaves the header out.
    for (std::size_t i = 0; i < languages.size() && i < 3; ++i) {
        if (i > 0)
            header += ",";
        header += languages[i];
    }
    return header;
}

std::optional<nlohmann::json> readJson(const Bytes& data) {
    // The last argument turns exceptions off, so bad input comes back as a discarded value.
    // Latin-1 letters inside a string are usually not valid UTF-8 and fail here, which leads to
    // the second try below.
    auto json = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (!json.is_discarded())
        return json;
    // Some endpoints answer in ISO Latin-1: every byte is then its own code point.
    std::string utf8;
    utf8.reserve(data.size() * 2);
    for (std::uint8_t byte : data) {
        if (byte < 0x80) {
            utf8.push_back(static_cast<char>(byte));
        } else {
            // Splits the byte into a two-byte UTF-8 sequence: 0xE9 becomes 0xC3 0xA9. This is why
            // twice the size is reserved.
            utf8.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    json = nlohmann::json::parse(utf8, nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

// The suggestions of an answer, or none when the answer has another shape.
std::optional<std::vector<std::string>> readAnswer(const Bytes& data) {
    const auto json = readJson(data);
    // The expected shape is an array whose second element is the list, as in ["caf", ["cafe",
    // "cafeteria"]]. The size is tested first because indexing a const array past its end is
    // undefined.
    if (!json || !json->is_array() || json->size() < 2 || !(*json)[1].is_array())
        return std::nullopt;
    const auto& items = (*json)[1];
    // A single item that isn't a string rejects the whole answer, so get_ref below can't throw.
    if (!std::all_of(items.begin(), items.end(), [](const nlohmann::json& item) { return item.is_string(); }))
        return std::nullopt;
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const auto& item : items) {
        std::string text = Unicode::trimmedOfSpaces(item.get_ref<const std::string&>());
        // Duplicates are told by their lowercased form, and the first spelling wins.
        if (text.empty() || !seen.insert(Unicode::lowercased(text)).second)
            continue;
        out.push_back(std::move(text));
        if (out.size() == 6)
            break;
    }
    return out;
}

// Splits at plain spaces, and runs of them yield no empty words: "new  york" gives two.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto blank = text.find(' ', start);
        const auto word =
            text.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start);
        if (!word.empty())
            out.emplace_back(word);
        if (blank == std::string_view::npos)
            break;
        start = blank + 1;
    }
    return out;
}

// Decomposes the character so that an accented letter compares equal whether it came as one code
// point or as letter plus accent. Text that isn't valid UTF-8 gives null and is kept as it is.
std::string canonical(const std::string& character) {
    gchar* normal =
        g_utf8_normalize(character.data(), static_cast<gssize>(character.size()), G_NORMALIZE_NFD);
    std::string out = normal ? normal : character;
    g_free(normal);
    return out;
}

}  // namespace

SearchSuggester::SearchSuggester() : SearchSuggester(std::nullopt) {}

SearchSuggester::SearchSuggester(std::optional<std::string> origin) : origin_(std::move(origin)) {}

std::unique_ptr<SearchSuggester> SearchSuggester::withOriginForTesting(std::string origin) {
    return std::unique_ptr<SearchSuggester>(new SearchSuggester(std::move(origin)));
}

// Keeps long texts, addresses, long numbers and site names from being sent. The limit counts
// characters, not bytes.
bool SearchSuggester::mayAsk(std::string_view trimmed) {
    if (trimmed.empty() || Unicode::characterCount(trimmed) > maxCharacters)
        return false;
    if (holdsEmailAddress(trimmed) || holdsLongNumber(trimmed))
        return false;
    return !NotchRules::looksLikeSite(trimmed);
}

void SearchSuggester::update(std::string_view text, bool isPrivate) {
    // Cancelled before anything else, even when nothing new will be asked, so a late answer to
    // older text can't replace the result for this one.
    timer_.cancel();
    request_.cancel();

    const auto bang = Bang::parse(text);
    std::string trimmed = Unicode::trimmedOfSpaces(bang ? std::string_view(bang->query) : text);

    const bool asks =
        !trimmed.empty() && !isPrivate && Prefs::boolean("searchSuggestions", true) && mayAsk(trimmed);
    if (!asks) {
        // Publishing an empty list clears the suggestions for the previous text.
        publish({}, std::move(trimmed));
        return;
    }
    std::string key = Unicode::lowercased(trimmed);
    if (auto cached = cache_.find(key); cached != cache_.end()) {
        publish(cached->second, std::move(trimmed));
        return;
    }
    // A bang's query is always Google's to suggest, whatever engine is chosen.
    const Prefs::Engine engine = bang ? Prefs::Engine::google : Prefs::engine();
    // The timer and the request belong to this object and are cancelled with
    // it, so neither callback runs after the suggester is gone.
    timer_ =
        Timer::after(pause, [this, engine, trimmed = std::move(trimmed), key = std::move(key)]() mutable {
            fetch(engine, std::move(trimmed), std::move(key));
        });
}

void SearchSuggester::fetch(Prefs::Engine engine, std::string trimmed, std::string key) {
    auto url = Prefs::suggestURL(engine, trimmed);
    if (url && origin_) {
        // Puts the given origin in front and keeps the engine's path and query as they are.
        std::string text = *origin_ + url->percentEncodedPath();
        if (url->percentEncodedQuery())
            text += "?" + *url->percentEncodedQuery();
        url = Url::parse(text);
    }
    // Without an address nothing is published, so the earlier suggestions stay.
    if (!url)
        return;
    Http::Request request{*url, timeout, 512 * 1024, {}};
    if (auto languages = acceptLanguage(); !languages.empty())
        request.headers.emplace_back("Accept-Language", std::move(languages));
    request_ = Http::fetch(std::move(request),
                           [this, trimmed = std::move(trimmed), key = std::move(key)](
                               Http::Response response) { answer(trimmed, key, std::move(response)); });
}

void SearchSuggester::answer(const std::string& trimmed, const std::string& key, Http::Response response) {
    // A failed or refused request is no answer: the suggestions on show stay
    // and the text is asked again next time, instead of being remembered as
    // having none.
    if (!response.ok() || response.status < 200 || response.status >= 300)
        return;
    // A body of another shape (a portal's page, an error text) shows no
    // suggestions for this text, but is not kept as its answer either.
    auto list = readAnswer(response.body);
    if (!list) {
        publish({}, trimmed);
        return;
    }
    // The typed text itself is no suggestion. It is removed after the list was cut to six, so five
    // may remain.
    std::erase_if(*list, [&](const std::string& s) { return Unicode::lowercased(s) == key; });
    // An empty list of the right shape is kept too, so that text isn't asked again. The copy has
    // to be made before the list is moved into publish().
    cache_[key] = *list;
    publish(std::move(*list), trimmed);
}

// Both fields are set before the signal goes out, so a listener finds the suggestions and their
// text in step.
void SearchSuggester::publish(std::vector<std::string> predictions, std::string forQuery) {
    predictions_ = std::move(predictions);
    forQuery_ = std::move(forQuery);
    changed_.emit();
}

std::vector<std::string> SearchSuggester::parse(const Bytes& data) {
    return readAnswer(data).value_or(std::vector<std::string>{});
}

// Offers the start of the first suggestion when the text looks mistyped. It answers only for the
// text the suggestions were published for, and gives nothing if one of them begins with that text,
// which may simply be unfinished.
std::optional<std::string> SearchSuggester::correction(std::string_view text) const {
    const std::string q = Unicode::lowercased(Unicode::trimmedOfSpaces(text));
    const std::size_t length = Unicode::characterCount(q);
    if (length < 4 || Unicode::lowercased(forQuery_) != q || predictions_.empty())
        return std::nullopt;
    for (const auto& prediction : predictions_)
        if (Unicode::lowercased(prediction).starts_with(q))
            return std::nullopt;
    const auto typedWords = words(q);
    const auto firstWords = words(Unicode::lowercased(predictions_.front()));
    std::string candidate;
    // Takes as many words as were typed: "new yrok" against "new york times" gives "new york".
    for (std::size_t i = 0; i < typedWords.size() && i < firstWords.size(); ++i) {
        if (i > 0)
            candidate += " ";
        candidate += firstWords[i];
    }
    const int d = distance(q, candidate);
    // One edit is allowed per four characters, rounded down: 4 to 7 characters allow one, 8 allow
    // two, so "new yrok" with its distance of 2 passes. A distance of 0 can still occur when the
    // two differ only in Unicode form.
    if (d >= 1 && static_cast<std::size_t>(d) <= length / 4)
        return candidate;
    return std::nullopt;
}

// Counts the insertions, deletions and replacements between two texts, by whole characters in
// decomposed form. "cat" and "cut" are 1 apart; with one text empty the result is the other's
// length.
int SearchSuggester::distance(std::string_view a, std::string_view b) {
    std::vector<std::string> left = Unicode::characters(a);
    std::vector<std::string> right = Unicode::characters(b);
    for (auto& c : left)
        c = canonical(c);
    for (auto& c : right)
        c = canonical(c);
    // One row of the table, rewritten once per character of `a`.
    std::vector<int> row(right.size() + 1);
    // The first row is the cost of building the first j characters of `b` from nothing.
    for (std::size_t j = 0; j <= right.size(); ++j)
        row[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= left.size(); ++i) {
        // Holds the previous row's value one column to the left, which the row itself has already
        // overwritten by the time it is needed.
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= right.size(); ++j) {
            const int above = row[j];
            const int cost = left[i - 1] == right[j - 1] ? 0 : 1;
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[right.size()];
}

}  // namespace orvo
