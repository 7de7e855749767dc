/*
 * Composites shapes and light into floating-point RGBA images, supplies the distance and noise
 * functions that shaders can draw with, and encodes finished images and sounds as BMP, PNG and WAV
 * files. Image pixels hold colour already multiplied by alpha; the drawing methods keep that form,
 * and straight_colours divides it out again just before files with alpha are written. Each saver
 * builds its whole file in memory, then hands it to write_file, whose bool result reports whether
 * the bytes reached the disk.
 */
#include "assetgen.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "deflate.hpp"

namespace gen {

// Takes a straight colour, so it is multiplied by the effective alpha here, while the stored pixel
// is already premultiplied. Opaque red at coverage 0.5 over opaque black gives red 0.5, alpha 1.
// Positions outside the image are ignored, so callers may draw across the edges.
void Image::blend(int x, int y, const Rgba &c, double coverage) {
    if (x < 0 || y < 0 || x >= w || y >= h)
        return;
    double a = clamp01(c.a * coverage);
    Rgba &d = at(x, y);
    d.r = c.r * a + d.r * (1.0 - a);
    d.g = c.g * a + d.g * (1.0 - a);
    d.b = c.b * a + d.b * (1.0 - a);
    d.a = a + d.a * (1.0 - a);
}

void Image::add(int x, int y, double r, double g, double b) {
    if (x < 0 || y < 0 || x >= w || y >= h)
        return;
    Rgba &d = at(x, y);
    d.r += r;
    d.g += g;
    d.b += b;
    // Light also makes the pixel as opaque as its brightest channel needs.
    d.a = std::max(d.a, std::max(d.r, std::max(d.g, d.b)));
    // Alpha is capped before the channels are cut to it, which keeps each colour no larger than
    // its alpha, as premultiplied pixels require. Red 0.9 at alpha 1 plus 0.3 reaches 1.2, and
    // both end at 1.
    d.a = std::min(d.a, 1.0);
    d.r = std::min(d.r, d.a);
    d.g = std::min(d.g, d.a);
    d.b = std::min(d.b, d.a);
}

// Runs the shader on a samples by samples grid inside each pixel of the half-open box from (x0,
// y0) to (x1, y1). A negative x1 or y1 means up to the right or bottom edge, and the box is
// clipped to the image. The shader works in pixel coordinates and returns straight colours;
// samples must be at least 1.
void Image::shade(const std::function<Rgba(double, double)> &shader, int samples, int x0, int y0,
                  int x1, int y1) {
    if (x1 < 0)
        x1 = w;
    if (y1 < 0)
        y1 = h;
    const double step = 1.0 / samples;
    const double weight = 1.0 / (samples * samples);
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
            // Average premultiplied samples, then composite once.
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    // Samples sit at the centres of their sub-cells: with samples = 2 the offsets
                    // are 0.25 and 0.75.
                    Rgba c = shader(x + (sx + 0.5) * step, y + (sy + 0.5) * step);
                    double ca = clamp01(c.a);
                    r += c.r * ca;
                    g += c.g * ca;
                    b += c.b * ca;
                    a += ca;
                }
            r *= weight;
            g *= weight;
            b *= weight;
            a *= weight;
            if (a <= 0.0)
                continue;
            Rgba &d = at(x, y);
            d.r = r + d.r * (1.0 - a);
            d.g = g + d.g * (1.0 - a);
            d.b = b + d.b * (1.0 - a);
            d.a = a + d.a * (1.0 - a);
        }
}

// The source is premultiplied, so its colours are added as they are; multiplying by s.a again
// would darken soft edges. dx and dy may be negative, and whatever falls outside the target is
// skipped.
void Image::draw(const Image &src, int dx, int dy) {
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) {
            int tx = x + dx, ty = y + dy;
            if (tx < 0 || ty < 0 || tx >= w || ty >= h)
                continue;
            const Rgba &s = src.at(x, y);
            Rgba &d = at(tx, ty);
            d.r = s.r + d.r * (1.0 - s.a);
            d.g = s.g + d.g * (1.0 - s.a);
            d.b = s.b + d.b * (1.0 - s.a);
            d.a = s.a + d.a * (1.0 - s.a);
        }
}

