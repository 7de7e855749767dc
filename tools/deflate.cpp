#include "deflate.hpp"

#include <algorithm>
#include <utility>

namespace gen {
namespace {

constexpr size_t WINDOW = 32768;
constexpr int MIN_MATCH = 3;
constexpr int MAX_MATCH = 258;
constexpr int HASH_BITS = 15;
// Earlier places with the same first three bytes tried for each match: plenty for the icons'
// rows, and a bound on the time a long run of one colour takes.
constexpr int MAX_CHAIN = 256;
// A match this long is taken at once, without a look one byte further for a longer one.
constexpr int LONG_ENOUGH = 128;
// Tokens a block holds: each block has codes of its own, fitted to its stretch of the input.
constexpr size_t BLOCK_TOKENS = 16384;
// A stored block holds at most this many bytes.
constexpr size_t STORED_MAX = 65535;

constexpr int LITERAL_LENGTHS = 286; // 0-255 bytes, 256 the block's end, 257-285 lengths
constexpr int DISTANCES = 30;
constexpr int END_OF_BLOCK = 256;
constexpr int MAX_BITS = 15;
constexpr int MAX_LENGTH_CODE_BITS = 7;

constexpr uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DISTANCE_BASE[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                        1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385,
                                        24577};
constexpr uint8_t DISTANCE_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block's header gives the code-length code's lengths.
constexpr uint8_t LENGTH_CODE_ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
// Extra bits of the code-length symbols 16 (repeat the last), 17 and 18 (zeros).
constexpr int REPEAT_EXTRA[3] = {2, 3, 7};

int length_code(int length) {
    int code = 28;
    while (LENGTH_BASE[code] > length)
        --code;
    return code;
}

int distance_code(int distance) {
    int code = 29;
    while (DISTANCE_BASE[code] > distance)
        --code;
    return code;
}

// A byte as it is (length 0), or a match: `length` bytes from `distance` back.
struct Token {
    uint16_t length;
    uint16_t value; // the byte, or the distance
};

// Earlier places of each three-byte start, newest first, in hash chains.
class Matcher {
  public:
    explicit Matcher(const std::vector<uint8_t> &data)
        : data_(data), head_(size_t{1} << HASH_BITS, -1), previous_(data.size(), -1) {}

    // Makes `pos` a place later matches can start from.
    void insert(size_t pos) {
        if (pos + MIN_MATCH > data_.size())
            return;
        const uint32_t h = hash(pos);
        previous_[pos] = head_[h];
        head_[h] = static_cast<int32_t>(pos);
    }

    // The longest match for the bytes from `pos` in the window behind it, the nearest of the
    // longest; {0, 0} when none is MIN_MATCH long.
    std::pair<int, int> longest(size_t pos) const {
        if (pos + MIN_MATCH > data_.size())
            return {0, 0};
        const int limit = static_cast<int>(std::min<size_t>(MAX_MATCH, data_.size() - pos));
        int best = 0, best_distance = 0;
        int32_t candidate = head_[hash(pos)];
        for (int tries = 0; candidate >= 0 && tries < MAX_CHAIN;
             ++tries, candidate = previous_[candidate]) {
            const size_t distance = pos - static_cast<size_t>(candidate);
            if (distance > WINDOW)
                break; // the chain runs back in order: all the rest are farther
            const uint8_t *from = &data_[candidate];
            const uint8_t *here = &data_[pos];
            if (from[best] != here[best])
                continue;
            int length = 0;
            while (length < limit && from[length] == here[length])
                ++length;
            if (length > best) {
                best = length;
                best_distance = static_cast<int>(distance);
                if (length == limit)
                    break;
            }
        }
        if (best < MIN_MATCH)
            return {0, 0};
        return {best, best_distance};
    }

