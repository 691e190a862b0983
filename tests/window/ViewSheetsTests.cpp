// Each view's style sheet names only what the kit's sheet defines, and
// finds it whichever view is the first of the run to show. Each case runs
// in a process of its own (CTest runs every case alone), so the display
// holds only the sheets that the one view installs.

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "core/BrowserStore.h"
#include "core/DownloadStore.h"
#include "core/ProfileStore.h"
#include "core/ReaderArticle.h"
#include "core/SitePermissions.h"
#include "kit/DeskStyle.h"
#include "library/ImportWindow.h"
#include "library/LibraryView.h"
#include "notch/ReaderView.h"
#include "platform/Defaults.h"
#include "platform/MainLoop.h"
#include "settings/OnboardingWindow.h"
#include "settings/ProfileEditor.h"
#include "settings/SiteInfoButton.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/WidgetRender.h"
#include "updater/UpdateAsk.h"
#include "updater/UpdatePill.h"
#include "updater/Updater.h"
#include "window/BrowserView.h"
#include "window/DownloadsButton.h"
#include "window/StoredDataNotice.h"

using namespace orvo;

namespace {

// A sheet as GTK read it: the names it uses and defines, taken from GTK's
// own writing of what it parsed (a named colour is written "@name" wherever
// it stands, in alpha(), mix() or shade() too), and its parsing errors.
struct ReadSheet {
    std::set<std::string> used;
    std::set<std::string> defined;
    std::vector<std::string> errors;
};

ReadSheet read(const std::string& css) {
    ReadSheet sheet;
    auto provider = Gtk::CssProvider::create();
    provider->signal_parsing_error().connect(
        [&](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& error) {
            sheet.errors.push_back(section->to_string() + ": " + error.what());
        });
    provider->load_from_data(css);
    const std::string written = provider->to_string();
    static const std::regex definition(R"(@define-color\s+([A-Za-z_][A-Za-z0-9_-]*))");
    for (std::sregex_iterator it(written.begin(), written.end(), definition), end; it != end; ++it)
        sheet.defined.insert((*it)[1]);
    static const std::regex name(R"(@([A-Za-z_][A-Za-z0-9_-]*))");
    for (std::sregex_iterator it(written.begin(), written.end(), name), end; it != end; ++it) {
        const std::string word = (*it)[1];
        if (word != "define-color" && word != "keyframes" && word != "import")
            sheet.used.insert(word);
    }
    return sheet;
}

// Opens one view as the program does and gives a widget of it that is shown.
struct ViewCase {
    const char* name;
    std::function<Gtk::Widget*()> open;
};

// What the cases' views need, kept until the process ends.
struct Parts {
    Profile profile{Uuid::random(), "Test", "person", 0};
    BrowserStore store{false, profile};
    DownloadStore downloads;
    SitePermissions permissions{Defaults::standard()};
    std::unique_ptr<Updater> updater;
    std::vector<std::unique_ptr<Gtk::Widget>> views;
    std::vector<std::unique_ptr<test::Stage>> stages;

