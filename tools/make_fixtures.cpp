// Makes the recorded games kept with the tests (tests/data/recordings/): games played from
// scripted inputs through the game's own input and play step, as its loop plays them, each
// written as the game writes a recording (<name>.skr), with the world after every step of play
// and at the end beside it (<name>.world), as play_recording_to_end writes it for the replay.
// Before writing, it plays each recording back so and fails unless the replay is the game.
//
//   make_fixtures <folder>
//
// tools/remake_fixtures.sh builds and runs it; run it once the rules' number was raised.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/rules.hpp"
#include "play/play_step.hpp"
#include "play/recording.hpp"
#include "play/replay_file.hpp"
#include "play/world_text.hpp"

#include "checker/debugmalloc.hpp"

namespace {

struct Fixture {
    const char *name;
    const char *about;
    int32_t difficulty;
    int games_before;     // games of the same run played before it, from start-up on
    uint32_t longest;     // recorded steps at most (the game cut there, still in play); 0: none
    uint32_t least;       // recorded steps at least
    bool uneven;          // frames of uneven length, a frame of seconds, pauses
    bool every_loss;      // a life lost to a rock of every size before the last
    bool aims;            // turns to the nearest rock and fires, as a player who lasts would
    uint32_t script_seed; // the first seed of its inputs tried
};

const Fixture FIXTURES[] = {
    {"basic_first_game", "the first game after start-up at the basic difficulty", DIFFICULTY_BASIC,
     0, 0, 0, false, false, false, 1},
    {"hard_second_game",
     "the second game of a run at the hard difficulty: it begins with the sequence further on, "
     "the ship's heading and the bullets in flight of the first; uneven frames and pauses",
     DIFFICULTY_HARD, 1, 0, 0, true, false, false, 2},
    {"impossible_every_loss",
     "a game at the impossible difficulty that loses a life to a large, a middle and a small "
     "rock before its last",
     DIFFICULTY_IMPOSSIBLE, 0, 0, 0, false, true, false, 3},
    {"basic_long",
     "five minutes of a game at the basic difficulty that aims at the nearest rock, cut while it "
     "is still played, with uneven frames and pauses",
     DIFFICULTY_BASIC, 0, 50 * 60 * 5, 50 * 60 * 5, true, false, true, 4},
};

// The records of one run of the game, headless: no sprites, no sound.
struct Run {
    Game game{};
    Player player{};
    BulletManager bullets{};
    AsteroidManager field{};
    ScoreManager scores{};

    explicit Run(int32_t difficulty) {
        setup_game(&game);
        game.difficulty = difficulty;
        player.audio.silent = true;
        AsteroidManager no_sprites{};
        setup_asteroid_field_like(&field, &no_sprites, difficulty);
    }
    ~Run() {
        cleanup_bullets(&bullets);
        cleanup_asteroid_manager(&field);
        free_markers(&scores);
    }
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;
    PlayRecords play() { return PlayRecords{&game, &player, &bullets, &field, &scores}; }
};

// One frame's input as the input step would give it, and its length.
struct ScriptedFrame {
    FrameInput input;
    uint32_t ms;
    bool paused;
};

// Held controls that change every few frames, or that aim at the nearest rock, and the pointer
// moved now and then; for an uneven game, frames longer than the budget, one of seconds, and
// pauses (in which the input step reads no steering).
struct Script {
    std::mt19937 rng;
    bool uneven;
    bool aims;
    HeldControls held{};
    int pause_left = 0;

    uint32_t pick(uint32_t count) { return static_cast<uint32_t>(rng() % count); }

    void hold_at_random() {
        held.thrust = pick(10) < 3;
        held.brake = pick(10) == 0;
        held.turn_left = pick(10) < 4;
        held.turn_right = !held.turn_left && pick(10) < 4;
        held.fire = pick(10) < 7;
    }

    // Turns the heading toward the nearest rock and fires all along.
    void hold_aimed(const Run &run) {
        const Player &ship = run.player;
        const Asteroid *nearest = nullptr;
        for (const Asteroid *rock = run.field.asteroids; rock != nullptr; rock = rock->next)
            if (nearest == nullptr || distance_vec2(rock->position, ship.position) <
                                          distance_vec2(nearest->position, ship.position))
                nearest = rock;
        held = HeldControls{};
        held.fire = true;
        if (nearest == nullptr)
            return;
        double toward = std::atan2(nearest->position.y - ship.position.y,
                                   nearest->position.x - ship.position.x) /
                        DEG_TO_RAD;
        double off = std::remainder(toward - ship.angle, 360.0);
        held.turn_left = off < -4;
        held.turn_right = off > 4;
        // Backs away from one that came close.
        held.brake = distance_vec2(nearest->position, ship.position) < 150;
    }

