#include "platform/SymbolIcons.h"

#include <unordered_map>

namespace orvo::SymbolIcons {
namespace {

const std::unordered_map<std::string_view, std::string_view>& table() {
    // Symbols of the window chrome and its menus, mapped to the closest icon of
    // the Adwaita theme that every GTK installation carries.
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
        {"globe", "web-browser-symbolic"},
        {"doc", "text-x-generic-symbolic"},
        {"book.closed", "user-bookmarks-symbolic"},
        {"book", "user-bookmarks-symbolic"},
        {"book.fill", "user-bookmarks-symbolic"},
        {"star", "non-starred-symbolic"},
        {"star.fill", "starred-symbolic"},
        {"camera.fill", "camera-web-symbolic"},
        {"mic.fill", "audio-input-microphone-symbolic"},
        {"video", "camera-web-symbolic"},
        {"mic", "audio-input-microphone-symbolic"},
        {"folder.fill", "folder-symbolic"},
        {"person.fill", "avatar-default-symbolic"},
        {"house.fill", "go-home-symbolic"},
        {"key.fill", "dialog-password-symbolic"},
        {"square.grid.2x2.fill", "view-grid-symbolic"},
        {"eye.slash.fill", "view-conceal-symbolic"},
        {"tray.full.fill", "mail-send-receive-symbolic"},
        {"envelope.fill", "mail-unread-symbolic"},
        {"music.note", "emblem-music-symbolic"},
        {"heart.fill", "emblem-favorite-symbolic"},
    };
    return icons;
}

}  // namespace

std::string iconName(std::string_view symbol) {
    auto it = table().find(symbol);
    return it == table().end() ? std::string() : std::string(it->second);
}

}  // namespace orvo::SymbolIcons