  private:
    uint32_t hash(size_t pos) const {
        const uint32_t h = (uint32_t{data_[pos]} << 10) ^ (uint32_t{data_[pos + 1]} << 5) ^
                           data_[pos + 2];
        return h & ((1u << HASH_BITS) - 1);
    }

    const std::vector<uint8_t> &data_;
    std::vector<int32_t> head_;
    std::vector<int32_t> previous_;
};

// LZ77 with one step of lazy matching: a match is put off by a byte when the next place
// matches longer.
std::vector<Token> tokens_of(const std::vector<uint8_t> &data) {
    Matcher matcher(data);
    std::vector<Token> tokens;
    size_t pos = 0;
    std::pair<int, int> match = matcher.longest(0);
    while (pos < data.size()) {
        matcher.insert(pos);
        if (match.first != 0 && match.first < LONG_ENOUGH) {
            const std::pair<int, int> next = matcher.longest(pos + 1);
            if (next.first > match.first) {
                tokens.push_back({0, data[pos]});
                ++pos;
                match = next;
                continue;
            }
        }
        if (match.first != 0) {
            tokens.push_back({static_cast<uint16_t>(match.first), static_cast<uint16_t>(match.second)});
            for (int i = 1; i < match.first; ++i)
                matcher.insert(pos + i);
            pos += match.first;
        } else {
            tokens.push_back({0, data[pos]});
            ++pos;
        }
        match = matcher.longest(pos);
    }
    return tokens;
}

// Deflate's bits, packed from each byte's lowest bit up.
class BitWriter {
  public:
    void bits(uint32_t value, int count) {
        pending_ |= uint64_t{value} << filled_;
        filled_ += count;
        while (filled_ >= 8) {
            bytes.push_back(static_cast<uint8_t>(pending_));
            pending_ >>= 8;
            filled_ -= 8;
        }
    }
    // Bits up to the next byte's start.
    int to_byte_end() const { return (8 - filled_) % 8; }
    void align() { bits(0, to_byte_end()); }
    std::vector<uint8_t> bytes;

  private:
    uint64_t pending_ = 0;
    int filled_ = 0;
};

// A prefix code: each symbol's length and its code, bit-reversed, as the writer sends it.
struct Code {
    std::vector<uint8_t> lengths;
    std::vector<uint16_t> reversed;

