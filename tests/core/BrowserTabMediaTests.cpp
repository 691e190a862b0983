/*
 * Loads a small page that calls getUserMedia and reads the result back from the page's title. Each
 * test sets up the two things that can decide the answer, the stored choices and the prompt, and
 * then calls request() for the constraints it wants. Both are shared beyond a single test, so the
 * fixture resets the choices when it is built and removes the prompt when it goes.
 */
#include <gtest/gtest.h>

#include "TabFixture.h"
#include "core/SitePermissions.h"

using namespace orvo;
using namespace std::chrono_literals;
using Kind = SitePermissions::Kind;
using Choice = SitePermissions::Choice;

namespace {

// Pages that ask for the camera and the microphone, answered by the tab from
// the stored choices or, without one, by the prompt. WebKit's mock capture
// devices stand in for real ones.
class BrowserTabMedia : public test::TabFixture {
  protected:
    struct Asked {
        std::string host;
        bool camera = false;
        bool microphone = false;
    };

    // The choices live in one shared object, so they go back to ask here; otherwise the allow and
    // block that one test stores would decide the outcome of a later one.
    BrowserTabMedia() {
        webkit_settings_set_enable_mock_capture_devices(configuration.settings(), TRUE);
        for (const char* host : {"127.0.0.1", "localhost"}) {
            SitePermissions::shared().set(Choice::ask, Kind::camera, host);
            SitePermissions::shared().set(Choice::ask, Kind::microphone, host);
        }
    }
    // The installed prompt is static and captures this fixture, so it is removed while `asked`
    // still exists.
    ~BrowserTabMedia() override { BrowserTab::setMediaPrompt(nullptr); }

    // Installs a prompt that records what it was asked and answers with
    // `allow`, or drops the answer when none is given.
    void promptAnswering(std::optional<bool> allow) {
        BrowserTab::setMediaPrompt([this, allow](OrvoWebView&, const std::string& host, bool camera,
                                                 bool microphone, std::function<void(bool)> answer) {
            asked.push_back({host, camera, microphone});
            // Without `allow`, `answer` goes out of scope uncalled, which is how a prompt that
            // goes away is acted out.
            if (allow)
                answer(*allow);
        });
    }

    // Loads a page that asks for the media and reports the outcome in its title.
    std::string request(const std::string& constraints) {
        // The constraints are pasted in as JavaScript source, so they must form a valid object
        // literal. The title starts as "waiting", which matches neither outcome.
        server.serve("/call", 200, "text/html",
                     "<html><head><title>waiting</title></head><body><script>"
                     "navigator.mediaDevices.getUserMedia(" +
                         constraints +
                         ")"
                         ".then(s => { document.title = 'granted ' + s.getTracks().length; })"
                         ".catch(e => { document.title = 'refused ' + e.name; });"
                         "</script></body></html>");
        // A new tab for each request, so a second call in one test cannot read the title left by
        // the first.
        BrowserTab& tab = makeTab("/call");
        EXPECT_TRUE(waitUntil(
            [&] { return tab.title().starts_with("granted") || tab.title().starts_with("refused"); }));
        return tab.title();
    }

    std::vector<Asked> asked;
};

TEST_F(BrowserTabMedia, WithoutAChoiceThePromptDecidesAndNamesTheSite) {
    promptAnswering(true);
    EXPECT_EQ(request("{video: true, audio: true}"), "granted 2");
    // Stops here when nothing was asked, as asked[0] would then read past the end.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].host, "127.0.0.1");
    EXPECT_TRUE(asked[0].camera);
    EXPECT_TRUE(asked[0].microphone);
}

TEST_F(BrowserTabMedia, APromptAnsweredWithBlockRefuses) {
    promptAnswering(false);
    EXPECT_EQ(request("{audio: true}"), "refused NotAllowedError");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].camera);
    EXPECT_TRUE(asked[0].microphone);
}

TEST_F(BrowserTabMedia, APromptThatGoesAwayUnansweredRefuses) {
    promptAnswering(std::nullopt);
    EXPECT_EQ(request("{video: true}"), "refused NotAllowedError");
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(BrowserTabMedia, WithoutAPromptAnOpenQuestionIsRefused) {
    EXPECT_EQ(request("{video: true}"), "refused NotAllowedError");
}

TEST_F(BrowserTabMedia, StoredChoicesAnswerWithoutAsking) {
    promptAnswering(true);
    SitePermissions::shared().set(Choice::allow, Kind::camera, "127.0.0.1");
    SitePermissions::shared().set(Choice::allow, Kind::microphone, "127.0.0.1");
    EXPECT_EQ(request("{video: true, audio: true}"), "granted 2");

    // One blocked kind refuses the whole request although the camera is allowed; video alone still
    // gets its one track.
    SitePermissions::shared().set(Choice::block, Kind::microphone, "127.0.0.1");
    EXPECT_EQ(request("{video: true, audio: true}"), "refused NotAllowedError");
    EXPECT_EQ(request("{video: true}"), "granted 1");
    // The prompt would have allowed too, so only the empty list shows that the stored choices
    // decided.
    EXPECT_TRUE(asked.empty());

    SitePermissions::shared().set(Choice::ask, Kind::microphone, "127.0.0.1");
    EXPECT_EQ(request("{video: true, audio: true}"), "granted 2") << "the prompt allows";
    EXPECT_EQ(asked.size(), 1u) << "camera allowed and microphone at ask leaves the question open";
}

}  // namespace
