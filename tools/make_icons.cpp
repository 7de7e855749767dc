// Writes the desktop icons, the ship at the usual hicolor sizes, as
// <output>/icons/hicolor/<N>x<N>/apps/skarnel.png.
// Usage: make_icons <output directory>

#include "assetgen.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>

// Renders the ship afresh for each size and saves it in that size's own folder; a folder that
// cannot be made ends the run at once, while a failed save does not.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    bool ok = true;
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        const std::string size = std::to_string(side) + "x" + std::to_string(side);
        const fs::path folder = fs::path(argv[1]) / "icons" / "hicolor" / size / "apps";
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) {
            std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), error.message().c_str());
            return 1;
        }
        // With ok on the right, one failed size still lets the later ones be written, yet the exit
        // status stays 1.
        ok = gen::save_png(gen::make_ship_icon(side), (folder / "skarnel.png").string()) && ok;
    }
    return ok ? 0 : 1;
}
