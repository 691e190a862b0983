/*
 * Shows an ImportModel as a column of browser tiles, options, a result line and buttons, and
 * passes the user's choices back to it. The constructor builds the rows from top to bottom and
 * connects the model's signals last, since update() uses widgets the build steps make. Clicks
 * change only the model; its signals then bring the change back to the widgets. A new list of
 * sources rebuilds the tiles in fillTiles(), and the other fields go through update(), which
 * rewrites the state of the widgets from the model. tiles_ runs parallel to the model's sources,
 * and update() matches the two by index.
 */
#include "library/ImportView.h"

#include "core/Desk.h"
#include "kit/DeskStyle.h"
#include "kit/Motion.h"
#include "library/BrowserMark.h"
#include "kit/AccessibleName.h"
#include "kit/KeyReturn.h"

namespace orvo {

namespace {

constexpr int columns = 4;
// A minimum, not a fixed width. At 680, the 36 of padding on each side leave 608; less three gaps
// of 10, each of the four columns gets 144.5.
constexpr int viewWidth = 680;

// Each selector starts with .import-view, so the rules reach nothing outside this view. The text
// must pass through DeskStyle::withTokens() before it is used: SKY is no colour that CSS knows.
const char* sheet = R"(
.import-view { background-color: #ffffff; color: #000000; }
.import-view .import-title { font-size: 28px; font-weight: 300; letter-spacing: -0.5px; }
.import-view .import-lead { font-size: 14px; color: rgb(95, 99, 107); }
.import-view button.import-tile, .import-view button.import-option {
  background-image: none; box-shadow: none; outline-offset: -2px; }
.import-view button.import-tile { background-color: rgb(247, 248, 250); border-radius: 18px;
  border: 2px solid transparent; padding: 14px 0; transform: none;
  transition: all 320ms cubic-bezier(0.2, 0.9, 0.3, 1); }
.import-view button.import-tile.picked { background-color: rgb(238, 246, 255); border-color: SKY;
  transform: scale(1.02); }
.import-view .import-tile .tile-name { font-size: 13px; font-weight: 500; color: rgb(18, 19, 22); }
.import-view .import-tile .tile-state { font-size: 11px; color: rgb(138, 142, 150); }
.import-view .browser-letter { background-color: BLACK; color: #ffffff; border-radius: 12px;
  font-size: 17px; font-weight: bold; }
.import-view button.import-option { background-color: rgb(244, 245, 247); border-radius: 14px;
  padding: 12px; border: none; }
.import-view .option-check { min-width: 22px; min-height: 22px; border-radius: 7px;
  background-color: rgb(230, 232, 235); color: #ffffff; }
.import-view .option-check.on { background-color: BLACK; }
.import-view .option-title { font-size: 14px; font-weight: 500; color: rgb(18, 19, 22); }
.import-view .option-detail { font-size: 12px; color: rgb(95, 99, 107); }
.import-view .import-options.dimmed { opacity: 0.5; }
.import-view .import-message { font-size: 13px; font-weight: 500; color: rgb(31, 111, 209); }
.import-view .import-message.warning { color: rgb(194, 122, 0); }
.import-view .import-note { font-size: 12px; color: rgb(138, 142, 150); }
.import-view button.import-file { background-image: none; box-shadow: none; border: none;
  border-radius: 999px; padding: 7px 16px; font-weight: 500; color: rgb(18, 19, 22);
  background-color: rgba(18, 19, 22, 0.06); }
.import-view button.import-file:hover { background-color: rgba(18, 19, 22, 0.1); }
)";

// The label is managed, so the container it is appended to owns it. Markup is off so that a
// browser's name holding "&" or "<" shows as written.
Gtk::Label& label(const std::string& text, const char* style) {
    auto* made = Gtk::make_managed<Gtk::Label>(text);
    made->set_use_markup(false);
    made->add_css_class(style);
    made->set_xalign(0);
    return *made;
}

// A label that wraps onto as many lines as it needs within the view.
void wrapping(Gtk::Label& label) {
    label.set_wrap(true);
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // Without a width in characters a wrapping label asks for its whole
    // text on one line and widens the window.
    label.set_max_width_chars(40);
    label.set_hexpand(true);
}

}  // namespace

// Making model_ already starts the scan for browsers. The tiles are therefore first built from a
// list that may still be empty and are filled again when the sources change.
ImportView::ImportView(const Profile& profile) : Gtk::Box(Gtk::Orientation::VERTICAL, 20), model_(profile) {
    DeskStyle::addSheet("import-view", DeskStyle::withTokens(sheet));
    add_css_class("import-view");
    set_size_request(viewWidth, -1);
    // The padding of the content, inside the white ground.
    auto pad = [](Gtk::Widget& widget) {
        widget.set_margin_start(36);
        widget.set_margin_end(36);
    };
    buildHeader();
    buildTiles();
    bookmarksOption_ = makeOption("Bookmarks", "Every folder, including the bookmarks bar", model_.bookmarks);
    historyOption_ =
        makeOption("History", "The last 30 days, so suggestions know where you go", model_.history);
    options_.add_css_class("import-options");
    append(options_);
    message_.add_css_class("import-message");
    message_.set_xalign(0);
    wrapping(message_);
    messageLine_.setChild(message_);
    append(messageLine_);
    buildBottomRow();
    // Reaches only the direct children present now, so it has to come after every append() to the
    // view. A row added later would touch the edges.
    for (auto* child = get_first_child(); child; child = child->get_next_sibling())
        pad(*child);
    // The title bar above stands in for the top padding.
    get_first_child()->set_margin_top(0);
    get_last_child()->set_margin_bottom(28);

    // Return starts the import wherever the focus is, while it can start.
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the view sees the key before the focused button does; otherwise Return
    // would press that button.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter)
                return false;
            if (model_.canImport())
                model_.run();
            // The key is consumed even when no import can start, so Return never presses a focused
            // tile, option or file button.
            return true;
        },
        false);
    add_controller(keys);

