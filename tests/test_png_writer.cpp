// The asset generator's PNG writer and its compressor, read back by a strict decoder of this
// test's own (zlib's stream, deflate's blocks, PNG's chunks and filters, each as its RFC or
// the PNG standard has it) and by ImageMagick where it is installed: every byte comes back,
// and what compresses is smaller.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "assetgen.hpp"
#include "deflate.hpp"
#include "support/workdir.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Thrown by the decoder's checks from the bit reader up to the PNG chunks. The helpers inflated()
// and written() catch it and turn it into a test failure, so one bad stream does not stop the
// cases after it.
struct Corrupt : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Takes bits from the lowest of each byte upwards, as deflate packs them. byte_ is the byte being
// read and used_ how many of its bits are gone, 0 to 7. It keeps a reference, so the bytes must
// outlive the reader.
class BitReader {
  public:
    BitReader(const Bytes &in, size_t start) : in_(in), byte_(start) {}
    int bit() {
        // Checked for each bit, so the loops built on this need no length checks of their own: a
        // stream cut short ends them here.
        if (byte_ >= in_.size())
            throw Corrupt("the stream ends early");
        const int value = (in_[byte_] >> used_) & 1;
        if (++used_ == 8) {
            used_ = 0;
            ++byte_;
        }
        return value;
    }
    // The first bit read is the lowest: 1, 0, 1, 1 gives 1 + 4 + 8 = 13. A count of 0 reads
    // nothing and gives 0, which symbols without extra bits rely on.
    uint32_t bits(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= static_cast<uint32_t>(bit()) << i;
        return value;
    }
    // At a byte's start nothing is skipped, so a second call in a row changes nothing.
    void skip_to_byte() {
        if (used_ != 0) {
            used_ = 0;
            ++byte_;
        }
    }
    size_t byte() const { return byte_; }

  private:
    const Bytes &in_;
    size_t byte_;
    int used_ = 0;
};

// A prefix code given by its lengths, read a bit at a time. Like zlib, it refuses a code that
// is over-subscribed, and one that is incomplete unless it is a lone code allowed to be.
class PrefixCode {
  public:
    PrefixCode(const std::vector<int> &lengths, bool lone_allowed) {
        int codes = 0;
        for (int length : lengths) {
            // Must come before the count below, as count_ has room for lengths up to 15 only.
            if (length > 15)
                throw Corrupt("a code longer than 15 bits");
            if (length > 0) {
                ++count_[length];
                ++codes;
            }
        }
        // How many codes of the current length are still free; each further bit doubles them.
        // Lengths {1, 2, 2} leave 1, then 0, a complete code; {1, 1, 1} leaves 2 - 3 = -1 and is
        // refused.
        int left = 1;
        for (int length = 1; length <= 15; ++length) {
            left = left * 2 - count_[length];
            if (left < 0)
                throw Corrupt("an over-subscribed code");
        }
        if (left > 0 && !(lone_allowed && codes <= 1))
            throw Corrupt("an incomplete code");
        // Symbols go in by length and, within a length, by value. That is the order in which
        // deflate hands out codes, so decode() can find a symbol by arithmetic alone.
        for (int length = 1; length <= 15; ++length)
            for (size_t symbol = 0; symbol < lengths.size(); ++symbol)
                if (lengths[symbol] == length)
                    symbols_.push_back(static_cast<int>(symbol));
    }
    // first is the lowest code of the current length and index the place of its symbol in
    // symbols_. With lengths {1, 2, 2} and bits 1, 1: code 1 is not below count 1, so index
    // becomes 1, first 2 and code 2; the next bit makes code 3, and symbols_[1 + 3 - 2] is symbol
    // 2.
    int decode(BitReader &in) const {
        int code = 0, first = 0, index = 0;
        for (int length = 1; length <= 15; ++length) {
            // A prefix code comes highest bit first, the other way round from the numbers bits()
            // reads, so each bit joins at the bottom and the shift below makes room for the next.
            code |= in.bit();
            if (code - first < count_[length])
                return symbols_[index + code - first];
            index += count_[length];
            first = (first + count_[length]) << 1;
            code <<= 1;
        }
        // Only an incomplete code gets here, such as a lone one or an empty one: a complete code
        // has matched by its longest length.
        throw Corrupt("a code that is in no table");
    }

