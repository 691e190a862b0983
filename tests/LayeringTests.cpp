// The source tree keeps its layers: platform < core < kit < one folder per subsystem < window < app.
// A file may include headers of its own folder and of lower layers only; subsystem folders never include
// each other. The web processes' module (webprocess) sits beside platform at the bottom: it includes
// nothing of ours, and the core may include the names it shares with it. The checker is a pure function
// over one include line, so it is tested on its own first.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

const std::map<std::string, int>& layers() {
    static const std::map<std::string, int> table{
        {"platform", 0}, {"webprocess", 0}, {"core", 1},    {"kit", 2},    {"notch", 3}, {"assistant", 3},
        {"settings", 3}, {"library", 3},    {"updater", 3}, {"window", 4}, {"app", 5},
    };
    return table;
}

std::optional<int> layerOf(const std::string& folder) {
    auto it = layers().find(folder);
    if (it == layers().end()) return std::nullopt;
    return it->second;
}

// The folder of ours that an include line names, if it names one ("core/BrowserStore.h" -> "core").
std::optional<std::string> includedFolder(const std::string& line) {
    static const std::regex include(R"(^\s*#\s*include\s*[<"]([A-Za-z_]+)/)");
    std::smatch match;
    if (!std::regex_search(line, match, include)) return std::nullopt;
    std::string folder = match[1];
    if (!layerOf(folder)) return std::nullopt;
    return folder;
}

// True when a file in `from` may not include the line.
bool breaksLayering(const std::string& from, const std::string& line) {
    auto to = includedFolder(line);
    auto fromLayer = layerOf(from);
    if (!to || !fromLayer || *to == from) return false;
    return *layerOf(*to) >= *fromLayer;
}

std::vector<std::string> violationsIn(const std::filesystem::path& src) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        auto ext = entry.path().extension();
        if (ext != ".h" && ext != ".cpp") continue;
        auto relative = std::filesystem::relative(entry.path(), src);
        std::string folder = relative.begin()->string();
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            if (breaksLayering(folder, line)) {
                found.push_back("src/" + relative.string() + ":" + std::to_string(number) + ": " + line);
            }
        }
    }
    return found;
}

TEST(Layering, IncludeRulesTable) {
    struct Case {
        std::string from;
        std::string line;
        bool breaks;
    };
    const std::vector<Case> cases{
        {"core", "#include \"platform/Url.h\"", false},
        {"core", "#include \"core/BrowserTab.h\"", false},
        {"core", "#include \"kit/Motion.h\"", true},
        {"platform", "#include \"core/Prefs.h\"", true},
        {"kit", "#include \"core/Desk.h\"", false},
        {"kit", "#include \"notch/CommandBar.h\"", true},
        {"kit", "#include \"window/BrowserView.h\"", true},
        {"notch", "#include \"kit/DeskStyle.h\"", false},
        {"notch", "#include \"assistant/Tavvi.h\"", true},
        {"library", "#include \"settings/SettingsWindow.h\"", true},
        {"notch", "#include \"window/BrowserView.h\"", true},
        {"window", "#include \"notch/AddressNotch.h\"", false},
        {"window", "#include \"app/AppDelegate.h\"", true},
        {"app", "#include \"window/BrowserView.h\"", false},
        {"core", "#include \"webprocess/PageScriptMessage.h\"", false},
        {"webprocess", "#include \"platform/Url.h\"", true},
        {"webprocess", "#include \"core/PageScripts.h\"", true},
        {"platform", "#include \"webprocess/PageScriptMessage.h\"", true},
        {"webprocess", "#include \"webprocess/PageScriptMessage.h\"", false},
        {"core", "#include <gtkmm/box.h>", false},
        {"core", "#include <webkit/webkit.h>", false},
        {"core", "  #  include <window/BrowserView.h>", true},
        {"core", "// #include \"window/BrowserView.h\" in a comment", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(breaksLayering(c.from, c.line), c.breaks) << c.from << ": " << c.line;
    }
}

TEST(Layering, SourceTreeKeepsItsLayers) {
    std::filesystem::path src = ORVO_SOURCE_DIR "/src";
    ASSERT_TRUE(std::filesystem::is_directory(src));
    for (const auto& entry : std::filesystem::directory_iterator(src)) {
        if (entry.is_directory()) {
            EXPECT_TRUE(layerOf(entry.path().filename().string()))
                << "src/" << entry.path().filename().string() << " has no place in the layer table";
        }
    }
    for (const auto& line : violationsIn(src)) ADD_FAILURE() << "includes a higher layer or a sibling: " << line;
}

// Views drive pages only through their models: above the core no file calls
// the engine's web view functions itself. Hosting the web view's widget is fine.
TEST(Layering, OnlyTheCoreDrivesWebViews) {
    std::filesystem::path src = ORVO_SOURCE_DIR "/src";
    static const std::regex call(R"(\bwebkit_web_view_[a-z_]+)");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file())
            continue;
        auto relative = std::filesystem::relative(entry.path(), src);
        auto layer = layerOf(relative.begin()->string());
        if (!layer || *layer <= *layerOf("core"))
            continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            if (std::regex_search(line, call))
                ADD_FAILURE() << "drives a web view outside the core: src/" << relative.string() << ":"
                              << number << ": " << line;
        }
    }
}

}  // namespace
