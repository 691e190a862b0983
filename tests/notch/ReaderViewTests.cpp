/*
 * Shows reader views in real windows and checks what their text column ends up with: the
 * paragraphs, the size, colour and spacing that the text tags give them, and where characters land
 * on screen. Size and theme live in the shared defaults, which the buttons write and the open
 * views follow, so the fixture clears both keys before each of its tests. In the column the meta
 * line is paragraph 0, the title 1, and the article's blocks follow from 2; the indices used
 * throughout rest on that order. Tests that measure positions first wait for the window to reach
 * its new width and the layout to settle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <gtkmm.h>
#include <pango/pango.h>

#include "notch/ReaderView.h"
#include "platform/MainLoop.h"
#include "support/Limits.h"
#include "support/WidgetRender.h"

using namespace orvo;
using namespace std::chrono_literals;

namespace {

// What a click on a button emits.
void click(Gtk::Button& button) {
    // Emitting the signal runs the button's handlers before this returns, so callers can check the
    // result on the next line.
    g_signal_emit_by_name(button.gobj(), "clicked");
}

// A paragraph of the reading column as it shows: its text and what the
// tags on its first character give it (the view's own where none does).
struct Shown {
    std::string text;
    double size = 0;  // pixels; 0 without a size of its own
    std::string colour;
    int spaceAbove = 0;
};

std::string hex(const GdkRGBA& rgba) {
    // Room for "#", six hex digits and the closing null.
    char text[8];
    // Channels run from 0 to 1 and are rounded, not cut: 29/255 may come back as 28.9999 after the
    // multiplication and must still print as 1D.
    std::snprintf(text, sizeof text, "#%02X%02X%02X", int(std::lround(rgba.red * 255)),
                  int(std::lround(rgba.green * 255)), int(std::lround(rgba.blue * 255)));
    return text;
}

std::string hexColor(Gtk::Widget& widget) {
    GdkRGBA rgba;
    // The style context calls are deprecated in GTK 4, and the macros keep their warnings quiet
    // for this one use.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_color(gtk_widget_get_style_context(widget.gobj()), &rgba);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return hex(rgba);
}

// What the tags at `at` give it; later tags win, as they do in the view.
Shown styleAt(ReaderView& view, const Gtk::TextIter& at) {
    Shown shown;
    // Starts from the column's own colour and spacing, which stay where no tag sets them. The size
    // has no such start and stays 0.
    shown.colour = hexColor(view.column());
    shown.spaceAbove = view.column().get_pixels_above_lines();
    // GTK returns the tags in ascending priority, so letting each one overwrite the last gives the
    // look that is drawn.
    for (const auto& tag : at.get_tags()) {
        // The "-set" properties tell whether a tag gives a value at all; reading the value alone
        // would take a default for a real setting. They must be gboolean, because g_object_get
        // writes a full int through each pointer.
        gboolean sizeSet = false, colourSet = false, aboveSet = false;
        g_object_get(tag->gobj(), "size-set", &sizeSet, "foreground-set", &colourSet,
                     "pixels-above-lines-set", &aboveSet, nullptr);
        if (sizeSet) {
            PangoFontDescription* font = nullptr;
            g_object_get(tag->gobj(), "font-desc", &font, nullptr);
            // An absolute size is in pixels. One in points would change with the screen's
            // resolution and could not be compared with the expected numbers.
            EXPECT_TRUE(pango_font_description_get_size_is_absolute(font)) << "a size in points";
            // Pango counts in units of 1/1024, so a stored 36864 is 36 pixels.
            shown.size = pango_font_description_get_size(font) / double(PANGO_SCALE);
            // g_object_get hands out a copy of a boxed value, which the caller has to free; the
            // same goes for the colour below.
            pango_font_description_free(font);
        }
        if (colourSet) {
            GdkRGBA* rgba = nullptr;
            g_object_get(tag->gobj(), "foreground-rgba", &rgba, nullptr);
            shown.colour = hex(*rgba);
            gdk_rgba_free(rgba);
        }
        if (aboveSet)
            shown.spaceAbove = tag->property_pixels_above_lines();
    }
    return shown;
}

// Every paragraph of the column, the meta line and the title first.
std::vector<Shown> paragraphs(ReaderView& view) {
    std::vector<Shown> out;
    auto buffer = view.column().get_buffer();
    for (int line = 0; line < buffer->get_line_count(); ++line) {
        auto start = buffer->get_iter_at_line(line);
        auto end = start;
        // On an iterator already at a line's end, forward_to_line_end goes on to the end of the
        // next line, so an empty paragraph would swallow the one after it.
        if (!end.ends_line())
            end.forward_to_line_end();
        // Only the first character is looked at. For a list item that is the bullet, not the
        // item's text.
        Shown shown = styleAt(view, start);
        shown.text = buffer->get_text(start, end);
        out.push_back(shown);
    }
    return out;
}

// One block of each kind plus "marquee", a kind meant to be unknown to the view. These seven
// blocks with the meta line and the title make nine paragraphs.
ReaderArticle article(std::string title = "A title", std::string site = "news.example") {
    ReaderArticle a;
    a.url = *Url::parse("https://news.example/story");
    a.title = std::move(title);
    a.site = std::move(site);
    a.minutes = 3;
    for (const auto& [kind, text] : std::vector<std::pair<std::string, std::string>>{{"h1", "Heading one"},
                                                                                     {"h2", "Heading two"},
                                                                                     {"h3", "Heading three"},
                                                                                     {"p", "Paragraph"},
                                                                                     {"li", "Item"},
                                                                                     {"blockquote", "Quote"},
                                                                                     {"marquee", "Odd"}})
        a.blocks.push_back({Uuid::random(), kind, text});
    return a;
}

// Owns the views and windows a test shows. A test may show several at once; the last window is
// windows_.back().
class ReaderViewTest : public testing::Test {
  protected:
    ReaderViewTest() {
        // The defaults are shared by the whole process, so a size or theme left by another test
        // would otherwise show up here.
        Defaults::standard().remove(ReaderView::sizeKey);
        Defaults::standard().remove(ReaderView::themeKey);
    }
    ~ReaderViewTest() override {
        for (auto& window : windows_)
            window->destroy();
    }

    // The returned reference stays valid when a later call adds another view, since the vector
    // moves only the pointers. It returns once the view has a width, which doesn't mean that the
    // column has reached its final layout.
    ReaderView& show(ReaderArticle shown = article()) {
        views_.push_back(std::make_unique<ReaderView>(std::move(shown), [this] { ++closed_; }));
        auto window = std::make_unique<Gtk::Window>();
        window->set_default_size(900, 700);
        window->set_child(*views_.back());
        window->present();
        runMainLoopUntil([&] { return views_.back()->get_width() > 0; }, test::patience);
        windows_.push_back(std::move(window));
        return *views_.back();
    }

    // The paragraphs of the blocks, in order.
    static std::vector<Shown> blocks(ReaderView& view) {
        // Skips the meta line and the title. Both must be there, or the range would begin past the
        // end; with just those two the result is empty.
        const auto all = paragraphs(view);
        return {all.begin() + 2, all.end()};
    }

    // Declared before the windows and therefore destroyed after them, so a view outlives the
    // window it sits in.
    std::vector<std::unique_ptr<ReaderView>> views_;
    std::vector<std::unique_ptr<Gtk::Window>> windows_;
    // Counts the calls of the close callback from all views of the test together.
    int closed_ = 0;
};

}  // namespace

TEST(ReaderSettings, StoredSizeReadsAsItIsUnlessItIsNoSize) {
    Defaults& defaults = Defaults::standard();
    struct Case {
        // Empty means that the key is absent from the defaults.
        std::optional<Defaults::Value> stored;
        double size;
    };
    // 9.5 and 30 lie outside the range of the size buttons and are still read as stored. Zero,
    // negative, NaN, infinite and text values are no sizes and give 18.
    const std::vector<Case> cases{
        {std::nullopt, 18},
        {Defaults::Value{20.0}, 20},
        {Defaults::Value{30.0}, 30},
        {Defaults::Value{9.5}, 9.5},
        {Defaults::Value{0.0}, 18},
        {Defaults::Value{-4.0}, 18},
        {Defaults::Value{std::numeric_limits<double>::quiet_NaN()}, 18},
        {Defaults::Value{std::numeric_limits<double>::infinity()}, 18},
        {Defaults::Value{std::string("20")}, 18},
    };
    for (const auto& c : cases) {
        if (c.stored)
            defaults.set(ReaderView::sizeKey, *c.stored);
        else
            defaults.remove(ReaderView::sizeKey);
        EXPECT_EQ(ReaderView::storedSize(defaults), c.size) << c.size;
    }
    // Leaves nothing behind for tests that expect the default size.
    defaults.remove(ReaderView::sizeKey);
}

TEST(ReaderSettings, ThemeNamesReadExactly) {
    EXPECT_EQ(ReaderView::theme("paper"), ReaderView::Theme::paper);
    EXPECT_EQ(ReaderView::theme("white"), ReaderView::Theme::white);
    EXPECT_EQ(ReaderView::theme("night"), ReaderView::Theme::night);
    // Case and blanks matter, and whatever isn't an exact name reads as paper.
    for (const char* other : {"", "Night", "night ", "sepia"})
        EXPECT_EQ(ReaderView::theme(other), ReaderView::Theme::paper) << other;
}

TEST_F(ReaderViewTest, SizesFollowTheStoredSize) {
    // The gap is the rounded pixel value: at 18 it is 16.2 and becomes 16, at 14 it is 12.6 and
    // becomes 13. The title is twice the size, headings 1.35 times and subheadings 1.1 times.
    struct Case {
        double size;
        double title, heading, subheading;
        int gap;
    };
    ReaderView& view = show();
    for (const auto& c :
         std::vector<Case>{{18, 36, 24.3, 19.8, 16}, {14, 28, 18.9, 15.4, 13}, {26, 52, 35.1, 28.6, 23}}) {
        // Only the stored value changes; the view is never told, yet the checks below find it
        // already restyled.
        Defaults::standard().setDouble(ReaderView::sizeKey, c.size);
        const auto metrics = ReaderView::metrics(c.size);
        EXPECT_DOUBLE_EQ(metrics.title, c.title);
        EXPECT_NEAR(metrics.heading, c.heading, 1e-9);
        EXPECT_NEAR(metrics.subheading, c.subheading, 1e-9);
        EXPECT_NEAR(metrics.gap, c.size * 0.9, 1e-9);

        EXPECT_EQ(view.size(), c.size);
        const auto shown = paragraphs(view);
        ASSERT_EQ(shown.size(), 9u);
        // Sizes go through Pango's 1/1024 units, where 24.3 has no exact value, hence the small
        // tolerance.
        EXPECT_NEAR(shown[1].size, c.title, 0.01) << "title";
        EXPECT_NEAR(shown[0].size, 11, 0.01) << "meta line";
        EXPECT_EQ(shown[0].spaceAbove, 0) << "the meta line starts the column";
        EXPECT_EQ(shown[1].spaceAbove, c.gap) << "title";
        const auto items = blocks(view);
        EXPECT_NEAR(items[0].size, c.heading, 0.01) << "h1";
        EXPECT_NEAR(items[1].size, c.heading, 0.01) << "h2 looks like h1";
        EXPECT_NEAR(items[2].size, c.subheading, 0.01) << "h3";
        // The extra space is rounded apart from the gap. For the h3 at size 14 that gives 13 + 6 =
        // 19, while rounding the sum of 12.6 and 5.6 would give 18.
        EXPECT_EQ(items[0].spaceAbove, c.gap + std::lround(c.size * 0.6));
        EXPECT_EQ(items[1].spaceAbove, c.gap + std::lround(c.size * 0.6));
        EXPECT_EQ(items[2].spaceAbove, c.gap + std::lround(c.size * 0.4));
        // From the paragraph on, the blocks share the plain size and gap, and the unknown kind is
        // shown like them.
        for (std::size_t i = 3; i < items.size(); ++i) {
            EXPECT_NEAR(items[i].size, c.size, 0.01) << items[i].text;
            EXPECT_EQ(items[i].spaceAbove, c.gap) << items[i].text;
        }
    }
}

TEST_F(ReaderViewTest, SizeButtonsStayWithinTheirBounds) {
    ReaderView& view = show();
    EXPECT_EQ(view.size(), 18);
    // Four clicks take 18 to 14, so a click is a step of one, and 14 is the lower bound.
    for (int i = 0; i < 4; ++i)
        click(view.smallerButton());
    EXPECT_EQ(view.size(), 14);
    click(view.smallerButton());
    EXPECT_EQ(view.size(), 14);
    // The buttons write to the defaults, not just to the view they belong to.
    EXPECT_EQ(Defaults::standard().doubleValue(ReaderView::sizeKey), 14.0);

    Defaults::standard().setDouble(ReaderView::sizeKey, 26);
    click(view.largerButton());
    EXPECT_EQ(view.size(), 26);

    // A size stored by other means is shown as it is; the buttons bring it back.
    Defaults::standard().setDouble(ReaderView::sizeKey, 30);
    EXPECT_EQ(view.size(), 30);
    // From above the range, even the larger button lowers the size: 30 goes to the upper bound of
    // 26. The smaller button raises 10 to 14 in the same way.
    click(view.largerButton());
    EXPECT_EQ(view.size(), 26);
    Defaults::standard().setDouble(ReaderView::sizeKey, 10);
    click(view.smallerButton());
    EXPECT_EQ(view.size(), 14);
}

TEST_F(ReaderViewTest, ThemeChangesEveryOpenReaderAtOnce) {
    ReaderView& first = show();
    ReaderView& second = show();
    EXPECT_TRUE(first.has_css_class("reader-paper"));
    EXPECT_TRUE(first.chip(ReaderView::Theme::paper).has_css_class("chosen"));
    EXPECT_FALSE(first.chip(ReaderView::Theme::night).has_css_class("chosen"));
    EXPECT_EQ(paragraphs(first)[1].colour, "#1D1F24");
    EXPECT_EQ(paragraphs(first)[0].colour, "#6B6F77");

    // Only the first view is clicked. The second must follow through the stored theme, with no
    // main loop run in between.
    click(first.chip(ReaderView::Theme::night));
    EXPECT_EQ(Defaults::standard().stringValue(ReaderView::themeKey), "night");
    for (ReaderView* view : {&first, &second}) {
        EXPECT_EQ(view->shownTheme(), ReaderView::Theme::night);
        EXPECT_TRUE(view->has_css_class("reader-night"));
        EXPECT_FALSE(view->has_css_class("reader-paper"));
        EXPECT_TRUE(view->chip(ReaderView::Theme::night).has_css_class("chosen"));
        EXPECT_FALSE(view->chip(ReaderView::Theme::paper).has_css_class("chosen"));
        const auto shown = paragraphs(*view);
        EXPECT_EQ(shown[1].colour, "#E8E9EC") << "title";
        EXPECT_EQ(shown[0].colour, "#9EA2AA") << "meta line";
        // Blocks: h1, h2, h3, p, li (its bullet, then its text), blockquote, other.
        for (std::size_t i : {2u, 3u, 4u, 5u, 8u})
            EXPECT_EQ(shown[i].colour, "#E8E9EC") << shown[i].text;
        EXPECT_EQ(shown[6].colour, "#9EA2AA") << "the bullet";
        auto itemText = view->column().get_buffer()->get_iter_at_line_offset(6, 2);
        EXPECT_EQ(styleAt(*view, itemText).colour, "#E8E9EC") << "the item's text";
        EXPECT_EQ(shown[7].colour, "#9EA2AA") << "the quotation";
    }

    // An unknown name shows paper with no chip ringed.
    Defaults::standard().setString(ReaderView::themeKey, "sepia");
    EXPECT_EQ(second.shownTheme(), ReaderView::Theme::paper);
    for (ReaderView::Theme theme : ReaderView::themes)
        EXPECT_FALSE(second.chip(theme).has_css_class("chosen"));
    EXPECT_EQ(paragraphs(second)[1].colour, "#1D1F24");
}

TEST_F(ReaderViewTest, ShowsThePagesTextLiterally) {
    ReaderArticle marked = article("<b>Bold</b> & <i>not</i> &amp;", "");
    marked.blocks = {{Uuid::random(), "p", "<span foreground='red'>x</span> &lt;"}};
    ReaderView& view = show(marked);
    const auto shown = paragraphs(view);
    ASSERT_EQ(shown.size(), 3u);
    // Had the text been read as markup, the tags would be gone and "&amp;" would have become "&".
    EXPECT_EQ(shown[1].text, "<b>Bold</b> & <i>not</i> &amp;");
    EXPECT_EQ(shown[2].text, "<span foreground='red'>x</span> &lt;");
    // No tag came of the text: only the view's own.
    for (int line : {1, 2})
        EXPECT_EQ(view.column().get_buffer()->get_iter_at_line(line).get_tags().size(), 1u) << line;
    // Without a site the meta line begins with its separator.
    EXPECT_EQ(shown[0].text, " \u00B7 3 MIN");
}

TEST_F(ReaderViewTest, MetaLineBlocksAndControls) {
    ReaderView& view = show();
    // The site is shown in capitals, then the separator and the reading time.
    EXPECT_EQ(paragraphs(view)[0].text, "NEWS.EXAMPLE \u00B7 3 MIN");
    EXPECT_EQ(paragraphs(view)[1].text, "A title");
    std::vector<std::string> texts;
    for (const auto& block : blocks(view))
        texts.push_back(block.text);
    const std::vector<std::string> expected{
        "Heading one", "Heading two", "Heading three", "Paragraph", "\u2022\tItem", "Quote", "Odd"};
    EXPECT_EQ(texts, expected);

    // An article without blocks shows its meta line and title only.
    ReaderArticle bare = article();
    bare.blocks.clear();
    EXPECT_TRUE(blocks(show(bare)).empty());

    // A line break inside a block stays inside its paragraph.
    ReaderArticle broken = article();
    broken.blocks = {{Uuid::random(), "p", "one\ntwo\r\nthree"}, {Uuid::random(), "p", "four"}};
    const auto brokenBlocks = blocks(show(broken));
    ASSERT_EQ(brokenBlocks.size(), 2u);
    // Both "\n" and "\r\n" turn into a single U+2028, which breaks the line without ending the
    // paragraph. That keeps one buffer line per block, which finding a block by its line number
    // depends on.
    EXPECT_EQ(brokenBlocks[0].text, "one\u2028two\u2028three");

    // This is still the first view, although two more have been shown since.
    EXPECT_FALSE(view.controlsShown());
    click(view.controlsButton());
    EXPECT_TRUE(view.controlsShown());
    click(view.controlsButton());
    EXPECT_FALSE(view.controlsShown());
    click(view.exitButton());
    EXPECT_EQ(closed_, 1);
}

// Where a character of the column shows, in the view's coordinates.
Gdk::Rectangle placeOf(ReaderView& view, const Gtk::TextIter& at) {
    Gdk::Rectangle location;
    // The location comes in buffer coordinates. It is turned into the column widget's coordinates,
    // which takes scrolling into account, and from there into the view's.
    view.column().get_iter_location(at, location);
    int x = 0, y = 0;
    view.column().buffer_to_window_coords(Gtk::TextWindowType::WIDGET, location.get_x(), location.get_y(), x,
                                          y);
    double viewX = 0, viewY = 0;
    view.column().translate_coordinates(view, x, y, viewX, viewY);
    // Positions are cut to whole pixels, which is why the tests compare them with a tolerance of
    // about one.
    return {static_cast<int>(viewX), static_cast<int>(viewY), location.get_width(), location.get_height()};
}

TEST_F(ReaderViewTest, TheColumnIsAtMost680WideAndCentred) {
    ReaderArticle longer = article();
    longer.blocks.push_back({Uuid::random(), "p", "Long"});
    for (int i = 0; i < 400; ++i)
        longer.blocks.back().text += " words";
    ReaderView& view = show(longer);
    auto buffer = view.column().get_buffer();
    struct Case {
        int window;
        int column;
    };
    // At 1400 the column has its full 680 and starts at 360. At 600 it keeps 32 free on each side,
    // which leaves 536.
    for (const auto& c : std::vector<Case>{{1400, 680}, {600, 600 - 64}}) {
        windows_.back()->set_default_size(c.window, 700);
        // A maximized window would not take the new default size.
        windows_.back()->unmaximize();
        ASSERT_TRUE(runMainLoopUntil([&] { return view.get_width() == c.window; }, test::patience))
            << view.get_width();
        const double left = (c.window - c.column) / 2.0;
        // The text view lays out again after the resize. The result isn't checked here, because
        // the expectations below report the actual position.
        runMainLoopUntil([&] { return std::abs(placeOf(view, buffer->begin()).get_x() - left) <= 1; },
                         test::patience);
        // The meta line starts the column at its top left corner.
        const auto first = placeOf(view, buffer->begin());
        EXPECT_NEAR(first.get_x(), left, 1.0) << c.window;
        EXPECT_NEAR(first.get_y(), 56, 1.0);
        // The long paragraph wraps within the column and fills it.
        auto at = buffer->get_iter_at_line(buffer->get_line_count() - 1);
        int leftmost = c.window, rightmost = 0;
        // Visits each character of the long paragraph to find how far its wrapped lines reach on
        // both sides.
        for (; !at.is_end(); at.forward_char()) {
            const auto place = placeOf(view, at);
            leftmost = std::min(leftmost, place.get_x());
            // A blank at a wrap may hang over the edge, so only other characters count for the
            // right side.
            if (at.get_char() != ' ')
                rightmost = std::max(rightmost, place.get_x() + place.get_width());
        }
        EXPECT_NEAR(leftmost, left, 1.0) << c.window;
        EXPECT_LE(rightmost, left + c.column) << c.window;
        // A line ends short of the edge when the next word doesn't fit, so up to 80 pixels may
        // stay free.
        EXPECT_GT(rightmost, left + c.column - 80) << c.window;
        // When the variable is set, a picture of each width is saved. Its value is the start of
        // the file name: "shot" gives shot1400.png and shot600.png.
        if (const char* out = std::getenv("READER_PNG")) {
            test::waitForPaint(view);
            if (auto shot = test::renderShown(view))
                shot->savePng(std::string(out) + std::to_string(c.window) + ".png");
        }
    }
}

// A list item's wrapped lines hang under its text, right of its bullet; a
// quotation is indented 16 with a bar in the accent colour along its whole
// height.
TEST_F(ReaderViewTest, ItemsHangUnderTheirTextAndQuotationsHaveTheirBar) {
    ReaderArticle shaped = article();
    std::string many;
    for (int i = 0; i < 60; ++i)
        many += "words ";
    shaped.blocks = {{Uuid::random(), "p", "Before"},
                     {Uuid::random(), "li", many},
                     {Uuid::random(), "blockquote", many},
                     {Uuid::random(), "p", "After"}};
    ReaderView& view = show(shaped);
    windows_.back()->set_default_size(1000, 900);
    ASSERT_TRUE(runMainLoopUntil([&] { return view.get_width() == 1000; }, test::patience));
    auto buffer = view.column().get_buffer();
    // 160 at this width, where the column has its full 680.
    const double left = (1000 - 680) / 2.0;
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return std::abs(placeOf(view, buffer->get_iter_at_line(2)).get_x() - left) <= 1; },
        test::patience));

    // The item: its bullet at the column's edge, its text and every wrapped
    // line after the bullet's gap.
    const auto bullet = placeOf(view, buffer->get_iter_at_line(3));
    EXPECT_NEAR(bullet.get_x(), left, 1.0);
    const auto text = placeOf(view, buffer->get_iter_at_line_offset(3, 2));
    // The text begins 10 pixels after the bullet's own width. The tolerance is wider here, since
    // two positions and a width have each been cut to whole pixels.
    EXPECT_NEAR(text.get_x(), left + bullet.get_width() + 10, 1.5);
    auto end = buffer->get_iter_at_line(3);
    end.forward_to_line_end();
    // The line's end is the break itself, so one step back gives the last character.
    end.backward_char();
    const auto lastOfItem = placeOf(view, end);
    // Without a second line the check of the hanging indent would prove nothing, so the test stops
    // here; the quotation is guarded the same way.
    ASSERT_GT(lastOfItem.get_y(), text.get_y()) << "the item did not wrap";
    auto wrapped = buffer->get_iter_at_line(3);
    // Moves to the start of the next line as displayed, which still belongs to the same paragraph.
    view.column().forward_display_line(wrapped);
    EXPECT_NEAR(placeOf(view, wrapped).get_x(), text.get_x(), 1.0) << "a wrapped line of the item";

    // The quotation: text 16 in, the bar from its first line to its last.
    const auto quote = placeOf(view, buffer->get_iter_at_line(4));
    EXPECT_NEAR(quote.get_x(), left + 16, 1.0);
    auto quoteEnd = buffer->get_iter_at_line(4);
    quoteEnd.forward_to_line_end();
    quoteEnd.backward_char();
    const auto lastOfQuote = placeOf(view, quoteEnd);
    ASSERT_GT(lastOfQuote.get_y(), quote.get_y()) << "the quotation did not wrap";
    // The picture is taken only after a paint, so that it shows the column at its new width.
    ASSERT_TRUE(test::waitForPaint(view));
    auto shot = test::renderShown(view);
    ASSERT_TRUE(shot);
    const auto isSky = [](test::Pixel p) { return p.red == 92 && p.green == 178 && p.blue == 255; };
    // One pixel inside the bar's left edge. The bar covers 160 to 162 here and the quotation's
    // text begins at 176.
    const int barX = static_cast<int>(left) + 1;
    // Samples near the top of the first line, in its middle and near the bottom of the last line.
    for (int y : {quote.get_y() + 1, quote.get_y() + quote.get_height() / 2,
                  lastOfQuote.get_y() + lastOfQuote.get_height() - 2})
        EXPECT_TRUE(isSky(shot->at(barX, y))) << "no bar at " << y;
    // 166 lies between the bar and the text, so neither may colour it.
    EXPECT_FALSE(isSky(shot->at(barX + 5, quote.get_y() + quote.get_height() / 2))) << "the bar is 3 wide";
    EXPECT_FALSE(isSky(shot->at(barX, quote.get_y() - 4))) << "the bar starts above the quotation";
    EXPECT_FALSE(isSky(shot->at(barX, lastOfQuote.get_y() + lastOfQuote.get_height() + 4)))
        << "the bar goes on below the quotation";
    EXPECT_FALSE(isSky(shot->at(barX, text.get_y() + text.get_height() / 2))) << "a bar beside the item";
}

// The longest article the reader keeps goes into the column a part at a
// time: every block arrives whole, in order, with its own look, the last
// one included.
TEST_F(ReaderViewTest, TheLongestArticleArrivesWholeAndInOrder) {
    ReaderArticle longest = article();
    longest.blocks.clear();
    // Each kind with the role whose tag its paragraph must have. The kinds are dealt out in turn:
    // block 7 has 7 % 5 = 2 and is a list item.
    const std::vector<std::pair<std::string, ReaderColumn::Role>> kinds{
        {"p", ReaderColumn::Role::body},
        {"h2", ReaderColumn::Role::heading},
        {"li", ReaderColumn::Role::item},
        {"blockquote", ReaderColumn::Role::quote},
        {"h3", ReaderColumn::Role::subheading}};
    for (std::size_t i = 0; i < ReaderArticle::mostBlocks; ++i) {
        // The number in front makes each text unique, so a swapped, doubled or lost block is
        // noticed. The text is then filled up and cut to exactly the longest length.
        std::string text = std::to_string(i) + " ";
        while (text.size() < ReaderArticle::longestText)
            text += "words ";
        text.resize(ReaderArticle::longestText);
        longest.blocks.push_back({Uuid::random(), kinds[i % kinds.size()].first, text});
    }
    ReaderView& view = show(longest);
    // The view has its width long before the last part is in, so the column's own word on being
    // complete is awaited.
    ASSERT_TRUE(runMainLoopUntil([&] { return view.column().complete(); }, test::patience));
    auto buffer = view.column().get_buffer();
    // One line per block, plus the meta line and the title.
    ASSERT_EQ(buffer->get_line_count(), static_cast<int>(ReaderArticle::mostBlocks) + 2);
    for (std::size_t i = 0; i < ReaderArticle::mostBlocks; ++i) {
        const auto& [kind, role] = kinds[i % kinds.size()];
        auto start = buffer->get_iter_at_line(static_cast<int>(i) + 2);
        auto end = start;
        if (!end.ends_line())
            end.forward_to_line_end();
        // The column puts the bullet and a tab before an item's text; the other kinds arrive
        // unchanged.
        const std::string expected = (kind == "li" ? "\u2022\t" : "") + longest.blocks[i].text;
        ASSERT_EQ(buffer->get_text(start, end).raw(), expected) << i;
        ASSERT_TRUE(start.has_tag(view.column().tag(role))) << i << " " << kind;
        auto last = end;
        // The role's tag has to reach from the first character to the last, so that a block isn't
        // styled only in part. Assertions end the test at the first wrong block instead of
        // reporting every one after it.
        last.backward_char();
        ASSERT_TRUE(last.has_tag(view.column().tag(role))) << i << " " << kind;
    }
}