    // The browsers arrive when the scan, on a worker, has ended.
    model_.sources.signalChanged().connect(sigc::mem_fun(*this, &ImportView::fillTiles));
    // These signals share one type, so one loop can connect them all. The sources aren't among
    // them: they call fillTiles() instead.
    for (auto* field :
         {&model_.scanning.signalChanged(), &model_.picked.signalChanged(), &model_.working.signalChanged(),
          &model_.message.signalChanged(), &model_.blocked.signalChanged(), &model_.bookmarks.signalChanged(),
          &model_.history.signalChanged()})
        field->connect(sigc::mem_fun(*this, &ImportView::update));
    // The signals tell only of changes, so the state the model starts with is put into the widgets
    // here.
    update();
}

ImportView::~ImportView() {
    // A chooser still open answers nobody once its view has been replaced.
    chosen_.disconnect();
    if (chooser_)
        chooser_->hide();
}

void ImportView::buildHeader() {
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    header->append(label("Bring your web with you", "import-title"));
    lead_.add_css_class("import-lead");
    lead_.set_xalign(0);
    wrapping(lead_);
    lead_.set_text(model_.leadText());
    header->append(lead_);
    append(*header);
}

void ImportView::buildTiles() {
    // Equal columns, together with the empty boxes fillTiles() adds, keep a lone tile from taking
    // the whole row.
    grid_.set_column_homogeneous(true);
    grid_.set_column_spacing(10);
    grid_.set_row_spacing(10);
    append(grid_);
    fillTiles();
}

