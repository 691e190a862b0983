/*
 * Exercises BookmarkStore: the order and rules of the list, its stored form, and batches added on
 * a worker. The fixture gives a test its own database file and counts the changes of the store's
 * key in Defaults; that count, next to the items, tells whether a change was stored once or not at
 * all. A second store opened on the same key reads back what was really written. Background adds
 * finish through the main loop, so those tests run it until the callback has come or, where none
 * is due, until the write is seen.
 */
#include <functional>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "core/BookmarkStore.h"
#include "core/BrowserStore.h"
#include "core/Profile.h"
#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "support/TestEnvironment.h"

using namespace orvo;

namespace {

// A failed parse is reported without ending the test, since ASSERT can't be used in a function
// that returns a value. The fallback keeps the caller from reading an empty optional.
Url url(const char* text) {
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(*Url::parse("https://invalid.test/"));
}

std::string bytesText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A bookmark store on a database of its own, counting the writes of its key.
class BookmarkStoreTest : public testing::Test {
  protected:
    static constexpr const char* key = "orvoBookmarks";

    // file_ is declared before defaults_, so the path is ready when the database is opened on it.
    BookmarkStoreTest() : file_(test::makeTempDir("bookmarks") / "defaults.sqlite3"), defaults_(file_) {
        // Counts the changes of this key alone, so tests can use further keys without disturbing
        // the count.
        defaults_.signalChanged().connect([this](const std::string& changed) {
            if (changed == key)
                ++writes_;
        });
    }

    // A store holding bookmarks of these URLs and titles in this order.
    std::unique_ptr<BookmarkStore> makeStore(
        const std::vector<std::pair<const char*, const char*>>& seed = {}) {
        // The store reads what the key already holds, so a test that calls this in a loop removes
        // the key first.
        auto store = std::make_unique<BookmarkStore>(key, defaults_);
        std::vector<std::pair<Url, std::string>> pairs;
        for (const auto& [u, title] : seed)
            pairs.emplace_back(url(u), title);
        // add() appends, so the seed's order is the list's order and items()[0] is the first pair.
        if (!pairs.empty())
            store->add(pairs);
        // Forgets the seeding's own write, so that tests count from zero.
        writes_ = 0;
        return store;
    }

    static std::vector<std::string> urls(const std::vector<BookmarkStore::Bookmark>& list) {
        std::vector<std::string> out;
        for (const auto& b : list)
            out.push_back(b.url.absoluteString());
        return out;
    }

    std::filesystem::path file_;
    Defaults defaults_;
    int writes_ = 0;
};

}  // namespace

TEST_F(BookmarkStoreTest, Toggle) {
    struct Case {
        const char* name;
        std::vector<const char*> before;
        std::optional<const char*> toggled;
        std::vector<std::string> after;
        int writes;
    };
    // writes is 0 where the list must stay untouched. Pages with http and https can be bookmarked,
    // in either case of the scheme, and URLs are compared as written, so a slash or a fragment
    // makes a different page.
    const Case cases[] = {
        {"bookmarked page is removed",
         {"https://a.test/", "https://b.test/"},
         "https://b.test/",
         {"https://a.test/"},
         1},
        {"new page goes to the front",
         {"https://a.test/"},
         "https://b.test/x",
         {"https://b.test/x", "https://a.test/"},
         1},
        {"trailing slash is another page",
         {"https://a.test/p"},
         "https://a.test/p/",
         {"https://a.test/p/", "https://a.test/p"},
         1},
        {"fragment is another page",
         {"https://a.test/p"},
         "https://a.test/p#top",
         {"https://a.test/p#top", "https://a.test/p"},
         1},
        {"plain http counts", {}, "http://a.test/", {"http://a.test/"}, 1},
        {"scheme in capitals counts", {}, "HTTPS://a.test/", {"HTTPS://a.test/"}, 1},
        {"file URL is ignored", {"https://a.test/"}, "file:///etc/hosts", {"https://a.test/"}, 0},
        {"about page is ignored", {"https://a.test/"}, "about:blank", {"https://a.test/"}, 0},
        {"no URL is ignored", {"https://a.test/"}, std::nullopt, {"https://a.test/"}, 0},
    };
    for (const auto& c : cases) {
        defaults_.remove(key);
        std::vector<std::pair<const char*, const char*>> seed;
        for (const char* u : c.before)
            seed.emplace_back(u, "seed");
        auto store = makeStore(seed);
        // Stays empty for the case without a URL; toggle() takes that as nothing to do.
        std::optional<Url> target;
        if (c.toggled)
            target = Url::parse(*c.toggled);
        store->toggle(target, "Title");
        EXPECT_EQ(urls(store->items()), c.after) << c.name;
        EXPECT_EQ(writes_, c.writes) << c.name;
    }
}