  private:
    // Codes of each length. Entry 0 stays 0, as a length of 0 means that the symbol has no code.
    int count_[16] = {};
    std::vector<int> symbols_;
};

// The shortest match for each of symbols 257 to 285; LENGTH_BITS says how many extra bits are
// added to it. Symbol 266 is entry 9: 13 plus one bit, so 13 or 14.
const int LENGTH_START[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int LENGTH_BITS[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The same for distances, by code. The last, 24577 plus 13 extra bits, reaches 24577 + 8191 =
// 32768, the whole window.
const int DISTANCE_START[30] = {1,   2,   3,    4,    5,    7,    9,    13,    17,    25,
                                33,  49,  65,   97,   129,  193,  257,  385,   513,   769,
                                1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const int DISTANCE_BITS[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void copy_stored(BitReader &in, Bytes &out) {
    in.skip_to_byte();
    const uint32_t length = in.bits(16);
    const uint32_t complement = in.bits(16);
    // Both numbers come low byte first: a length of 5 is 05 00 and its complement FA FF, and 5 ^
    // 0xFFFF is 0xFFFA. A length of 0 is accepted and adds nothing.
    if ((length ^ 0xFFFF) != complement)
        throw Corrupt("a stored block's length and its complement differ");
    for (uint32_t i = 0; i < length; ++i)
        out.push_back(static_cast<uint8_t>(in.bits(8)));
}

void decode_symbols(BitReader &in, Bytes &out, const PrefixCode &literals,
                    const PrefixCode &distances) {
    for (;;) {
        const int symbol = literals.decode(in);
        if (symbol < 256) {
            out.push_back(static_cast<uint8_t>(symbol));
            continue;
        }
        // The block's end, and the only way out of the loop other than a fault.
        if (symbol == 256)
            return;
        // The fixed code has codes for 286 and 287 too, so they can be decoded; without this check
        // they would index past the 29 entries of the length tables.
        if (symbol > 285)
            throw Corrupt("length code 286 or 287");
        // The stream holds the length symbol, its extra bits, the distance code and its extra bits
        // in this order, so these reads cannot change places.
        const int length = LENGTH_START[symbol - 257] + static_cast<int>(in.bits(LENGTH_BITS[symbol - 257]));
        const int code = distances.decode(in);
        // The fixed distance code has 32 codes of 5 bits, but the tables only 30 entries.
        if (code >= 30)
            throw Corrupt("distance code 30 or 31");
        const size_t distance = DISTANCE_START[code] + in.bits(DISTANCE_BITS[code]);
        if (distance > out.size())
            throw Corrupt("a match from before the start");
        // One byte at a time, with size() taken anew, as a match may overlap what it writes: after
        // a single 'a', distance 1 and length 4 give "aaaaa".
        for (int i = 0; i < length; ++i)
            out.push_back(out[out.size() - distance]);
    }
}

// 152 codes of 8 bits, 112 of 9 and 24 of 7 fill the code exactly: 152/256 + 112/512 + 24/128 = 1.
// Symbols 286 and 287 are never valid in a block but must be counted here, or PrefixCode would
// find the code incomplete.
std::vector<int> fixed_literal_lengths() {
    std::vector<int> lengths(288, 8);
    for (int s = 144; s < 256; ++s)
        lengths[s] = 9;
    for (int s = 256; s < 280; ++s)
        lengths[s] = 7;
    return lengths;
}

void decode_dynamic(BitReader &in, Bytes &out) {
    // The three counts can be 257 to 288, 1 to 32 and 4 to 19. Only the first two can go past what
    // the format allows, hence the check below.
    const size_t literal_count = in.bits(5) + 257;
    const size_t distance_count = in.bits(5) + 1;
    const int length_count = static_cast<int>(in.bits(4)) + 4;
    if (literal_count > 286 || distance_count > 30)
        throw Corrupt("more lengths than symbols");
    // The code's own lengths come in this order, the seldom used last, so a writer can leave off
    // the tail. Those not sent stay 0.
    static const int ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::vector<int> length_lengths(19, 0);
    for (int i = 0; i < length_count; ++i)
        length_lengths[ORDER[i]] = static_cast<int>(in.bits(3));
    const PrefixCode length_code(length_lengths, false);
    std::vector<int> lengths;
    // Literal and distance lengths are one sequence, so a repeat may run from the first set into
    // the second. They are split only once all are read.
    while (lengths.size() < literal_count + distance_count) {
        const int symbol = length_code.decode(in);
        if (symbol < 16) {
            lengths.push_back(symbol);
            continue;
        }
        int value = 0;
        size_t repeat = 0;
        // Symbol 16 repeats the last length 3 to 6 times, 17 writes 3 to 10 zeros and 18 writes 11
        // to 138.
        if (symbol == 16) {
            if (lengths.empty())
                throw Corrupt("a repeat of no length");
            value = lengths.back();
            repeat = 3 + in.bits(2);
        } else {
            repeat = symbol == 17 ? 3 + in.bits(3) : 11 + in.bits(7);
        }
        // Keeps the list at exactly the two counts' sum when the loop ends, which the split below
        // depends on.
        if (lengths.size() + repeat > literal_count + distance_count)
            throw Corrupt("lengths repeated past the last");
        lengths.insert(lengths.end(), repeat, value);
    }
    // Entry 256 exists, as literal_count is at least 257. With no code for it, decode_symbols
    // could end only in a fault.
    if (lengths[256] == 0)
        throw Corrupt("no code for the block's end");
    const PrefixCode literals({lengths.begin(), lengths.begin() + literal_count}, true);
    // A block of literals alone may give no distance a code. That is accepted here, and a match in
    // such a block then fails in decode().
    const PrefixCode distances({lengths.begin() + literal_count, lengths.end()}, true);
    decode_symbols(in, out, literals, distances);
}

// Inflates a zlib stream, checking everything it holds; throws Corrupt on a fault.
Bytes inflate(const Bytes &in) {
    // Two bytes of header and four of checksum, before any block.
    if (in.size() < 6)
        throw Corrupt("too short for a zlib stream");
    if ((in[0] & 0x0F) != 8 || (in[0] >> 4) > 7)
        throw Corrupt("not deflate in a window of 32 KiB at most");
    // The two bytes as one number must divide by 31: 0x78 0x9C is 30876 = 31 * 996.
    if ((in[0] * 256 + in[1]) % 31 != 0)
        throw Corrupt("the header's check bits");
    if (in[1] & 0x20)
        throw Corrupt("a preset dictionary");
    BitReader bits(in, 2);
    Bytes out;
    bool last = false;
    while (!last) {
        // The last-block bit comes before the type. Even a stream of no data needs one block, as
        // the loop ends only on this bit.
        last = bits.bit() != 0;
        switch (bits.bits(2)) {
        case 0:
            copy_stored(bits, out);
            break;
        case 1:
            decode_symbols(bits, out, PrefixCode(fixed_literal_lengths(), false),
                           PrefixCode(std::vector<int>(32, 5), false));
            break;
        case 2:
            decode_dynamic(bits, out);
            break;
        default:
            throw Corrupt("block type 3");
        }
    }
    // The checksum starts on a whole byte, so what is left of the last block's final byte is
    // passed over.
    bits.skip_to_byte();
    const size_t at = bits.byte();
    // An exact match, which also keeps the four checksum bytes read below within the input.
    if (in.size() != at + 4)
        throw Corrupt("bytes after the checksum, or too few for it");
    // Adler-32: a is 1 plus the sum of the bytes, b the sum of a's values. The lone byte 0x2A
    // makes both 43, stored as 00 2B 00 2B; no bytes at all give 1.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : out) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    const uint32_t stored = uint32_t{in[at]} << 24 | uint32_t{in[at + 1]} << 16 |
                            uint32_t{in[at + 2]} << 8 | in[at + 3];
    if (stored != (b << 16 | a))
        throw Corrupt("the Adler-32 checksum");
    return out;
}

// The inflated bytes, or the fault as a test failure.
Bytes inflated(const Bytes &packed) {
    try {
        return inflate(packed);
    } catch (const Corrupt &fault) {
        // Needed besides the empty result: for the case whose input is empty, the caller's
        // comparison alone would pass.
        ADD_FAILURE() << "the stream does not inflate: " << fault.what();
        return {};
    }
}

uint32_t big_endian(const Bytes &bytes, size_t at) {
    if (at + 4 > bytes.size())
        throw Corrupt("the file ends inside a number");
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

// PNG's CRC-32, a bit at a time.
uint32_t crc32(const uint8_t *bytes, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        // 0u - 1 is all ones and 0u - 0 is zero, so the polynomial is applied only when the bit
        // shifted out is 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Picks the neighbour nearest to left + up - up_left. With 10, 20 and 12 the estimate is 18, the
// distances 8, 2 and 6, and up wins. Ties go to left, then up; another order would decode some
// rows wrongly.
int paeth(int left, int up, int up_left) {
    const int estimate = left + up - up_left;
    const int to_left = std::abs(estimate - left), to_up = std::abs(estimate - up),
              to_up_left = std::abs(estimate - up_left);
    if (to_left <= to_up && to_left <= to_up_left)
        return left;
    return to_up <= to_up_left ? up : up_left;
}

struct Picture {
    uint32_t width = 0, height = 0;
    Bytes rgba;
};

// Reads an 8-bit RGBA PNG as the writer makes it: its signature, IHDR, the IDAT chunks, IEND
// last, every chunk's CRC; then the filters undone.
Picture read_png(const Bytes &file) {
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || !std::equal(SIGNATURE, SIGNATURE + 8, file.begin()))
        throw Corrupt("no PNG signature");
    Picture picture;
    Bytes packed;
    std::vector<std::string> types;
    size_t at = 8;
    // Without an IEND the loop runs to the file's end, where big_endian throws.
    while (types.empty() || types.back() != "IEND") {
        const uint32_t length = big_endian(file, at);
        // The 12 bytes are the chunk's length, type and CRC, four each. The pointers below are
        // used only once this has passed.
        if (at + 12 + length > file.size())
            throw Corrupt("a chunk past the file's end");
        const uint8_t *type = &file[at + 4];
        const uint8_t *data = type + 4;
        // The CRC covers the type and the data, but not the length before them.
        if (crc32(type, 4 + length) != big_endian(file, at + 8 + length))
            throw Corrupt("a chunk's CRC");
        types.emplace_back(type, type + 4);
        if (types.back() == "IHDR") {
            const Bytes header(data, data + length);
            // The length is tested first, so a short header is never indexed past its end.
            if (length != 13 || header[8] != 8 || header[9] != 6 || header[10] || header[11] ||
                header[12])
                throw Corrupt("not 8-bit RGBA, deflate, filtered, not interlaced");
            picture.width = big_endian(header, 0);
            picture.height = big_endian(header, 4);
        } else if (types.back() == "IDAT") {
            // One zlib stream may be cut anywhere between IDAT chunks, so the pieces are joined
            // and inflated only when whole.
            packed.insert(packed.end(), data, data + length);
        }
        at += 12 + length;
    }
    if (at != file.size())
        throw Corrupt("bytes after IEND");
    if (types.front() != "IHDR" || types.size() < 3 || types[types.size() - 2] != "IDAT")
        throw Corrupt("chunks out of order");
    const Bytes rows = inflate(packed);
    const size_t stride = picture.width * 4;
    // Each row has a filter byte before its pixels: 37 x 23 makes (148 + 1) * 23 = 3427 bytes.
    if (rows.size() != (stride + 1) * picture.height)
        throw Corrupt("not one filtered row for each row of the picture");
    picture.rgba.resize(stride * picture.height);
    for (size_t y = 0; y < picture.height; ++y) {
        const uint8_t type = rows[y * (stride + 1)];
        const uint8_t *in = &rows[y * (stride + 1) + 1];
        uint8_t *row = &picture.rgba[y * stride];
        // Points into the picture, not into rows: filters predict from bytes already restored, so
        // rows must be undone from the top down and each from the left.
        const uint8_t *above = y > 0 ? row - stride : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            // Four bytes back is the same channel of the pixel before. Neighbours outside the
            // picture count as 0.
            const int left = i >= 4 ? row[i - 4] : 0;
            const int up = above ? above[i] : 0;
            const int up_left = above && i >= 4 ? above[i - 4] : 0;
            int predicted = 0;
            switch (type) {
            case 0: break;
            case 1: predicted = left; break;
            case 2: predicted = up; break;
            case 3: predicted = (left + up) / 2; break;
            case 4: predicted = paeth(left, up, up_left); break;
            default: throw Corrupt("filter type above 4");
            }
            // The sum wraps at 256, as the filters have it: 200 + 100 gives 44.
            row[i] = static_cast<uint8_t>(in[i] + predicted);
        }
    }
    return picture;
}

// A file that cannot be opened gives no bytes, which read_png reports as a missing signature.
Bytes read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes noise(size_t length, uint64_t seed, int values = 256) {
    gen::Rng rng(seed);
    Bytes bytes(length);
    for (uint8_t &byte : bytes)
        byte = static_cast<uint8_t>(rng.below(values));
    return bytes;
}

struct RoundTrip {
    const char *what;
    Bytes raw;
    size_t at_most; // bytes the stream may take
};

std::vector<RoundTrip> round_trips() {
    std::vector<RoundTrip> cases;
    // The limits of the first cases are exact sums. Here: 2 bytes of header, 3 + 7 bits of an
    // empty fixed block in 2 bytes, 4 of checksum. One byte more of data makes 18 bits, so 9 in
    // all.
    cases.push_back({"nothing", {}, 8});
    cases.push_back({"one byte", {0x2A}, 9});
    Bytes every_value;
    for (int v = 0; v < 256; ++v)
        every_value.push_back(static_cast<uint8_t>(v));
    // Stored: 2 bytes of header, 1 for the block's three bits, 4 for the length and its
    // complement, the 256 bytes, 4 of checksum.
    cases.push_back({"every byte value once", every_value, 256 + 11});
    // At 258 bytes a match the run takes about 388 matches, so 200 bytes leave some four bits for
    // each.
    cases.push_back({"a long run of one byte", Bytes(100000, 'a'), 200});
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "row " + std::to_string(i * i % 977) + ", ";
    cases.push_back({"numbered rows of text", Bytes(text.begin(), text.end()), text.size() / 3});
    // Noise packs no smaller: stored, its blocks cost a few bytes each.
    Bytes random = noise(70000, 1);
    // A stored block holds at most 65535 bytes, so 70000 need two or more.
    cases.push_back({"noise", random, random.size() + 64});
    // Its second half is its first again, as far back as the window reaches.
    Bytes twice = noise(32768, 2);
    twice.insert(twice.end(), twice.begin(), twice.end());
    // The first half stays 32768 bytes; 55 per cent of the whole is 36044, which leaves 3276 for
    // the second half as matches. They need distance 32768, the farthest there is.
    cases.push_back({"noise repeated 32 KiB on", twice, twice.size() * 55 / 100});
    // A stretch seen again only from beyond the window's reach: no match may point there.
    Bytes far = noise(1000, 10);
    const Bytes between = noise(40000, 11);
    far.insert(far.end(), between.begin(), between.end());
    far.insert(far.end(), far.begin(), far.begin() + 1000);
    // The repeat is 1000 + 40000 = 41000 bytes back, so this is held only to the limit for noise.
    cases.push_back({"noise repeated 41 KB on", far, far.size() + 64});
    // Many blocks, each with codes of its own.
    Bytes quaternary = noise(200000, 3, 4);
    // Four equally likely values take 2 bits of 8, a quarter; the rest of the 30 per cent is for
    // the blocks' headers.
    cases.push_back({"four values at random", quaternary, quaternary.size() * 30 / 100});
    // Counts as far apart as Fibonacci's numbers: long codes, close to deflate's limit.
    Bytes skewed;
    uint32_t previous = 1, count = 1;
    for (int value = 0; value < 24; ++value) {
        skewed.insert(skewed.end(), count, static_cast<uint8_t>(value * 7));
        const uint32_t next = previous + count;
        previous = count;
        count = next;
    }
    gen::Rng rng(4);
    // Shuffled so that the sizes come from the prefix codes: in order, each value would be one
    // long run and pack as matches.
    for (size_t i = skewed.size() - 1; i > 0; --i)
        std::swap(skewed[i], skewed[rng.next() % (i + 1)]);
    cases.push_back({"Fibonacci's counts, shuffled", skewed, skewed.size() / 2});
    return cases;
}

TEST(Deflate, EveryByteComesBackAndWhatRepeatsIsSmaller) {
    for (const RoundTrip &c : round_trips()) {
        SCOPED_TRACE(c.what);
        const Bytes packed = gen::zlib_compress(c.raw);
        EXPECT_EQ(inflated(packed), c.raw);
        EXPECT_LE(packed.size(), c.at_most);
    }
}

struct LengthCase {
    const char *what;
    std::vector<uint32_t> counts;
    int max_bits;
    std::vector<uint8_t> expected; // empty: any complete code within max_bits
};

// The resize cuts the two starting numbers down when fewer are asked for.
std::vector<uint32_t> fibonacci(int count) {
    std::vector<uint32_t> numbers = {1, 1};
    while (static_cast<int>(numbers.size()) < count)
        numbers.push_back(numbers[numbers.size() - 1] + numbers[numbers.size() - 2]);
    numbers.resize(count);
    return numbers;
}

TEST(Deflate, CodeLengthsMakeACompleteCodeWithinTheLimit) {
    // With Fibonacci's counts each merge takes in just one more symbol, so without a limit 30
    // symbols would reach 29 bits and 19 would reach 18. Both must be brought within max_bits.
    const std::vector<LengthCase> cases = {
        {"Huffman's own", {1, 1, 2, 4}, 15, {3, 3, 2, 1}},
        {"unseen symbols get no code", {0, 5, 0, 5}, 15, {0, 1, 0, 1}},
        {"a lone symbol gets a partner", {0, 0, 9}, 15, {1, 0, 1}},
        {"nothing counted", {0, 0, 0}, 15, {1, 1, 0}},
        {"literals with Fibonacci's counts", fibonacci(30), 15, {}},
        {"the header's code with Fibonacci's counts", fibonacci(19), 7, {}},
    };
    for (const LengthCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> lengths = gen::code_lengths(c.counts, c.max_bits);
        // Stops the test on a mismatch, as the loop below uses one index for both lists.
        ASSERT_EQ(lengths.size(), c.counts.size());
        if (!c.expected.empty()) {
            EXPECT_EQ(lengths, c.expected);
        }
        // A code of n bits takes 2^(max_bits - n) of the room. Lengths {3, 3, 2, 1} at 15 bits
        // take 4096 + 4096 + 8192 + 16384 = 32768, all of it. More would be over-subscribed, less
        // incomplete, and PrefixCode refuses both.
        uint64_t taken = 0; // of 2^max_bits
        for (size_t s = 0; s < lengths.size(); ++s) {
            EXPECT_LE(lengths[s], c.max_bits) << "symbol " << s;
            if (c.counts[s] != 0) {
                EXPECT_GT(lengths[s], 0) << "symbol " << s;
            }
            if (lengths[s] != 0)
                taken += uint64_t{1} << (c.max_bits - lengths[s]);
        }
        EXPECT_EQ(taken, uint64_t{1} << c.max_bits) << "not a complete code";
    }
}

// A picture of premultiplied colours drawn from the seed, some clear, some half clear.
gen::Image noise_image(int width, int height, uint64_t seed) {
    gen::Rng rng(seed);
    gen::Image image(width, height);
    for (gen::Rgba &p : image.px) {
        // Each colour is multiplied by a below, so a clear pixel is 0 in all four channels.
        const double a = rng.below(3) == 0 ? 0.0 : rng.uniform();
        p = {rng.uniform() * a, rng.uniform() * a, rng.uniform() * a, a};
    }
    return image;
}

class PngWriter : public testing::Test {
  protected:
    // The image written, and read back by this test's reader.
    Picture written(const gen::Image &image, const std::string &name) {
        const std::string path = dir.path() + "/" + name;
        // EXPECT and not ASSERT, as ASSERT can only be used in a function that returns void.
        EXPECT_TRUE(gen::save_png(image, path));
        try {
            return read_png(read_file(path));
        } catch (const Corrupt &fault) {
            ADD_FAILURE() << name << " does not read back: " << fault.what();
            return {};
        }
    }
    ScopedWorkDir dir;
};

const int ICON_SIDES[] = {16, 24, 32, 48, 64, 128, 256};

TEST_F(PngWriter, EveryIconReadsBackPixelForPixelSmallerThanItsPixels) {
    for (int side : ICON_SIDES) {
        SCOPED_TRACE("icon of " + std::to_string(side));
        const gen::Image icon = gen::make_ship_icon(side);
        const Picture picture = written(icon, "icon.png");
        EXPECT_EQ(picture.width, static_cast<uint32_t>(side));
        EXPECT_EQ(picture.height, static_cast<uint32_t>(side));
        const Bytes pixels = gen::rgba_bytes(icon);
        EXPECT_EQ(picture.rgba, pixels);
        // Read before the next side writes to the same name.
        const size_t size = read_file(dir.path() + "/icon.png").size();
        EXPECT_LT(size, pixels.size()) << "the icon is not compressed";
        if (side == 256) {
            EXPECT_LT(size, pixels.size() / 10) << "the largest icon is barely compressed";
        }
    }
}

TEST_F(PngWriter, OddShapesAndNoiseReadBack) {
    struct Shape {
        const char *what;
        gen::Image image;
    };
    gen::Image one(1, 1);
    one.px[0] = gen::rgb(255, 128, 0);
    // A single row has no pixels above it and a single column none to the left, so the filters'
    // missing neighbours are met on their own.
    const std::vector<Shape> shapes = {
        {"one orange pixel", one},
        {"noise, 37 x 23", noise_image(37, 23, 5)},
        {"a row of noise", noise_image(300, 1, 6)},
        {"a column of noise", noise_image(1, 300, 7)},
        {"noise, 200 x 200", noise_image(200, 200, 8)},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.what);
        EXPECT_EQ(written(shape.image, "shape.png").rgba, gen::rgba_bytes(shape.image));
    }
    // The other checks take rgba_bytes as the truth; this one holds it to values written out by
    // hand.
    EXPECT_EQ(gen::rgba_bytes(one), (Bytes{255, 128, 0, 255}));
}

// Another decoder's view: ImageMagick, which the end-to-end tests use, where it is installed
// (a package build has only its Build-Depends).
TEST_F(PngWriter, ImageMagickReadsTheSamePixels) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const std::vector<std::pair<std::string, gen::Image>> images = {
        {"icon", gen::make_ship_icon(256)}, {"noise", noise_image(61, 17, 9)}};
    for (const auto &[name, image] : images) {
        SCOPED_TRACE(name);
        const std::string png = dir.path() + "/" + name + ".png";
        const std::string raw = dir.path() + "/" + name + ".rgba";
        ASSERT_TRUE(gen::save_png(image, png));
        // The png: and rgba: prefixes fix the formats, and -depth 8 makes one byte a channel, the
        // same layout as rgba_bytes.
        const std::string command = "convert 'png:" + png + "' -depth 8 'rgba:" + raw + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(read_file(raw), gen::rgba_bytes(image));
    }
}

} // namespace
