#include "notch/ReaderColumn.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <glibmm/ustring.h>
#include <pango/pango.h>

#include "core/Desk.h"
#include "kit/AccessibleName.h"

namespace orvo {
namespace {

constexpr double metaSize = 11;
// Extra space between the lines of a paragraph and of a list item, as a
// share of the text size, and the natural line height it is added to.
constexpr double bodyLineSpacing = 0.5;
constexpr double itemLineSpacing = 0.45;
constexpr double naturalLineHeight = 1.2;
// Between a list item's bullet and its text, and between a quotation's bar
// and its text.
constexpr int bulletGap = 10;
constexpr int quoteBar = 3;
constexpr int quoteIndent = 16;

Gdk::RGBA rgba(const Color& color) {
    Gdk::RGBA out;
    out.set_rgba(color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha);
    return out;
}

// A font of its own size in pixels on the view's font, as labels set one
// with an absolute size attribute: only the fields set here replace the
// view's.
void setFont(Gtk::TextTag& tag,
             double pixels,
             PangoWeight weight,
             PangoStyle style = PANGO_STYLE_NORMAL,
             const char* family = nullptr) {
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_absolute_size(font, std::round(pixels * PANGO_SCALE));
    pango_font_description_set_weight(font, weight);
    pango_font_description_set_style(font, style);
    if (family)
        pango_font_description_set_family(font, family);
    g_object_set(tag.gobj(), "font-desc", font, nullptr);
    pango_font_description_free(font);
}

void setColour(Gtk::TextTag& tag, const Color& color) {
    const Gdk::RGBA value = rgba(color);
    g_object_set(tag.gobj(), "foreground-rgba", value.gobj(), nullptr);
}

// Appends a block's text as one paragraph: line breaks inside the block
// become line separators, or the buffer would start a new paragraph there,
// with the column's gap above it. One pass over the UTF-8 bytes: a long
// article has millions.
void appendParagraph(std::string& out, const std::string& text) {
    static constexpr char separator[] = "\u2028";
    std::size_t from = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const bool lineBreak = byte == '\r' || byte == '\n';
        const bool paragraphSeparator = byte == 0xE2 && text.compare(at, 3, "\u2029") == 0;
        if (!lineBreak && !paragraphSeparator)
            continue;
        out.append(text, from, at - from);
        out += separator;
        if (paragraphSeparator)
            at += 2;
        else if (byte == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            ++at;
        from = at + 1;
    }
    out.append(text, from, std::string::npos);
}

ReaderColumn::Role roleOf(const std::string& kind) {
    if (kind == "h1" || kind == "h2")
        return ReaderColumn::Role::heading;
    if (kind == "h3")
        return ReaderColumn::Role::subheading;
    if (kind == "li")
        return ReaderColumn::Role::item;
    if (kind == "blockquote")
        return ReaderColumn::Role::quote;
    return ReaderColumn::Role::body;
}

}  // namespace

ReaderColumn::ReaderColumn(ReaderArticle article) {
    buffer_ = Gtk::TextBuffer::create();
    auto table = buffer_->get_tag_table();
    // Later tags win where they overlap: the bullet's colour over its item's.
    static constexpr const char* names[roleCount] = {"meta", "title", "heading", "subheading",
                                                     "body", "item",  "quote"};
    for (std::size_t i = 0; i < roleCount; ++i) {
        tags_[i] = Gtk::TextTag::create(names[i]);
        table->add(tags_[i]);
    }
    bullet_ = Gtk::TextTag::create("bullet");
    table->add(bullet_);
    // The meta line is the column's first item: no gap above it.
    tag(Role::meta)->property_pixels_above_lines() = 0;

    buffer_->set_enable_undo(false);
    // The meta line, the title and the first blocks go in now, into a
    // buffer no view shows yet; the rest follow a part at a time from the
    // main loop.
    blocks_ = std::move(article.blocks);
    appendText(
        Glib::ustring(article.site).uppercase() + " \u00B7 " + std::to_string(article.minutes) + " MIN",
        Role::meta, false);
    appendText(article.title, Role::title, blocks_.empty());
    appendBlocks();
    set_buffer(buffer_);

    set_editable(false);
    set_cursor_visible(false);
    // Tab goes on to the next control, as it does from a page.
    set_accepts_tab(false);
    set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    set_top_margin(endMargin);
    set_bottom_margin(endMargin);
    set_hexpand(true);
    set_vexpand(true);
    AccessibleName::set(*this, article.title.empty() ? std::string("Article") : article.title);
    addScrollKeys();
    if (appended_ < blocks_.size())
        appending_ = Glib::signal_idle().connect(
            [this] {
                appendBlocks();
                return appended_ < blocks_.size();
            },
            G_PRIORITY_DEFAULT_IDLE);
}

void ReaderColumn::appendText(const std::string& text, Role role, bool last) {
    std::string shown;
    shown.reserve(text.size() + 8);
    // The bullet, then a tab to where the item's wrapped lines start.
    if (role == Role::item)
        shown += "\u2022\t";
    appendParagraph(shown, text);
    // A paragraph's tag takes its line break too: an empty one (a page
    // without a title) then still has its role's height.
    if (!last)
        shown += '\n';
    const int start = buffer_->end().get_offset();
    buffer_->insert(buffer_->end(), shown);
    const auto from = buffer_->get_iter_at_offset(start);
    buffer_->apply_tag(tag(role), from, buffer_->end());
    if (role == Role::item)
        buffer_->apply_tag(bullet_, from, buffer_->get_iter_at_offset(start + 1));
}

// Blocks go in a part at a time, a part a main loop turn can take in a few
// milliseconds: the longest article the reader keeps is millions of
// characters. The view lays out what it shows first, wherever the text
// has got to.
void ReaderColumn::appendBlocks() {
    constexpr std::size_t partBytes = 64 * 1024;
    std::size_t bytes = 0;
    while (appended_ < blocks_.size() && bytes < partBytes) {
        const auto& block = blocks_[appended_];
        bytes += block.text.size();
        ++appended_;
        appendText(block.text, roleOf(block.kind), appended_ == blocks_.size());
    }
    if (appended_ == blocks_.size())
        blocks_ = {};
}

ReaderColumn::~ReaderColumn() {
    appending_.disconnect();
    heightChanged_.disconnect();
    moved_.disconnect();
}

void ReaderColumn::restyle(const Look& look) {
    const double size = look.size;
    const double gap = size * 0.9;
    const int gapPixels = static_cast<int>(std::lround(gap));
    set_pixels_above_lines(gapPixels);

    auto& meta = *tag(Role::meta);
    setFont(meta, metaSize, PANGO_WEIGHT_MEDIUM, PANGO_STYLE_NORMAL, "monospace");
    // The title keeps the view's own tracking, which the sheet tightens
    // (a tag cannot); every other paragraph sets its own.
    meta.property_letter_spacing() = PANGO_SCALE;
    setColour(meta, look.muted);

    auto& title = *tag(Role::title);
    setFont(title, size * 2, PANGO_WEIGHT_SEMIBOLD);
    setColour(title, look.ink);

    // Every paragraph below the title: its own tracking, font and colour.
    const auto text = [&](Role role, double pixels, PangoWeight weight, const Color& colour,
                          PangoStyle style = PANGO_STYLE_NORMAL) -> Gtk::TextTag& {
        auto& styled = *tag(role);
        styled.property_letter_spacing() = 0;
        setFont(styled, pixels, weight, style);
        setColour(styled, colour);
        return styled;
    };

    auto& heading = text(Role::heading, size * 1.35, PANGO_WEIGHT_SEMIBOLD, look.ink);
    heading.property_pixels_above_lines() = gapPixels + static_cast<int>(std::lround(size * 0.6));

    auto& subheading = text(Role::subheading, size * 1.1, PANGO_WEIGHT_SEMIBOLD, look.ink);
    subheading.property_pixels_above_lines() = gapPixels + static_cast<int>(std::lround(size * 0.4));

    auto& body = text(Role::body, size, PANGO_WEIGHT_NORMAL, look.ink);
    g_object_set(body.gobj(), "line-height", static_cast<float>(1 + bodyLineSpacing / naturalLineHeight),
                 nullptr);

    // A list item hangs its wrapped lines under its text, the bullet
    // standing out to their left: the first line starts at the bullet and
    // a tab takes its text to the same edge.
    auto& item = text(Role::item, size, PANGO_WEIGHT_NORMAL, look.ink);
    g_object_set(item.gobj(), "line-height", static_cast<float>(1 + itemLineSpacing / naturalLineHeight),
                 nullptr);
    auto measure = create_pango_layout("\u2022");
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes,
                           pango_attr_size_new_absolute(static_cast<int>(std::lround(size * PANGO_SCALE))));
    pango_layout_set_attributes(measure->gobj(), attributes);
    pango_attr_list_unref(attributes);
    int bulletWidth = 0, bulletHeight = 0;
    measure->get_pixel_size(bulletWidth, bulletHeight);
    const int hang = bulletWidth + bulletGap;
    item.property_indent() = -hang;
    PangoTabArray* tabs = pango_tab_array_new_with_positions(1, TRUE, PANGO_TAB_LEFT, hang);
    g_object_set(item.gobj(), "tabs", tabs, nullptr);
    pango_tab_array_free(tabs);
    setColour(*bullet_, look.muted);

