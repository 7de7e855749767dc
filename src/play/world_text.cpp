/*
 * Writes a game's state as lines of text and boils them down to a digest, so that two plays of one
 * recording can be compared. write_world sends each line to a callback: hash_line folds it into a
 * digest, print_line prints it. play_recording_to_end drives a replay, giving one digest line for
 * each step played and the full text once at the end. Wording, order and number format are all
 * part of what is compared, so changing them changes the digests.
 */
#include "play/world_text.hpp"

#include <cstring>

#include "play/replayed_game.hpp"

#include "checker/debugmalloc.hpp"

namespace {

constexpr uint32_t FNV_OFFSET = 2166136261u;
constexpr uint32_t FNV_PRIME = 16777619u;
// A line's room: the longest, a rock's, holds six doubles of at most 24 characters each.
constexpr size_t LINE_ROOM = 256;

// C's %a for a double, as glibc writes it: "0x1.8p+1", "-0x0p+0", "0x0.0000000000001p-1022",
// "inf", "nan"; what strtod reads back to the same bits.
void format_double(double value, char *out, size_t room) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    // Taken from the sign bit, not from value < 0, so that -0.0 keeps its minus.
    const char *sign = bits >> 63 ? "-" : "";
    int exponent_bits = static_cast<int>((bits >> 52) & 0x7ff);
    uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (exponent_bits == 0x7ff) {
        snprintf(out, room, "%s", fraction != 0 ? "nan" : bits >> 63 ? "-inf" : "inf");
        return;
    }
    if (exponent_bits == 0 && fraction == 0) {
        snprintf(out, room, "%s0x0p+0", sign);
        return;
    }
    // For 3.0 the exponent bits are 1024 and only the fraction's top bit is set: lead 1, exponent
    // 1, digits 8000000000000 cut to 8, giving 0x1.8p+1. Subnormals have no implied leading one
    // and share the exponent -1022.
    int lead = exponent_bits == 0 ? 0 : 1;
    int exponent = exponent_bits == 0 ? -1022 : exponent_bits - 1023;
    char digits[14];
    snprintf(digits, sizeof digits, "%013llx", static_cast<unsigned long long>(fraction));
    size_t length = 13;
    // A fraction of zero loses all its digits; the point is then left out too, as in 0x1p-1 for
    // 0.5.
    while (length > 0 && digits[length - 1] == '0')
        --length;
    digits[length] = '\0';
    snprintf(out, room, "%s0x%d%s%s%s%d", sign, lead, length > 0 ? "." : "", digits,
             exponent >= 0 ? "p+" : "p", exponent);
}

// Builds one line of words and numbers.
struct Line {
    char text[LINE_ROOM];
    size_t used = 0;
    Line &word(const char *word) {
        int written = snprintf(text + used, LINE_ROOM - used, "%s%s", used > 0 ? " " : "", word);
        size_t end = used + (written > 0 ? static_cast<size_t>(written) : 0);
        // snprintf returns the length it wanted, which can exceed the room. With `used` held at
        // the last byte, a further word gets a room of 1 and can write only the terminator.
        used = end < LINE_ROOM ? end : LINE_ROOM - 1;
        return *this;
    }
    Line &number(long long value) {
        char field[24];
        snprintf(field, sizeof field, "%lld", value);
        return word(field);
    }
    Line &real(double value) {
        char field[32];
        format_double(value, field, sizeof field);
        return word(field);
    }
    Line &point(Vec2 value) { return real(value.x).real(value.y); }
};

void write_ship(const Player &ship, WorldLine line, void *user) {
    Line out;
    out.word("ship").point(ship.position);
    out.word("heading").real(ship.angle).word("speed").real(ship.speed);
    out.word("thrust").real(ship.acceleration).word("cooldown").real(ship.shoot_cooldown);
    out.word("protection").real(ship.invincibility).word("radius").real(ship.radius);
    out.word("lost").number(ship.dead);
    // Where an earlier loss was is nothing once its wreck burnt out.
    if (ship.wreck.timer > 0)
        out.word("wreck").point(ship.wreck.position).word("burning").real(ship.wreck.timer);
    line(user, out.text);
}

struct Hash {
    uint32_t value = FNV_OFFSET;
};

