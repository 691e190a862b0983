// Renders each view of the design kit into a PNG so its look can be checked
// by eye: orvo_look OUTPUT_FOLDER (needs a display; run under xvfb-run with
// GSK_RENDERER=cairo).

#include <cstdio>
#include <filesystem>

#include <gtkmm.h>
#include <gtkmm/init.h>

#include "core/BrowserStore.h"
#include "core/Desk.h"
#include "platform/MainLoop.h"
#include "support/TestEnvironment.h"
#include "support/WidgetRender.h"
#include "window/BloomMark.h"
#include "window/BrowserFrame.h"
#include "window/BrowserNewTabPage.h"
#include "window/DeskStyle.h"
#include "window/DotFaceView.h"
#include "window/DottedPaper.h"
#include "window/IconButton.h"
#include "window/NotchShape.h"
#include "window/Paint.h"
#include "window/PillButton.h"

using namespace orvo;

namespace {

std::filesystem::path folder;

void save(Gtk::Widget& widget, int width, int height, const char* name) {
    test::Stage stage(widget, width, height);
    runMainLoopUntil([] { return false; }, std::chrono::milliseconds(100));
    const auto image = stage.render();
    const auto file = folder / (std::string(name) + ".png");
    if (!image || !image->savePng(file))
        std::fprintf(stderr, "could not render %s\n", name);
}

void darkGround(Gtk::Widget& widget) {
    widget.add_css_class("look-dark");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvo_look OUTPUT_FOLDER\n");
        return 2;
    }
    folder = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(folder);
    test::prepareEnvironment();
    if (!gtk_init_check())
        return 1;
    Gtk::init_gtkmm_internals();
    auto display = Gdk::Display::get_default();
    DeskStyle::install(display);
    auto css = Gtk::CssProvider::create();
    css->load_from_data(".look-dark { background: @desk_black; } .look-paper { background: @desk_paper; }");
    Gtk::StyleContext::add_provider_for_display(display, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    {
        DottedPaper paper;
        save(paper, 400, 240, "dotted-paper");
    }
    {
        BrowserFrame frame(false, Color{227, 240, 255});
        save(frame, 400, 240, "frame-normal");
    }
    {
        BrowserFrame frame(true, Color{227, 240, 255});
        save(frame, 400, 240, "frame-private");
    }
    for (bool small : {false, true}) {
        Gtk::Overlay overlay;
        DottedPaper paper;
        BloomMark mark(Desk::blue, small);
        overlay.set_child(paper);
        overlay.add_overlay(mark);
        save(overlay, 320, 240, small ? "bloom-small" : "bloom-regular");
    }
    {
        Gtk::FlowBox faces;
        faces.set_max_children_per_line(3);
        faces.set_selection_mode(Gtk::SelectionMode::NONE);
        faces.set_row_spacing(16);
        faces.set_column_spacing(16);
        darkGround(faces);
        for (Mood mood : Moods::all)
            faces.append(*Gtk::make_managed<DotFaceView>(mood, 5, 1.4));
        save(faces, 420, 360, "faces");
    }
    {
        // Large enough to read each dot: the new-tab page's face, scaled up.
        for (Mood mood : {Mood::idle, Mood::happy, Mood::sleepy}) {
            Gtk::Box box;
            darkGround(box);
            box.append(*Gtk::make_managed<DotFaceView>(mood, 24, 6));
            save(box, 400, 340, ("face-" + std::string(Moods::rawValue(mood))).c_str());
        }
    }
    {
        Gtk::Box box(Gtk::Orientation::VERTICAL, 6);
        darkGround(box);
        box.append(*Gtk::make_managed<DotFaceView>(Mood::idle, 2, 0.5));
        box.append(*Gtk::make_managed<DotFaceView>(Mood::happy, 1.6, 0.35));
        box.append(*Gtk::make_managed<DotFaceView>(Mood::thinking, 3, 0.8));
        box.append(*Gtk::make_managed<DotFaceView>(Mood::happy, 5, 1.4, 0, DotFaceView::Clock::now()));
        save(box, 120, 220, "faces-small");
    }
    {
        Gtk::Box box(Gtk::Orientation::HORIZONTAL, 8);
        darkGround(box);
        box.append(*Gtk::make_managed<PillButton>(PillButtonStyle::Kind::prominent, "Ask Tavvi"));
        box.append(*Gtk::make_managed<PillButton>(PillButtonStyle::Kind::plain, "Not now"));
        box.append(*Gtk::make_managed<PillButton>(PillButtonStyle::Kind::quiet, "Quiet"));
        auto* active = Gtk::make_managed<IconButton>(IconButtonStyle{true, 28});
        active->set_icon_name("go-next-symbolic");
        box.append(*active);
        auto* idle = Gtk::make_managed<IconButton>(IconButtonStyle{false, 28});
        idle->set_icon_name("window-close-symbolic");
        box.append(*idle);
        save(box, 400, 50, "buttons");
    }
    {
        Gtk::DrawingArea area;
        area.add_css_class("look-paper");
        area.set_draw_func([](const Cairo::RefPtr<Cairo::Context>& cr, int w, int) {
            cr->translate((w - 300) / 2.0, 0);
            NotchShape{14, 10}.path(300, 44).addTo(cr);
            setSource(cr, Desk::black);
            cr->fill();
        });
        save(area, 400, 80, "notch");
    }
    {
        // A private store records nothing, so the visits shown are only these.
        BrowserStore store(true, Profile{Uuid::random(), "Look", "person", 0});
        std::vector<BrowserStore::Visit> visits;
        for (const char* address :
             {"https://www.wikipedia.org/", "https://news.ycombinator.com/", "https://github.com/",
              "https://www.a-very-long-host-name-for-a-tile.example/", "https://docs.gtk.org/",
              "https://www.github.com/"}) {
            if (auto url = Url::parse(address))
                visits.push_back({Uuid::random(), *url, address, BrowserStore::Clock::now()});
        }
        store.visits.set(visits);
        for (auto [width, name] : {std::pair{1000, "newtab"}, std::pair{440, "newtab-narrow"}}) {
            BrowserNewTabPage page(store, [](const std::string&) {});
            if (width < 600)
                page.field().set_text("what is new?");
            save(page, width, 560, name);
        }
        BrowserStore empty(true, Profile{Uuid::random(), "Look", "person", 0});
        BrowserNewTabPage page(empty, [](const std::string&) {});
        save(page, 800, 420, "newtab-empty");
    }
    return 0;
}