    explicit Code(std::vector<uint8_t> code_lengths) : lengths(std::move(code_lengths)) {
        // Canonical codes (RFC 1951, 3.2.2): shorter first, in symbol order within a length.
        int count[MAX_BITS + 1] = {};
        for (uint8_t length : lengths)
            ++count[length];
        count[0] = 0;
        uint16_t next[MAX_BITS + 1] = {};
        uint16_t code = 0;
        for (int bits = 1; bits <= MAX_BITS; ++bits) {
            code = static_cast<uint16_t>((code + count[bits - 1]) << 1);
            next[bits] = code;
        }
        reversed.assign(lengths.size(), 0);
        for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            const int length = lengths[symbol];
            if (length == 0)
                continue;
            uint16_t value = next[length]++, flipped = 0;
            for (int bit = 0; bit < length; ++bit, value >>= 1)
                flipped = static_cast<uint16_t>(flipped << 1 | (value & 1));
            reversed[symbol] = flipped;
        }
    }
    void send(BitWriter &out, int symbol) const { out.bits(reversed[symbol], lengths[symbol]); }
};

Code fixed_literal_code() {
    std::vector<uint8_t> lengths(288, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    return Code(lengths);
}

Code fixed_distance_code() {
    return Code(std::vector<uint8_t>(DISTANCES, 5));
}

// Makes the lengths of a complete code no longer than max_bits: the longest are cut to it,
// then codes are lengthened, the deepest first, until the lengths fit, and shortened until
// they fill the code.
void limit_lengths(std::vector<uint8_t> &lengths, const std::vector<uint32_t> &counts, int max_bits) {
    const uint64_t full = uint64_t{1} << max_bits;
    uint64_t kraft = 0; // the share of the code taken, in units of 2^-max_bits
    for (uint8_t &length : lengths)
        if (length != 0) {
            length = static_cast<uint8_t>(std::min<int>(length, max_bits));
            kraft += full >> length;
        }
    // The symbol of the longest length in [lowest, highest], the least counted first when
    // lengthening and the most counted first when shortening, the lowest symbol on a tie.
    auto pick = [&](int lowest, int highest, bool rarest) {
        int chosen = -1;
        for (int s = 0; s < static_cast<int>(lengths.size()); ++s) {
            const int length = lengths[s];
            if (length < lowest || length > highest)
                continue;
            if (chosen < 0 || length > lengths[chosen] ||
                (length == lengths[chosen] &&
                 (rarest ? counts[s] < counts[chosen] : counts[s] > counts[chosen])))
                chosen = s;
        }
        return chosen;
    };
    while (kraft > full) {
        const int s = pick(1, max_bits - 1, true);
        kraft -= full >> (lengths[s] + 1);
        ++lengths[s];
    }
    while (kraft < full) {
        // The deficit is a multiple of the longest length's share, so that one always fits.
        const int s = pick(2, max_bits, false);
        kraft += full >> lengths[s];
        --lengths[s];
    }
}

} // namespace

std::vector<uint8_t> code_lengths(std::vector<uint32_t> counts, int max_bits) {
    std::vector<uint8_t> lengths(counts.size(), 0);
    std::vector<int> used;
    for (int s = 0; s < static_cast<int>(counts.size()); ++s)
        if (counts[s] != 0)
            used.push_back(s);
    // A code of one symbol would have no bits: the first unused ones join it, counted once.
    for (int s = 0; used.size() < 2 && s < static_cast<int>(counts.size()); ++s)
        if (counts[s] == 0) {
            counts[s] = 1;
            used.push_back(s);
        }
    std::sort(used.begin(), used.end(), [&counts](int a, int b) {
        return counts[a] != counts[b] ? counts[a] < counts[b] : a < b;
    });
    // Huffman's tree with two queues: the leaves by weight, and the inner nodes in the order
    // they are made, whose weights rise too.
    struct Node {
        uint64_t weight;
        int children[2];
    };
    std::vector<Node> nodes;
    for (int s : used)
        nodes.push_back({counts[s], {-1, -1}});
    const size_t leaves = used.size();
    size_t next_leaf = 0, next_inner = leaves;
    auto lightest = [&]() {
        const bool leaf = next_leaf < leaves &&
                          (next_inner == nodes.size() || nodes[next_leaf].weight <= nodes[next_inner].weight);
        return static_cast<int>(leaf ? next_leaf++ : next_inner++);
    };
    while ((leaves - next_leaf) + (nodes.size() - next_inner) > 1) {
        const int a = lightest();
        const int b = lightest();
        nodes.push_back({nodes[a].weight + nodes[b].weight, {a, b}});
    }
    // Depths from the root, the last node made; a node comes after its children.
    std::vector<int> depth(nodes.size(), 0);
    for (size_t i = nodes.size(); i-- > leaves;)
        for (int child : nodes[i].children)
            depth[child] = depth[i] + 1;
    for (size_t i = 0; i < leaves; ++i)
        lengths[used[i]] = static_cast<uint8_t>(std::min(depth[i], 255));
    limit_lengths(lengths, counts, max_bits);
    return lengths;
}

namespace {

// A dynamic block's header: how many literal/length and distance lengths it gives, those
// lengths run-length coded, and the code they are sent in.
struct DynamicHeader {
    int literal_count = 0;
    int distance_count = 0;
    std::vector<std::pair<uint8_t, uint8_t>> runs; // code-length symbol and its extra bits' value
    Code header_code{{}};
    int header_code_count = 0; // of LENGTH_CODE_ORDER

