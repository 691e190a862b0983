#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "core/Desk.h"
#include "kit/Accent.h"
#include "kit/BloomMark.h"
#include "kit/BlurFadeRevealer.h"
#include "kit/BrowserChromeButton.h"
#include "kit/DeskStyle.h"
#include "kit/DotFaceView.h"
#include "kit/DottedPaper.h"
#include "kit/DrawnSymbol.h"
#include "kit/IconButton.h"
#include "kit/PillButton.h"
#include "kit/SpringValue.h"
#include "kit/TimelineClock.h"
#include "platform/MainLoop.h"
#include "kit/SlowSprings.h"
#include "support/Frames.h"
#include "support/Limits.h"
#include "support/LogWatch.h"
#include "support/WidgetRender.h"
#include "window/BrowserFrame.h"

using namespace orvo;
using namespace std::chrono_literals;
using test::Pixel;
using test::Stage;

namespace {

const auto* const logWatch = test::watchLog();

void expectColour(const Pixel& p, Color c, const char* what) {
    EXPECT_EQ(p.alpha, 255) << what;
    EXPECT_NEAR(p.red, c.red, 1) << what;
    EXPECT_NEAR(p.green, c.green, 1) << what;
    EXPECT_NEAR(p.blue, c.blue, 1) << what;
}

TEST(DottedPaper, DrawsFaintInkDotsOnPaperEveryTwentyPoints) {
    DottedPaper paper;
    Stage stage(paper, 31, 31);
    const auto image = stage.render();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width(), 31);
    // A dot covers the four pixels around its centre.
    for (auto [x, y] : {std::pair{9, 9}, {10, 10}, {29, 9}, {30, 10}, {9, 29}, {30, 30}}) {
        const Pixel p = image->at(x, y);
        EXPECT_LT(p.red, Desk::paper.red - 8) << x << "," << y;
        EXPECT_EQ(p.alpha, 255);
    }
    for (auto [x, y] : {std::pair{0, 0}, {20, 20}, {15, 10}, {10, 20}, {30, 0}})
        expectColour(image->at(x, y), Desk::paper, "paper");
}

// Thirty points: the dots centred on the far edges are left out whole, and
// the grid goes on past its first cell.
TEST(DottedPaper, LeavesOutTheDotsCentredOnItsEdges) {
    DottedPaper paper;
    Stage stage(paper, 30, 50);
    const auto image = stage.render();
    ASSERT_TRUE(image);
    for (auto [x, y] : {std::pair{9, 9}, {10, 10}, {9, 29}, {10, 30}})
        EXPECT_LT(image->at(x, y).red, Desk::paper.red - 8) << x << "," << y;
    for (auto [x, y] : {std::pair{29, 9}, {29, 10}, {29, 29}, {9, 49}, {10, 49}, {20, 20}, {0, 49}})
        expectColour(image->at(x, y), Desk::paper, "paper");
}

TEST(DottedPaper, TenPointsSquareHasNoDot) {
    DottedPaper paper;
    Stage stage(paper, 10, 10);
    const auto image = stage.render();
    ASSERT_TRUE(image);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            expectColour(image->at(x, y), Desk::paper, "paper");
}

TEST(BrowserFrame, TintsNormalWindowsAndDarkensPrivateOnes) {
    const Color tint{227, 240, 255};
    BrowserFrame frame(false, tint);
    Stage stage(frame, 41, 41);
    auto image = stage.render();
    ASSERT_TRUE(image);
    expectColour(image->at(0, 0), tint, "tint");
    expectColour(image->at(20, 20), tint, "tint");
    EXPECT_LT(image->at(30, 30).red, tint.red - 5);

    frame.setPrivate(true);
    image = stage.render();
    ASSERT_TRUE(image);
    expectColour(image->at(0, 0), Color{22, 20, 31}, "private ground");
    EXPECT_GT(image->at(30, 30).red, 22 + 3);
}