    ScriptedFrame next(uint32_t frame, const Run &run) {
        if (uneven && pause_left == 0 && pick(700) == 0)
            pause_left = 20 + static_cast<int>(pick(40));
        if (pause_left > 0) {
            --pause_left;
            return ScriptedFrame{FrameInput{}, 20, true};
        }
        if (aims)
            hold_aimed(run);
        else if (frame % 9 == 0)
            hold_at_random();
        FrameInput input{INPUT_NONE, 0, 0, held};
        if (pick(40) == 0) {
            input.event = INPUT_MOUSE_MOTION;
            input.mouse_x = static_cast<int32_t>(pick(1000));
            input.mouse_y = static_cast<int32_t>(pick(600));
        }
        uint32_t ms = 20;
        if (uneven)
            ms = frame == 1500 ? 2500 : pick(5) == 0 ? 20 + pick(30) : 20;
        return ScriptedFrame{input, ms, false};
    }
};

struct Lines {
    std::vector<std::string> lines;
};

void add_line(void *user, const char *line) {
    static_cast<Lines *>(user)->lines.push_back(line);
}

// The size of the rock the ship was lost to: the first one on it where it was lost, among the
// rocks as the step left them or, when the last life went and the field was emptied, among
// those before the step, moved as the step moves them.
int lost_to(const Run &run, const std::vector<Asteroid> &before, double dt, bool last) {
    const Player &ship = run.player;
    if (!last) {
        for (const Asteroid *rock = run.field.asteroids; rock != nullptr; rock = rock->next)
            if (overlapping(rock->position, rock->radius, ship.wreck.position, ship.radius))
                return rock->size;
        return 0;
    }
    for (const Asteroid &rock : before) {
        Vec2 moved = add_vec2(rock.position, multiply_vec2(rock.velocity, 2.5 * dt));
        if (overlapping(moved, rock.radius, ship.wreck.position, ship.radius))
            return rock.size;
    }
    return 0;
}

struct Played {
    Lines live;      // the frame lines and the world at the end
    int losses[4]{}; // lives lost, by the size of the rock
    int lives_lost = 0;
};

// One game from the menu's start to its last life (or its cut), as the loop plays it: the
// input step's reading applied to the ship, the frame recorded, then the step of play.
void play_game(Run *run, Script *script, uint32_t longest, Recording *recording, Played *played) {
    change_diff(&run->field, run->game.difficulty);
    reset_score_manager(&run->scores);
    setup_player(&run->player);
    begin_recording(recording, run->game.difficulty, &run->player, &run->bullets, &run->field);
    change_state(&run->game, STATE_PLAYING);
    PlayRecords play = run->play();
    for (uint32_t frame = 0; run->game.state == STATE_PLAYING; ++frame) {
        ScriptedFrame scripted = script->next(frame, *run);
        double dt = frame_seconds(0, scripted.ms);
        apply_frame_input(&run->player, &run->game, scripted.input);
        uint32_t recorded = recording->step_count;
        record_step(recording, ReplayStep{dt, scripted.input, !scripted.paused});
        if (scripted.paused)
            continue;
        std::vector<Asteroid> before;
        for (const Asteroid *rock = run->field.asteroids; rock != nullptr; rock = rock->next)
            before.push_back(*rock);
        PlayOutcome outcome = step_play(play, dt);
        if (recording->step_count > recorded) {
            char line[48];
            format_frame_line(recording->step_count - 1, world_digest(play), line, sizeof line);
            played->live.lines.push_back(line);
        }
        if (outcome.ship_lost) {
            ++played->losses[lost_to(*run, before, dt, outcome.last_life_lost)];
            ++played->lives_lost;
        }
        if (longest > 0 && recording->step_count >= longest)
            break;
    }
    end_recording(recording, run->scores.score);
    write_world(play, add_line, &played->live);
}

bool every_size_lost_to(const Played &played) {
    return played.losses[ASTEROID_LARGE] > 0 && played.losses[ASTEROID_MIDDLE] > 0 &&
           played.losses[ASTEROID_SMALL] > 0;
}

// The fixture's game with the inputs of `seed`, after the run's earlier games.
bool play_fixture(const Fixture &fixture, uint32_t seed, Recording *recording, Played *played) {
    Run run(fixture.difficulty);
    Script script{std::mt19937(seed), fixture.uneven, fixture.aims};
    for (int i = 0; i < fixture.games_before; ++i) {
        Recording earlier{};
        Played unused;
        play_game(&run, &script, 0, &earlier, &unused);
        free_recording(&earlier);
    }
    play_game(&run, &script, fixture.longest, recording, played);
    return !recording->failed && recording->step_count >= fixture.least &&
           (!fixture.every_loss || every_size_lost_to(*played));
}

bool write_block(void *user, const uint8_t *bytes, size_t size) {
    return fwrite(bytes, 1, size, static_cast<FILE *>(user)) == size;
}

bool write_file(const std::string &path, const Recording &recording) {
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = write_recording(&recording, write_block, file);
    return fclose(file) == 0 && written;
}

bool write_world_file(const std::string &path, const Fixture &fixture, uint32_t seed,
                      const Lines &world) {
    FILE *file = fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    fprintf(file, "# %s: %s.\n", fixture.name, fixture.about);
    fprintf(file,
            "# Made by tools/make_fixtures (inputs of seed %u) under the rules' number %u: the\n"
            "# world after every step of play (its index in the recording and a digest of the\n"
            "# lines below), then at the end.\n",
            seed, RULES_NUMBER);
    for (const std::string &line : world.lines)
        fprintf(file, "%s\n", line.c_str());
    return fclose(file) == 0;
}

// The recording read back from its file and played as the replay plays it: the same lines.
bool replay_is_the_game(const std::string &path, const Lines &live) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    rewind(file);
    Recording read{};
    bool same = size > 0 &&
                read_recording_file(fileno(file), static_cast<size_t>(size), &read) == REPLAY_OK;
    fclose(file);
    Lines replayed;
    same = same && play_recording_to_end(read, add_line, &replayed);
    free_recording(&read);
    for (size_t i = 0; same && i < live.lines.size(); ++i)
        if (i >= replayed.lines.size() || replayed.lines[i] != live.lines[i]) {
            fprintf(stderr, "the game: %s\nthe replay: %s\n", live.lines[i].c_str(),
                    i < replayed.lines.size() ? replayed.lines[i].c_str() : "(nothing)");
            return false;
        }
    return same && replayed.lines.size() == live.lines.size();
}