// Signed distance: negative inside the circle, zero on its edge, positive outside.
double sd_circle(double x, double y, double cx, double cy, double r) {
    return std::hypot(x - cx, y - cy) - r;
}

// Unsigned distance to the nearest point of the segment, found by projecting onto its line and
// clamping to the ends. For (0,0)-(10,0) and the point (13,4), t is 1.3, clamped to 1, and the
// distance is 5. A segment of zero length is measured as a point.
double sd_segment(double x, double y, double ax, double ay, double bx, double by) {
    double px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? clamp01((px * dx + py * dy) / len2) : 0.0;
    return std::hypot(px - dx * t, py - dy * t);
}

// The size is the distance to the nearest edge; the sign comes from counting the edges that a ray
// towards larger x crosses, an odd count meaning inside. Starting j at the last vertex closes the
// outline, so the first point need not be repeated. An empty list returns 1e30.
double sd_polygon(double x, double y, const std::vector<std::pair<double, double>> &v) {
    const size_t n = v.size();
    double d = 1e30;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        d = std::min(d, sd_segment(x, y, v[i].first, v[i].second, v[j].first, v[j].second));
        // One strict comparison on both ends counts a vertex lying exactly at y consistently for
        // the two edges that share it. It also guarantees that the ends differ in y, so the
        // division below is never by zero.
        bool crosses = (v[i].second > y) != (v[j].second > y);
        if (crosses) {
            double ix = v[j].first +
                        (y - v[j].second) * (v[i].first - v[j].first) / (v[i].second - v[j].second);
            if (x < ix)
                inside = !inside;
        }
    }
    return inside ? -d : d;
}

// Hashes a grid point to a repeatable value from 0 to 1 inclusive. The arithmetic is unsigned so
// that overflow and negative coordinates simply wrap.
static double lattice(int ix, int iy, uint32_t seed) {
    uint32_t hsh = static_cast<uint32_t>(ix) * 374761393u + static_cast<uint32_t>(iy) * 668265263u +
                   seed * 2246822519u;
    hsh = (hsh ^ (hsh >> 13)) * 1274126177u;
    hsh ^= hsh >> 16;
    return (hsh & 0xFFFFFF) / 16777215.0;
}

double value_noise(double x, double y, uint32_t seed) {
    // Floor, not truncation, keeps cells even across zero: -0.25 lies in cell -1 at fraction 0.75.
    double fx = std::floor(x), fy = std::floor(y);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    double tx = x - fx, ty = y - fy;
    // This curve maps 0, 0.5 and 1 to themselves but is flat at both ends, so neighbouring cells
    // join without visible creases.
    tx = tx * tx * tx * (tx * (tx * 6 - 15) + 10);
    ty = ty * ty * ty * (ty * (ty * 6 - 15) + 10);
    double a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    double c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    return mix(mix(a, b, tx), mix(c, d, tx), ty);
}

// Adds layers of noise, each with its own seed so that the layers do not line up. Dividing by the
// summed amplitudes keeps the result in the range of a single layer: three octaves at gain 0.5 are
// divided by 1.75. At least one octave is needed, or the divisor is zero.
double fbm(double x, double y, uint32_t seed, int octaves, double lacunarity, double gain) {
    double sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * value_noise(x, y, seed + 101u * i);
        norm += amp;
        amp *= gain;
        x *= lacunarity;
        y *= lacunarity;
    }
    return sum / norm;
}

// Low byte first, as BMP and WAV store their numbers: 0x1234 becomes 34 12.
static void put16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
static void put32(std::vector<uint8_t> &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

static bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing can itself fail when buffered bytes are flushed, so its result counts too. fclose
    // stands first in the expression so that the file is closed even after a short write.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// Clamps, then rounds to nearest, so 0.5 becomes 128 and out-of-range values saturate instead of
// wrapping.
static uint8_t to_byte(double v) {
    return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0));
}