TEST(BloomMark, CutsAnOpeningThatShowsWhatIsBehind) {
    BloomMark mark(Desk::blue, false);
    Stage stage(mark, 200, 100);
    const auto image = stage.render();
    ASSERT_TRUE(image);
    // The opening (17.8 points square) around the petals' centre.
    EXPECT_EQ(image->at(101, 54).alpha, 0);
    EXPECT_EQ(image->at(108, 60).alpha, 0);
    // The middle of the second petal, 250 units out along its axis.
    const double twist = 22 * std::numbers::pi / 180, turn = 16 * std::numbers::pi / 180;
    const double px = 6 + 244 * std::cos(twist), py = 244 * std::sin(twist);
    const int x = static_cast<int>(101.6 + 0.1 * (px * std::cos(turn) - py * std::sin(turn)));
    const int y = static_cast<int>(54.9 + 0.1 * (px * std::sin(turn) + py * std::cos(turn)));
    expectColour(image->at(x, y), Desk::blue, "petal");
    // Nothing is drawn outside the central square.
    EXPECT_EQ(image->at(20, 50).alpha, 0);
    EXPECT_EQ(image->at(180, 50).alpha, 0);
}

// The drawn symbols take their side and the inherited text colour: the
// downloads symbol is an arrow down into a tray (a floor with two walls), not
// a chevron; the globe is an outline with a meridian and the equator.
TEST(DrawnSymbol, DrawsATrayArrowAndAGlobeInTheTextColour) {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(".symbol-look { color: #ffffff; }");
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), css,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    auto lit = [](const test::Rendering& image, int x, int y) {
        const Pixel p = image.at(x, y);
        return p.alpha > 120 && p.red > 200 && p.green > 200 && p.blue > 200;
    };
    {
        DrawnSymbol tray(DrawnSymbol::Shape::trayArrowDown, 32);
        tray.add_css_class("symbol-look");
        Stage stage(tray, 32, 32);
        const auto image = stage.render();
        ASSERT_TRUE(image);
        int floor = 0;
        for (int x = 0; x < 32; ++x)
            floor += lit(*image, x, 28) ? 1 : 0;
        EXPECT_GE(floor, 22) << "the tray's floor runs across";
        EXPECT_TRUE(lit(*image, 3, 24)) << "left wall";
        EXPECT_TRUE(lit(*image, 28, 24)) << "right wall";
        for (int y = 5; y < 18; y += 3)
            EXPECT_TRUE(lit(*image, 16, y)) << "the arrow's shaft at " << y;
        EXPECT_FALSE(lit(*image, 16, 26)) << "the arrow ends above the floor";
    }
    {
        DrawnSymbol globe(DrawnSymbol::Shape::globe, 32);
        globe.add_css_class("symbol-look");
        Stage stage(globe, 32, 32);
        const auto image = stage.render();
        ASSERT_TRUE(image);
        EXPECT_TRUE(lit(*image, 3, 16)) << "outline, left";
        EXPECT_TRUE(lit(*image, 28, 16)) << "outline, right";
        EXPECT_TRUE(lit(*image, 16, 3)) << "outline, top";
        EXPECT_TRUE(lit(*image, 10, 16)) << "equator";
        EXPECT_TRUE(lit(*image, 10, 10) || lit(*image, 11, 10)) << "meridian";
        EXPECT_FALSE(lit(*image, 22, 24)) << "open between the lines";
    }
}

