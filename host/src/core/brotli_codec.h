#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace korvane {

// The embedded UI files are stored Brotli-compressed; the generator compresses at build
// time and the host decompresses on each request.
std::string compressBrotli(std::span<const unsigned char> bytes);

// Null when the data is not a valid stream or does not expand to exactly `originalSize`.
std::optional<std::string> decompressBrotli(std::span<const unsigned char> compressed,
                                            std::size_t originalSize);

}  // namespace korvane