    text(Role::quote, size, PANGO_WEIGHT_NORMAL, look.muted, PANGO_STYLE_ITALIC);
}

void ReaderColumn::place(int width) {
    placedWidth_ = width;
    const int column = std::max(1, std::min(widest, width - 2 * sideMargin));
    const int left = std::max(0, (width - column) / 2);
    const int right = std::max(0, width - column - left);
    if (get_left_margin() != left)
        set_left_margin(left);
    if (get_right_margin() != right)
        set_right_margin(right);
    auto quote = tag(Role::quote);
    if (quote->property_left_margin().get_value() != left + quoteIndent)
        quote->property_left_margin() = left + quoteIndent;
}

void ReaderColumn::size_allocate_vfunc(int width, int height, int baseline) {
    if (width != placedWidth_)
        place(width);
    Gtk::TextView::size_allocate_vfunc(width, height, baseline);
}

void ReaderColumn::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    Gtk::TextView::snapshot_vfunc(snapshot);
    drawQuoteBars(snapshot);
}

// A bar along the leading edge of each quotation on screen, over the full
// height of its text; only the lines on screen are looked at.
void ReaderColumn::drawQuoteBars(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    Gdk::Rectangle visible;
    get_visible_rect(visible);
    const int bottom = visible.get_y() + visible.get_height();
    const auto quote = tag(Role::quote);
    const Gdk::RGBA sky = rgba(Desk::sky);
    Gtk::TextBuffer::const_iterator line;
    int lineTop = 0;
    get_line_at_y(line, visible.get_y(), lineTop);
    for (;;) {
        int y = 0, height = 0;
        get_line_yrange(line, y, height);
        if (y >= bottom)
            break;
        if (line.has_tag(quote)) {
            auto end = line;
            if (!end.ends_line())
                end.forward_to_line_end();
            Gdk::Rectangle first, last;
            get_iter_location(line, first);
            get_iter_location(end, last);
            int x = 0, top = 0, base = 0;
            buffer_to_window_coords(Gtk::TextWindowType::WIDGET, get_left_margin(), first.get_y(), x, top);
            buffer_to_window_coords(Gtk::TextWindowType::WIDGET, get_left_margin(),
                                    last.get_y() + last.get_height(), x, base);
            snapshot->append_color(sky, Gdk::Rectangle(x, top, quoteBar, base - top));
        }
        if (!line.forward_line())
            break;
    }
}

