/*
 * Builds the rows that the ranking compares. Each constructor moves its arguments into the fields,
 * then derives lower-cased text and a site key from them. The derived forms don't follow later
 * changes to a field, so a changed row must be built anew.
 */
#include "notch/RankingSnapshot.h"

#include "platform/Unicode.h"

namespace orvo {
namespace {

std::string siteKey(const Url& url) {
    std::string key = Unicode::lowercased(url.percentEncodedHost().value_or(""));
    if (key.starts_with("www."))
        key.erase(0, 4);
    return key;
}

// Whether the host could be a search engine's; most visits are not, and
// skipping them spares reading their query items.
bool mayBeResultsPage(const std::string& loweredHost) {
    for (Prefs::Engine engine : Prefs::allEngines) {
        const std::string_view domain = Prefs::searchDomain(engine);
        // A bare suffix match can let other hosts through; Prefs::searchQuery then decides.
        if (loweredHost.ends_with(domain))
            return true;
    }
    return false;
}

}  // namespace

RankingSnapshot::Tab::Tab(Uuid id, std::optional<Url> url, std::string title)
    : id(id), url(std::move(url)), title(std::move(title)) {
    // The parameter has been moved from, so the member is read through this.
    if (this->url)
        host = this->url->host().value_or("");
    for (auto at = host.find("www."); at != std::string::npos; at = host.find("www."))
        host.erase(at, 4);
    loweredTitle = Unicode::lowercased(this->title);
    loweredHost = Unicode::lowercased(host);
    // The member hides the function of the same name, hence the qualifier.
    if (this->url)
        siteKey = orvo::siteKey(*this->url);
}

RankingSnapshot::Visit::Visit(Uuid id, Url url, std::string title, Clock::time_point date)
    : id(id), url(std::move(url)), title(std::move(title)), date(date) {
    if (mayBeResultsPage(Unicode::lowercased(this->url.percentEncodedHost().value_or(""))))
        if (auto found = Prefs::searchQuery(this->url))
            searchTerm = std::move(found->query);
    loweredTitle = Unicode::lowercased(this->title);
    loweredURL = Unicode::lowercased(this->url.absoluteString());
    siteKey = orvo::siteKey(this->url);
}

RankingSnapshot::Bookmark::Bookmark(Uuid id, Url url, std::string title)
    : id(id), url(std::move(url)), title(std::move(title)) {
    loweredTitle = Unicode::lowercased(this->title);
    loweredURL = Unicode::lowercased(this->url.absoluteString());
    siteKey = orvo::siteKey(this->url);
}

}  // namespace orvo