TEST_F(BookmarkStoreTest, ToggleAddsTitleAsGivenAndAgainWithFreshIdentity) {
    auto store = makeStore({{"https://other.test/", "Other"}});
    const auto page = url("https://a.test/");
    store->toggle(page, "  A page  ");
    ASSERT_EQ(store->items().size(), 2u);
    // A copy, since the bookmark is removed from the list below.
    const auto first = store->items().front();
    EXPECT_EQ(first.title, "  A page  ");
    EXPECT_TRUE(store->contains(page));

    store->toggle(page, "ignored");
    EXPECT_FALSE(store->contains(page));
    store->toggle(page, "Again");
    ASSERT_EQ(store->items().size(), 2u);
    const auto again = store->items().front();
    EXPECT_EQ(again.url, page);
    EXPECT_EQ(again.title, "Again");
    // Adding a removed page again makes a new bookmark, so a holder of the old one can't remove it
    // by its id.
    EXPECT_NE(again.id, first.id);
    // Not strictly later: the clock may give the same time twice.
    EXPECT_GE(again.date, first.date);
}

TEST_F(BookmarkStoreTest, ToggleRemovesOnlyTheFirstOfEqualUrls) {
    // Two bookmarks of one URL can only come from stored data.
    defaults_.setData(key, Records::encodeData(nlohmann::ordered_json::parse(R"([
        {"id":"11111111-1111-1111-1111-111111111111","url":"https://a.test/","title":"one","date":1},
        {"id":"22222222-2222-2222-2222-222222222222","url":"https://a.test/","title":"two","date":2}])")));
    // The list is read on construction, so the data has to be stored before this line.
    BookmarkStore store(key, defaults_);
    store.toggle(url("https://a.test/"), "x");
    // The bookmark left has the same URL, so one toggle does not clear a page that is stored
    // twice.
    ASSERT_EQ(store.items().size(), 1u);
    EXPECT_EQ(store.items()[0].title, "two");
}

TEST_F(BookmarkStoreTest, Contains) {
    auto store = makeStore({{"https://a.test/page", "A"}});
    EXPECT_TRUE(store->contains(url("https://a.test/page")));
    // The comparison is exact: a trailing slash, or a capital in the host, makes it another URL.
    EXPECT_FALSE(store->contains(url("https://a.test/page/")));
    EXPECT_FALSE(store->contains(url("https://A.test/page")));
    EXPECT_FALSE(store->contains(std::nullopt));
}

TEST_F(BookmarkStoreTest, Matching) {
    auto store = makeStore({
        {"https://doc.rust-lang.org/book/", "The Rust Book"},
        {"https://apps.gnome.org/Epiphany/", "GNOME Web"},
        {"https://example.com/", ""},
        {"https://de.test/", "Ärger im Büro"},
        {"https://nospace.test/", "Nospace"},
    });
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    // The text is searched as typed, in title and URL, without regard to case, also beyond ASCII.
    // Blanks are not trimmed: " rust" is found inside "The Rust Book", but "book " is not, because
    // no blank follows the word there. A single space finds the three titles that have one, and
    // empty text finds the whole list in its order.
    const Case cases[] = {
        {"",
         {"https://doc.rust-lang.org/book/", "https://apps.gnome.org/Epiphany/", "https://example.com/",
          "https://de.test/", "https://nospace.test/"}},
        {"rust", {"https://doc.rust-lang.org/book/"}},
        {"RUST", {"https://doc.rust-lang.org/book/"}},
        {"epiphany", {"https://apps.gnome.org/Epiphany/"}},
        {"example.com", {"https://example.com/"}},
        {" ", {"https://doc.rust-lang.org/book/", "https://apps.gnome.org/Epiphany/", "https://de.test/"}},
        {"ärger", {"https://de.test/"}},
        {"ÄRGER", {"https://de.test/"}},
        {"https://",
         {"https://doc.rust-lang.org/book/", "https://apps.gnome.org/Epiphany/", "https://example.com/",
          "https://de.test/", "https://nospace.test/"}},
        {" rust", {"https://doc.rust-lang.org/book/"}},
        {"book ", {}},
        {"zebra", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urls(store->matching(c.text)), c.expected) << "'" << c.text << "'";
}

TEST_F(BookmarkStoreTest, Add) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> before;
        std::vector<std::pair<const char*, const char*>> added;
        std::size_t count;
        std::vector<std::pair<std::string, std::string>> after;
        int writes;
    };
    // count is what add() returns, the pairs really added. A known URL keeps its old title, and a
    // call that adds nothing doesn't write. Unlike toggle(), add() takes file and ftp URLs too.
    const Case cases[] = {
        {"new pairs go to the end in order",
         {{"https://a.test/", "A"}},
         {{"https://c.test/", "C"}, {"https://b.test/", "B"}},
         2,
         {{"https://a.test/", "A"}, {"https://c.test/", "C"}, {"https://b.test/", "B"}},
         1},
        {"of one URL only the first pair is kept",
         {},
         {{"https://a.test/", "First"}, {"https://a.test/", "Second"}},
         1,
         {{"https://a.test/", "First"}},
         1},
        {"bookmarked URLs are skipped",
         {{"https://a.test/", "A"}},
         {{"https://a.test/", "New title"}, {"https://b.test/", "B"}},
         1,
         {{"https://a.test/", "A"}, {"https://b.test/", "B"}},
         1},
        {"only bookmarked URLs add nothing and write nothing",
         {{"https://a.test/", "A"}, {"https://b.test/", "B"}},
         {{"https://b.test/", "x"}, {"https://a.test/", "y"}},
         0,
         {{"https://a.test/", "A"}, {"https://b.test/", "B"}},
         0},
        {"an empty list writes nothing", {}, {}, 0, {}, 0},
        {"titles stay as given and the scheme is not checked",
         {},
         {{"file:///home/me/notes.txt", ""}, {"ftp://files.test/", "  padded "}},
         2,
         {{"file:///home/me/notes.txt", ""}, {"ftp://files.test/", "  padded "}},
         1},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty record; otherwise makeStore would read the bookmarks of
        // the case before.
        defaults_.remove(key);
        auto store = makeStore(c.before);
        std::vector<std::pair<Url, std::string>> pairs;
        for (const auto& [u, title] : c.added)
            pairs.emplace_back(url(u), title);
        EXPECT_EQ(store->add(pairs), c.count) << c.name;
        std::vector<std::pair<std::string, std::string>> after;
        for (const auto& b : store->items())
            after.emplace_back(b.url.absoluteString(), b.title);
        EXPECT_EQ(after, c.after) << c.name;
        EXPECT_EQ(writes_, c.writes) << c.name;
    }
}

