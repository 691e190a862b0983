#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sigc++/sigc++.h>

#include "core/Prefs.h"
#include "platform/Defaults.h"
#include "platform/Http.h"
#include "platform/MainLoop.h"

namespace orvo {

// The search engine's query suggestions for the text of one address notch.
// Each update waits for a 90 ms pause in typing, then asks the engine once;
// answers are remembered by their text for the suggester's life. Nothing is
// asked in a private window, with suggestions turned off, or for text that
// is long, holds an e-mail address or a long number, or looks like a site.
class SearchSuggester {
  public:
    static constexpr std::chrono::milliseconds pause{90};
    static constexpr std::chrono::milliseconds timeout{4000};
    static constexpr std::size_t maxCharacters = 120;

    SearchSuggester();
    // Sends every request to `origin` ("http://127.0.0.1:PORT") with the
    // engine endpoint's path and query, so tests can stand in for the engine.
    static std::unique_ptr<SearchSuggester> withOriginForTesting(std::string origin);
    SearchSuggester(const SearchSuggester&) = delete;
    SearchSuggester& operator=(const SearchSuggester&) = delete;

    // The suggestions on show, at most 6, and the trimmed search text they belong to.
    const std::vector<std::string>& predictions() const { return predictions_; }
    const std::string& forQuery() const { return forQuery_; }
    // Emitted after predictions and forQuery were written together.
    sigc::signal<void()>& signalChanged() { return changed_; }

    // Called with the whole typed text (untrimmed, bang included) on every
    // change of the field, and the window's privacy.
    void update(std::string_view text, bool isPrivate);
    // A did-you-mean text when the search text is close to, but not the
    // start of, the first suggestion on show for it.
    std::optional<std::string> correction(std::string_view text) const;
    // Whether a request is waiting for its pause or its answer.
    bool isPending() const { return timer_.isActive() || request_.isRunning(); }

    // The suggestions in an OpenSearch answer; empty for any other shape.
    static std::vector<std::string> parse(const Bytes& data);
    // Levenshtein distance counted in user-perceived characters.
    static int distance(std::string_view a, std::string_view b);
    // Whether the gates let the trimmed search text be sent at all, apart
    // from privacy and the setting.
    static bool mayAsk(std::string_view trimmed);

  private:
    explicit SearchSuggester(std::optional<std::string> origin);
    void fetch(Prefs::Engine engine, std::string trimmed, std::string key);
    void answer(const std::string& trimmed, const std::string& key, Http::Response response);
    void publish(std::vector<std::string> predictions, std::string forQuery);

    std::optional<std::string> origin_;
    std::vector<std::string> predictions_;
    std::string forQuery_;
    std::map<std::string, std::vector<std::string>> cache_;
    Timer timer_;
    Http::Handle request_;
    sigc::signal<void()> changed_;
};

}  // namespace orvo
