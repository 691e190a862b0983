#include "platform/PrivateFolder.h"

#include <glib.h>

namespace orvo {

PrivateFolder::PrivateFolder(const std::string& prefix) {
    // g_dir_make_tmp creates the folder with mode 0700 and fails rather
    // than reuse a folder that already stands under that name.
    const std::string pattern = prefix + "XXXXXX";
    if (gchar* made = g_dir_make_tmp(pattern.c_str(), nullptr)) {
        path_ = made;
        g_free(made);
    }
}

PrivateFolder::~PrivateFolder() {
    if (path_.empty())
        return;
    // remove_all does not follow links out of the folder.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace orvo