// The reader's symbols are books, not the bookmark ribbon beside them: an
// open book outlined or filled, and a closed book with its spine.
TEST(DrawnSymbol, DrawsOpenAndClosedBooks) {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(".book-look { color: #ffffff; }");
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), css,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    auto lit = [](const test::Rendering& image, int x, int y) {
        const Pixel p = image.at(x, y);
        return p.alpha > 120 && p.red > 200 && p.green > 200 && p.blue > 200;
    };
    DrawnSymbol book(DrawnSymbol::Shape::bookOpen, 32);
    book.add_css_class("book-look");
    Stage stage(book, 32, 32);
    {
        const auto image = stage.render();
        ASSERT_TRUE(image);
        EXPECT_TRUE(lit(*image, 16, 14)) << "the spine";
        EXPECT_TRUE(lit(*image, 3, 16)) << "the left page's outer edge";
        EXPECT_TRUE(lit(*image, 29, 16)) << "the right page's outer edge";
        EXPECT_FALSE(lit(*image, 9, 16)) << "an outlined page is open inside";
        EXPECT_FALSE(lit(*image, 23, 16));
    }
    book.setShape(DrawnSymbol::Shape::bookOpenFilled);
    {
        const auto image = stage.render();
        ASSERT_TRUE(image);
        EXPECT_TRUE(lit(*image, 9, 16)) << "filled pages";
        EXPECT_TRUE(lit(*image, 23, 16));
        EXPECT_FALSE(lit(*image, 16, 16)) << "a gap at the spine";
    }
    book.setShape(DrawnSymbol::Shape::bookClosed);
    {
        const auto image = stage.render();
        ASSERT_TRUE(image);
        EXPECT_TRUE(lit(*image, 5, 16)) << "the cover's left edge";
        EXPECT_TRUE(lit(*image, 26, 16)) << "the cover's right edge";
        EXPECT_TRUE(lit(*image, 11, 8)) << "the spine";
        EXPECT_TRUE(lit(*image, 20, 23)) << "the pages' ends";
        EXPECT_FALSE(lit(*image, 19, 12)) << "an open cover";
    }
}

TEST(DotFaceView, TakesItsSizeFromDotAndGapAndPaintsTheFace) {
    DotFaceView face(Mood::happy, 6, 2);
    Gtk::Box ground;
    Accent::set(ground, Color{255, 0, 0});
    ground.append(face);
    int minimum = 0, natural = 0, b1 = 0, b2 = 0;
    face.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, b1, b2);
    EXPECT_EQ(natural, 13 * 6 + 12 * 2);
    face.measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, b1, b2);
    EXPECT_EQ(natural, 11 * 6 + 10 * 2);

    Stage stage(ground, 102, 86);
    const auto image = stage.render();
    ASSERT_TRUE(image);
    auto centre = [](int row, int column) { return std::pair{column * 8 + 3, row * 8 + 3}; };
    // A cheek in the accent of the tree; the middle of the face lit white;
    // a corner dark.
    auto [cx, cy] = centre(6, 2);
    const Pixel cheek = image->at(cx, cy);
    EXPECT_EQ(cheek.alpha, 255);
    EXPECT_EQ(cheek.red, 255);
    EXPECT_EQ(cheek.green, 0);
    auto [mx, my] = centre(7, 6);
    EXPECT_GT(image->at(mx, my).alpha, 130);
    EXPECT_EQ(image->at(mx, my).green, 255);
    auto [ox, oy] = centre(0, 0);
    EXPECT_LT(image->at(ox, oy).alpha, 30);
}

TEST(TimelineClock, TicksWhileAFaceIsShownAndStopsAfter) {
    // Test programs keep faces still (ORVO_STILL_FACES); this one is about
    // their ticks.
    struct Moving {
        Moving() { TimelineClock::shared().setMoving(true); }
        ~Moving() { TimelineClock::shared().setMoving(false); }
    } moving;
    auto face = std::make_unique<DotFaceView>(Mood::idle, 2, 0.5);
    {
        Stage stage(*face, 32, 27);
        EXPECT_TRUE(TimelineClock::shared().isRunning());
        EXPECT_EQ(TimelineClock::shared().count(), 1u);
        std::vector<TimelineClock::Clock::time_point> dates;
        TimelineClock::shared().add(&dates, gtk_widget_get_frame_clock(face->gobj()),
                                    [&] { dates.push_back(TimelineClock::shared().date()); });
        const auto between = TimelineClock::shared().date();
        EXPECT_EQ(TimelineClock::shared().date(), between);  // no tick, no new moment
        // Really ticking, and at most 30 times a second.
        ASSERT_TRUE(runMainLoopUntil([&] { return dates.size() >= 8; }, test::patience))
            << "the clock ticked only " << dates.size() << " times";
        TimelineClock::shared().remove(&dates);
        for (std::size_t i = 1; i < dates.size(); ++i)
            EXPECT_GE(dates[i] - dates[i - 1], 33ms);
    }
    EXPECT_EQ(TimelineClock::shared().count(), 0u);
    EXPECT_FALSE(TimelineClock::shared().isRunning());
}

