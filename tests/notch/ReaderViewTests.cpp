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
    g_signal_emit_by_name(button.gobj(), "clicked");
}

// The label's font size in pixels, from its attributes; 0 without one.
double fontSize(Gtk::Label& label) {
    PangoAttrList* list = gtk_label_get_attributes(label.gobj());
    if (!list)
        return 0;
    double size = 0;
    GSList* attributes = pango_attr_iterator_get_attrs(pango_attr_list_get_iterator(list));
    for (GSList* item = attributes; item; item = item->next) {
        auto* attribute = static_cast<PangoAttribute*>(item->data);
        if (attribute->klass->type == PANGO_ATTR_ABSOLUTE_SIZE)
            size = reinterpret_cast<PangoAttrSize*>(attribute)->size / double(PANGO_SCALE);
    }
    g_slist_free_full(attributes, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
    return size;
}

std::string hexColor(Gtk::Widget& widget) {
    GdkRGBA rgba;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_color(gtk_widget_get_style_context(widget.gobj()), &rgba);
    G_GNUC_END_IGNORE_DEPRECATIONS
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", int(std::lround(rgba.red * 255)),
                  int(std::lround(rgba.green * 255)), int(std::lround(rgba.blue * 255)));
    return text;
}

// Every label under a widget, in order.
void labelsUnder(Gtk::Widget& widget, std::vector<Gtk::Label*>& out) {
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* label = dynamic_cast<Gtk::Label*>(child))
            out.push_back(label);
        labelsUnder(*child, out);
    }
}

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

class ReaderViewTest : public testing::Test {
  protected:
    ReaderViewTest() {
        Defaults::standard().remove(ReaderView::sizeKey);
        Defaults::standard().remove(ReaderView::themeKey);
    }
    ~ReaderViewTest() override {
        for (auto& window : windows_)
            window->destroy();
    }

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

    // The labels of the blocks, in order.
    static std::vector<Gtk::Label*> blockLabels(ReaderView& view) {
        std::vector<Gtk::Label*> labels;
        labelsUnder(view.column(), labels);
        return {labels.begin() + 2, labels.end()};
    }

    std::vector<std::unique_ptr<ReaderView>> views_;
    std::vector<std::unique_ptr<Gtk::Window>> windows_;
    int closed_ = 0;
};

}  // namespace

TEST(ReaderSettings, StoredSizeReadsAsItIsUnlessItIsNoSize) {
    Defaults& defaults = Defaults::standard();
    struct Case {
        std::optional<Defaults::Value> stored;
        double size;
    };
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
    defaults.remove(ReaderView::sizeKey);
}

TEST(ReaderSettings, ThemeNamesReadExactly) {
    EXPECT_EQ(ReaderView::theme("paper"), ReaderView::Theme::paper);
    EXPECT_EQ(ReaderView::theme("white"), ReaderView::Theme::white);
    EXPECT_EQ(ReaderView::theme("night"), ReaderView::Theme::night);
    for (const char* other : {"", "Night", "night ", "sepia"})
        EXPECT_EQ(ReaderView::theme(other), ReaderView::Theme::paper) << other;
}

TEST_F(ReaderViewTest, SizesFollowTheStoredSize) {
    struct Case {
        double size;
        double title, heading, subheading;
        int gap;
    };
    ReaderView& view = show();
    for (const auto& c :
         std::vector<Case>{{18, 36, 24.3, 19.8, 16}, {14, 28, 18.9, 15.4, 13}, {26, 52, 35.1, 28.6, 23}}) {
        Defaults::standard().setDouble(ReaderView::sizeKey, c.size);
        const auto metrics = ReaderView::metrics(c.size);
        EXPECT_DOUBLE_EQ(metrics.title, c.title);
        EXPECT_NEAR(metrics.heading, c.heading, 1e-9);
        EXPECT_NEAR(metrics.subheading, c.subheading, 1e-9);
        EXPECT_NEAR(metrics.gap, c.size * 0.9, 1e-9);

        EXPECT_EQ(view.size(), c.size);
        EXPECT_NEAR(fontSize(view.titleLabel()), c.title, 0.01);
        EXPECT_NEAR(fontSize(view.metaLabel()), 11, 0.01);
        EXPECT_EQ(view.column().get_spacing(), c.gap);
        const auto labels = blockLabels(view);
        ASSERT_EQ(labels.size(), 8u);  // the item has its bullet
        EXPECT_NEAR(fontSize(*labels[0]), c.heading, 0.01) << "h1";
        EXPECT_NEAR(fontSize(*labels[1]), c.heading, 0.01) << "h2 looks like h1";
        EXPECT_NEAR(fontSize(*labels[2]), c.subheading, 0.01) << "h3";
        EXPECT_EQ(labels[0]->get_margin_top(), std::lround(c.size * 0.6));
        EXPECT_EQ(labels[2]->get_margin_top(), std::lround(c.size * 0.4));
        for (std::size_t i = 3; i < labels.size(); ++i)
            EXPECT_NEAR(fontSize(*labels[i]), c.size, 0.01) << labels[i]->get_text();
    }
}

