/*
 * Exercises how camera and microphone choices are kept for each host and turned into a decision to
 * prompt, grant or deny. An instance built on Defaults writes its choices as one JSON object under
 * SitePermissions::key, which the tests read back as text or through a second instance. An
 * instance built on another SitePermissions keeps its own choices to itself and falls back to that
 * base where it has none. All tests use the standard Defaults, so the fixture removes the key
 * before each of them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/SitePermissions.h"
#include "platform/Defaults.h"
#include "platform/Records.h"

using namespace orvo;
using Kind = SitePermissions::Kind;
using Choice = SitePermissions::Choice;
using Capture = SitePermissions::CaptureType;
using Decision = SitePermissions::Decision;

namespace {

class SitePermissionsTest : public testing::Test {
  protected:
    void SetUp() override { defaults().remove(SitePermissions::key); }
    static Defaults& defaults() { return Defaults::standard(); }

    // Returns the record's bytes as they are stored. A missing record and an empty one both come
    // back as an empty string.
    static std::string storedText() {
        auto data = defaults().dataValue(SitePermissions::key);
        return data ? std::string(data->begin(), data->end()) : std::string();
    }
    // Writes the record without going through SitePermissions, so a test can store text that set()
    // would not produce. The tests call it before they build the instance that is to read it.
    static void storeText(const std::string& text) {
        defaults().setData(SitePermissions::key, Bytes(text.begin(), text.end()));
    }
};

}  // namespace

// Only the devices asked for count. For one device, allow grants, block denies, and ask or no
// choice prompts. For both together, a block on either one denies, two allows grant, and the rest
// prompts: allow with block is denied, allow with no choice prompts. With the camera allowed and
// the microphone blocked, a request for the camera alone is still granted.
TEST_F(SitePermissionsTest, DecisionTable) {
    struct Case {
        // An empty value means that set() is not called for the device, which leaves no entry at
        // all, unlike an explicit ask.
        std::optional<Choice> camera;
        std::optional<Choice> microphone;
        Capture type;
        Decision expected;
    };
    const auto ask = Choice::ask, allow = Choice::allow, block = Choice::block;
    const std::optional<Choice> none;
    const Case cases[] = {
        {none, none, Capture::camera, Decision::prompt},
        {none, none, Capture::microphone, Decision::prompt},
        {none, none, Capture::cameraAndMicrophone, Decision::prompt},
        {allow, none, Capture::camera, Decision::grant},
        {allow, none, Capture::microphone, Decision::prompt},
        {allow, none, Capture::cameraAndMicrophone, Decision::prompt},
        {allow, ask, Capture::cameraAndMicrophone, Decision::prompt},
        {allow, block, Capture::cameraAndMicrophone, Decision::deny},
        {allow, block, Capture::camera, Decision::grant},
        {allow, block, Capture::microphone, Decision::deny},
        {block, allow, Capture::cameraAndMicrophone, Decision::deny},
        {block, none, Capture::cameraAndMicrophone, Decision::deny},
        {none, block, Capture::cameraAndMicrophone, Decision::deny},
        {block, block, Capture::cameraAndMicrophone, Decision::deny},
        {allow, allow, Capture::cameraAndMicrophone, Decision::grant},
        {allow, allow, Capture::microphone, Decision::grant},
        {ask, allow, Capture::microphone, Decision::grant},
        {ask, ask, Capture::camera, Decision::prompt},
    };
    // The failure message names a row by this number, counted from 0, since all rows use the same
    // host.
    int row = 0;
    for (const auto& c : cases) {
        // SetUp runs once for the whole test, not for each row, so the previous row's choices have
        // to be removed here.
        defaults().remove(SitePermissions::key);
        SitePermissions permissions(defaults());
        if (c.camera)
            permissions.set(*c.camera, Kind::camera, "meet.example");
        if (c.microphone)
            permissions.set(*c.microphone, Kind::microphone, "meet.example");
        EXPECT_EQ(permissions.decision(c.type, "meet.example"), c.expected) << "row " << row;
        ++row;
    }
}

TEST_F(SitePermissionsTest, ChoicesBelongToTheExactHostText) {
    SitePermissions permissions(defaults());
    permissions.set(Choice::allow, Kind::camera, "www.example.com");
    permissions.set(Choice::block, Kind::microphone, "example.com");

    EXPECT_EQ(permissions.choice(Kind::camera, "www.example.com"), Choice::allow);
    EXPECT_EQ(permissions.choice(Kind::camera, "example.com"), Choice::ask);
    EXPECT_EQ(permissions.choice(Kind::microphone, "www.example.com"), Choice::ask);
    EXPECT_EQ(permissions.choice(Kind::microphone, "cdn.example.com"), Choice::ask);
    EXPECT_EQ(permissions.choice(Kind::camera, "WWW.EXAMPLE.COM"), Choice::ask);
    // A decision looks the host up just as strictly: the block on "example.com" does not reach
    // "cdn.example.com", which gets a prompt rather than a denial.
    EXPECT_EQ(permissions.decision(Capture::camera, "www.example.com"), Decision::grant);
    EXPECT_EQ(permissions.decision(Capture::microphone, "cdn.example.com"), Decision::prompt);
}

TEST_F(SitePermissionsTest, ChoicesSurviveANewInstance) {
    {
        // This instance is gone before the next one is built, so the later answers can come only
        // from what was stored.
        SitePermissions permissions(defaults());
        permissions.set(Choice::allow, Kind::camera, "a.example");
        permissions.set(Choice::block, Kind::microphone, "a.example");
        // The host itself contains the bar that separates host and kind in the stored key, here
        // "b.example/path|odd|camera". It must still read back under the full host text.
        permissions.set(Choice::block, Kind::camera, "b.example/path|odd");
    }
    SitePermissions reloaded(defaults());
    EXPECT_EQ(reloaded.choice(Kind::camera, "a.example"), Choice::allow);
    EXPECT_EQ(reloaded.choice(Kind::microphone, "a.example"), Choice::block);
    EXPECT_EQ(reloaded.choice(Kind::camera, "b.example/path|odd"), Choice::block);
    EXPECT_EQ(reloaded.choice(Kind::microphone, "b.example/path|odd"), Choice::ask);
}

TEST_F(SitePermissionsTest, StoredObjectKeysHostBarKindWithRawValues) {
    SitePermissions permissions(defaults());
    permissions.set(Choice::allow, Kind::camera, "a.example");
    permissions.set(Choice::block, Kind::microphone, "a.example");
    // Going back to ask replaces the earlier allow with a stored "ask"; it does not remove the
    // entry.
    permissions.set(Choice::ask, Kind::camera, "a.example");

    auto json = Records::decode(storedText());
    ASSERT_TRUE(json);
    // Comparing parsed values leaves member order and spacing in the stored text out of the test.
    EXPECT_EQ(*json, nlohmann::json::parse(R"({"a.example|camera":"ask","a.example|microphone":"block"})"));
    EXPECT_EQ(SitePermissions(defaults()).choice(Kind::camera, "a.example"), Choice::ask);
}

TEST_F(SitePermissionsTest, ReadsHandWrittenRecordInAnyMemberOrder) {
    storeText(R"({"x.example|microphone":"allow","x.example|camera":"block"})");
    SitePermissions permissions(defaults());
    EXPECT_EQ(permissions.choice(Kind::camera, "x.example"), Choice::block);
    EXPECT_EQ(permissions.choice(Kind::microphone, "x.example"), Choice::allow);
}

// One bad member spoils the whole record: in the first one the camera's "allow" is valid, yet it
// reads as ask because the microphone holds "maybe". Values must have the exact lower-case
// spelling, so "Allow" fails too.
TEST_F(SitePermissionsTest, UnreadableRecordReadsAsNoChoicesAndIsReplacedOnChange) {
    const char* records[] = {
        R"({"x.example|camera":"allow","x.example|microphone":"maybe"})",
        R"({"x.example|camera":"Allow"})",
        R"({"x.example|camera":1})",
        R"(["x.example|camera","allow"])",
        R"({"x.example|camera":"allow")",
        "not json at all",
        "",
    };
    for (const char* record : records) {
        storeText(record);
        SitePermissions permissions(defaults());
        EXPECT_EQ(permissions.choice(Kind::camera, "x.example"), Choice::ask) << record;
        // Building an instance and asking it for a choice must not write anything.
        EXPECT_EQ(storedText(), record) << "left alone until the next change";

        // The change starts from no choices, so the new record holds this one entry and nothing
        // rescued from the old text.
        permissions.set(Choice::block, Kind::microphone, "y.example");
        auto json = Records::decode(storedText());
        ASSERT_TRUE(json) << record;
        EXPECT_EQ(*json, nlohmann::json::parse(R"({"y.example|microphone":"block"})")) << record;
    }
}

TEST_F(SitePermissionsTest, AnnouncesEachChange) {
    SitePermissions permissions(defaults());
    int announced = 0;
    Choice seen = Choice::ask;
    // The handler asks for the choice while the signal is being sent. This shows that the new
    // value is already in place by then; if it were not, seen would stay at ask.
    permissions.signalChanged().connect([&] {
        ++announced;
        seen = permissions.choice(Kind::camera, "z.example");
    });
    permissions.set(Choice::allow, Kind::camera, "z.example");
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(seen, Choice::allow);
}

// A private window's choices apply in that window only and never reach the
// disk; where it has made none, the application's choices decide.
TEST_F(SitePermissionsTest, PrivateWindowChoicesStayInTheWindow) {
    SitePermissions shared(defaults());
    shared.set(Choice::allow, Kind::microphone, "meet.example");
    // Taken after the shared choice is stored, so that any later write by a private window would
    // show as a difference.
    const std::string storedBefore = storedText();

    // This looks like a copy but makes a layer over shared: choices set here stay here, and later
    // changes in shared still show through. The second window shows that two layers on one base do
    // not see each other's choices.
    SitePermissions privateWindow(shared);
    SitePermissions otherPrivateWindow(shared);
    int changes = 0;
    privateWindow.signalChanged().connect([&] { ++changes; });

    privateWindow.set(Choice::block, Kind::camera, "meet.example");
    EXPECT_EQ(privateWindow.choice(Kind::camera, "meet.example"), Choice::block);
    EXPECT_EQ(privateWindow.choice(Kind::microphone, "meet.example"), Choice::allow) << "the base decides";
    EXPECT_EQ(privateWindow.decision(Capture::camera, "meet.example"), Decision::deny);
    EXPECT_EQ(shared.choice(Kind::camera, "meet.example"), Choice::ask);
    EXPECT_EQ(otherPrivateWindow.choice(Kind::camera, "meet.example"), Choice::ask);
    EXPECT_EQ(storedText(), storedBefore) << "nothing written";
    // A new instance reads the store afresh, which confirms that the private block was not saved.
    EXPECT_EQ(SitePermissions(defaults()).choice(Kind::camera, "meet.example"), Choice::ask);
    EXPECT_EQ(changes, 1);

    // The private window has set only the camera, so its microphone answer follows the base from
    // allow to block. Its own signal fires for this as well, taking the count from 1 to 2.
    shared.set(Choice::block, Kind::microphone, "meet.example");
    EXPECT_EQ(changes, 2) << "a change of the base is a change of the window's choices";
    EXPECT_EQ(privateWindow.choice(Kind::microphone, "meet.example"), Choice::block);
}
