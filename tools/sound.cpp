// Sound effects and the menu music, synthesised sample by sample. The game queues the bytes
// unconverted, so everything is written as unsigned 8-bit mono at 44100 Hz, below full scale,
// free of offset, and starts and ends on silence (128) with short fades so nothing clicks.

#include "assetgen.hpp"

#include <algorithm>
#include <array>

namespace gen {

namespace {

constexpr double SR = SAMPLE_RATE;
using Buffer = std::vector<double>;

Buffer silence(double seconds) {
    return Buffer(static_cast<size_t>(seconds * SR + 0.5), 0.0);
}

double midi_hz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// A single-cycle waveform read with linear interpolation: cheap enough for the long piece.
class Wavetable {
  public:
    explicit Wavetable(const std::vector<double> &harmonics) {
        for (size_t i = 0; i < SIZE; ++i) {
            double v = 0;
            for (size_t h = 0; h < harmonics.size(); ++h)
                v += harmonics[h] * std::sin(2 * PI * (h + 1) * i / SIZE);
            table_[i] = v;
        }
        double peak = 0;
        for (double v : table_)
            peak = std::max(peak, std::fabs(v));
        for (double &v : table_)
            v /= peak;
    }
    // phase in cycles
    double operator()(double phase) const {
        double p = (phase - std::floor(phase)) * SIZE;
        size_t i = static_cast<size_t>(p);
        double f = p - i;
        return table_[i % SIZE] * (1 - f) + table_[(i + 1) % SIZE] * f;
    }