TEST_F(ReaderViewTest, SizeButtonsStayWithinTheirBounds) {
    ReaderView& view = show();
    EXPECT_EQ(view.size(), 18);
    for (int i = 0; i < 4; ++i)
        click(view.smallerButton());
    EXPECT_EQ(view.size(), 14);
    click(view.smallerButton());
    EXPECT_EQ(view.size(), 14);
    EXPECT_EQ(Defaults::standard().doubleValue(ReaderView::sizeKey), 14.0);

    Defaults::standard().setDouble(ReaderView::sizeKey, 26);
    click(view.largerButton());
    EXPECT_EQ(view.size(), 26);

    // A size stored by other means is shown as it is; the buttons bring it back.
    Defaults::standard().setDouble(ReaderView::sizeKey, 30);
    EXPECT_EQ(view.size(), 30);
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
    EXPECT_EQ(hexColor(first.titleLabel()), "#1D1F24");
    EXPECT_EQ(hexColor(first.metaLabel()), "#6B6F77");

    click(first.chip(ReaderView::Theme::night));
    EXPECT_EQ(Defaults::standard().stringValue(ReaderView::themeKey), "night");
    for (ReaderView* view : {&first, &second}) {
        EXPECT_EQ(view->shownTheme(), ReaderView::Theme::night);
        EXPECT_TRUE(view->has_css_class("reader-night"));
        EXPECT_FALSE(view->has_css_class("reader-paper"));
        EXPECT_TRUE(view->chip(ReaderView::Theme::night).has_css_class("chosen"));
        EXPECT_FALSE(view->chip(ReaderView::Theme::paper).has_css_class("chosen"));
        EXPECT_EQ(hexColor(view->titleLabel()), "#E8E9EC");
        EXPECT_EQ(hexColor(view->metaLabel()), "#9EA2AA");
    }

    // An unknown name shows paper with no chip ringed.
    Defaults::standard().setString(ReaderView::themeKey, "sepia");
    EXPECT_EQ(second.shownTheme(), ReaderView::Theme::paper);
    for (ReaderView::Theme theme : ReaderView::themes)
        EXPECT_FALSE(second.chip(theme).has_css_class("chosen"));
    EXPECT_EQ(hexColor(second.titleLabel()), "#1D1F24");
}

TEST_F(ReaderViewTest, ShowsThePagesTextLiterally) {
    ReaderArticle marked = article("<b>Bold</b> & <i>not</i> &amp;", "");
    marked.blocks = {{Uuid::random(), "p", "<span foreground='red'>x</span> &lt;"}};
    ReaderView& view = show(marked);
    EXPECT_EQ(view.titleLabel().get_text(), "<b>Bold</b> & <i>not</i> &amp;");
    EXPECT_FALSE(view.titleLabel().get_use_markup());
    const auto labels = blockLabels(view);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->get_text(), "<span foreground='red'>x</span> &lt;");
    EXPECT_FALSE(labels[0]->get_use_markup());
    // Without a site the meta line begins with its separator.
    EXPECT_EQ(view.metaLabel().get_text(), " \u00B7 3 MIN");
}

TEST_F(ReaderViewTest, MetaLineBlocksAndControls) {
    ReaderView& view = show();
    EXPECT_EQ(view.metaLabel().get_text(), "NEWS.EXAMPLE \u00B7 3 MIN");
    std::vector<std::string> texts;
    for (auto* label : blockLabels(view))
        texts.push_back(label->get_text());
    const std::vector<std::string> expected{"Heading one", "Heading two", "Heading three", "Paragraph",
                                            "\u2022",      "Item",        "Quote",         "Odd"};
    EXPECT_EQ(texts, expected);

    // An article without blocks shows its meta line and title only.
    ReaderArticle bare = article();
    bare.blocks.clear();
    EXPECT_TRUE(blockLabels(show(bare)).empty());

    EXPECT_FALSE(view.controlsShown());
    click(view.controlsButton());
    EXPECT_TRUE(view.controlsShown());
    click(view.controlsButton());
    EXPECT_FALSE(view.controlsShown());
    click(view.exitButton());
    EXPECT_EQ(closed_, 1);
}

TEST_F(ReaderViewTest, TheColumnIsAtMost680WideAndCentred) {
    ReaderArticle longer = article();
    longer.blocks.push_back({Uuid::random(), "p", "Long"});
    for (int i = 0; i < 400; ++i)
        longer.blocks.back().text += " words";
    ReaderView& view = show(longer);
    struct Case {
        int window;
        int column;
    };
    for (const auto& c : std::vector<Case>{{1400, 680}, {600, 600 - 64}}) {
        windows_.back()->set_default_size(c.window, 700);
        windows_.back()->unmaximize();
        ASSERT_TRUE(runMainLoopUntil([&] { return view.get_width() == c.window; }, test::patience))
            << view.get_width();
        runMainLoopUntil([&] { return view.column().get_width() == c.column; }, test::patience);
        EXPECT_EQ(view.column().get_width(), c.column) << c.window;
        double x = 0, y = 0;
        view.column().translate_coordinates(view, 0, 0, x, y);
        EXPECT_NEAR(x, (c.window - c.column) / 2.0, 1.0) << c.window;
        EXPECT_NEAR(y, 56, 1.0);
        if (const char* out = std::getenv("READER_PNG")) {
            test::waitForPaint(view);
            if (auto shot = test::renderShown(view))
                shot->savePng(std::string(out) + std::to_string(c.window) + ".png");
        }
    }
}