// The column moves at once: an animated scroll would stop short wherever
// the view, laying out the rest of the article in the background, sets its
// new height.
void ReaderColumn::scrollBy(double lines, double pages) {
    followEnd_ = false;
    auto adjustment = get_vadjustment();
    moveTo(adjustment->get_value() + lines * adjustment->get_step_increment() +
           pages * adjustment->get_page_increment());
}

void ReaderColumn::scrollToEnd(bool bottom) {
    auto adjustment = get_vadjustment();
    followEnd_ = bottom;
    if (!bottom) {
        moveTo(adjustment->get_lower());
        return;
    }
    // The view counts only the lines it has laid out in its height, and
    // lays out the rest in the background: the end moves on until it has
    // laid them all out, and the column follows it there unless it is
    // scrolled elsewhere meanwhile.
    if (adjustment != followed_) {
        followed_ = adjustment;
        heightChanged_.disconnect();
        moved_.disconnect();
        heightChanged_ = adjustment->signal_changed().connect([this] {
            if (followEnd_)
                moveTo(followed_->get_upper());
        });
        moved_ = adjustment->signal_value_changed().connect([this] {
            // The view keeps the lines on screen where they are as it lays
            // out the ones above them, moving the end and the place shown
            // alike; only another scroll leaves the end.
            if (!moving_ && followed_->get_value() < followed_->get_upper() - followed_->get_page_size() - 1)
                followEnd_ = false;
        });
    }
    moveTo(adjustment->get_upper());
}