    DynamicHeader(const Code &literals, const Code &distances) {
        literal_count = LITERAL_LENGTHS;
        while (literal_count > 257 && literals.lengths[literal_count - 1] == 0)
            --literal_count;
        distance_count = DISTANCES;
        while (distance_count > 1 && distances.lengths[distance_count - 1] == 0)
            --distance_count;
        std::vector<uint8_t> all(literals.lengths.begin(), literals.lengths.begin() + literal_count);
        all.insert(all.end(), distances.lengths.begin(), distances.lengths.begin() + distance_count);
        for (size_t i = 0; i < all.size();) {
            const uint8_t length = all[i];
            size_t run = 1;
            while (i + run < all.size() && all[i + run] == length)
                ++run;
            i += run;
            if (length != 0) {
                runs.push_back({length, 0});
                --run;
                for (; run >= 3; run -= std::min<size_t>(run, 6))
                    runs.push_back({16, static_cast<uint8_t>(std::min<size_t>(run, 6) - 3)});
            } else {
                for (; run >= 11; run -= std::min<size_t>(run, 138))
                    runs.push_back({18, static_cast<uint8_t>(std::min<size_t>(run, 138) - 11)});
                if (run >= 3) {
                    runs.push_back({17, static_cast<uint8_t>(run - 3)});
                    run = 0;
                }
            }
            for (; run > 0; --run)
                runs.push_back({length, 0});
        }
        std::vector<uint32_t> counts(19, 0);
        for (const auto &run : runs)
            ++counts[run.first];
        header_code = Code(code_lengths(counts, MAX_LENGTH_CODE_BITS));
        header_code_count = 19;
        while (header_code_count > 4 && header_code.lengths[LENGTH_CODE_ORDER[header_code_count - 1]] == 0)
            --header_code_count;
    }

    size_t bits() const {
        size_t total = 5 + 5 + 4 + 3 * static_cast<size_t>(header_code_count);
        for (const auto &run : runs)
            total += header_code.lengths[run.first] + (run.first >= 16 ? REPEAT_EXTRA[run.first - 16] : 0);
        return total;
    }

