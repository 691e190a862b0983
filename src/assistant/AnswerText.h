#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/snapshot.h>
#include <pango/pango.h>

namespace orvo {

// A model's text, of any length up to the reply cap, shown as a column of
// wrapping labels that each hold a bounded piece of it. One label laying out
// a long text stops the whole application for seconds to minutes (a wrapping
// label lays its text out several times over, and a run without spaces costs
// the square of its length), so the text is cut after a line break where one
// is in reach, else after a space, else between two characters; a piece is
// never longer than `pieceBytes`, and a label breaks a word longer than its
// line anywhere. The first pieces show at once; the others join a few per
// frame, so the window keeps drawing and answering keys while a long text
// comes on screen. Text that extends the text shown (a reply that grows)
// changes only the last piece and adds the new ones. The labels sit in
// groups of `groupLabels`: a frame that adds a label then lays out and
// walks its group and the groups, not every label of a long text.
class AnswerText : public Gtk::Box {
  public:
    // The most bytes one label holds.
    static constexpr std::size_t pieceBytes = 1024;
    // The narrowest a piece's label gets, in characters.
    static constexpr int minimumChars = 16;
    // The bytes of new pieces laid out at once: all of them up to this, and
    // as many in each later frame as the machine lays out well within one.
    static constexpr std::size_t firstBytes = 4 * 1024;
    static constexpr std::size_t frameBytes = 8 * 1024;
    // The most labels in one group.
    static constexpr std::size_t groupLabels = 32;

    // A piece of the text: the bytes [start, end).
    struct Range {
        std::size_t start = 0;
        std::size_t end = 0;
        bool operator==(const Range&) const = default;
    };

    // The text as a label can hold it: bytes that are not UTF-8 become
    // U+FFFD, a carriage return (alone or before a line feed) a line feed,
    // and every other control character but line feed and tab goes (a NUL
    // would end the label's text where it stands).
    static std::string displayable(std::string_view text);
    // How `text` is cut: ranges that follow each other from its start to its
    // end, none longer than `limit` bytes, none ending inside a character.
    static std::vector<Range> pieces(std::string_view text, std::size_t limit = pieceBytes);

    // Each label gets the style class `css`; `selectable` labels let the
    // user select and copy their text (only the first takes the keyboard,
    // so Tab doesn't stop at every piece).
    AnswerText(const char* css, bool selectable);
    ~AnswerText() override;

    // Shows the text (made displayable first). `attributes`, when given,
    // style byte ranges of the displayable text.
    void setText(std::string_view text, PangoAttrList* attributes = nullptr);
    // The displayable text shown.
    const std::string& text() const { return text_; }
    // The text of each piece, in order; joined they are text().
    std::vector<std::string> pieceTexts() const;
    // The labels made so far, one per piece, in order.
    std::vector<Gtk::Label*> labels() const;
    // Whether every piece has its label.
    bool isWhole() const { return labels_.size() == ranges_.size(); }

  protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    class Group;

    // Draws the children of `box` (this or a group) that are in or near the
    // view it scrolls in.
    void snapshotNear(Gtk::Widget& box, const Glib::RefPtr<Gtk::Snapshot>& snapshot);
    // Takes the label of the last piece out, with its group when it empties.
    void removeLast();
    // Follows the scrolling of the view it is in while it is on screen.
    void followScrolling();
    // Makes the labels of the next pieces, up to `bytes` of them.
    void addPieces(std::size_t bytes);
    void fill(Gtk::Label& label, std::size_t index);
    // Runs addPieces once a frame until every piece has its label.
    void keepAdding();

    std::string css_;
    bool selectable_;
    std::string source_;
    std::string text_;
    PangoAttrList* attributes_ = nullptr;
    std::vector<Range> ranges_;
    std::vector<Gtk::Label*> labels_;
    std::vector<Group*> groups_;
    guint tick_ = 0;
    std::size_t budget_ = pieceBytes * 2;
    sigc::connection painted_;
    Gtk::ScrolledWindow* scroll_ = nullptr;
    std::vector<sigc::connection> scrolled_;
};

}  // namespace orvo
