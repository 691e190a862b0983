#include "assistant/AnswerText.h"

#include <algorithm>

#include <gdkmm/frameclock.h>
#include <gtkmm/adjustment.h>
#include <glib.h>

namespace orvo {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

bool isContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Characters that belong to the one before them: a cut in front of one
// would split what the user sees as one character.
bool joinsPrevious(gunichar c) {
    return g_unichar_ismark(c) || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}

bool isBreak(gunichar c) {
    return c == ' ' || c == '\t' || c == '\n' || c == 0x200B;
}

// The piece as its label shows it: a run longer than a line without a
// place to break gets a zero-width space every few characters. Pango wraps
// such a run one character a line only after trying the whole rest of it
// as one word on each line, which costs the square of its length.
// `inserted` gets the offsets in the piece before which one went.
std::string breakable(std::string_view piece, std::vector<std::size_t>& inserted) {
    constexpr std::size_t longRun = 40;
    constexpr std::size_t every = 8;
    std::string out;
    out.reserve(piece.size() + piece.size() / every * 3);
    const char* at = piece.data();
    const char* const end = piece.data() + piece.size();
    while (at < end) {
        // The run up to the next place to break, in characters.
        const char* runEnd = at;
        std::size_t length = 0;
        while (runEnd < end && !isBreak(g_utf8_get_char(runEnd))) {
            runEnd = g_utf8_next_char(runEnd);
            ++length;
        }
        if (length <= longRun) {
            out.append(at, static_cast<std::size_t>(runEnd - at));
        } else {
            std::size_t since = 0;
            gunichar previous = 0;
            for (const char* c = at; c < runEnd; c = g_utf8_next_char(c)) {
                const gunichar current = g_utf8_get_char(c);
                if (since >= every && !joinsPrevious(current) && previous != 0x200D) {
                    inserted.push_back(static_cast<std::size_t>(c - piece.data()));
                    out += "\xE2\x80\x8B";
                    since = 0;
                }
                out.append(c, static_cast<std::size_t>(g_utf8_next_char(c) - c));
                previous = current;
                ++since;
            }
        }
        if (runEnd < end) {
            const char* next = g_utf8_next_char(runEnd);
            out.append(runEnd, static_cast<std::size_t>(next - runEnd));
            runEnd = next;
        }
        at = runEnd;
    }
    return out;
}

}  // namespace

std::string AnswerText::displayable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (at < end) {
        // Runs of printable ASCII, most of any text, go over at once.
        const char* run = at;
        while (run < end && static_cast<unsigned char>(*run) >= 0x20 &&
               static_cast<unsigned char>(*run) < 0x7F)
            ++run;
        if (run != at) {
            out.append(at, static_cast<std::size_t>(run - at));
            at = run;
            continue;
        }
        const auto byte = static_cast<unsigned char>(*at);
        if (byte < 0x80) {
            if (byte == '\r') {
                out += '\n';
                if (at + 1 < end && at[1] == '\n')
                    ++at;
            } else if (byte == '\n' || byte == '\t' || (byte >= 0x20 && byte != 0x7F)) {
                out += static_cast<char>(byte);
            }
            ++at;
            continue;
        }
        const gunichar c = g_utf8_get_char_validated(at, end - at);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            out += replacement;
            ++at;
            continue;
        }
        const auto length = static_cast<std::size_t>(g_utf8_next_char(at) - at);
        // The C1 controls, U+0080 to U+009F, go like the C0 ones.
        if (c > 0x9F)
            out.append(at, length);
        at += length;
    }
    return out;
}

std::vector<AnswerText::Range> AnswerText::pieces(std::string_view text, std::size_t limit) {
    // Room for a character of four bytes and the marks that follow it.
    limit = std::max<std::size_t>(limit, 64);
    const auto characterStart = [&](std::size_t at) {
        while (at > 0 && isContinuation(text[at]))
            --at;
        return at;
    };
    std::vector<Range> ranges;
    std::size_t pos = 0;
    while (text.size() - pos > limit) {
        const std::string_view window = text.substr(pos, limit);
        std::size_t cut = std::string_view::npos;
        if (const auto lineEnd = window.rfind('\n'); lineEnd != std::string_view::npos)
            cut = pos + lineEnd + 1;
        else if (const auto space = window.find_last_of(" \t"); space != std::string_view::npos)
            cut = pos + space + 1;
        if (cut == std::string_view::npos) {
            // One run without a break: between two characters, stepping back
            // over marks and joiners that belong to the character before.
            const std::size_t plain = characterStart(pos + limit);
            cut = plain;
            for (int steps = 0; steps < 32 && cut > pos; ++steps) {
                const std::size_t previous = characterStart(cut - 1);
                if (!joinsPrevious(g_utf8_get_char(text.data() + cut)) &&
                    g_utf8_get_char(text.data() + previous) != 0x200D)
                    break;
                cut = previous;
            }
            if (cut <= pos)
                cut = plain;
        }
        ranges.push_back({pos, cut});
        pos = cut;
    }
    if (pos < text.size())
        ranges.push_back({pos, text.size()});
    return ranges;
}

