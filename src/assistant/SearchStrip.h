#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtkmm.h>

#include "core/Prefs.h"
#include "platform/Url.h"

namespace orvo {

class BrowserTab;
class DotFaceView;

// The thin strip over a search engine's results page: Google's result kinds
// for the same search, the search on Maps, Wikipedia and YouTube, the same
// search on each other engine, and the toggle that opens the answer card.
// Every control but the toggle loads a new address into the same tab.
class SearchStrip : public Gtk::Box {
  public:
    struct Vertical {
        std::string name;
        std::vector<Url::QueryItem> items;
    };
    static const std::vector<Vertical>& verticals();

    // The hosts the strip's own buttons show, as Maps, Wikipedia and
    // YouTube searches ("!m", "!w", "!yt") reach them.
    static constexpr std::string_view mapsHost = "maps.apple.com";
    static constexpr std::string_view wikipediaHost = "wikipedia.org";
    static constexpr std::string_view youTubeHost = "youtube.com";

    SearchStrip(Prefs::Engine engine,
                std::string query,
                BrowserTab& tab,
                bool answerOpen,
                std::function<void()> openAnswer);
    ~SearchStrip() override;

    // Shows the answer toggle only while the answer card is closed.
    void setAnswerOpen(bool open);

    // The name of the result kind that a page address shows: the last row of
    // verticals() all of whose items the address carries, else "All".
    static std::string current(const std::optional<Url>& url);
    // Google's results address for the query narrowed to a result kind.
    static std::optional<Url> verticalURL(const Vertical& vertical, std::string_view query);
    // Another engine's results address for the query.
    static std::optional<Url> engineURL(Prefs::Engine engine, std::string_view query);
    // The address a bang ("!w") gives the query, none without such a bang.
    static std::optional<Url> bangURL(std::string_view key, std::string_view query);

    // The parts, for tests.
    std::vector<Gtk::Button*> verticalChips() const { return chips_; }
    Gtk::Button& mapsChip() { return maps_; }
    std::vector<Gtk::Button*> engineButtons() const { return engines_; }
    Gtk::Button& answerToggle() { return toggle_; }
    bool showsAnswerToggle() const { return toggleReveal_.get_reveal_child(); }

  private:
    Gtk::Button* iconButton(const std::string& name,
                            std::string_view host,
                            std::function<std::optional<Url>()> url);
    void load(const std::optional<Url>& url);
    void updateCurrent();

    Prefs::Engine engine_;
    std::string query_;
    BrowserTab& tab_;
    std::function<void()> openAnswer_;
    std::vector<Gtk::Button*> chips_;
    Gtk::Button maps_;
    std::vector<Gtk::Button*> engines_;
    Gtk::Revealer toggleReveal_;
    Gtk::Button toggle_;
    DotFaceView* face_ = nullptr;
    sigc::connection urlChanged_;
};

}  // namespace orvo
