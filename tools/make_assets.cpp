// Writes every file of the game's asset manifest under <output>/, each made by its one maker
// and held to its row: an image of another size, or a sound of another length, fails the
// build instead of reaching the game. The paths the build expects, when given, must be the
// manifest's, in its order.
// Usage: make_assets <output directory> [<path>...]

#include "assetgen.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

namespace fs = std::filesystem;

// The maker of the id among `makers`, counting every one found.
template <typename Maker>
const Maker *maker_of(const std::vector<Maker> &makers, AssetId id, int *found) {
    const Maker *maker = nullptr;
    for (const Maker &candidate : makers)
        if (candidate.id == id) {
            maker = &candidate;
            ++*found;
        }
    return maker;
}

bool write_image(const AssetFile &file, const gen::ImageMaker &maker, const std::string &path) {
    const gen::Image image = maker.make(file);
    if (image.w != file.width || image.h != file.height) {
        std::fprintf(stderr, "%s: made %d x %d, the manifest says %d x %d\n", file.path, image.w,
                     image.h, file.width, file.height);
        return false;
    }
    return gen::save_bmp(image, path, file.opaque);
}

bool write_sound(const AssetFile &file, const gen::SoundMaker &maker, const std::string &path) {
    const std::vector<double> samples = maker.make();
    const double seconds = static_cast<double>(samples.size()) / SOUND_SAMPLE_RATE;
    if (seconds < file.min_seconds || seconds > file.max_seconds) {
        std::fprintf(stderr, "%s: made %.3f s, the manifest says %.3f to %.3f s\n", file.path,
                     seconds, file.min_seconds, file.max_seconds);
        return false;
    }
    return gen::save_wav_u8(samples, path, maker.dither_seed);
}

bool write_asset(const AssetFile &file, const std::vector<gen::ImageMaker> &images,
                 const std::vector<gen::SoundMaker> &sounds, const fs::path &output) {
    int found = 0;
    const gen::ImageMaker *image = maker_of(images, file.id, &found);
    const gen::SoundMaker *sound = maker_of(sounds, file.id, &found);
    if (found != 1 || (file.kind == ASSET_IMAGE) != (image != nullptr)) {
        std::fprintf(stderr, "%s: %d makers, where one %s maker is wanted\n", file.path, found,
                     file.kind == ASSET_IMAGE ? "image" : "sound");
        return false;
    }
    const fs::path path = output / file.path;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", path.parent_path().c_str(),
                     error.message().c_str());
        return false;
    }
    return image != nullptr ? write_image(file, *image, path.string())
                            : write_sound(file, *sound, path.string());
}

// The build's list, read from the manifest's text, against the manifest itself.
bool same_paths(int count, char **paths) {
    bool same = count == ASSET_COUNT;
    for (int i = 0; same && i < count; ++i)
        same = std::strcmp(paths[i], ASSET_FILES[i].path) == 0;
    if (!same)
        std::fprintf(stderr, "the build's list of generated files is not the manifest's\n");
    return same;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output directory> [<path>...]\n", argv[0]);
        return 2;
    }
    if (argc > 2 && !same_paths(argc - 2, argv + 2))
        return 1;
    std::vector<gen::ImageMaker> images = gen::font_makers();
    for (gen::ImageMaker &maker : gen::sprite_makers())
        images.push_back(std::move(maker));
    const std::vector<gen::SoundMaker> sounds = gen::sound_makers();
    bool ok = true;
    for (const AssetFile &file : ASSET_FILES)
        ok = write_asset(file, images, sounds, argv[1]) && ok;
    return ok ? 0 : 1;
}