    void send(BitWriter &out) const {
        out.bits(static_cast<uint32_t>(literal_count - 257), 5);
        out.bits(static_cast<uint32_t>(distance_count - 1), 5);
        out.bits(static_cast<uint32_t>(header_code_count - 4), 4);
        for (int i = 0; i < header_code_count; ++i)
            out.bits(header_code.lengths[LENGTH_CODE_ORDER[i]], 3);
        for (const auto &run : runs) {
            header_code.send(out, run.first);
            if (run.first >= 16)
                out.bits(run.second, REPEAT_EXTRA[run.first - 16]);
        }
    }
};

// One block's tokens, and the bytes they stand for.
struct Block {
    const Token *begin;
    const Token *end;
    const uint8_t *bytes;
    size_t byte_count;
};

size_t token_bits(const Block &block, const Code &literals, const Code &distances) {
    size_t total = literals.lengths[END_OF_BLOCK];
    for (const Token *t = block.begin; t != block.end; ++t) {
        if (t->length == 0) {
            total += literals.lengths[t->value];
            continue;
        }
        const int lc = length_code(t->length), dc = distance_code(t->value);
        total += literals.lengths[257 + lc] + LENGTH_EXTRA[lc] + distances.lengths[dc] + DISTANCE_EXTRA[dc];
    }
    return total;
}

void send_tokens(BitWriter &out, const Block &block, const Code &literals, const Code &distances) {
    for (const Token *t = block.begin; t != block.end; ++t) {
        if (t->length == 0) {
            literals.send(out, t->value);
            continue;
        }
        const int lc = length_code(t->length), dc = distance_code(t->value);
        literals.send(out, 257 + lc);
        out.bits(t->length - LENGTH_BASE[lc], LENGTH_EXTRA[lc]);
        distances.send(out, dc);
        out.bits(t->value - DISTANCE_BASE[dc], DISTANCE_EXTRA[dc]);
    }
    literals.send(out, END_OF_BLOCK);
}

size_t stored_bits(const BitWriter &out, size_t byte_count) {
    size_t total = 0;
    int to_byte_end = (out.to_byte_end() + 8 - 3) % 8; // after the first block's 3 header bits
    size_t left = byte_count;
    do {
        const size_t chunk = std::min(left, STORED_MAX);
        total += 3 + to_byte_end + 32 + 8 * chunk;
        to_byte_end = 5;
        left -= chunk;
    } while (left > 0);
    return total;
}

void send_stored(BitWriter &out, const Block &block, bool last) {
    size_t offset = 0;
    do {
        const size_t chunk = std::min(block.byte_count - offset, STORED_MAX);
        const bool final_chunk = offset + chunk == block.byte_count;
        out.bits(last && final_chunk ? 1 : 0, 1);
        out.bits(0, 2);
        out.align();
        out.bits(static_cast<uint32_t>(chunk), 16);
        out.bits(static_cast<uint32_t>(~chunk & 0xFFFF), 16);
        for (size_t i = 0; i < chunk; ++i)
            out.bits(block.bytes[offset + i], 8);
        offset += chunk;
    } while (offset < block.byte_count);
}

// The block in whichever form is the shortest: codes of its own, the fixed codes, or stored.
void send_block(BitWriter &out, const Block &block, bool last) {
    std::vector<uint32_t> literal_counts(LITERAL_LENGTHS, 0), distance_counts(DISTANCES, 0);
    literal_counts[END_OF_BLOCK] = 1;
    for (const Token *t = block.begin; t != block.end; ++t)
        if (t->length == 0) {
            ++literal_counts[t->value];
        } else {
            ++literal_counts[257 + length_code(t->length)];
            ++distance_counts[distance_code(t->value)];
        }
    const Code literals(code_lengths(literal_counts, MAX_BITS));
    const Code distances(code_lengths(distance_counts, MAX_BITS));
    const DynamicHeader header(literals, distances);
    static const Code fixed_literals = fixed_literal_code();
    static const Code fixed_distances = fixed_distance_code();

    const size_t dynamic = 3 + header.bits() + token_bits(block, literals, distances);
    const size_t fixed = 3 + token_bits(block, fixed_literals, fixed_distances);
    const size_t stored = stored_bits(out, block.byte_count);
    if (stored < dynamic && stored < fixed) {
        send_stored(out, block, last);
        return;
    }
    out.bits(last ? 1 : 0, 1);
    if (fixed <= dynamic) {
        out.bits(1, 2);
        send_tokens(out, block, fixed_literals, fixed_distances);
    } else {
        out.bits(2, 2);
        header.send(out);
        send_tokens(out, block, literals, distances);
    }
}

uint32_t adler32(const std::vector<uint8_t> &bytes) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

} // namespace

std::vector<uint8_t> zlib_compress(const std::vector<uint8_t> &raw) {
    const std::vector<Token> tokens = tokens_of(raw);
    BitWriter out;
    out.bits(0x78, 8); // deflate, a 32 KiB window
    out.bits(0x9C, 8); // the default level; the check bits make the pair a multiple of 31
    size_t first = 0, byte = 0;
    do {
        const size_t end = std::min(first + BLOCK_TOKENS, tokens.size());
        size_t byte_count = 0;
        for (size_t t = first; t < end; ++t)
            byte_count += tokens[t].length == 0 ? 1 : tokens[t].length;
        const Block block{tokens.data() + first, tokens.data() + end, raw.data() + byte, byte_count};
        send_block(out, block, end == tokens.size());
        first = end;
        byte += byte_count;
    } while (first < tokens.size());
    out.align();
    const uint32_t check = adler32(raw);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.bits((check >> shift) & 0xFF, 8);
    return out.bytes;
}

} // namespace gen