// Throws away all tiles and makes them anew. The new ones start unpressed and without the "picked"
// class; update() marks the chosen one.
void ImportView::fillTiles() {
    // Cleared first, as these are plain pointers to tiles the grid is about to let go of.
    tiles_.clear();
    while (auto* child = grid_.get_first_child())
        grid_.remove(*child);
    int index = 0;
    for (const auto& source : model_.sources.get()) {
        auto* tile = Gtk::make_managed<Gtk::Button>();
        tile->add_css_class("import-tile");
        auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        stack->append(*Gtk::make_managed<BrowserMark>(source.id, source.name));
        auto& name = label(source.name, "tile-name");
        name.set_xalign(0.5);
        stack->append(name);
        auto& state = label(source.needsAccess ? "Needs access" : "Found", "tile-state");
        state.set_xalign(0.5);
        stack->append(state);
        tile->set_child(*stack);
        // Named after its browser; it stays pressed while that browser is
        // the one picked.
        AccessibleName::set(*tile, source.name, source.needsAccess ? "Needs access" : "Found");
        // Setting the state even to false tells assistive technologies that the tile can be
        // pressed. The -1 ends the variable argument list.
        gtk_accessible_update_state(GTK_ACCESSIBLE(tile->gobj()), GTK_ACCESSIBLE_STATE_PRESSED,
                                    GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
        // Holds a copy of the source, because the loop's reference points into a list the model
        // may replace.
        tile->signal_clicked().connect([this, source] { model_.pick(source); });
        // Fills row by row: index 5 lands in column 1 of row 1.
        grid_.attach(*tile, index % columns, index / columns);
        // Added in the order of the sources, which update() counts on.
        tiles_.push_back(tile);
        ++index;
    }
    // The columns keep their quarter of the width with fewer browsers.
    for (; index < columns; ++index)
        grid_.attach(*Gtk::make_managed<Gtk::Box>(), index, 0);
}

// Both handlers keep a reference to the value, so it must outlive the row; the callers pass fields
// of model_. The row is returned so that update() can enable and disable it.
Gtk::Button* ImportView::makeOption(const char* title, const char* detail, Published<bool>& value) {
    auto* row = Gtk::make_managed<Gtk::Button>();
    row->add_css_class("import-option");
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    auto* check = Gtk::make_managed<Gtk::Image>();
    check->set_pixel_size(11);
    check->add_css_class("option-check");
    check->set_valign(Gtk::Align::CENTER);
    content->append(*check);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    texts->append(label(title, "option-title"));
    texts->append(label(detail, "option-detail"));
    texts->set_hexpand(true);
    content->append(*texts);
    row->set_child(*content);
    // A check box to assistive technologies, with the row's title as its
    // name and its state following the value.
    g_object_set(row->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_CHECKBOX, nullptr);
    AccessibleName::set(*row, title, detail);
    // The click only flips the value. The check mark is drawn by the value's signal below, so a
    // change made elsewhere shows too.
    row->signal_clicked().connect([&value] { value.set(!value.get()); });
    // The box follows the value; drawn empty while it is off.
    auto show = [row, check, &value] {
        gtk_accessible_update_state(GTK_ACCESSIBLE(row->gobj()), GTK_ACCESSIBLE_STATE_CHECKED,
                                    value.get() ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
        if (value.get()) {
            check->set_from_icon_name("object-select-symbolic");
            check->add_css_class("on");
        } else {
            check->clear();
            check->remove_css_class("on");
        }
    };
    value.signalChanged().connect(show);
    // Draws the starting value, for which no signal comes.
    show();
    options_.append(*row);
    return row;
}

void ImportView::buildBottomRow() {
    auto& note = label("Passwords stay in your old browser or your password manager. Orvo never reads them.",
                       "import-note");
    // Besides wrapping, this lets the note take the spare width, which pushes the two buttons to
    // the end of the row.
    wrapping(note);
    bottom_.append(note);
    fileButton_.add_css_class("import-file");
    // Centred, the buttons keep their own height when the note beside them runs over several
    // lines.
    fileButton_.set_valign(Gtk::Align::CENTER);
    importButton_.set_valign(Gtk::Align::CENTER);
    fileButton_.signal_clicked().connect(sigc::mem_fun(*this, &ImportView::chooseFile));
    importButton_.signal_clicked().connect([this] { model_.run(); });
    bottom_.append(fileButton_);
    bottom_.append(importButton_);
    append(bottom_);
}

// Works everything out from the model's present state and keeps nothing between calls, so it can
// be called for any signal, in any order and more than once.
void ImportView::update() {
    lead_.set_text(model_.leadText());
    const auto& picked = model_.picked.get();
    const auto& sources = model_.sources.get();
    // Bounded by both lists, because the sources may already be replaced while the tiles are still
    // those of the old list.
    for (std::size_t i = 0; i < tiles_.size() && i < sources.size(); ++i) {
        const bool isPicked = picked && picked->id == sources[i].id;
        if (isPicked)
            tiles_[i]->add_css_class("picked");
        else
            tiles_[i]->remove_css_class("picked");
        gtk_accessible_update_state(GTK_ACCESSIBLE(tiles_[i]->gobj()), GTK_ACCESSIBLE_STATE_PRESSED,
                                    isPicked ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
    }
    // The options say what to bring from a browser, so they are of use only once one is picked.
    // Their values are kept while they are disabled.
    bookmarksOption_->set_sensitive(picked.has_value());
    historyOption_->set_sensitive(picked.has_value());
    if (picked)
        options_.remove_css_class("dimmed");
    else
        options_.add_css_class("dimmed");

    const auto& message = model_.message.get();
    // The text stays while the line leaves, so it fades out whole.
    if (message)
        message_.set_text(*message);
    messageLine_.setRevealed(message.has_value(), Motion::snappy);
    if (model_.blocked.get())
        message_.add_css_class("warning");
    else
        message_.remove_css_class("warning");

    importButton_.set_label(model_.importTitle());
    // Only the import button follows canImport(); the file button is left enabled, so a file can
    // be chosen during a read.
    importButton_.set_sensitive(model_.canImport());
}

void ImportView::chooseFile() {
    // One chooser at a time: a second click replaces the first.
    chosen_.disconnect();
    // The old chooser is hidden only after its handler is disconnected, so whatever response
    // hiding may bring reaches nobody.
    if (chooser_)
        chooser_->hide();
    // Null when the view isn't inside a window; the chooser then opens without a parent and
    // without the return of the keys.
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    // Kept in a member because a native chooser isn't a widget that a window owns: it would be
    // gone once the last reference is dropped.
    chooser_ = Gtk::FileChooserNative::create(
        "Choose a bookmarks file you exported from Firefox, Chrome or another "
        "browser.",
        Gtk::FileChooser::Action::OPEN, "Open", "Cancel");
    if (window) {
        chooser_->set_transient_for(*window);
        // Chosen or cancelled, the keys go back to where they were here.
        KeyReturn::returnTo(GTK_NATIVE_DIALOG(chooser_->gobj()), window->gobj());
    }
    chooser_->set_modal(true);
    // A file passes if any one of these rules fits, so an .htm file shows even when its type isn't
    // recognised as HTML.
    auto html = Gtk::FileFilter::create();
    html->set_name("Web pages");
    html->add_mime_type("text/html");
    html->add_suffix("html");
    html->add_suffix("htm");
    chooser_->add_filter(html);
    chooser_->set_filter(html);
    chosen_ = chooser_->signal_response().connect([this](int response) {
        // Cancelling or closing the chooser gives another response and leaves the model untouched.
        if (response != Gtk::ResponseType::ACCEPT)
            return;
        const auto file = chooser_->get_file();
        if (!file)
            return;
        // Empty for a file without a local path, such as some remote places; the model reads by
        // path, so nothing is started then.
        const std::string path = file->get_path();
        if (!path.empty())
            model_.importFile(path);
    });
    chooser_->show();
}

}  // namespace orvo