// Straight (not premultiplied) colours for the file. A fully transparent pixel takes the colour
// of its visible neighbours, two pixels out: filtered sampling mixes it into the sprite's edge,
// and black there would draw a dark fringe round every turned sprite.
static std::vector<Rgba> straight_colours(const Image &image) {
    std::vector<Rgba> out(image.px.size());
    std::vector<bool> known(image.px.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const Rgba &p = image.px[i];
        double a = clamp01(p.a);
        // Visibility is judged by the byte that will be stored: an alpha below half a step counts
        // as transparent, and the division below never sees a zero alpha.
        known[i] = to_byte(a) > 0;
        out[i] = known[i] ? Rgba{p.r / a, p.g / a, p.b / a, a} : Rgba{0, 0, 0, 0};
    }
    for (int ring = 0; ring < 2; ++ring) {
        // New pixels are marked in a copy, so each pass spreads colour by exactly one pixel
        // whatever the scan direction. Marking them in known would let colour run along the row
        // within a single pass.
        std::vector<bool> next = known;
        for (int y = 0; y < image.h; ++y)
            for (int x = 0; x < image.w; ++x) {
                size_t i = static_cast<size_t>(y) * image.w + x;
                if (known[i])
                    continue;
                double r = 0, g = 0, b = 0, n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= image.w || ny >= image.h)
                            continue;
                        size_t j = static_cast<size_t>(ny) * image.w + nx;
                        if (!known[j])
                            continue;
                        r += out[j].r;
                        g += out[j].g;
                        b += out[j].b;
                        n += 1;
                    }
                if (n > 0) {
                    // Alpha stays 0, so the borrowed colour remains invisible until filtering
                    // mixes it in.
                    out[i] = {r / n, g / n, b / n, 0};
                    next[i] = true;
                }
            }
        known = next;
    }
    return out;
}

// An opaque image is written as 24 bits with its premultiplied colours unchanged, which is how it
// looks over black. Otherwise it gets 32 bits with straight colours and alpha.
bool save_bmp(const Image &image, const std::string &path, bool opaque) {
    const int bpp = opaque ? 24 : 32;
    // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes, stored as
    // 16.
    const uint32_t row = ((image.w * bpp / 8) + 3) & ~3u;
    const uint32_t header = opaque ? 40 : 108; // BITMAPINFOHEADER or BITMAPV4HEADER
    const uint32_t data_offset = 14 + header;
    const uint32_t data_size = row * image.h;
    std::vector<uint8_t> out;
    out.reserve(data_offset + data_size);
    out.push_back('B');
    out.push_back('M');
    put32(out, data_offset + data_size);
    put32(out, 0);
    put32(out, data_offset);
    put32(out, header);
    put32(out, image.w);
    put32(out, image.h); // positive: rows stored bottom-up
    put16(out, 1);
    put16(out, bpp);
    put32(out, opaque ? 0 : 3); // BI_RGB or BI_BITFIELDS
    put32(out, data_size);
    put32(out, 2835); // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    // These fields stretch the header from 40 to 108 bytes: four masks (16), the colour space (4)
    // and twelve zero words (48). The masks, read as little-endian numbers, match the blue, green,
    // red, alpha byte order written below.
    if (!opaque) {
        put32(out, 0x00FF0000);
        put32(out, 0x0000FF00);
        put32(out, 0x000000FF);
        put32(out, 0xFF000000);
        put32(out, 0x57696E20); // LCS_WINDOWS_COLOR_SPACE
        for (int i = 0; i < 12; ++i)
            put32(out, 0); // endpoints and gamma, unused
    }
    const std::vector<Rgba> straight = opaque ? image.px : straight_colours(image);
    for (int y = image.h - 1; y >= 0; --y) {
        size_t start = out.size();
        for (int x = 0; x < image.w; ++x) {
            const Rgba &p = straight[static_cast<size_t>(y) * image.w + x];
            out.push_back(to_byte(p.b));
            out.push_back(to_byte(p.g));
            out.push_back(to_byte(p.r));
            if (!opaque)
                out.push_back(to_byte(p.a));
        }
        while (out.size() - start < row)
            out.push_back(0);
    }
    return write_file(path, out);
}

