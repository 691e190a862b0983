#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include <gtkmm.h>

#include "core/ReaderArticle.h"
#include "platform/Color.h"

namespace orvo {

// The reader's reading column: the meta line, the title and every block of
// an article as the paragraphs of one read-only text buffer, shown by one
// text view. The view lays out the paragraphs on screen first and the rest a
// few at a time from the main loop, so even the longest article the reader
// keeps shows at once and never holds the window; a text size change lays
// out again the same way. Its text can be selected across blocks with the
// mouse as on a page, and with the keys it scrolls as a page does.
//
// The text stays plain: it is inserted as it is, never parsed as markup.
class ReaderColumn : public Gtk::TextView {
  public:
    // What a paragraph of the column is, and so how it looks.
    enum class Role { meta, title, heading, subheading, body, item, quote };
    static constexpr std::size_t roleCount = 7;

    // The column is at most this wide and keeps these margins.
    static constexpr int widest = 680;
    static constexpr int sideMargin = 32;
    static constexpr int endMargin = 56;

    struct Look {
        double size;  // the body text size, in pixels
        Color ink;
        Color muted;
    };

    explicit ReaderColumn(ReaderArticle article);
    ~ReaderColumn() override;
    ReaderColumn(const ReaderColumn&) = delete;
    ReaderColumn& operator=(const ReaderColumn&) = delete;

    // Fonts, spacing and colours for a text size and a theme's colours.
    void restyle(const Look& look);

    // The tag that styles each paragraph of a role, and the bullet of list
    // items, for tests that read what the column shows.
    Glib::RefPtr<Gtk::TextTag> tag(Role role) const { return tags_[static_cast<std::size_t>(role)]; }
    Glib::RefPtr<Gtk::TextTag> bulletTag() const { return bullet_; }

    // Scrolls as the keys of a page do: by lines and pages (the view's own
    // steps: a tenth and nine tenths of what it shows), or to an end.
    void scrollBy(double lines, double pages);
    void scrollToEnd(bool bottom);

    // Whether every block of the article is in the column yet.
    bool complete() const { return appended_ >= blocks_.size(); }

  protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    void appendText(const std::string& text, Role role, bool last);
    void appendBlocks();
    // The left edge of the text in the view's width, with the margins it
    // leaves; only the quotations' margin is set on their tag, which would
    // otherwise replace the view's.
    void place(int width);
    void drawQuoteBars(const Glib::RefPtr<Gtk::Snapshot>& snapshot);
    void moveTo(double value);
    void addScrollKeys();

    Glib::RefPtr<Gtk::TextBuffer> buffer_;
    std::array<Glib::RefPtr<Gtk::TextTag>, roleCount> tags_;
    Glib::RefPtr<Gtk::TextTag> bullet_;
    int placedWidth_ = -1;
    // The article's blocks until they are all in the buffer.
    std::vector<ReaderArticle::Block> blocks_;
    std::size_t appended_ = 0;
    sigc::connection appending_;
    // Whether the column keeps to the end as the view's height grows.
    bool followEnd_ = false;
    bool moving_ = false;
    Glib::RefPtr<Gtk::Adjustment> followed_;
    sigc::connection heightChanged_;
    sigc::connection moved_;
};

}  // namespace orvo