  private:
    static constexpr size_t SIZE = 2048;
    std::array<double, SIZE> table_{};
};

// Band-limited pulse (polyBLEP): a square without the aliasing whine of a naive one.
struct Pulse {
    double phase = 0;
    static double blep(double t, double dt) {
        if (t < dt) {
            t /= dt;
            return t + t - t * t - 1.0;
        }
        if (t > 1.0 - dt) {
            t = (t - 1.0) / dt;
            return t * t + t + t + 1.0;
        }
        return 0.0;
    }
    double operator()(double freq, double duty) {
        double dt = freq / SR;
        double v = phase < duty ? 1.0 : -1.0;
        v += blep(phase, dt);
        double falling = phase - duty;
        if (falling < 0)
            falling += 1.0;
        v -= blep(falling, dt);
        phase += dt;
        phase -= std::floor(phase);
        return v;
    }
};

// One-pole low-pass whose cutoff may change every sample.
struct LowPass {
    double y = 0;
    double operator()(double x, double cutoff) {
        double a = 1.0 - std::exp(-2 * PI * cutoff / SR);
        y += a * (x - y);
        return y;
    }
};

// State-variable filter (Chamberlin), for resonant noise colouring.
struct Svf {
    double low = 0, band = 0;
    double operator()(double x, double cutoff, double q) {
        double f = 2 * std::sin(PI * std::min(cutoff, SR / 6) / SR);
        low += f * band;
        double high = x - low - q * band;
        band += f * high;
        return low;
    }
};

// Second-order high-pass (RBJ biquad, Q 0.707): sheds the bass small speakers cannot play.
struct HighPass {
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    explicit HighPass(double cutoff) {
        double w = 2 * PI * cutoff / SR, alpha = std::sin(w) / (2 * 0.7071), c = std::cos(w);
        double a0 = 1 + alpha;
        b0 = (1 + c) / 2 / a0;
        b1 = -(1 + c) / a0;
        b2 = b0;
        a1 = -2 * c / a0;
        a2 = (1 - alpha) / a0;
    }
    double operator()(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The levels, for sounds that can play at once on separate devices: the music, one of the
// ship's effects (the ship's device plays one at a time) and a button's click (a click on
// START and the first shot of a game held down with it come together). The sound server adds
// them up, so their peaks together stay under full scale, with room for the dither's few
// steps: 0.23 + 0.43 + 0.21 = 0.87. Every effect is brought to about one loudness (its RMS),
// a little over or under as it matters in play, and the music sits 7 dB and more under them.
constexpr double MUSIC_PEAK = 0.23;
constexpr double SHIP_EFFECT_PEAK = 0.43;
constexpr double CLICK_PEAK = 0.21;
constexpr double EFFECT_LOUDNESS_DB = -16.0;

// Takes out any offset (weighted by the fades, so the ends stay at rest) and fades the ends in
// and out. An offset would thump each time a sound starts and stops on a device that plays
// them in turn.
void settle(Buffer &b, double fade_in, double fade_out) {
    const size_t n = b.size();
    HighPass dc_block(12.0);
    for (double &v : b)
        v = dc_block(v);
    const size_t in = std::max<size_t>(1, static_cast<size_t>(fade_in * SR));
    const size_t out = std::max<size_t>(1, static_cast<size_t>(fade_out * SR));
    Buffer gain(n, 1.0);
    for (size_t i = 0; i < n; ++i) {
        if (i < in)
            gain[i] *= 0.5 - 0.5 * std::cos(PI * i / in);
        if (i + out >= n)
            gain[i] *= 0.5 - 0.5 * std::cos(PI * (n - 1 - i) / out);
        b[i] *= gain[i];
    }
    double sum = 0, gain_sum = 0;
    for (size_t i = 0; i < n; ++i) {
        sum += b[i];
        gain_sum += gain[i];
    }
    if (gain_sum > 0)
        for (size_t i = 0; i < n; ++i)
            b[i] -= sum / gain_sum * gain[i];
}

double peak_of(const Buffer &b) {
    double m = 0;
    for (double v : b)
        m = std::max(m, std::fabs(v));
    return m;
}

double rms_of(const Buffer &b) {
    double sum = 0;
    for (double v : b)
        sum += v * v;
    return b.empty() ? 0 : std::sqrt(sum / b.size());
}

void scale_by(Buffer &b, double k) {
    for (double &v : b)
        v *= k;
}

// A look-ahead limiter: each sample's gain is the least any sample within 1.5 ms of it needs
// to stay under the ceiling, averaged over the same span, so the gain moves smoothly and never
// lets a sample over.
void limit_peaks(Buffer &b, double ceiling) {
    const size_t n = b.size();
    const size_t reach = static_cast<size_t>(0.0015 * SR);
    Buffer needed(n), least(n), smooth(n);
    for (size_t i = 0; i < n; ++i)
        needed[i] = std::fabs(b[i]) > ceiling ? ceiling / std::fabs(b[i]) : 1.0;
    for (size_t i = 0; i < n; ++i) {
        double g = 1.0;
        for (size_t j = i >= reach ? i - reach : 0; j < n && j <= i + reach; ++j)
            g = std::min(g, needed[j]);
        least[i] = g;
    }
    for (size_t i = 0; i < n; ++i) {
        double sum = 0;
        size_t count = 0;
        for (size_t j = i >= reach ? i - reach : 0; j < n && j <= i + reach; ++j, ++count)
            sum += least[j];
        smooth[i] = sum / count;
    }
    for (size_t i = 0; i < n; ++i)
        b[i] *= std::min(smooth[i], needed[i]);
}

void silent_ends(Buffer &b) {
    if (b.empty())
        return;
    b.front() = 0.0;
    b.back() = 0.0;
}

// The music: settled, its peak brought to `peak`.
void finish(Buffer &b, double peak, double fade_in, double fade_out) {
    if (b.empty())
        return;
    settle(b, fade_in, fade_out);
    double m = peak_of(b);
    if (m > 0)
        scale_by(b, peak / m);
    silent_ends(b);
}

// An effect: settled, brought to `loudness_db` (RMS over its length) with no peak over
// `ceiling`. Raising the level and limiting it in turn settles on both.
void finish_effect(Buffer &b, double loudness_db, double ceiling, double fade_in, double fade_out) {
    if (b.empty())
        return;
    settle(b, fade_in, fade_out);
    const double wanted = std::pow(10.0, loudness_db / 20);
    for (int round = 0; round < 6 && rms_of(b) > 0; ++round) {
        scale_by(b, wanted / rms_of(b));
        limit_peaks(b, ceiling);
    }
    silent_ends(b);
}

// ---------------------------------------------------------------- effects

// Short, since the ship's device plays its sounds one after another. Shots come twice a
// second, so they sit a little under the other effects.
Buffer make_shoot() {
    Buffer b = silence(0.09);
    LowPass lp;
    Pulse pulse;
    double sub = 0;
    Rng rng(11);
    const double duty = 0.3;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = i / SR;
        // Fast downward sweep: the classic "pew".
        double f = 1700.0 * std::exp(-t * 28.0) + 300.0;
        sub += f * 0.5 / SR;
        // The pulse's own offset (a 30 % duty averages -0.4) taken out at the source.
        double sq = pulse(f, duty) - (2 * duty - 1);
        double tone = 0.55 * sq + 0.45 * std::sin(2 * PI * sub);
        double noise = (rng.uniform() * 2 - 1) * std::exp(-t * 90.0) * 0.4;
        double env = std::exp(-t * 14.0);
        b[i] = std::tanh(1.5 * lp(tone + noise, 5600.0 * std::exp(-t * 14.0) + 900.0) * env);
    }
    finish_effect(b, EFFECT_LOUDNESS_DB - 0.5, SHIP_EFFECT_PEAK, 0.002, 0.015);
    return b;
}

// A blast with weight: a deep thump (a sine falling from 150 to 50 Hz, driven into warm
// overtones that small speakers still play) under a crack and a burst of filtered noise that
// closes down as it dies away. A shot right after it cuts it to about 80 ms on the ship's
// device, so the thump and most of the blast come in those first 80 ms.
Buffer make_explosion() {
    Buffer b = silence(0.28);
    Rng rng(22);
    Svf body;
    LowPass grit, rumble;
    double thump_phase = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = i / SR;
        double white = rng.uniform() * 2 - 1;
        double cut = 3800.0 * std::exp(-t * 12.0) + 400.0;
        double burst = body(white, cut, 0.6) * std::exp(-t * 9.0);
        // Crackle: sparse loud grains of noise.
        double grain = rng.uniform() < 0.08 ? white * 1.6 : 0.0;
        double crackle = grit(grain, 2500.0) * std::exp(-t * 16.0);
        double crack = white * std::exp(-t * 120.0) * 0.6;
        thump_phase += (100.0 * std::exp(-t * 30.0) + 50.0) / SR;
        double thump_env = smoothstep(0.0, 0.004, t) * std::exp(-t * 9.0);
        double thump = std::tanh(2.2 * std::sin(2 * PI * thump_phase)) * thump_env;
        // Low noise rolling under the thump as the blast dies away.
        double roll = rumble(white, 180.0) * std::exp(-t * 7.0);
        b[i] = std::tanh(1.4 * (burst * 1.6 + crackle + crack + 0.6 * thump + roll));
    }
    finish_effect(b, EFFECT_LOUDNESS_DB + 1.0, SHIP_EFFECT_PEAK, 0.001, 0.08);
    return b;
}

// Played at every lost life: first the hit (a metallic crunch), then the ship shimmering back
// into being (glassy partials that swell and climb, with a sprinkle of high pings).
Buffer make_ship_spawn() {
    Buffer b = silence(0.34);
    Rng rng(33);
    Svf crunch;
    double thud_phase = 0;
    const std::array<double, 4> clank_hz = {310.0, 587.0, 943.0, 1471.0};
    const Wavetable glass({1.0, 0.0, 0.35, 0.0, 0.15});
    std::array<double, 4> phase{};
    const std::array<double, 4> ratio = {1.0, 1.5, 2.0, 3.01};
    double ping_phase = 0, ping_env = 0, ping_f = 3000;
    const double shimmer_start = 0.085;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = i / SR;
        // The hit.
        double white = rng.uniform() * 2 - 1;
        double hit = crunch(white, 2600.0 * std::exp(-t * 20.0) + 400.0, 0.5) * 1.6;
        double clank = 0;
        for (size_t k = 0; k < clank_hz.size(); ++k)
            clank += std::sin(2 * PI * clank_hz[k] * t) * std::exp(-t * (30.0 + 8.0 * k)) /
                     (1.0 + 0.5 * k);
        thud_phase += (200.0 * std::exp(-t * 25.0) + 90.0) / SR;
        double thud = std::sin(2 * PI * thud_phase);
        double v =
            std::tanh((hit * std::exp(-t * 38.0) + 0.8 * clank + thud * std::exp(-t * 30.0)) * 1.5);
        // The shimmer: two octaves up in a quarter of a second.
        double ts = t - shimmer_start;
        if (ts > 0) {
            double rise = std::pow(2.0, 2.0 * ts / 0.25);
            double s = 0;
            for (size_t k = 0; k < phase.size(); ++k) {
                phase[k] += 330.0 * rise * ratio[k] * (1.0 + 0.003 * k) / SR;
                s += glass(phase[k]) / (1.0 + k * 0.8);
            }
            s *= 0.7 + 0.3 * std::sin(2 * PI * (18.0 + 40.0 * ts) * ts);
            if (i % 1500 == 0) {
                ping_env = 1.0;
                ping_f = rng.range(2600.0, 4200.0) * (0.9 + 2 * ts);
            }
            ping_phase += ping_f / SR;
            ping_env *= 0.9992;
            s += 0.3 * std::sin(2 * PI * ping_phase) * ping_env;
            double env = smoothstep(0.0, 0.05, ts) * (1.0 - smoothstep(0.17, 0.255, ts));
            v += 0.6 * s * env;
        }
        b[i] = v;
    }
    finish_effect(b, EFFECT_LOUDNESS_DB, SHIP_EFFECT_PEAK, 0.001, 0.02);
    return b;
}

Buffer make_powerup() {
    Buffer b = silence(0.52);
    // A bright major arpeggio climbing an octave and a third, each note a bell-like chime that
    // rings on under the next.
    const std::array<double, 5> notes = {69, 73, 76, 81, 85};
    const Wavetable chime({1.0, 0.5, 0.3, 0.22, 0.1, 0.06});
    const double step = 0.07;
    for (size_t n = 0; n < notes.size(); ++n) {
        const double f = midi_hz(notes[n]);
        const double start = n * step;
        const bool last = n + 1 == notes.size();
        const double length = last ? 0.52 - start : step * 2.5;
        for (size_t i = static_cast<size_t>(start * SR);
             i < b.size() && i < static_cast<size_t>((start + length) * SR); ++i) {
            double t = i / SR - start;
            double tone = chime(f * t) + 0.35 * std::sin(2 * PI * 2.0 * f * t * 1.001);
            double env = smoothstep(0.0, 0.004, t) * std::exp(-t * (last ? 4.0 : 8.0));
            b[i] += tone * env * 0.6;
        }
    }
    // Short echo for sparkle.
    const size_t d = static_cast<size_t>(0.06 * SR);
    for (size_t i = d; i < b.size(); ++i)
        b[i] += 0.3 * b[i - d];
    for (double &v : b)
        v = std::tanh(1.2 * v);
    finish_effect(b, EFFECT_LOUDNESS_DB, SHIP_EFFECT_PEAK, 0.002, 0.05);
    return b;
}

// A short bright blip of even strength, the softest of the effects: it plays beside the
// others on a device of its own, so its peak is the lowest of all.
Buffer make_uiclick() {
    Buffer b = silence(0.05);
    double phase = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = i / SR;
        phase += (1300.0 * std::exp(-t * 30.0) + 700.0) / SR;
        double env = smoothstep(0.0, 0.0015, t) * (1.0 - smoothstep(0.02, 0.05, t));
        b[i] = std::tanh(2.5 * std::sin(2 * PI * phase)) * env;
    }
    finish_effect(b, EFFECT_LOUDNESS_DB - 1.0, CLICK_PEAK, 0.0015, 0.01);
    return b;
}