TEST(DeskStyle, SheetParsesAndStylesTheButtonLabels) {
    auto provider = Gtk::CssProvider::create();
    int errors = 0;
    provider->signal_parsing_error().connect([&](const auto&, const auto&) { ++errors; });
    provider->load_from_data(DeskStyle::css());
    EXPECT_EQ(errors, 0);
    EXPECT_NE(DeskStyle::css().find("@define-color desk_paper #F5F6F8;"), std::string::npos);

    PillButton prominent(PillButtonStyle::Kind::prominent, "Ask");
    PillButton plain(PillButtonStyle::Kind::plain, "Later");
    Gtk::Box row;
    row.append(prominent);
    row.append(plain);
    Stage stage(row, 200, 40);
    auto rgb = [](const Gdk::RGBA& c) {
        return Color{static_cast<std::uint8_t>(std::lround(c.get_red() * 255)),
                     static_cast<std::uint8_t>(std::lround(c.get_green() * 255)),
                     static_cast<std::uint8_t>(std::lround(c.get_blue() * 255))};
    };
    EXPECT_EQ(rgb(prominent.get_style_context()->get_color()), Color::ink);
    EXPECT_EQ(rgb(plain.get_style_context()->get_color()), (Color{255, 255, 255}));
    EXPECT_EQ(prominent.get_height(), 30);
}

TEST(PillButton, ProminentFillFollowsTheAccentOfTheTree) {
    PillButton prominent(PillButtonStyle::Kind::prominent, "Go");
    PillButton quiet(PillButtonStyle::Kind::quiet, "Go");
    Gtk::Box row;
    row.append(prominent);
    row.append(quiet);
    Stage stage(row, 200, 30);
    auto image = stage.render();
    ASSERT_TRUE(image);
    // Inside the capsule's left end, left of the label; and its corner.
    expectColour(image->at(7, 15), Desk::sky, "default accent");
    EXPECT_EQ(image->at(0, 0).alpha, 0);
    const int quietX = quiet.get_allocation().get_x();
    EXPECT_EQ(image->at(quietX + 7, 15).alpha, 0);

    Accent::set(row, Desk::blue);
    image = stage.render();
    ASSERT_TRUE(image);
    expectColour(image->at(7, 15), Desk::blue, "accent of the row");
    // Clicks land only inside the capsule (the origin is the content box,
    // 14 points in from the capsule's left end).
    EXPECT_TRUE(prominent.contains(7 - 14, 15));
    EXPECT_FALSE(prominent.contains(0.5 - 14, 0.5));
}

TEST(IconButton, ActiveCircleTakesTheAccent) {
    IconButton button(IconButtonStyle{true, 28});
    Stage stage(button, 28, 28);
    auto image = stage.render();
    ASSERT_TRUE(image);
    expectColour(image->at(14, 4), Desk::sky, "active");
    EXPECT_EQ(image->at(1, 1).alpha, 0);
    button.setActive(false);
    image = stage.render();
    ASSERT_TRUE(image);
    EXPECT_LT(image->at(14, 4).alpha, 40);
    EXPECT_FALSE(button.contains(2, 2));
    EXPECT_TRUE(button.contains(14, 14));
}

// Where a button's content puts ink: a label's glyphs, or the whole of any
// other content, in the button's coordinates.
Gdk::Rectangle inkOf(Gtk::Widget& content, Gtk::Widget& button) {
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(content.gobj(), button.gobj(), &bounds))
        return {};
    auto* label = dynamic_cast<Gtk::Label*>(&content);
    if (!label)
        return {static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y),
                static_cast<int>(bounds.size.width), static_cast<int>(bounds.size.height)};
    int x = 0, y = 0;
    label->get_layout_offsets(x, y);
    Pango::Rectangle ink, logical;
    label->get_layout()->get_pixel_extents(ink, logical);
    return {static_cast<int>(bounds.origin.x) + x + ink.get_x(), static_cast<int>(bounds.origin.y) + y + ink.get_y(),
            ink.get_width(), ink.get_height()};
}

bool same(const test::Rendering& a, const test::Rendering& b) {
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const Pixel p = a.at(x, y), q = b.at(x, y);
            if (p.red != q.red || p.green != q.green || p.blue != q.blue || p.alpha != q.alpha)
                return false;
        }
    return true;
}

