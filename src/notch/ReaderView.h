#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include <glibmm/extraclassinit.h>
#include <gtkmm.h>

#include "core/ReaderArticle.h"
#include "kit/DrawnSymbol.h"
#include "notch/ReaderColumn.h"
#include "platform/Defaults.h"

namespace orvo {

// Gives the reader view its own order for Tab (GTK 4.8's C++ binding has no
// virtual function for a widget's focus to override).
class ReaderFocusOrder : public Glib::ExtraClassInit {
  protected:
    ReaderFocusOrder();

  private:
    static void classInit(void* klass, void* data);
};

// Shows a reader article in place of its page: one reading column of plain
// text on a themed ground, and a small capsule in the top-right corner that
// changes the text size and the theme and leaves the reader. The article's
// text is shown as it is (never markup), and nothing of the page is loaded
// or run. The size and the theme are settings of the application, followed
// live by every reader view.
class ReaderView : public ReaderFocusOrder, public Gtk::Overlay {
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

    // What takes the keys when the reader shows: the reading column, which
    // scrolls with them; Tab goes on from it to the capsule.
    Gtk::Widget& keyTarget() { return column_; }

    // For tests and the window's keyboard reach.
    ReaderColumn& column() { return column_; }
    Gtk::ScrolledWindow& scroller() { return scroller_; }
    Gtk::Button& smallerButton() { return smaller_; }
    Gtk::Button& largerButton() { return larger_; }
    Gtk::Button& chip(Theme theme) { return chips_[static_cast<std::size_t>(theme)]; }
    Gtk::Button& controlsButton() { return controls_; }
    Gtk::Button& exitButton() { return exit_; }

  private:
    friend class ReaderFocusOrder;
    bool focusInOrder(GtkDirectionType direction);
    void buildCapsule();
    // Reads both settings and restyles the whole view from them.
    void update();

    const std::function<void()> close_;
    Defaults& defaults_;
    double size_ = defaultSize;
    Theme theme_ = Theme::paper;
    bool showControls_ = false;

    Gtk::ScrolledWindow scroller_;
    ReaderColumn column_;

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