// ---------------------------------------------------------------- music

constexpr double BPM = 88.0;
constexpr double BEAT = 60.0 / BPM;
constexpr double BAR = 4 * BEAT;

struct Chord {
    int bass;               // MIDI note of the root, low octave
    std::array<int, 4> pad; // voicing of the pad
};

const Chord AM = {45, {57, 60, 64, 71}};
const Chord FM = {41, {53, 57, 60, 64}};
const Chord CM = {48, {55, 60, 64, 71}};
const Chord GM = {43, {55, 59, 62, 69}};
const Chord E7 = {40, {52, 56, 59, 62}};
const Chord DM = {38, {50, 53, 57, 60}};

struct Note {
    double beat, length;
    int midi;
};

struct Section {
    std::vector<Chord> chords;
    std::vector<Note> melody; // beats from the section start
    bool bass, arp, drums;
    double arp_level;
};

std::vector<Note> bars(std::initializer_list<std::vector<Note>> list) {
    std::vector<Note> all;
    int bar = 0;
    for (const auto &b : list) {
        for (Note n : b) {
            n.beat += 4 * bar;
            all.push_back(n);
        }
        ++bar;
    }
    return all;
}

std::vector<Section> arrangement() {
    const std::vector<Note> theme = bars({
        {{0, 1, 69}, {1, 1, 72}, {2, 2, 76}},
        {{0, 1.5, 77}, {1.5, 0.5, 76}, {2, 2, 72}},
        {{0, 1, 76}, {1, 1, 74}, {2, 1, 72}, {3, 1, 76}},
        {{0, 3, 74}, {3, 1, 71}},
        {{0, 1, 69}, {1, 1, 72}, {2, 1.5, 76}, {3.5, 0.5, 81}},
        {{0, 1, 81}, {1, 1, 79}, {2, 1, 77}, {3, 1, 76}},
        {{0, 1.5, 74}, {1.5, 0.5, 76}, {2, 1, 74}, {3, 1, 71}},
        {{0, 1, 68}, {1, 1, 71}, {2, 2, 76}},
    });
    const std::vector<Note> variation = bars({
        {{0, 1.5, 77}, {1.5, 0.5, 76}, {2, 2, 74}},
        {{0, 1, 72}, {1, 1, 76}, {2, 2, 81}},
        {{0, 1, 81}, {1, 1, 84}, {2, 1, 81}, {3, 1, 77}},
        {{0, 3, 79}, {3, 1, 76}},
        {{0, 1, 77}, {1, 1, 76}, {2, 1, 74}, {3, 1, 77}},
        {{0, 2, 81}, {2, 1, 79}, {3, 1, 77}},
        {{0, 1, 76}, {1, 1, 80}, {2, 2, 83}},
        {{0, 1.5, 83}, {1.5, 0.5, 81}, {2, 2, 80}},
    });
    const std::vector<Note> reprise = bars({
        {{0, 1, 69}, {1, 1, 72}, {2, 2, 76}},
        {{0, 1.5, 77}, {1.5, 0.5, 76}, {2, 2, 72}},
        {{0, 1.5, 74}, {1.5, 0.5, 76}, {2, 1, 74}, {3, 1, 71}},
        {{0, 1, 68}, {1, 1, 71}, {2, 2, 76}},
    });
    const std::vector<Note> ending = {{0, 7.5, 69}};
    return {
        {{AM, FM, AM, GM}, {}, false, false, false, 0.0},                     // intro: pads
        {{AM, FM, AM, E7}, {}, true, true, false, 0.6},                       // arp enters
        {{AM, FM, CM, GM, AM, FM, GM, E7}, theme, true, true, false, 0.8},    // theme
        {{DM, AM, FM, CM, DM, FM, E7, E7}, variation, true, true, true, 1.0}, // variation
        {{AM, FM, GM, E7}, reprise, true, true, false, 0.8},                  // theme again
        {{AM, AM}, ending, true, true, false, 0.5},                           // outro
    };
}

