#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "checksums/digest.h"

namespace vellum::test {

// The digest of bytes in lower-case hex by the crypto library's one-shot call, which shares no
// code of ours: what the checksum tests compare against.
std::string OneShotHex(DigestAlgorithm algorithm, std::string_view bytes);

// size bytes that differ from block to block (from a fixed seed), so that bytes hashed out of
// order, twice or not at all change a digest.
std::string RandomBytes(std::size_t size, std::uint32_t seed);

}  // namespace vellum::test