TEST_F(BookmarkStoreTest, AddTakesAtMostFiveThousandPerCall) {
    auto store = makeStore();
    std::vector<std::pair<Url, std::string>> pairs;
    for (int i = 0; i < 6000; ++i)
        pairs.emplace_back(url(("https://site" + std::to_string(i) + ".test/").c_str()), "t");
    // The limit counts pairs that are added, not pairs looked at. The first call stores sites 0 to
    // 4999; the second skips those 5000 and still has room for the last 1000; the third finds
    // nothing new and doesn't write, so the count ends at two.
    EXPECT_EQ(store->add(pairs), 5000u);
    ASSERT_EQ(store->items().size(), 5000u);
    EXPECT_EQ(store->items().back().url.absoluteString(), "https://site4999.test/");
    EXPECT_EQ(store->add(pairs), 1000u);
    ASSERT_EQ(store->items().size(), 6000u);
    EXPECT_EQ(store->items()[5000].url.absoluteString(), "https://site5000.test/");
    EXPECT_EQ(store->items().back().url.absoluteString(), "https://site5999.test/");
    EXPECT_EQ(store->add(pairs), 0u);
    EXPECT_EQ(writes_, 2);
}

TEST_F(BookmarkStoreTest, Remove) {
    auto store = makeStore({{"https://a.test/", "A"}, {"https://b.test/", "B"}, {"https://c.test/", "C"}});
    const auto middle = store->items()[1];
    const auto removedTwiceCopy = middle;
    struct Step {
        BookmarkStore::Bookmark bookmark;
        std::vector<std::string> after;
    };
    const Step steps[] = {
        {middle, {"https://a.test/", "https://c.test/"}},
        // Already gone: nothing changes, but the list is still written.
        {removedTwiceCopy, {"https://a.test/", "https://c.test/"}},
    };
    int expectedWrites = 0;
    for (const auto& step : steps) {
        store->remove(step.bookmark);
        EXPECT_EQ(urls(store->items()), step.after);
        EXPECT_EQ(writes_, ++expectedWrites);
    }
}