// Adds one voice into `out` from `start` seconds, rendered by fn(t, i) for `length` seconds.
template <typename F> void render(Buffer &out, double start, double length, F fn) {
    size_t i0 = static_cast<size_t>(start * SR);
    size_t n = static_cast<size_t>(length * SR);
    for (size_t i = 0; i < n && i0 + i < out.size(); ++i)
        out[i0 + i] += fn(i / SR);
}

double adsr(double t, double length, double attack, double release) {
    double a = smoothstep(0.0, attack, t);
    double r = 1.0 - smoothstep(length, length + release, t);
    return a * r;
}

// A small Schroeder reverb: parallel damped combs into series all-passes.
Buffer reverb(const Buffer &in, double room, double damp) {
    const std::array<size_t, 6> comb_len = {1557, 1617, 1491, 1422, 1277, 1356};
    const std::array<size_t, 3> ap_len = {556, 441, 225};
    Buffer out(in.size(), 0.0);
    for (size_t c = 0; c < comb_len.size(); ++c) {
        std::vector<double> line(comb_len[c], 0.0);
        double filt = 0;
        size_t pos = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            double y = line[pos];
            filt = y * (1 - damp) + filt * damp;
            line[pos] = in[i] + filt * room;
            pos = (pos + 1) % line.size();
            out[i] += y / comb_len.size();
        }
    }
    for (size_t a : ap_len) {
        std::vector<double> line(a, 0.0);
        size_t pos = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            double buf = line[pos];
            double y = -out[i] + buf;
            line[pos] = out[i] + buf * 0.5;
            pos = (pos + 1) % line.size();
            out[i] = y;
        }
    }
    return out;
}