// Every kind of button of the kit shows where the keys are: a ring all
// round, drawn inside the button's bounds and clear of what it shows.
TEST(StyledButton, AFocusedButtonShowsARingInsideItsBounds) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<Gtk::Button>()> make;
        int width, height;
    };
    const Case cases[] = {
        {"a prominent pill", [] { return std::make_unique<PillButton>(PillButtonStyle::Kind::prominent, "Save"); },
         90, 30},
        {"a plain pill", [] { return std::make_unique<PillButton>(PillButtonStyle::Kind::plain, "Cancel"); }, 90, 30},
        {"a quiet pill", [] { return std::make_unique<PillButton>(PillButtonStyle::Kind::quiet, "More"); }, 90, 30},
        {"an icon button",
         [] {
             auto button = std::make_unique<IconButton>(IconButtonStyle{false, 32});
             button->set_label("A");
             return button;
         },
         32, 32},
        {"an active icon button",
         [] {
             auto button = std::make_unique<IconButton>(IconButtonStyle{true, 32});
             button->set_label("A");
             return button;
         },
         32, 32},
        {"a chrome button",
         [] { return std::make_unique<BrowserChromeButton>("arrow.left", "Back", true, [] {}); }, 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto button = c.make();
        // Room round the button, where nothing of it may show.
        button->set_margin(6);
        Gtk::Box around;
        around.append(*button);
        Stage stage(around, c.width + 12, c.height + 12);
        button->set_size_request(c.width, c.height);
        // The focus, but not shown: as after a click.
        stage.window().set_focus_visible(false);
        button->grab_focus();
        ASSERT_TRUE(runMainLoopUntil([&] { return button->get_width() > 0 && button->has_focus(); }, test::patience));
        // The theme may ease a look in: each look is taken once it stays.
        const auto settled = [&] {
            auto last = stage.render();
            for (int frame = 0; last && frame < 600; ++frame) {
                auto next = stage.render();
                if (!next || same(*next, *last))
                    return next;
                last = std::move(next);
            }
            return last;
        };
        const auto before = settled();
        // Shown, as once a key moved it.
        stage.window().set_focus_visible(true);
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return (button->get_state_flags() & Gtk::StateFlags::FOCUS_VISIBLE) == Gtk::StateFlags::FOCUS_VISIBLE; },
            test::patience))
            << "the button never showed its focus";
        const auto after = settled();
        ASSERT_TRUE(before && after);
        ASSERT_EQ(before->width(), after->width());
        graphene_rect_t bounds;
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(button->gobj()), GTK_WIDGET(around.gobj()), &bounds));
        const int left = static_cast<int>(bounds.origin.x), top = static_cast<int>(bounds.origin.y);
        const int right = left + static_cast<int>(bounds.size.width), bottom = top + static_cast<int>(bounds.size.height);
        ASSERT_EQ(right - left, c.width);
        Gdk::Rectangle ink = inkOf(*button->get_child(), *button);
        ASSERT_GT(ink.get_width(), 0);
        const auto changed = [&](int x, int y) {
            const Pixel a = before->at(x, y), b = after->at(x, y);
            return std::abs(a.alpha - b.alpha) > 24 || std::abs(a.red - b.red) > 24 || std::abs(a.green - b.green) > 24 ||
                   std::abs(a.blue - b.blue) > 24;
        };
        int outside = 0, onInk = 0;
        for (int y = 0; y < after->height(); ++y)
            for (int x = 0; x < after->width(); ++x) {
                if (!changed(x, y))
                    continue;
                if (x < left || x >= right || y < top || y >= bottom)
                    ++outside;
                else if (ink.contains_point(x - left, y - top))
                    ++onInk;
            }
        EXPECT_EQ(outside, 0) << "the ring reaches outside the button";
        EXPECT_EQ(onInk, 0) << "the ring crosses what the button shows";
        // All round: in the band along each edge's middle.
        const int midX = (left + right) / 2, midY = (top + bottom) / 2;
        const auto band = [&](int x0, int y0, int dx, int dy) {
            for (int i = 0; i < 3; ++i)
                if (changed(x0 + i * dx, y0 + i * dy))
                    return true;
            return false;
        };
        EXPECT_TRUE(band(midX, top, 0, 1)) << "no ring at the top";
        EXPECT_TRUE(band(midX, bottom - 1, 0, -1)) << "no ring at the bottom";
        EXPECT_TRUE(band(left, midY, 1, 0)) << "no ring at the left";
        EXPECT_TRUE(band(right - 1, midY, -1, 0)) << "no ring at the right";
        around.remove(*button);
    }
}

