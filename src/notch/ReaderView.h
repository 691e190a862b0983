#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtkmm.h>

#include "core/ReaderArticle.h"
#include "kit/DrawnSymbol.h"
#include "platform/Defaults.h"

namespace orvo {

class WidthLimit;

// Shows a reader article in place of its page: one reading column of plain
// text on a themed ground, and a small capsule in the top-right corner that
// changes the text size and the theme and leaves the reader. Only labels
// are made from the article (never markup), and nothing of the page is
// loaded or run. The size and the theme are settings of the application,
// followed live by every reader view.
class ReaderView : public Gtk::Overlay {
  public:
    enum class Theme { paper, white, night };
    static constexpr std::array<Theme, 3> themes{Theme::paper, Theme::white, Theme::night};
    static std::string_view rawValue(Theme theme);
    // The theme named exactly by the text; any other text is `paper`.
    static Theme theme(std::string_view raw);

    static constexpr const char* sizeKey = "readerSize";
    static constexpr const char* themeKey = "readerTheme";
    static constexpr double defaultSize = 18;
    static constexpr double smallestSize = 14;
    static constexpr double largestSize = 26;
    // The stored size as it is; absent, not finite or not above 0 reads as 18.
    static double storedSize(const Defaults& defaults);

    // What the body text size makes of the column, in pixels.
    struct Metrics {
        double title;
        double heading;     // "h1" and "h2"
        double subheading;  // "h3"
        double gap;         // between the column's items
        double headingSpace;
        double subheadingSpace;
    };
    static Metrics metrics(double size);

    ReaderView(ReaderArticle article, std::function<void()> close, Defaults& defaults = Defaults::standard());
    ~ReaderView() override;
    ReaderView(const ReaderView&) = delete;
    ReaderView& operator=(const ReaderView&) = delete;

    double size() const { return size_; }
    Theme shownTheme() const { return theme_; }
    bool controlsShown() const { return showControls_; }

    // For tests and the window's keyboard reach.
    Gtk::Label& metaLabel() { return meta_; }
    Gtk::Label& titleLabel() { return title_; }
    Gtk::Box& column() { return column_; }
    Gtk::Button& smallerButton() { return smaller_; }
    Gtk::Button& largerButton() { return larger_; }
    Gtk::Button& chip(Theme theme) { return chips_[static_cast<std::size_t>(theme)]; }
    Gtk::Button& controlsButton() { return controls_; }
    Gtk::Button& exitButton() { return exit_; }

  private:
    enum class Role { meta, title, heading, subheading, body, quote };
    struct Text {
        Gtk::Label* label;
        Role role;
    };

    void buildCapsule();
    void addBlock(const ReaderArticle::Block& block);
    Gtk::Label& makeLabel(const std::string& text, Role role, const char* colour);
    void styleLabel(Gtk::Label& label, Role role) const;
    // Reads both settings and restyles the whole view from them.
    void update();

    const ReaderArticle article_;
    const std::function<void()> close_;
    Defaults& defaults_;
    double size_ = defaultSize;
    Theme theme_ = Theme::paper;
    bool showControls_ = false;

    Gtk::ScrolledWindow scroller_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL};
    std::unique_ptr<WidthLimit> limit_;
    Gtk::Label meta_;
    Gtk::Label title_;
    std::vector<std::unique_ptr<Gtk::Widget>> owned_;
    std::vector<Text> texts_;
    // Blocks whose space above follows the size.
    std::vector<std::pair<Gtk::Widget*, Role>> spaced_;

    Gtk::Box capsule_{Gtk::Orientation::HORIZONTAL};
    Gtk::Revealer reveal_;
    Gtk::Box settings_{Gtk::Orientation::HORIZONTAL};
    Gtk::Button smaller_;
    Gtk::Button larger_;
    std::array<Gtk::Button, 3> chips_;
    Gtk::Button controls_;
    Gtk::Button exit_;
    Gtk::Box exitContent_{Gtk::Orientation::HORIZONTAL};
    DrawnSymbol exitIcon_{DrawnSymbol::Shape::bookClosed, 13};
    Gtk::Label exitLabel_;

    sigc::connection sizeChanged_;
    sigc::connection themeChanged_;
};

}  // namespace orvo
