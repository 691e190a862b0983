// Stored records read back from the defaults database: the file is the
// user's, and may be damaged or written by another version. The input goes
// through the reader of every record list and record kind; a list that
// decodes is written again and must read back whole.

#include "FuzzInput.h"
#include "assistant/TavviSkill.h"
#include "core/BookmarkStore.h"
#include "core/BrowserStore.h"
#include "core/Profile.h"
#include "core/ProfileStore.h"
#include "core/SitePermissions.h"
#include "platform/FrameAutosave.h"
#include "platform/Records.h"

using namespace orvo;
using orvo::fuzz::check;

namespace {

template <class R>
void readList(std::string_view text) {
    const auto list = Records::decodeList<R>(text);
    if (list.empty())
        return;
    const auto written = Records::encodeList(list);
    const auto again = Records::decodeList<R>(
        std::string_view(reinterpret_cast<const char*>(written.data()), written.size()));
    check(again.size() == list.size(), "a list read and written again reads back whole");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    readList<BookmarkStore::Bookmark>(text);
    readList<BrowserStore::Visit>(text);
    readList<BrowserStore::Parked>(text);
    readList<BrowserStore::TabGroup>(text);
    readList<BrowserStore::SavedTab>(text);
    readList<Profile>(text);
    readList<TavviSkill>(text);
    (void)SitePermissions::decodeChoices(text);
    (void)FrameAutosave::decodeFrame(text);
    (void)ProfileStore::decodePendingRemovals(text);
    return 0;
}