// PNG keeps its numbers big-endian.
static void put32_big(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// The table is filled on the first call; its entry 1 is nonzero once built, so it serves as the
// marker.
static uint32_t crc32(const uint8_t *bytes, size_t length) {
    static uint32_t table[256];
    if (table[1] == 0)
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The length counts the data alone, while the checksum covers the type and the data, hence start
// is taken after the length is written. type must hold at least four characters.
static void put_chunk(std::vector<uint8_t> &out, const char *type,
                      const std::vector<uint8_t> &data) {
    put32_big(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32_big(out, crc32(out.data() + start, out.size() - start));
}

std::vector<uint8_t> rgba_bytes(const Image &image) {
    const std::vector<Rgba> straight = straight_colours(image);
    std::vector<uint8_t> bytes;
    bytes.reserve(straight.size() * 4);
    for (const Rgba &p : straight)
        bytes.insert(bytes.end(), {to_byte(p.r), to_byte(p.g), to_byte(p.b), to_byte(p.a)});
    return bytes;
}

// Picks the neighbour closest to left + up - up_left. For 10, 20 and 12 the estimate is 18, so up
// wins. Ties go to left, then up; PNG decoders use the same order, so changing it would corrupt
// the image.
static int paeth(int left, int up, int up_left) {
    const int p = left + up - up_left;
    const int to_left = std::abs(p - left), to_up = std::abs(p - up), to_up_left = std::abs(p - up_left);
    if (to_left <= to_up && to_left <= to_up_left)
        return left;
    return to_up <= to_up_left ? up : up_left;
}

constexpr int FILTER_TYPES = 5; // none, the left pixel, the one above, their average, Paeth
// One past the last real type, so a loop from 0 through ADAPTIVE tries each fixed filter and then
// the mixed choice.
constexpr int ADAPTIVE = FILTER_TYPES;

// Each row behind its filter byte: all of one type, or (ADAPTIVE) each row of the type that
// leaves its bytes smallest read as signed numbers, the usual guess at what deflate packs best.
static std::vector<uint8_t> filtered_rows(const std::vector<uint8_t> &rgba, int width, int height,
                                          int filter) {
    constexpr size_t PIXEL = 4;
    const size_t stride = static_cast<size_t>(width) * PIXEL;
    std::vector<uint8_t> rows;
    rows.reserve((stride + 1) * height);
    const std::vector<uint8_t> nothing_above(stride, 0);
    std::vector<uint8_t> candidate(stride), best(stride);
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = rgba.data() + y * stride;
        // The row above the first one counts as zeros, as PNG defines it.
        const uint8_t *above = y > 0 ? row - stride : nothing_above.data();
        uint64_t best_sum = UINT64_MAX;
        int best_type = 0;
        for (int type = 0; type < FILTER_TYPES; ++type) {
            if (filter != ADAPTIVE && type != filter)
                continue;
            uint64_t sum = 0;
            for (size_t i = 0; i < stride; ++i) {
                // Looks back a whole pixel, not one byte, so that red is predicted from red and
                // alpha from alpha.
                const int left = i >= PIXEL ? row[i - PIXEL] : 0;
                const int up = above[i];
                const int up_left = i >= PIXEL ? above[i - PIXEL] : 0;
                const int predicted = type == 0   ? 0
                                      : type == 1 ? left
                                      : type == 2 ? up
                                      : type == 3 ? (left + up) / 2
                                                  : paeth(left, up, up_left);
                // The difference wraps modulo 256 and the decoder's addition wraps it back. 3
                // minus 5 is stored as 254, which the sum below counts as -2, so a cost of 2.
                candidate[i] = static_cast<uint8_t>(row[i] - predicted);
                sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(candidate[i])));
            }
            if (sum < best_sum) {
                best_sum = sum;
                best_type = type;
                // Swapping avoids a copy; the buffer handed back is fully overwritten by the next
                // type tried.
                best.swap(candidate);
            }
        }
        rows.push_back(static_cast<uint8_t>(best_type));
        rows.insert(rows.end(), best.begin(), best.end());
    }
    return rows;
}