Buffer make_music() {
    const auto sections = arrangement();
    double total_bars = 0;
    for (const Section &s : sections)
        total_bars += s.chords.size();
    const double tail = 3.5;
    const double length = total_bars * BAR + tail;

    Buffer pad = silence(length), bass = silence(length), arp = silence(length),
           lead = silence(length), drums = silence(length);
    const Wavetable pad_wave({1.0, 0.5, 0.33, 0.2, 0.12, 0.08, 0.05});
    const Wavetable bass_wave({1.0, 0.35, 0.12, 0.05});
    const Wavetable pluck_wave({1.0, 0.0, 0.4, 0.0, 0.2, 0.0, 0.1});
    const Wavetable lead_wave({1.0, 0.25, 0.18, 0.06, 0.04});
    Rng rng(0x57E11A);

    double bar_time = 0;
    for (size_t si = 0; si < sections.size(); ++si) {
        const Section &s = sections[si];
        const bool first = si == 0, last = si + 1 == sections.size();
        for (size_t c = 0; c < s.chords.size(); ++c) {
            const Chord &ch = s.chords[c];
            const double t0 = bar_time + c * BAR;
            const bool final_bar = last && c + 1 == s.chords.size();
            // Pad: slow swell, two slightly detuned copies per note for width.
            double pad_len = final_bar ? BAR + 1.0 : BAR;
            for (size_t k = 0; k < ch.pad.size(); ++k) {
                double f = midi_hz(ch.pad[k]);
                double level = first && c == 0 ? 0.6 : 1.0;
                render(pad, t0, pad_len + 1.6, [&, f, k](double t) {
                    double env = adsr(t, pad_len, 0.7, 1.5);
                    double wob = 1.0 + 0.15 * std::sin(2 * PI * 0.3 * t + k);
                    double v = pad_wave(f * t * 1.0023) + pad_wave(f * t * 0.9977 + 0.3);
                    return v * env * wob * 0.075 * level;
                });
            }
            if (s.bass) {
                // Root on the one, an answering root and fifth later in the bar.
                const std::array<Note, 3> line = {Note{0.0, 2.5, ch.bass}, Note{2.5, 0.5, ch.bass},
                                                  Note{3.0, 1.0, ch.bass + 7}};
                for (const Note &n : line) {
                    if (final_bar && n.beat > 0)
                        continue;
                    double f = midi_hz(n.midi);
                    double len = final_bar ? BAR : n.length * BEAT * 0.95;
                    render(bass, t0 + n.beat * BEAT, len + 0.3, [&, f, len](double t) {
                        double env = adsr(t, len, 0.012, 0.25) * (0.7 + 0.3 * std::exp(-t * 3));
                        return bass_wave(f * t) * env * 0.34;
                    });
                }
            }
            if (s.arp) {
                // Eighth-note arpeggio over the chord, an octave above the pad.
                const std::array<int, 8> order = {0, 1, 2, 3, 2, 1, 3, 1};
                for (int e = 0; e < 8; ++e) {
                    if (final_bar && e >= 4)
                        break;
                    double f = midi_hz(ch.pad[order[e]] + 12);
                    double accent = e % 2 == 0 ? 1.0 : 0.75;
                    double lvl = s.arp_level * accent * (final_bar ? 1.0 - e * 0.2 : 1.0);
                    render(arp, t0 + e * BEAT / 2, 0.8, [&, f, lvl](double t) {
                        double env = smoothstep(0.0, 0.004, t) * std::exp(-t * 6.5);
                        return pluck_wave(f * t) * env * 0.12 * lvl;
                    });
                }
            }
            if (s.drums) {
                for (int beat = 0; beat < 4; ++beat) {
                    double tb = t0 + beat * BEAT;
                    if (beat % 2 == 0) {
                        // Soft kick: a falling sine.
                        render(drums, tb, 0.35, [](double t) {
                            double ph = 42.0 * t + (90.0 / 18.0) * (1 - std::exp(-18.0 * t));
                            return std::sin(2 * PI * ph) * std::exp(-t * 9.0) * 0.45;
                        });
                    } else {
                        // Brushed snare: band-limited noise swell.
                        Svf f;
                        render(drums, tb, 0.25, [&](double t) {
                            double n = rng.uniform() * 2 - 1;
                            return f(n, 2200.0, 1.2) * std::exp(-t * 16.0) * 0.22;
                        });
                    }
                    // Off-beat hats.
                    Svf hat;
                    render(drums, tb + BEAT / 2, 0.06, [&](double t) {
                        double n = rng.uniform() * 2 - 1;
                        double lowpart = hat(n, 6000.0, 1.0);
                        return (n - lowpart) * std::exp(-t * 70.0) * 0.08;
                    });
                }
            }
        }
        // Melody.
        for (const Note &n : s.melody) {
            double f = midi_hz(n.midi);
            double len = n.length * BEAT * 0.92;
            render(lead, bar_time + n.beat * BEAT, len + 0.5, [&, f, len](double t) {
                double vib = 1.0 + 0.004 * smoothstep(0.25, 0.6, t) * std::sin(2 * PI * 5.2 * t);
                double env = adsr(t, len, 0.03, 0.35) * (0.8 + 0.2 * std::exp(-t * 4));
                return lead_wave(f * t * vib) * env * 0.3;
            });
        }
        bar_time += s.chords.size() * BAR;
    }

    // Dotted-eighth echo on the arpeggio and melody, then a shared room.
    auto echo = [](Buffer &b, double delay, double feedback) {
        size_t d = static_cast<size_t>(delay * SR);
        for (size_t i = d; i < b.size(); ++i)
            b[i] += feedback * b[i - d];
    };
    echo(arp, BEAT * 0.75, 0.32);
    echo(lead, BEAT * 0.75, 0.22);
    LowPass arp_lp;
    for (double &v : arp)
        v = arp_lp(v, 3800.0);
    Buffer send(length * SR > 0 ? pad.size() : 0, 0.0);
    for (size_t i = 0; i < send.size(); ++i)
        send[i] = 0.6 * pad[i] + 0.5 * arp[i] + 0.6 * lead[i] + 0.1 * drums[i];
    Buffer room = reverb(send, 0.86, 0.35);
    Buffer mixdown(send.size(), 0.0);
    for (size_t i = 0; i < mixdown.size(); ++i) {
        double v = pad[i] + bass[i] + arp[i] + lead[i] + drums[i] + 0.55 * room[i];
        mixdown[i] = std::tanh(v * 1.1);
    }
    finish(mixdown, MUSIC_PEAK, 0.05, tail);
    return mixdown;
}

} // namespace

std::vector<SoundMaker> sound_makers() {
    return {
        {ASSET_SHOOT_SOUND, make_shoot, 1},      {ASSET_EXPLOSION_SOUND, make_explosion, 2},
        {ASSET_SPAWN_SOUND, make_ship_spawn, 3}, {ASSET_POWERUP_SOUND, make_powerup, 4},
        {ASSET_CLICK_SOUND, make_uiclick, 5},    {ASSET_MENU_MUSIC, make_music, 6},
    };
}

} // namespace gen
