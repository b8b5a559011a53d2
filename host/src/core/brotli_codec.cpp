/*
 * Compresses and expands whole in-memory buffers with Brotli's one-shot calls. Compression throws
 * on failure, while decompression returns null. The original size is not added to the output, so
 * the caller has to keep it for decompression.
 */
#include "core/brotli_codec.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <stdexcept>

namespace korvane {

std::string compressBrotli(std::span<const unsigned char> bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t outSize = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), bytes.data(), &outSize,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(outSize);
  return out;
}

std::optional<std::string> decompressBrotli(std::span<const unsigned char> compressed,
                                            std::size_t originalSize) {
  // One spare byte so that a stream longer than announced is caught rather than truncated.
  std::string out(originalSize + 1, '\0');
  // Holds the buffer's capacity going in and the number of bytes written coming out.
  std::size_t outSize = out.size();
  // With originalSize 10 the buffer has 11 bytes: an 11-byte result fails the size comparison, and
  // a longer one fails to decode.
  if (BrotliDecoderDecompress(compressed.size(), compressed.data(), &outSize,
                              reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      outSize != originalSize) {
    return std::nullopt;
  }
  out.resize(outSize);
  return out;
}

}  // namespace korvane
