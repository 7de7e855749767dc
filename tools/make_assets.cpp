// Writes every image and sound the game loads into <output>/assets/...
// Usage: make_assets <output directory>

#include "assetgen.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>

// Makes the sfx and music folders, then runs the font, sprite and sound generators on the same
// assets path, returning 1 if any step fails.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path assets = fs::path(argv[1]) / "assets";
    std::error_code error;
    for (const char *sub : {"sfx", "music"}) {
        fs::create_directories(assets / sub, error);
        // A folder that already exists leaves error clear, so a rerun passes.
        if (error) {
            std::fprintf(stderr, "cannot create %s: %s\n", (assets / sub).c_str(),
                         error.message().c_str());
            return 1;
        }
    }
    const std::string dir = assets.string();
    bool ok = gen::make_font_assets(dir);
    // The call stands before && ok, so it runs even after an earlier failure.
    ok = gen::make_sprite_assets(dir) && ok;
    ok = gen::make_sound_assets(dir) && ok;
    return ok ? 0 : 1;
}