// A run of consecutive labels of the text.
class AnswerText::Group : public Gtk::Box {
  public:
    explicit Group(AnswerText& owner) : Gtk::Box(Gtk::Orientation::VERTICAL), owner_(owner) {}

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        owner_.snapshotNear(*this, snapshot);
    }

  private:
    AnswerText& owner_;
};

AnswerText::AnswerText(const char* css, bool selectable)
    : Gtk::Box(Gtk::Orientation::VERTICAL), css_(css), selectable_(selectable) {
    signal_map().connect(sigc::mem_fun(*this, &AnswerText::followScrolling));
    signal_unmap().connect([this] {
        for (auto& connection : scrolled_)
            connection.disconnect();
        scrolled_.clear();
        scroll_ = nullptr;
    });
}

AnswerText::~AnswerText() {
    for (auto& connection : scrolled_)
        connection.disconnect();
    painted_.disconnect();
    if (tick_)
        remove_tick_callback(tick_);
    if (attributes_)
        pango_attr_list_unref(attributes_);
}

void AnswerText::setText(std::string_view text, PangoAttrList* attributes) {
    // The same text again (the view updated for something else) costs a
    // comparison only.
    if (text == source_ && (attributes == attributes_ ||
                            (attributes && attributes_ && pango_attr_list_equal(attributes, attributes_))))
        return;
    source_ = text;
    std::string shown = displayable(text);
    // A text that only grows keeps every piece but the last: each of them
    // was cut within bytes that are still the same.
    const bool grows = !attributes && !attributes_ && shown.size() >= text_.size() &&
                       std::string_view(shown).substr(0, text_.size()) == text_;
    if (shown == text_ && (attributes == attributes_ ||
                           (attributes && attributes_ && pango_attr_list_equal(attributes, attributes_))))
        return;
    const std::size_t keep = grows && !ranges_.empty() ? ranges_.size() - 1 : 0;
    const std::size_t from = keep > 0 ? ranges_[keep].start : 0;
    text_ = std::move(shown);
    if (attributes_)
        pango_attr_list_unref(attributes_);
    attributes_ = attributes ? pango_attr_list_ref(attributes) : nullptr;
    ranges_.resize(keep);
    for (const Range& range : pieces(std::string_view(text_).substr(from)))
        ranges_.push_back({range.start + from, range.end + from});

    while (labels_.size() > std::min(keep + 1, ranges_.size()))
        removeLast();
    if (keep < labels_.size())
        fill(*labels_[keep], keep);
    addPieces(firstBytes);
    keepAdding();
}

std::vector<std::string> AnswerText::pieceTexts() const {
    std::vector<std::string> texts;
    texts.reserve(ranges_.size());
    for (const Range& range : ranges_)
        texts.emplace_back(text_, range.start, range.end - range.start);
    return texts;
}

std::vector<Gtk::Label*> AnswerText::labels() const {
    return labels_;
}

void AnswerText::fill(Gtk::Label& label, std::size_t index) {
    const Range range = ranges_[index];
    std::string_view piece = std::string_view(text_).substr(range.start, range.end - range.start);
    // The line break a piece ends with is the one between it and the next
    // label; kept, it would show as an empty line.
    if (!piece.empty() && piece.back() == '\n')
        piece.remove_suffix(1);
    std::vector<std::size_t> inserted;
    const std::string shown = breakable(piece, inserted);
    label.set_text(shown);
    // Where an offset of the piece is in the text shown: after the spaces
    // put before it, or, for the end of a range, before them.
    const auto shownOffset = [&](std::size_t offset, bool end) {
        const auto before = end ? std::lower_bound(inserted.begin(), inserted.end(), offset)
                                : std::upper_bound(inserted.begin(), inserted.end(), offset);
        return offset + 3 * static_cast<std::size_t>(before - inserted.begin());
    };
    PangoAttrList* own = pango_attr_list_new();
    if (attributes_) {
        GSList* all = pango_attr_list_get_attributes(attributes_);
        for (GSList* item = all; item; item = item->next) {
            auto* attribute = static_cast<PangoAttribute*>(item->data);
            if (attribute->end_index <= range.start || attribute->start_index >= range.end) {
                pango_attribute_destroy(attribute);
                continue;
            }
            const std::size_t start =
                std::max<std::size_t>(attribute->start_index, range.start) - range.start;
            const std::size_t end = std::min<std::size_t>(attribute->end_index, range.end) - range.start;
            attribute->start_index = static_cast<guint>(shownOffset(start, false));
            attribute->end_index = static_cast<guint>(shownOffset(end, true));
            pango_attr_list_insert(own, attribute);
        }
        g_slist_free(all);
    }
    gtk_label_set_attributes(label.gobj(), own);
    pango_attr_list_unref(own);
}