// The pixels filtered every way above and compressed, the smallest kept (the first of equals):
// the guess of ADAPTIVE loses to no filter at all on the icons' clear borders.
static std::vector<uint8_t> smallest_image_data(const Image &image) {
    const std::vector<uint8_t> rgba = rgba_bytes(image);
    std::vector<uint8_t> smallest;
    for (int filter = 0; filter <= ADAPTIVE; ++filter) {
        std::vector<uint8_t> packed = zlib_compress(filtered_rows(rgba, image.w, image.h, filter));
        if (smallest.empty() || packed.size() < smallest.size())
            smallest.swap(packed);
    }
    return smallest;
}

bool save_png(const Image &image, const std::string &path) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put32_big(header, image.w);
    put32_big(header, image.h);
    // 8 bits a channel, RGBA, deflate, adaptive filters, no interlace.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", smallest_image_data(image));
    put_chunk(out, "IEND", {});
    return write_file(path, out);
}

// Rounds to unsigned 8-bit with triangular dither and pushes the rounding error, by error
// feedback, out of 1-6 kHz, where the ear is keenest, up above 12 kHz: plain 8-bit dither
// is a flat hiss at -48 dB that quiet passages expose. Exact silence stays exactly 128. The
// shaped error can reach a few steps; it never takes a sample more than one step past the
// sound's own peak, whose level the mix of the game's devices is planned by.
static std::vector<uint8_t> to_u8_shaped(const std::vector<double> &samples, uint64_t seed) {
    // E-weighted five-tap filter for 44.1 kHz (Lipshitz, Vanderkooy and Wannamaker).
    constexpr double SHAPE[5] = {2.033, -2.165, 1.959, -1.590, 0.6149};
    double peak = 0;
    for (double s : samples)
        peak = std::max(peak, std::fabs(s));
    // Limits how far output may stray from 128. A peak of 0.1 gives 13 + 1 = 14, so samples stay
    // within 114 to 142; the cap of 127 keeps the loudest sounds within 1 to 255.
    const long reach = std::min(127L, static_cast<long>(std::ceil(peak * 127.0)) + 1);
    Rng rng(seed);
    double error[5] = {0, 0, 0, 0, 0}; // latest first
    std::vector<uint8_t> data;
    data.reserve(samples.size() + 1);
    for (double s : samples) {
        // Silent samples bypass the dither and leave the error history as it was.
        if (s == 0.0) {
            data.push_back(128);
            continue;
        }
        double target = 128.0 + s * 127.0;
        for (int k = 0; k < 5; ++k)
            target -= SHAPE[k] * error[k];
        // The difference of two uniform draws has the triangular distribution; the seed makes the
        // noise repeatable.
        long q = std::lround(target + (rng.uniform() - rng.uniform()));
        q = std::clamp(q, 128 - reach, 128 + reach);
        // Bounded, so a clamped sample cannot make the loop run away.
        double e = std::clamp(static_cast<double>(q) - target, -4.0, 4.0);
        // Shifts from the oldest end, so no error is overwritten before it has moved on.
        for (int k = 4; k > 0; --k)
            error[k] = error[k - 1];
        error[0] = e;
        data.push_back(static_cast<uint8_t>(q));
    }
    return data;
}

bool save_wav_u8(const std::vector<double> &samples, const std::string &path, uint64_t seed) {
    std::vector<uint8_t> data = to_u8_shaped(samples, seed);
    // The pad byte is the silent level and is counted in both sizes below, so it plays as one more
    // sample.
    if (data.size() % 2 != 0)
        data.push_back(128); // RIFF chunks are padded to an even length
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The 36 bytes are what follows this field before the samples: 4 for WAVE, 24 for the format
    // chunk and 8 for the data chunk's header.
    put32(out, 36 + static_cast<uint32_t>(data.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, SAMPLE_RATE);
    put32(out, SAMPLE_RATE); // bytes per second
    put16(out, 1);           // block align
    put16(out, 8);           // bits per sample
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return write_file(path, out);
}

} // namespace gen