void hash_line(void *user, const char *line) {
    Hash *hash = static_cast<Hash *>(user);
    // Exclusive-or before multiplying is the 1a order. The cast makes the result the same whether
    // char is signed or not, and the unsigned product wraps by definition.
    for (const char *c = line; *c != '\0'; ++c)
        hash->value = (hash->value ^ static_cast<uint8_t>(*c)) * FNV_PRIME;
    // Mixing in a line end makes the boundaries count: "ab", "c" is different input from "a",
    // "bc".
    hash->value = (hash->value ^ '\n') * FNV_PRIME;
}

void print_line(void *user, const char *line) {
    fprintf(static_cast<FILE *>(user), "%s\n", line);
}

} // namespace

// The five records must not be null; the explosion manager may be. Lists are written as linked, so
// the same rocks in another order give another text.
void write_world(const PlayRecords &play, WorldLine line, void *user) {
    Line totals;
    totals.word("score").number(play.scores->score).word("lives").number(play.player->lives);
    totals.word("extra").number(play.scores->bonus_count).word("state").number(play.game->state);
    line(user, totals.text);
    write_ship(*play.player, line, user);
    const AsteroidManager &field = *play.asteroids;
    Line spawner;
    spawner.word("spawner").real(field.spawn_timer).word("every").real(field.spawn_interval);
    line(user, spawner.text);
    for (const Asteroid *rock = field.asteroids; rock != nullptr; rock = rock->next) {
        Line out;
        out.word("rock").number(rock->size).point(rock->position).word("moving");
        out.point(rock->velocity).word("turned").real(rock->angle).word("radius");
        out.real(rock->radius).word("hit").number(rock->hit);
        line(user, out.text);
    }
    for (const Bullet *bullet = play.bullets->bullets; bullet != nullptr; bullet = bullet->next) {
        Line out;
        out.word("bullet").point(bullet->position).word("moving").point(bullet->velocity);
        out.word("turned").real(bullet->angle).word("hit").number(bullet->hit);
        line(user, out.text);
    }
    if (field.explosion_manager != nullptr)
        for (const AsteroidExplosion *explosion = field.explosion_manager->explosions;
             explosion != nullptr; explosion = explosion->next) {
            Line out;
            out.word("explosion").point(explosion->position).word("timer").real(explosion->timer);
            line(user, out.text);
        }
    for (const ScoreMarker *marker = play.scores->markers; marker != nullptr;
         marker = marker->next) {
        Line out;
        out.word("marker").word(marker->label->text).point(marker->label->position);
        out.word("spread").point(marker->spread).word("timer").real(marker->timer);
        line(user, out.text);
    }
}

uint32_t world_digest(const PlayRecords &play) {
    Hash hash;
    write_world(play, hash_line, &hash);
    return hash.value;
}

void format_frame_line(uint32_t step, uint32_t digest, char *out, size_t room) {
    snprintf(out, room, "frame %u %08x", step, digest);
}

bool play_recording_to_end(const Recording &recording, WorldLine line, void *user) {
    Game game{};
    Player player{};
    BulletManager bullets{};
    AsteroidManager asteroids{};
    ScoreManager scores{};
    PlayRecords own{&game, &player, &bullets, &asteroids, &scores};
    // Nothing to draw with and nothing to sound through.
    Player no_ship{};
    no_ship.audio.silent = true;
    BulletManager no_bullets{};
    AsteroidManager no_field{};
    ScoreManager no_scores{};
    PlayRecords looks{&game, &no_ship, &no_bullets, &no_field, &no_scores};
    bool made = begin_replayed_game(own, recording, looks);
    PlayOutcome outcome{};
    // As the replay screen does, it ends with the last life.
    for (uint32_t next = 0;
         made && !outcome.last_life_lost && play_recorded_step(own, recording, &next, &outcome);) {
        char frame[48];
        // The step call has moved `next` past the step it played, so next - 1 is its index. The
        // step that loses the last life still gets its line, since the loop tests for that only
        // before playing another.
        format_frame_line(next - 1, world_digest(own), frame, sizeof frame);
        line(user, frame);
    }
    // The closing text reads the replay's own records, so it has to be written before they are
    // released.
    if (made)
        write_world(own, line, user);
    // Runs even when the setup failed, since part of the records may have been made by then.
    release_replayed_game(own);
    return made;
}

bool print_recording_to_end(const Recording &recording, FILE *out) {
    // print_line casts its user pointer back to a FILE, so these two arguments belong together.
    return play_recording_to_end(recording, print_line, out);
}
