// What the user types into the address notch: bangs, addresses, bare hosts
// and searches, as the store resolves them and the notch classifies them.

#include "FuzzInput.h"
#include "core/Bang.h"
#include "core/BrowserStore.h"
#include "core/Prefs.h"
#include "notch/NotchRules.h"
#include "notch/SearchSuggester.h"

using namespace orvo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The search engine is read from the defaults database.
    fuzz::usePrivateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto url = BrowserStore::resolve(text)) {
        (void)Prefs::searchQuery(url);
        (void)NotchRules::isLoadableFromRow(*url);
    }
    if (auto match = Bang::parse(text))
        (void)Bang::expand(match->bang.urlTemplate, match->query);
    (void)NotchRules::looksLikeSite(text);
    (void)SearchSuggester::mayAsk(text);
    for (auto engine : Prefs::allEngines)
        (void)Prefs::suggestURL(engine, text);
    return 0;
}
