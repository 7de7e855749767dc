#pragma once

// The asset generator's compressor: a zlib stream (RFC 1950) of deflate blocks (RFC 1951),
// LZ77 matches found in a 32 KiB window, each block in the Huffman codes made for it, in the
// fixed codes, or stored, whichever is the smallest. No clock, no address and no table left
// over from an earlier call goes into it: the same bytes in give the same bytes out.

#include <cstdint>
#include <vector>

namespace gen {

std::vector<uint8_t> zlib_compress(const std::vector<uint8_t> &raw);

// The lengths of a Huffman code for symbols seen `counts` times, none longer than max_bits:
// a complete code, in which an unseen symbol has none (but two get one at least).
std::vector<uint8_t> code_lengths(std::vector<uint32_t> counts, int max_bits);

} // namespace gen