// The column moves at once: an animated scroll would stop short wherever
// the view, laying out the rest of the article in the background, sets its
// new height.
void ReaderColumn::moveTo(double value) {
    auto adjustment = get_vadjustment();
    const double last =
        std::max(adjustment->get_lower(), adjustment->get_upper() - adjustment->get_page_size());
    moving_ = true;
    adjustment->set_value(std::clamp(value, adjustment->get_lower(), last));
    moving_ = false;
}

// The keys scroll the column as they scroll a page; the view's own would
// move a cursor it does not show, or nothing at all (Space, Home, End).
void ReaderColumn::addScrollKeys() {
    auto keys = Gtk::ShortcutController::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    const auto add = [&](guint key, Gdk::ModifierType modifiers, std::function<void()> act) {
        keys->add_shortcut(
            Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(key, modifiers),
                                  Gtk::CallbackAction::create([act](Gtk::Widget&, const Glib::VariantBase&) {
                                      act();
                                      return true;
                                  })));
    };
    const auto none = static_cast<Gdk::ModifierType>(0);
    for (guint key : {GDK_KEY_Down, GDK_KEY_KP_Down})
        add(key, none, [this] { scrollBy(1, 0); });
    for (guint key : {GDK_KEY_Up, GDK_KEY_KP_Up})
        add(key, none, [this] { scrollBy(-1, 0); });
    for (guint key : {GDK_KEY_Page_Down, GDK_KEY_KP_Page_Down})
        add(key, none, [this] { scrollBy(0, 1); });
    for (guint key : {GDK_KEY_Page_Up, GDK_KEY_KP_Page_Up})
        add(key, none, [this] { scrollBy(0, -1); });
    add(GDK_KEY_space, none, [this] { scrollBy(0, 1); });
    add(GDK_KEY_space, Gdk::ModifierType::SHIFT_MASK, [this] { scrollBy(0, -1); });
    for (guint key : {GDK_KEY_Home, GDK_KEY_KP_Home})
        add(key, none, [this] { scrollToEnd(false); });
    for (guint key : {GDK_KEY_End, GDK_KEY_KP_End})
        add(key, none, [this] { scrollToEnd(true); });
    add_controller(keys);
}

}  // namespace orvo