bool make_fixture(const Fixture &fixture, const std::string &folder) {
    const uint32_t tries = 2000;
    for (uint32_t seed = fixture.script_seed; seed < fixture.script_seed + tries; ++seed) {
        Recording recording{};
        Played played;
        bool fits = play_fixture(fixture, seed, &recording, &played);
        std::string base = folder + "/" + fixture.name;
        bool made = fits && write_file(base + ".skr", recording) &&
                    write_world_file(base + ".world", fixture, seed, played.live);
        if (made && !replay_is_the_game(base + ".skr", played.live)) {
            fprintf(stderr, "%s: the replay parts from the game it recorded\n", fixture.name);
            free_recording(&recording);
            return false;
        }
        if (made)
            printf("%s: seed %u, %u steps, score %d, lives lost %d (to a large rock %d, a middle "
                   "one %d, a small one %d)\n",
                   fixture.name, seed, recording.step_count, recording.final_score,
                   played.lives_lost, played.losses[ASTEROID_LARGE], played.losses[ASTEROID_MIDDLE],
                   played.losses[ASTEROID_SMALL]);
        free_recording(&recording);
        if (made)
            return true;
        if (fits) {
            fprintf(stderr, "%s: could not write into %s\n", fixture.name, folder.c_str());
            return false;
        }
    }
    fprintf(stderr, "%s: no inputs of %u seeds play such a game\n", fixture.name, tries);
    return false;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_fixtures <folder>\n");
        return 2;
    }
    bool all = true;
    for (const Fixture &fixture : FIXTURES)
        all = make_fixture(fixture, argv[1]) && all;
    return all ? 0 : 1;
}