TEST_F(BookmarkStoreTest, RemoveMatchesByIdentityNotByUrl) {
    auto store = makeStore({{"https://a.test/", "A"}});
    // Same URL, title and date, but a new id below: enough to make it another bookmark for
    // remove().
    auto lookalike = store->items()[0];
    lookalike.id = Uuid::random();
    store->remove(lookalike);
    EXPECT_EQ(urls(store->items()), std::vector<std::string>{"https://a.test/"});
}

TEST_F(BookmarkStoreTest, ChangesArePublished) {
    auto store = makeStore();
    std::vector<std::size_t> seen;
    // The handler reads the list itself, so the sizes also show that the signal comes after the
    // change, once for each call.
    store->signalItemsChanged().connect([&] { seen.push_back(store->items().size()); });
    store->toggle(url("https://a.test/"), "A");
    store->add({{url("https://b.test/"), "B"}});
    store->toggle(url("https://a.test/"), "A");
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 1}));
}

TEST_F(BookmarkStoreTest, PersistenceRoundTrip) {
    auto store = makeStore();
    // add() puts these two at the end and toggle() puts its page in front, so the results of both
    // ways of adding are stored.
    store->add({{url("https://b.test/path?q=1"), "B \"quoted\" / ü"}, {url("https://c.test/"), ""}});
    store->toggle(url("https://a.test/"), "A");

    const auto stored = defaults_.dataValue(key);
    ASSERT_TRUE(stored);
    const auto text = bytesText(*stored);
    // Compared as text, because the parsed JSON would not show whether slashes are escaped.
    EXPECT_NE(text.find(R"("url":"https:\/\/b.test\/path?q=1")"), std::string::npos) << text;
    auto json = nlohmann::json::parse(text);
    ASSERT_TRUE(json.is_array());
    ASSERT_EQ(json.size(), 3u);
    for (const auto& object : json) {
        EXPECT_EQ(object.size(), 4u);
        const auto id = object.at("id").get<std::string>();
        EXPECT_EQ(id, Uuid::parse(id)->string());  // upper-case
        EXPECT_TRUE(object.at("date").is_number());
    }

    BookmarkStore reread(key, defaults_);
    // Compared with the list still in memory: reading back must give the same bookmarks in the
    // same order.
    EXPECT_EQ(reread.items(), store->items());
}

