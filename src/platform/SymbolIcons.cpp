/*
 * Turns system symbol names into icon names that GTK can find, and makes the bundled drawings
 * findable. A lookup first runs addOwnIcons, which registers the resources once per process and
 * adds their folder once per icon theme, then searches a fixed table. The lookup with a pixel size
 * starts from that result and swaps in the name of a ready-made picture if one is bundled for
 * exactly that size and no monitor is scaled. The state kept between calls is the registration
 * flag, the table and a mark left on the theme object.
 */
#include "platform/SymbolIcons.h"

#include <unordered_map>

#include <gtk/gtk.h>

#include "platform/Monitors.h"

// Made by glib-compile-resources from icons/icons.gresource.xml and from
// the pictures drawn at build time.
void orvo_symbol_icons_register_resource();
void orvo_sized_icons_register_resource();

namespace orvo::SymbolIcons {
namespace {

// Where the bundled icons sit, laid out as an icon theme's folders.
constexpr const char* ownIconsPath = "/eu/drelk/Orvo/icons";
// The mark that addOwnIcons leaves on a theme object under this key; it sits on the theme and not
// in a static, so a different theme object is still given the icons.
constexpr const char* ownIconsKey = "orvo-own-icons";
// Where the pictures drawn at one size sit; any folder of the fallback
// theme does, as each name comes in one size only.
constexpr const char* sizedIconsPath = "/eu/drelk/Orvo/icons/16x16/actions/";

// Built on the first call and kept for the life of the process. Both sides are views of string
// literals, so they stay valid and nothing is copied until iconName makes its string. Keys are
// matched exactly, so "star" and "star.fill" are separate rows. Several symbols may share an icon,
// as "xmark" and "xmark.square" do, but a symbol should have one row: the map keeps a single entry
// per key.
const std::unordered_map<std::string_view, std::string_view>& table() {
    // Symbols of the window chrome and its menus, mapped to the closest icon of
    // the Adwaita theme that every GTK installation carries; the names that
    // start with "orvo-" are our own, bundled with the program.
    static const std::unordered_map<std::string_view, std::string_view> icons = {
        {"arrow.left", "go-previous-symbolic"},
        {"arrow.right", "go-next-symbolic"},
        {"arrow.up", "go-up-symbolic"},
        {"arrow.down", "go-down-symbolic"},
        {"arrow.clockwise", "view-refresh-symbolic"},
        {"arrow.triangle.2.circlepath", "view-refresh-symbolic"},
        {"arrow.down.circle", "folder-download-symbolic"},
        {"arrow.up.circle.fill", "software-update-available-symbolic"},
        {"arrow.turn.down.right", "mail-forward-symbolic"},
        {"clock.arrow.circlepath", "document-open-recent-symbolic"},
        {"xmark", "window-close-symbolic"},
        {"xmark.circle.fill", "edit-clear-symbolic"},
        {"xmark.square", "window-close-symbolic"},
        {"plus", "list-add-symbolic"},
        {"checkmark", "object-select-symbolic"},
        {"chevron.down", "pan-down-symbolic"},
        {"chevron.up", "pan-up-symbolic"},
        {"chevron.left", "pan-start-symbolic"},
        {"chevron.right", "pan-end-symbolic"},
        {"ellipsis", "view-more-horizontal-symbolic"},
        {"magnifyingglass", "system-search-symbolic"},
        {"magnifyingglass.circle.fill", "system-search-symbolic"},
        {"sidebar.left", "sidebar-show-symbolic"},
        {"lock.fill", "channel-secure-symbolic"},
        {"shield.lefthalf.filled", "security-medium-symbolic"},
        {"shield.fill", "security-high-symbolic"},
        {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
        {"globe", "orvo-globe-symbolic"},
        {"doc", "text-x-generic-symbolic"},
        {"book.closed", "user-bookmarks-symbolic"},
        {"book", "user-bookmarks-symbolic"},
        {"book.fill", "orvo-book-symbolic"},
        {"star", "non-starred-symbolic"},
        {"star.fill", "starred-symbolic"},
        {"camera.fill", "camera-photo-symbolic"},
        {"mic.fill", "audio-input-microphone-symbolic"},
        {"video", "camera-web-symbolic"},
        {"mic", "audio-input-microphone-symbolic"},
        {"folder.fill", "folder-symbolic"},
        {"person.fill", "avatar-default-symbolic"},
        {"house.fill", "go-home-symbolic"},
        {"key.fill", "dialog-password-symbolic"},
        {"square.grid.2x2.fill", "view-grid-symbolic"},
        {"eye.slash.fill", "view-conceal-symbolic"},
        {"tray.full.fill", "orvo-tray-symbolic"},
        {"envelope.fill", "mail-unread-symbolic"},
        {"music.note", "emblem-music-symbolic"},
        {"heart.fill", "emblem-favorite-symbolic"},
        // Profile symbols: the theme's icon where it has a close one, else
        // one of our own drawings from the resource bundle.
        {"airplane", "airplane-mode-symbolic"},
        {"terminal.fill", "utilities-terminal-symbolic"},
        {"flask.fill", "applications-science-symbolic"},
        {"gamecontroller.fill", "input-gaming-symbolic"},
        {"sun.max.fill", "weather-clear-symbolic"},
        {"moon.stars.fill", "weather-clear-night-symbolic"},
        {"cloud.fill", "weather-overcast-symbolic"},
        {"globe.europe.africa.fill", "orvo-globe-continents-symbolic"},
        {"headphones", "audio-headphones-symbolic"},
        {"person.2.fill", "system-users-symbolic"},
        {"iphone", "phone-apple-iphone-symbolic"},
        {"puzzlepiece.fill", "application-x-addon-symbolic"},
        {"calendar", "x-office-calendar-symbolic"},
        {"briefcase.fill", "orvo-briefcase-symbolic"},
        {"graduationcap.fill", "orvo-graduationcap-symbolic"},
        {"bolt.fill", "orvo-bolt-symbolic"},
        {"paperplane.fill", "orvo-paperplane-symbolic"},
        {"paintpalette.fill", "orvo-paintpalette-symbolic"},
        {"paintbrush.pointed.fill", "orvo-paintbrush-symbolic"},
        {"pencil.and.scribble", "orvo-pencil-scribble-symbolic"},
        {"chevron.left.forwardslash.chevron.right", "orvo-code-symbolic"},
        {"hammer.fill", "orvo-hammer-symbolic"},
        {"wrench.and.screwdriver.fill", "orvo-wrench-screwdriver-symbolic"},
        {"atom", "orvo-atom-symbolic"},
        {"brain.head.profile.fill", "orvo-brain-head-symbolic"},
        {"sportscourt.fill", "orvo-sportscourt-symbolic"},
        {"figure.run", "orvo-figure-run-symbolic"},
        {"dumbbell.fill", "orvo-dumbbell-symbolic"},
        {"figure.mind.and.body", "orvo-figure-mind-symbolic"},
        {"leaf.fill", "orvo-leaf-symbolic"},
        {"tree.fill", "orvo-tree-symbolic"},
        {"pawprint.fill", "orvo-pawprint-symbolic"},
        {"drop.fill", "orvo-drop-symbolic"},
        {"snowflake", "orvo-snowflake-symbolic"},
        {"flame.fill", "orvo-flame-symbolic"},
        {"fork.knife", "orvo-fork-knife-symbolic"},
        {"cup.and.saucer.fill", "orvo-cup-saucer-symbolic"},
        {"wineglass.fill", "orvo-wineglass-symbolic"},
        {"birthday.cake.fill", "orvo-cake-symbolic"},
        {"bag.fill", "orvo-bag-symbolic"},
        {"cart.fill", "orvo-cart-symbolic"},
        {"tag.fill", "orvo-tag-symbolic"},
        {"creditcard.fill", "orvo-creditcard-symbolic"},
        {"banknote.fill", "orvo-banknote-symbolic"},
        {"building.columns.fill", "orvo-bank-symbolic"},
        {"chart.line.uptrend.xyaxis", "orvo-chart-up-symbolic"},
        {"suitcase.fill", "orvo-suitcase-symbolic"},
        {"beach.umbrella.fill", "orvo-beach-umbrella-symbolic"},
        {"mountain.2.fill", "orvo-mountains-symbolic"},
        {"bicycle", "orvo-bicycle-symbolic"},
        {"car.fill", "orvo-car-symbolic"},
        {"tram.fill", "orvo-tram-symbolic"},
        {"map.fill", "orvo-map-symbolic"},
        {"film.fill", "orvo-film-symbolic"},
        {"books.vertical.fill", "orvo-books-symbolic"},
        {"newspaper.fill", "orvo-newspaper-symbolic"},
        {"lightbulb.fill", "orvo-lightbulb-symbolic"},
        {"sparkles", "orvo-sparkles-symbolic"},
        {"wand.and.stars", "orvo-wand-stars-symbolic"},
        {"crown.fill", "orvo-crown-symbolic"},
        {"trophy.fill", "orvo-trophy-symbolic"},
        {"medal.fill", "orvo-medal-symbolic"},
        {"diamond.fill", "orvo-diamond-symbolic"},
        {"figure.2.and.child.holdinghands", "orvo-family-symbolic"},
        {"stethoscope", "orvo-stethoscope-symbolic"},
        {"cross.case.fill", "orvo-medical-case-symbolic"},
        {"hand.raised.fill", "orvo-hand-raised-symbolic"},
        {"megaphone.fill", "orvo-megaphone-symbolic"},
        {"storefront.fill", "orvo-storefront-symbolic"},
        {"building.2.fill", "orvo-buildings-symbolic"},
        {"laptopcomputer", "orvo-laptop-symbolic"},
        {"theatermasks.fill", "orvo-masks-symbolic"},
        {"party.popper.fill", "orvo-party-popper-symbolic"},
        {"gift.fill", "orvo-gift-symbolic"},
        {"flag.fill", "orvo-flag-symbolic"},
        {"anchor", "orvo-anchor-symbolic"},
        {"sailboat.fill", "orvo-sailboat-symbolic"},
        {"fish.fill", "orvo-fish-symbolic"},
        {"bird.fill", "orvo-bird-symbolic"},
        {"ant.fill", "orvo-ant-symbolic"},
        {"tortoise.fill", "orvo-tortoise-symbolic"},
        {"hare.fill", "orvo-hare-symbolic"},
        {"checklist", "orvo-checklist-symbolic"},
        {"circle.hexagongrid.fill", "orvo-hexagon-grid-symbolic"},
        {"infinity", "orvo-infinity-symbolic"},
    };
    return icons;
}

// A picture at one pixel size drawn for a display of a larger scale would
// be stretched and blurred; there the theme's drawing is rendered instead.
bool anyScaledMonitor() {
    // Asked afresh on each call and not remembered, so plugging in a scaled monitor changes the
    // answer for the next lookup. One monitor with a factor of 2 beside another with 1 is enough
    // for true; when no monitor is visited the answer is false.
    bool scaled = false;
    Monitors::forEach([&](GdkMonitor* monitor) { scaled = scaled || gdk_monitor_get_scale_factor(monitor) > 1; });
    return scaled;
}

// "list-add-symbolic" at 13 is "orvo-list-add-13px-symbolic".
std::string sizedName(std::string_view name, int pixelSize) {
    constexpr std::string_view suffix = "-symbolic";
    constexpr std::string_view own = "orvo-";
    // The length is tested first because the subtraction after it is unsigned and would wrap for a
    // shorter name. A name that is just "-symbolic" is turned down too, as it would leave no base.
    // The empty result tells iconName to keep the unsized name.
    if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix)
        return {};
    std::string_view base = name.substr(0, name.size() - suffix.size());
    // The prefix is taken off so that it isn't doubled when it is put back below:
    // "orvo-globe-symbolic" at 16 gives "orvo-globe-16px-symbolic". It follows that "x-symbolic"
    // and "orvo-x-symbolic" would share one sized name, so a new drawing needs a base that no
    // theme icon in the table uses.
    if (base.substr(0, own.size()) == own)
        base.remove_prefix(own.size());
    return std::string(own) + std::string(base) + "-" + std::to_string(pixelSize) + "px" + std::string(suffix);
}

// Whether this call was the one that registered them.
bool registerResources() {
    // One flag covers both bundles, so they are registered together and later calls do nothing but
    // return false.
    static bool registered = false;
    if (registered)
        return false;
    orvo_symbol_icons_register_resource();
    orvo_sized_icons_register_resource();
    registered = true;
    return true;
}

}  // namespace

// The result is dropped here on purpose of order: once this has run, addOwnIcons gets false from
// registerResources and leaves alone a theme that already lists the folder.
void registerOwnIcons() {
    registerResources();
}

// Our own drawings become known to the icon theme once per theme, so that
// images find them by name like the theme's own icons.
void addOwnIcons() {
    // Comes before the display check, so the resources are registered even when no display is
    // open. In that case nothing is marked, and a later call with a display still reaches the
    // theme.
    const bool fresh = registerResources();
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return;
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
    if (g_object_get_data(G_OBJECT(theme), ownIconsKey))
        return;
    // This is a newly allocated copy of the theme's list, freed below on the single way out; the
    // theme itself belongs to the display and is not released here.
    GStrv paths = gtk_icon_theme_get_resource_path(theme);
    bool looksThere = false;
    // The list may be null as well as empty, hence the test of `p` before `*p`. The comparison is
    // by content and needs the exact path, without a trailing slash.
    for (char** p = paths; p && *p && !looksThere; ++p)
        looksThere = std::string_view(ownIconsPath) == *p;
    // A missing folder is added. A folder already listed is handled only if this very call
    // registered the resources: the same list is set again, which changes no path but makes the
    // theme read its folders anew.
    if (!looksThere)
        gtk_icon_theme_add_resource_path(theme, ownIconsPath);
    else if (fresh)
        // The theme may have read the folder while it was still empty.
        gtk_icon_theme_set_resource_path(theme, paths);
    g_strfreev(paths);
    // Only being non-null matters, as the value is never read. The mark is set even if the theme
    // was left as it was, so later lookups skip the search through its paths.
    g_object_set_data(G_OBJECT(theme), ownIconsKey, GINT_TO_POINTER(1));
}

// For "plus" at 13 the table gives "list-add-symbolic", sizedName makes
// "orvo-list-add-13px-symbolic", and that is returned if its picture is in the bundle. Each step
// that can't go on falls back to the table's name, so the result is empty only for a symbol the
// table doesn't know.
std::string iconName(std::string_view symbol, int pixelSize) {
    // Has to come first: it also registers the resources, without which the search for the picture
    // below would find nothing.
    std::string name = iconName(symbol);
    if (name.empty() || pixelSize <= 0 || anyScaledMonitor())
        return name;
    std::string sized = sizedName(name, pixelSize);
    if (sized.empty())
        return name;
    // The file carries ".symbolic.png" after the icon name; the name returned to the caller goes
    // without it, since the theme looks icons up by name alone.
    const std::string picture = sizedIconsPath + sized + ".symbolic.png";
    // Only asks whether the resource exists, without loading it. A size that was never drawn is an
    // ordinary answer here, so no error is collected.
    const bool bundled =
        g_resources_get_info(picture.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr);
    return bundled ? sized : name;
}

std::string iconName(std::string_view symbol) {
    // Runs on every lookup, even for an unknown symbol; after the first time for a theme it ends
    // at the mark, so the cost is small.
    addOwnIcons();
    auto it = table().find(symbol);
    return it == table().end() ? std::string() : std::string(it->second);
}

}  // namespace orvo::SymbolIcons