    // Shows the view alone in a window of its own, and gives that window:
    // some views take no space until they have something to show.
    template <class View>
    Gtk::Widget* staged(std::unique_ptr<View> view, int width = 900, int height = 640) {
        stages.push_back(std::make_unique<test::Stage>(*view, width, height));
        views.push_back(std::move(view));
        return &stages.back()->window();
    }
};

Parts& parts() {
    static Parts* kept = new Parts;
    return *kept;
}

Gtk::Widget* shownWindow(Gtk::Window* window) {
    if (!window)
        return nullptr;
    runMainLoopUntil([&] { return window->get_mapped() && window->get_width() > 0; }, test::patience);
    return window;
}

ReaderArticle article() {
    ReaderArticle a;
    a.url = *Url::parse("https://news.example/story");
    a.title = "A title";
    a.site = "news.example";
    a.minutes = 3;
    a.blocks.push_back({Uuid::random(), "h1", "Heading"});
    a.blocks.push_back({Uuid::random(), "p", "Paragraph"});
    return a;
}

const ViewCase viewCases[] = {
    {"Window",
     [] {
         auto window = std::make_unique<Gtk::Window>();
         window->set_default_size(1100, 700);
         window->set_child(*Gtk::make_managed<BrowserView>(
             parts().store, [] {}, [](const Profile&) {}));
         window->present();
         Gtk::Window* shown = window.get();
         parts().views.push_back(std::move(window));
         return shownWindow(shown);
     }},
    {"Library",
     [] { return parts().staged(std::make_unique<LibraryView>(parts().store, parts().store.bookmarks())); }},
    {"Import",
     [] {
         ImportWindow::shared().show(std::nullopt);
         runMainLoopUntil([] { return ImportWindow::shared().view() != nullptr; }, test::patience);
         return shownWindow(ImportWindow::shared().window());
     }},
    {"Onboarding",
     [] {
         Defaults::standard().remove(OnboardingWindow::onboardedKey);
         OnboardingWindow::shared().showIfNeeded([] {});
         return shownWindow(OnboardingWindow::shared().window());
     }},
    {"ProfileEditor",
     [] {
         auto editor = std::make_unique<ProfileEditor>(ProfileStore::shared(), std::nullopt,
                                                       [](std::optional<Profile>) {});
         editor->present();
         Gtk::Window* shown = editor.get();
         parts().views.push_back(std::move(editor));
         return shownWindow(shown);
     }},
    {"Downloads",
     [] { return parts().staged(std::make_unique<DownloadsButton>(parts().downloads), 40, 40); }},
    {"SiteInformation",
     [] { return parts().staged(std::make_unique<SiteInfoButton>(parts().permissions), 40, 40); }},
    {"UpdateAsk", [] { return parts().staged(std::make_unique<UpdateAsk>([](bool) {}), 420, 200); }},
    {"UpdatePill",
     [] {
         // No site and no key: an updater that never looks for updates.
         Updater::Config config;
         config.firstCheckDelay = std::chrono::hours(1);
         parts().updater = std::make_unique<Updater>(config);
         return parts().staged(std::make_unique<UpdatePill>(*parts().updater), 200, 40);
     }},
    {"StoredDataNotice",
     [] { return parts().staged(std::make_unique<StoredDataNotice>(Defaults::standard()), 600, 200); }},
    {"Reader", [] { return parts().staged(std::make_unique<ReaderView>(article(), [] {})); }},
};

void PrintTo(const ViewCase& view, std::ostream* out) {
    *out << view.name;
}

class ViewSheetsTest : public testing::TestWithParam<ViewCase> {};

TEST_P(ViewSheetsTest, EverySheetFindsWhatItNamesInTheKitsSheet) {
    Gtk::Widget* view = GetParam().open();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(test::waitForFrames(*view)) << "the view drew no frames";
    ASSERT_FALSE(DeskStyle::sheets().empty()) << "the view installs a sheet of its own";

    const ReadSheet kit = read(DeskStyle::css());
    ASSERT_TRUE(kit.errors.empty());
    ASSERT_TRUE(kit.defined.count("desk_ink"));
    for (const auto& [name, css] : DeskStyle::sheets()) {
        SCOPED_TRACE(name);
        const ReadSheet sheet = read(css);
        EXPECT_TRUE(sheet.errors.empty()) << sheet.errors.front();
        EXPECT_TRUE(sheet.defined.empty()) << "a view's sheet defines " << *sheet.defined.begin();
        for (const auto& used : sheet.used) {
            EXPECT_TRUE(kit.defined.count(used)) << "the kit's sheet has no colour named " << used;
            // As GTK looks it up when it works out the view's style: among
            // the sheets the display holds now.
            Gdk::RGBA colour;
            EXPECT_TRUE(view->get_style_context()->lookup_color(used, colour))
                << "no sheet of the display defines " << used;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Views, ViewSheetsTest, testing::ValuesIn(viewCases), [](const auto& info) {
    return std::string(info.param.name);
});

// What the cases above guard against, as GTK 4.8 does it: a sheet that
// names a colour no sheet of the display defines parses without a word,
// and the property takes its initial value, which for text is white.
TEST(ViewSheets, AColourNoSheetDefinesIsFoundAndDrawsWhite) {
    DeskStyle::addSheet("unknown-name",
                        ".names-nowhere { color: alpha(@desk_nowhere, 0.9); }\n"
                        ".names-kit { color: @desk_ink; }\n");
    const ReadSheet sheet = read(DeskStyle::sheets().back().second);
    EXPECT_TRUE(sheet.errors.empty());
    EXPECT_EQ(sheet.used, (std::set<std::string>{"desk_ink", "desk_nowhere"}));

    Gtk::Label nowhere("Text");
    nowhere.add_css_class("names-nowhere");
    Gtk::Label kit("Text");
    kit.add_css_class("names-kit");
    Gtk::Box box;
    box.append(nowhere);
    box.append(kit);
    test::Stage stage(box, 200, 40);
    Gdk::RGBA colour;
    EXPECT_FALSE(nowhere.get_style_context()->lookup_color("desk_nowhere", colour));
    const auto white = nowhere.get_style_context()->get_color();
    EXPECT_EQ(white.get_red(), 1.0);
    EXPECT_EQ(white.get_green(), 1.0);
    EXPECT_EQ(white.get_blue(), 1.0);
    const auto ink = kit.get_style_context()->get_color();
    EXPECT_LT(ink.get_red(), 0.1) << "the kit's sheet came in with the first view's sheet";
}

}  // namespace
