#pragma once

// The game's own files: every image and sound it loads, one row each, with its path and what
// the file must be. The asset generator makes each row's file and holds it to its row, the
// game loads the files by these paths, and the asset tests check every row. Free of SDL, so
// the generator reads the very table the game does.

#include <cstddef>

#include "core/glyphs.hpp"

// Sounds are queued as their bytes are, on devices opened for unsigned 8-bit mono samples at
// this rate: every sound file is written so.
constexpr int SOUND_SAMPLE_RATE = 44100;

enum AssetId : int {
    ASSET_FONT_ATLAS,
    ASSET_SHIP,
    ASSET_BULLET,
    ASSET_LARGE_ROCK,
    ASSET_MIDDLE_ROCK,
    ASSET_SMALL_ROCK,
    ASSET_BACKGROUND,
    ASSET_EXPLOSION,
    ASSET_TITLE,
    ASSET_MENU_ICON,
    ASSET_NAME_LABEL,
    ASSET_SHOOT_SOUND,
    ASSET_EXPLOSION_SOUND,
    ASSET_SPAWN_SOUND,
    ASSET_POWERUP_SOUND,
    ASSET_CLICK_SOUND,
    ASSET_MENU_MUSIC,
    ASSET_COUNT
};

enum AssetKind : int {
    ASSET_IMAGE,  // a BMP
    ASSET_EFFECT, // a WAV played by its owner's sound player
    ASSET_MUSIC,  // a WAV played on the menu's own device, under the effects
};

struct AssetFile {
    AssetId id;
    const char *path; // from the game's working folder
    AssetKind kind;
    // An image: its size in pixels; a row of `frames` pictures side by side, each drawn at
    // its own size; opaque (no alpha channel) or see-through.
    int width;
    int height;
    int frames;
    bool opaque;
    // A sound: how long it lasts, in seconds.
    double min_seconds;
    double max_seconds;
};

constexpr AssetFile image_file(AssetId id, const char *path, int width, int height) {
    return {id, path, ASSET_IMAGE, width, height, 1, false, 0, 0};
}
constexpr AssetFile strip_file(AssetId id, const char *path, int frame_width, int frame_height,
                               int frames) {
    return {id, path, ASSET_IMAGE, frame_width * frames, frame_height, frames, false, 0, 0};
}
constexpr AssetFile backdrop_file(AssetId id, const char *path, int width, int height) {
    return {id, path, ASSET_IMAGE, width, height, 1, true, 0, 0};
}
constexpr AssetFile effect_file(AssetId id, const char *path, double min_seconds,
                                double max_seconds) {
    return {id, path, ASSET_EFFECT, 0, 0, 0, false, min_seconds, max_seconds};
}
constexpr AssetFile music_file(AssetId id, const char *path, double min_seconds,
                               double max_seconds) {
    return {id, path, ASSET_MUSIC, 0, 0, 0, false, min_seconds, max_seconds};
}

inline constexpr AssetFile ASSET_FILES[] = {
    strip_file(ASSET_FONT_ATLAS, "assets/font_atlas.bmp", GLYPH_SIZE, GLYPH_SIZE, ACCENT_GLYPH + 1),
    image_file(ASSET_SHIP, "assets/urhajo.bmp", 64, 32),
    image_file(ASSET_BULLET, "assets/bullet.bmp", 16, 8),
    image_file(ASSET_LARGE_ROCK, "assets/asteroid_large.bmp", 64, 64),
    image_file(ASSET_MIDDLE_ROCK, "assets/asteroid_middle.bmp", 46, 41),
    image_file(ASSET_SMALL_ROCK, "assets/asteroid_small.bmp", 23, 24),
    backdrop_file(ASSET_BACKGROUND, "assets/bg.bmp", 1000, 600),
    // Frame k shows for 1 / (k (k + 1)) s of an explosion and frame 0 never: one after the
    // sixth would be shorter than a 20 ms game frame.
    strip_file(ASSET_EXPLOSION, "assets/explosion.bmp", 64, 64, 7),
    image_file(ASSET_TITLE, "assets/title.bmp", 256, 37),
    image_file(ASSET_MENU_ICON, "assets/asteroid_icon.bmp", 200, 200),
    image_file(ASSET_NAME_LABEL, "assets/name_label.bmp", 362, 30),
    effect_file(ASSET_SHOOT_SOUND, "assets/sfx/shoot.wav", 0.05, 0.1),
    effect_file(ASSET_EXPLOSION_SOUND, "assets/sfx/explosion.wav", 0.15, 0.3),
    effect_file(ASSET_SPAWN_SOUND, "assets/sfx/ship_spawn.wav", 0.2, 0.35),
    effect_file(ASSET_POWERUP_SOUND, "assets/sfx/powerup.wav", 0.25, 0.8),
    effect_file(ASSET_CLICK_SOUND, "assets/sfx/uiclick.wav", 0.02, 0.12),
    music_file(ASSET_MENU_MUSIC, "assets/music/stellar_miner.wav", 60.0, 240.0),
};

constexpr bool asset_rows_follow_their_ids() {
    for (size_t i = 0; i < sizeof(ASSET_FILES) / sizeof(ASSET_FILES[0]); ++i)
        if (ASSET_FILES[i].id != static_cast<int>(i))
            return false;
    return true;
}
static_assert(sizeof(ASSET_FILES) / sizeof(ASSET_FILES[0]) == ASSET_COUNT,
              "one row for every AssetId");
static_assert(asset_rows_follow_their_ids(), "the rows stand in the order of their AssetId");

constexpr const AssetFile &asset_file(AssetId id) {
    return ASSET_FILES[id];
}
constexpr const char *asset_path(AssetId id) {
    return ASSET_FILES[id].path;
}