TEST(StyledButton, ShrinksWhilePressedAndSpringsBack) {
    PillButton button(PillButtonStyle::Kind::plain, "Press");
    Stage stage(button, 100, 30);
    std::vector<double> scales;
    button.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
        scales.push_back(button.currentScale());
        return true;
    });
    // At rest a spring is on its target exactly.
    auto settlesAt = [&](double target) {
        return runMainLoopUntil([&] { return button.currentScale() == target; }, test::patience);
    };
    {
        // Slowed down, so that a busy machine's frames still catch the
        // overshoot.
        test::SlowSprings slow;
        button.set_state_flags(Gtk::StateFlags::ACTIVE, false);
    }
    ASSERT_TRUE(settlesAt(0.92));
    // The bouncy spring passes the target on the way in.
    EXPECT_LT(*std::min_element(scales.begin(), scales.end()), 0.915);
    scales.clear();
    button.unset_state_flags(Gtk::StateFlags::ACTIVE);
    ASSERT_TRUE(settlesAt(1.0));
}

// A bare widget that owns a spring value and records what it reports.
class Sprung : public Gtk::Widget {
  public:
    explicit Sprung(double initial = 0.0) : value(*this, initial, [this](double v) { seen.push_back(v); }) {
        value.onSettled([this] { ++settled; });
    }
    SpringValue value;
    std::vector<double> seen;
    int settled = 0;
};

TEST(SpringValue, BouncySpringOvershootsAndComesToRestOnTarget) {
    Sprung widget;
    Stage stage(widget, 10, 10);
    {
        // Slowed down, so that a busy machine's frames still catch the
        // overshoot.
        test::SlowSprings slow;
        widget.value.animate(1.0, Motion::bouncy);
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return widget.settled == 1; }, test::patience));
    EXPECT_EQ(widget.value.value(), 1.0);
    EXPECT_GT(widget.seen.size(), 5u);
    double highest = 0;
    for (double v : widget.seen)
        highest = std::max(highest, v);
    // Damping fraction 0.55 overshoots by about 12 %.
    EXPECT_GT(highest, 1.05);
    EXPECT_LT(highest, 1.2);
}

TEST(SpringValue, RetargetingMidwayKeepsMovingWithoutAJump) {
    Sprung widget;
    Stage stage(widget, 10, 10);
    // Slowed down, so that a busy machine's frames still come midway and
    // close together.
    test::SlowSprings slow;
    widget.value.animate(100.0, Motion::open);
    ASSERT_TRUE(runMainLoopUntil([&] { return widget.value.value() > 30; }, test::patience));
    ASSERT_TRUE(widget.value.isAnimating());
    const double before = widget.value.value();
    widget.value.animate(0.0, Motion::open);
    ASSERT_TRUE(runMainLoopUntil([&] { return widget.settled == 1; }, test::patience));
    EXPECT_EQ(widget.value.value(), 0.0);
    // The first step after the new target continues from where it was.
    const auto at = std::find(widget.seen.begin(), widget.seen.end(), before);
    ASSERT_NE(at, widget.seen.end());
    ASSERT_NE(at + 1, widget.seen.end());
    EXPECT_LT(std::abs(*(at + 1) - before), 25);
}

