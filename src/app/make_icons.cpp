// Writes the application's icon into an icon theme folder at build time:
// make_icons OUTPUT_FOLDER (makes OUTPUT_FOLDER/hicolor/...). Needs no display.

#include <cstdio>

#include "app/AppIcon.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons OUTPUT_FOLDER\n");
        return 2;
    }
    if (!orvo::AppIcon::writeThemeFiles(argv[1])) {
        std::fprintf(stderr, "make_icons: could not write the icons under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