TEST_F(BookmarkStoreTest, ReadsKeysInAnyOrder) {
    defaults_.setData(
        key,
        Records::encodeData(nlohmann::ordered_json::parse(
            R"([{"date":10.5,"title":"T","url":"https:\/\/a.test\/","id":"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"}])")));
    BookmarkStore store(key, defaults_);
    ASSERT_EQ(store.items().size(), 1u);
    EXPECT_EQ(store.items()[0].url.absoluteString(), "https://a.test/");
    // An id stored in lower case is given back in upper case.
    EXPECT_EQ(store.items()[0].id.string(), "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    // Dates are stored as seconds from a reference time, and fractions are kept.
    EXPECT_EQ(Records::secondsSinceReference(store.items()[0].date), 10.5);
}

TEST_F(BookmarkStoreTest, CorruptRecordReadsAsEmptyAndStaysStored) {
    const std::string good =
        R"({"id":"11111111-1111-1111-1111-111111111111","url":"https://a.test/","title":"A","date":1})";
    struct Case {
        const char* name;
        // Can hold data or a string, which lets the last case store the text of a valid list as
        // the wrong type.
        Defaults::Value stored;
    };
    // One bad element spoils the whole list; the good one beside it is not shown either.
    const Case cases[] = {
        {"not JSON", Bytes{'[', '{', 'x'}},
        {"an object, not a list", Bytes(good.begin(), good.end())},
        {"one element lacks its date",
         [&] {
             const std::string t =
                 "[" + good +
                 R"(,{"id":"22222222-2222-2222-2222-222222222222","url":"https://b.test/","title":"B"}])";
             return Bytes(t.begin(), t.end());
         }()},
        {"one element has a malformed id",
         [&] {
             const std::string t =
                 "[" + good + R"(,{"id":"nope","url":"https://b.test/","title":"B","date":2}])";
             return Bytes(t.begin(), t.end());
         }()},
        {"a title that is a number",
         [] {
             const std::string t =
                 R"([{"id":"11111111-1111-1111-1111-111111111111","url":"https://a.test/","title":5,"date":1}])";
             return Bytes(t.begin(), t.end());
         }()},
        {"a string instead of data", std::string("[]")},
    };
    for (const auto& c : cases) {
        defaults_.set(key, c.stored);
        writes_ = 0;
        // Reading must not write: an empty list saved here would destroy bookmarks that the record
        // may still hold.
        BookmarkStore store(key, defaults_);
        EXPECT_TRUE(store.items().empty()) << c.name;
        EXPECT_EQ(writes_, 0) << c.name;
        EXPECT_EQ(defaults_.value(key), c.stored) << c.name;
    }
}

// A change the database refuses (here another program holds its write lock
// for longer than a write waits) is not shown: the list, and the star that
// reads it, stay as stored, and the user is told once.
TEST_F(BookmarkStoreTest, AChangeThatCantBeStoredLeavesTheListAsStored) {
    auto store = makeStore({{"https://kept.test/", "Kept"}});
    int published = 0;
    store->signalItemsChanged().connect([&] { ++published; });
    // A connection apart from the one in defaults_, as another program would have.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
    // The exclusive transaction keeps other connections from writing until the ROLLBACK below.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    // The refused writes may print messages; capturing them keeps them out of the test's output.
    testing::internal::CaptureStderr();
    // Three kinds of change: adding, removing by URL and removing by id. Each must leave the one
    // bookmark in place, which is also why front() is valid in the last.
    store->toggle(url("https://new.test/"), "New");
    store->toggle(url("https://kept.test/"), "Kept");
    store->remove(store->items().front());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(urls(store->items()), std::vector<std::string>{"https://kept.test/"});
    EXPECT_FALSE(store->contains(url("https://new.test/")));
    EXPECT_EQ(published, 0);
    ASSERT_TRUE(defaults_.trouble());
    EXPECT_NE(defaults_.trouble()->find("couldn't save"), std::string::npos) << *defaults_.trouble();

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Once the file takes writes again, a change is stored and shown, and
    // the trouble is over.
    store->toggle(url("https://new.test/"), "New");
    EXPECT_EQ(urls(BookmarkStore(key, defaults_).items()),
              (std::vector<std::string>{"https://new.test/", "https://kept.test/"}));
    EXPECT_EQ(urls(store->items()), urls(BookmarkStore(key, defaults_).items()));
    // The refused changes are not made up for later: the one publication is that of the last
    // toggle.
    EXPECT_EQ(published, 1);
    EXPECT_FALSE(defaults_.trouble());
}

TEST(BookmarkStoreRegistry, OneSharedStorePerProfile) {
    const Profile personal = Profile::makePersonal();
    // Another profile with a fixed id, so that the key expected below can be written out.
    const Profile work{*Uuid::parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8"), "Work", "briefcase.fill", 0};

    // store() hands out shared stores that keep their records in Defaults::standard(), so this
    // test works without the fixture's own database.
    BookmarkStore& first = BookmarkStore::store(personal);
    BookmarkStore& second = BookmarkStore::store(personal);
    EXPECT_EQ(&first, &second);
    // The record is the profile's identity: a renamed profile keeps its store.
    Profile renamed = work;
    renamed.name = "Job";
    EXPECT_EQ(&BookmarkStore::store(work), &BookmarkStore::store(renamed));
    EXPECT_NE(&BookmarkStore::store(work), &first);

    EXPECT_EQ(first.key(), "orvoBookmarks");
    // The personal profile uses the bare key, while this one adds its id in upper case.
    EXPECT_EQ(BookmarkStore::store(work).key(), "orvoBookmarks.6BA7B810-9DAD-11D1-80B4-00C04FD430C8");

    // A bookmark toggled through one holder shows through every other.
    first.toggle(Url::parse("https://shared.test/"), "Shared");
    EXPECT_TRUE(second.contains(Url::parse("https://shared.test/")));
    EXPECT_FALSE(BookmarkStore::store(work).contains(Url::parse("https://shared.test/")));
    EXPECT_TRUE(Defaults::standard().dataValue("orvoBookmarks"));
    // Getting a store and asking it writes nothing, so the work profile has no record yet.
    EXPECT_FALSE(Defaults::standard().dataValue("orvoBookmarks.6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
}

// --- Large batches and imported text ---

namespace {

// The two ways of adding, each run to its end.
using Adder = std::function<std::size_t(BookmarkStore&, std::vector<std::pair<Url, std::string>>)>;

// Lets a background add be used like add(): it runs the main loop until the callback has given its
// count. The optional tells a count of 0 from no callback at all.
std::size_t addInBackgroundAndWait(BookmarkStore& store, std::vector<std::pair<Url, std::string>> pairs) {
    std::optional<std::size_t> added;
    store.addInBackground(
        std::move(pairs), [] { return true; }, [&](std::size_t count) { added = count; });
    EXPECT_TRUE(runMainLoopUntil([&] { return added.has_value(); }, std::chrono::seconds(30)))
        << "the background add never delivered";
    return added.value_or(0);
}

}  // namespace

TEST_F(BookmarkStoreTest, AddressesLongerThanHistoryKeepsAreLeftOutAndLongTitlesCut) {
    const std::string base = "https://fits.test/";
    // Exactly at the limit: the base is 18 characters and the filler makes up the rest. The
    // address below is 18 characters over.
    const std::string fitting = base + std::string(BrowserStore::storedAddressLimit - base.size(), 'a');
    const std::string tooLong = "https://long.test/" + std::string(BrowserStore::storedAddressLimit, 'a');
    const std::string longTitle(BrowserStore::storedTitleLimit + 100, 't');
    const std::vector<std::pair<const char*, Adder>> ways{
        {"add", [](BookmarkStore& store, auto pairs) { return store.add(pairs); }},
        {"addInBackground",
         [](BookmarkStore& store, auto pairs) { return addInBackgroundAndWait(store, pairs); }},
    };
    for (const auto& [how, addAll] : ways) {
        // A key of its own for each way, so the second starts empty too.
        auto store = std::make_unique<BookmarkStore>(std::string(key) + how, defaults_);
        // The address that is too long comes first, so leaving it out must not stop the rest of
        // the batch.
        const std::size_t added =
            addAll(*store, {{url(tooLong.c_str()), "Long"}, {url(fitting.c_str()), longTitle}});
        EXPECT_EQ(added, 1u) << how;
        ASSERT_EQ(store->items().size(), 1u) << how;
        EXPECT_EQ(store->items()[0].url.absoluteString(), fitting) << how;
        EXPECT_EQ(store->items()[0].title, std::string(BrowserStore::storedTitleLimit, 't')) << how;
    }
}

TEST_F(BookmarkStoreTest, ABackgroundAddStoresTheBatchInOneWriteAndShowsItOnce) {
    auto store = makeStore({{"https://seed.test/", "Seed"}});
    // The first pair is already bookmarked and must not use up a place: addLimit new pairs are
    // added and the list ends at addLimit + 1.
    std::vector<std::pair<Url, std::string>> pairs{{url("https://seed.test/"), "Again"}};
    for (int i = 0; i < 6000; ++i)
        pairs.emplace_back(url(("https://site" + std::to_string(i) + ".test/").c_str()), "Site");
    int shown = 0;
    store->signalItemsChanged().connect([&] { ++shown; });
    std::optional<std::size_t> added;
    store->addInBackground(
        pairs, [] { return true; }, [&](std::size_t count) { added = count; });
    // The work is on a worker: nothing has changed on return.
    EXPECT_FALSE(added.has_value());
    EXPECT_EQ(store->items().size(), 1u);
    ASSERT_TRUE(runMainLoopUntil([&] { return added.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(*added, BookmarkStore::addLimit);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(writes_, 1);
    ASSERT_EQ(store->items().size(), BookmarkStore::addLimit + 1);
    EXPECT_EQ(store->items()[1].url.absoluteString(), "https://site0.test/");
    EXPECT_EQ(BookmarkStore(key, defaults_).items(), store->items());
}

TEST_F(BookmarkStoreTest, AChangeDuringABackgroundAddIsKept) {
    auto store = makeStore({{"https://a.test/", "A"}});
    std::optional<std::size_t> added;
    store->addInBackground(
        {{url("https://b.test/"), "B"}, {url("https://c.test/"), "C"}}, [] { return true; },
        [&](std::size_t count) { added = count; });
    // Before the worker's list arrives, the user bookmarks B and removes A.
    store->toggle(url("https://b.test/"), "B by hand");
    // The page is bookmarked, so this toggle removes it. The main loop has not run since the add
    // began, so both changes come before the result is merged.
    store->toggle(url("https://a.test/"), "A");
    ASSERT_TRUE(runMainLoopUntil([&] { return added.has_value(); }, std::chrono::seconds(30)));
    // B is skipped as already bookmarked and keeps its title, and A does not come back; C alone is
    // added.
    EXPECT_EQ(*added, 1u);
    EXPECT_EQ(urls(store->items()), (std::vector<std::string>{"https://b.test/", "https://c.test/"}));
    EXPECT_EQ(store->items()[0].title, "B by hand");
    EXPECT_EQ(urls(BookmarkStore(key, defaults_).items()), urls(store->items()));
}

// The batch is written on a worker; a change the user makes while that
// write is under way stores a list without the batch, and the batch is
// merged into it again, so the stored and the shown list both keep both.
TEST_F(BookmarkStoreTest, AChangeWhileTheBatchIsWrittenKeepsBoth) {
    auto store = makeStore({{"https://a.test/", "A"}});
    bool toggled = false;
    // The handler is connected after makeStore, so the seeding's write is not taken for the
    // batch's.
    defaults_.signalChanged().connect([&](const std::string& changed) {
        // The batch's write is the first change of the key.
        if (changed == key && !toggled) {
            // Set before the toggle, whose own write comes back to this handler and would
            // otherwise toggle again.
            toggled = true;
            store->toggle(url("https://d.test/"), "D by hand");
        }
    });
    std::optional<std::size_t> added;
    store->addInBackground(
        {{url("https://b.test/"), "B"}, {url("https://c.test/"), "C"}}, [] { return true; },
        [&](std::size_t count) { added = count; });
    ASSERT_TRUE(runMainLoopUntil([&] { return added.has_value(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(toggled);
    EXPECT_EQ(*added, 2u);
    // D was put in front by hand, and the batch goes to the end of that list, with its two pairs
    // counted once.
    EXPECT_EQ(urls(store->items()),
              (std::vector<std::string>{"https://d.test/", "https://a.test/", "https://b.test/", "https://c.test/"}));
    EXPECT_EQ(urls(BookmarkStore(key, defaults_).items()), urls(store->items()));
}

// A store that goes while its batch is written hears nothing of it.
TEST_F(BookmarkStoreTest, AStoreGoneWhileItsBatchIsWrittenIsNotCalled) {
    auto store = makeStore({{"https://a.test/", "A"}});
    bool written = false;
    bool called = false;
    defaults_.signalChanged().connect([&](const std::string& changed) {
        if (changed == key && store) {
            written = true;
            // The store is destroyed inside the signal of its own write, the last moment before it
            // would be told.
            store.reset();
        }
    });
    store->addInBackground(
        {{url("https://b.test/"), "B"}}, [] { return true; }, [&](std::size_t) { called = true; });
    // The store would hear of the write in the same turn that says it.
    ASSERT_TRUE(runMainLoopUntil([&] { return written; }, std::chrono::seconds(30)));
    EXPECT_FALSE(called);
    // The batch had already been written, so it stays stored although the callback is dropped.
    EXPECT_EQ(urls(BookmarkStore(key, defaults_).items()),
              (std::vector<std::string>{"https://a.test/", "https://b.test/"}));
}

// A batch whose write fails on the worker, and again when made on the main
// loop, is neither stored nor shown, and the user is told.
TEST_F(BookmarkStoreTest, ABatchThatCantBeWrittenIsNotShown) {
    // The seed matters: the trigger below fires on an UPDATE, so the key must already have a row.
    auto store = makeStore({{"https://a.test/", "A"}});
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
    // Unlike a lock, the trigger refuses the write without a wait, and for this key alone, however
    // often it is tried.
    ASSERT_EQ(sqlite3_exec(other,
                           "CREATE TRIGGER full BEFORE UPDATE ON defaults WHEN new.key = 'orvoBookmarks' "
                           "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    testing::internal::CaptureStderr();
    std::optional<std::size_t> added;
    store->addInBackground(
        {{url("https://b.test/"), "B"}}, [] { return true; }, [&](std::size_t count) { added = count; });
    // Kept in a variable so that the captured output is released before ASSERT can leave the test.
    const bool ended = runMainLoopUntil([&] { return added.has_value(); }, std::chrono::seconds(30));
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << "the background add never delivered";
    EXPECT_EQ(*added, 0u);
    EXPECT_EQ(writes_, 0);
    EXPECT_EQ(urls(store->items()), std::vector<std::string>{"https://a.test/"});
    EXPECT_TRUE(defaults_.trouble());
    sqlite3_exec(other, "DROP TRIGGER full", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // A fresh store, to show that the record itself is unchanged.
    EXPECT_EQ(urls(BookmarkStore(key, defaults_).items()), std::vector<std::string>{"https://a.test/"});
}

TEST_F(BookmarkStoreTest, ABackgroundAddNoLongerWantedStoresNothing) {
    auto store = makeStore({{"https://a.test/", "A"}});
    std::optional<std::size_t> added;
    // The second argument is asked whether the batch is still wanted. On false the callback still
    // comes, with 0, so a caller waiting for it is not left hanging.
    store->addInBackground(
        {{url("https://b.test/"), "B"}}, [] { return false; }, [&](std::size_t count) { added = count; });
    ASSERT_TRUE(runMainLoopUntil([&] { return added.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(*added, 0u);
    EXPECT_EQ(writes_, 0);
    EXPECT_EQ(urls(store->items()), std::vector<std::string>{"https://a.test/"});
}