// At rest a spring is on its target exactly, told to the step once, the
// last step of all.
TEST(SpringValue, ComesToRestExactlyOnItsTarget) {
    struct Case {
        double from;
        double to;
        Spring spring;
    };
    // The notch's frame (width, corner, shadow), the bouncy press, and a
    // move down across zero.
    const Case cases[] = {
        {560, 780, Motion::open}, {20, 30, Motion::open},  {0, 0.3, Motion::open},
        {1, 0.92, Motion::bouncy}, {12.5, -7.25, Motion::snappy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        Sprung widget(c.from);
        Stage stage(widget, 10, 10);
        widget.value.animate(c.to, c.spring);
        ASSERT_TRUE(widget.value.isAnimating()) << "reached at once on a shown widget";
        ASSERT_TRUE(runMainLoopUntil([&] { return widget.settled == 1; }, test::patience));
        EXPECT_FALSE(widget.value.isAnimating());
        EXPECT_EQ(widget.value.value(), c.to);
        // A machine too busy to draw a frame within the move steps straight
        // to its end: how many steps come is the machine's, not the spring's.
        ASSERT_FALSE(widget.seen.empty());
        EXPECT_EQ(widget.seen.back(), c.to);
        EXPECT_EQ(std::count(widget.seen.begin(), widget.seen.end(), c.to), 1);
    }
}

// A target given in the middle of a move is where the spring comes to rest,
// and only that rest is told.
TEST(SpringValue, ARetargetedSpringComesToRestOnItsLastTarget) {
    Sprung widget(20);
    Stage stage(widget, 10, 10);
    {
        test::SlowSprings slow;
        widget.value.animate(30, Motion::open);
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return !widget.seen.empty(); }, test::patience));
    ASSERT_TRUE(widget.value.isAnimating());
    widget.value.animate(27.3, Motion::open);
    ASSERT_TRUE(runMainLoopUntil([&] { return widget.settled == 1; }, test::patience));
    EXPECT_EQ(widget.value.target(), 27.3);
    EXPECT_EQ(widget.value.value(), 27.3);
    EXPECT_EQ(widget.seen.back(), 27.3);
    EXPECT_EQ(std::count(widget.seen.begin(), widget.seen.end(), 27.3), 1);
    EXPECT_EQ(std::count(widget.seen.begin(), widget.seen.end(), 30.0), 0) << "rested on the first target";
    // Settled means on the target: nothing moves on afterwards.
    const auto steps = widget.seen.size();
    ASSERT_TRUE(test::waitForFrames(widget, 3));
    EXPECT_EQ(widget.seen.size(), steps);
    EXPECT_EQ(widget.settled, 1);
}

// A jump lands on the value at once, through one step, and stops a move.
TEST(SpringValue, AJumpLandsOnTheValueAndEndsAMove) {
    Sprung widget(0);
    Stage stage(widget, 10, 10);
    {
        test::SlowSprings slow;
        widget.value.animate(100, Motion::open);
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return !widget.seen.empty(); }, test::patience));
    ASSERT_TRUE(widget.value.isAnimating());
    widget.value.set(41.5);
    EXPECT_FALSE(widget.value.isAnimating());
    EXPECT_EQ(widget.value.value(), 41.5);
    EXPECT_EQ(widget.value.target(), 41.5);
    EXPECT_EQ(widget.seen.back(), 41.5);
    EXPECT_EQ(widget.settled, 1);
    const auto steps = widget.seen.size();
    ASSERT_TRUE(test::waitForFrames(widget, 3));
    EXPECT_EQ(widget.seen.size(), steps) << "the stopped move went on";
    EXPECT_EQ(widget.settled, 1);
}

TEST(SpringValue, UnmappedWidgetReachesTheTargetAtOnce) {
    Sprung widget;
    widget.value.animate(3.0, Motion::snappy);
    EXPECT_EQ(widget.value.value(), 3.0);
    EXPECT_EQ(widget.settled, 1);
}

TEST(BlurFadeRevealer, RevealsAndThenRemovesItsChild) {
    BlurFadeRevealer revealer;
    Gtk::Label label("Hello");
    revealer.setChild(label);
    EXPECT_FALSE(label.get_visible());
    Stage stage(revealer, 80, 30);
    revealer.setRevealed(true, Motion::open);
    EXPECT_TRUE(label.get_visible());
    ASSERT_TRUE(runMainLoopUntil([&] { return revealer.progress() == 1.0; }, test::patience));
    revealer.setRevealed(false, Motion::open);
    ASSERT_TRUE(runMainLoopUntil([&] { return !label.get_visible(); }, test::patience));
    EXPECT_EQ(revealer.progress(), 0.0);
}

}  // namespace