void AnswerText::addPieces(std::size_t bytes) {
    std::size_t added = 0;
    while (labels_.size() < ranges_.size() && (added == 0 || added < bytes)) {
        const std::size_t index = labels_.size();
        auto* label = Gtk::make_managed<Gtk::Label>();
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        // The narrowest a wrapping label can be is measured by laying its
        // text out at that width: at no width at all, one word or character
        // a line, and each line lays out the rest of the piece again.
        label->set_width_chars(minimumChars);
        label->set_xalign(0);
        label->set_halign(Gtk::Align::FILL);
        label->add_css_class(css_);
        if (selectable_) {
            label->set_selectable(true);
            label->set_focusable(index == 0);
        }
        labels_.push_back(label);
        fill(*label, index);
        if (groups_.empty() || index % groupLabels == 0) {
            groups_.push_back(Gtk::make_managed<Group>(*this));
            append(*groups_.back());
        }
        groups_.back()->append(*label);
        added += ranges_[index].end - ranges_[index].start;
    }
}

void AnswerText::removeLast() {
    Group& group = *groups_.back();
    group.remove(*labels_.back());
    labels_.pop_back();
    if (!group.get_first_child()) {
        remove(group);
        groups_.pop_back();
    }
}

void AnswerText::followScrolling() {
    for (auto& connection : scrolled_)
        connection.disconnect();
    scrolled_.clear();
    scroll_ = dynamic_cast<Gtk::ScrolledWindow*>(get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
    if (!scroll_)
        return;
    // Scrolled, or the view's height changed: other pieces come near.
    auto adjustment = scroll_->get_vadjustment();
    scrolled_.push_back(adjustment->signal_value_changed().connect([this] { queue_draw(); }));
    scrolled_.push_back(adjustment->signal_changed().connect([this] { queue_draw(); }));
}

void AnswerText::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    snapshotNear(*this, snapshot);
}

void AnswerText::snapshotNear(Gtk::Widget& box, const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // Only the pieces in and near the view it scrolls in are drawn: every
    // frame would otherwise hand the renderer every glyph of the text.
    double top = 0;
    double bottom = 0;
    double x = 0;
    const bool placed = scroll_ && box.translate_coordinates(*scroll_, 0, 0, x, top);
    if (placed) {
        const double height = scroll_->get_height();
        top = -top - height;
        bottom = top + 3 * height;
    }
    for (auto* child = box.get_first_child(); child; child = child->get_next_sibling()) {
        if (placed) {
            const auto area = child->get_allocation();
            if (area.get_y() + area.get_height() < top)
                continue;
            if (area.get_y() > bottom)
                break;
        }
        box.snapshot_child(*child, snapshot);
    }
}

void AnswerText::keepAdding() {
    if (tick_ || isWhole())
        return;
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        // What a frame can lay out differs by machine and font: the bytes
        // of the next frame follow what this one cost, from the pieces'
        // making to the end of its painting.
        const gint64 start = g_get_monotonic_time();
        addPieces(budget_);
        if (!painted_.connected())
            // Connected after the window's own painting, so it counts it.
            painted_ = clock->signal_paint().connect(
                [this, start] {
                    painted_.disconnect();
                    const gint64 cost = g_get_monotonic_time() - start;
                    if (cost > 12'000)
                        budget_ = std::max(pieceBytes, budget_ / 2);
                    else if (cost < 5'000)
                        budget_ = std::min(frameBytes, budget_ * 2);
                },
                true);
        if (!isWhole())
            return true;
        tick_ = 0;
        return false;
    });
}

}  // namespace orvo
