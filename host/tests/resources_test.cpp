/*
 * Checks that the interface files packed into the program come back byte for byte, and that
 * requests for anything else fail. One test walks the real bundle on disk and compares it with the
 * embedded table; the others use the small Bundle below, whose contents are known. They cover
 * content types, the policy header, path decoding and damaged data.
 */
#include "core/resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/brotli_codec.h"
#include "core/content_policy.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Returns a view, not a copy, so the string must outlive the span. A temporary is fine only within
// the same full expression.
std::span<const unsigned char> bytesOf(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// A small bundle built the way the generator builds the real one.
struct Bundle {
  // The PNG entry gives its length of 10 explicitly because it ends in two NUL bytes, which a
  // plain literal would lose. It proves that bodies are handled as binary.
  std::vector<std::pair<std::string, std::string>> sources{
      {"/index.html", "<!doctype html><title>行情</title>"},
      {"/assets/index-a1.js", "console.log('k线')"},
      {"/assets/index-b2.css", "body{}"},
      {"/tavro-korvane-mark.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
  };
  // The table holds views into these strings, so all of them are compressed before the first span
  // is taken. Growing this vector afterwards, or copying a Bundle and dropping the source, would
  // leave the table pointing at dead memory.
  std::vector<std::string> compressed;
  std::vector<EmbeddedFile> table;
  Bundle() {
    for (const auto& [path, body] : sources) compressed.push_back(compressBrotli(bytesOf(body)));
    for (std::size_t i = 0; i < sources.size(); ++i) {
      table.push_back({sources[i].first, bytesOf(compressed[i]), sources[i].second.size()});
    }
  }
};

TEST(Resources, EveryBundleFileRoundTripsAndIsEmbedded) {
  const fs::path root = KORVANE_UI_DIST;
  const auto embedded = embeddedUiBundle();
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string original{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    EXPECT_EQ(decompressBrotli(bytesOf(compressBrotli(bytesOf(original))), original.size()),
              original)
        << entry.path();

    // Table paths start with a slash and use forward slashes, hence the generic form of the
    // relative path.
    const std::string path = "/" + fs::relative(entry.path(), root).generic_string();
    const auto response = serveResource(embedded, path, "policy");
    EXPECT_EQ(response.status, 200) << path;
    // A plain truth check keeps a whole file out of the failure message.
    EXPECT_TRUE(response.body == original) << path << " differs from the bundle on disk";
  }
  // The loop finds files missing from the table; equal counts also rule out embedded entries that
  // are no longer on disk.
  EXPECT_EQ(files, embedded.size());
}

TEST(Resources, ServesTheEntryPageWithThePolicyAndTypesByExtension) {
  const Bundle bundle;
  for (const char* path : {"/", "/index.html"}) {
    const auto response = serveResource(bundle.table, path, "the-policy");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.contentType, "text/html");
    EXPECT_EQ(response.body, bundle.sources[0].second);
    EXPECT_EQ(response.headers.at("Content-Security-Policy"), "the-policy");
  }
  const auto script = serveResource(bundle.table, "/assets/index-a1.js", "the-policy");
  EXPECT_EQ(script.contentType, "text/javascript");
  // The policy was passed in for the script as well, but only the HTML page carries it.
  EXPECT_TRUE(script.headers.empty());
  EXPECT_EQ(serveResource(bundle.table, "/assets/index-b2.css", "").contentType, "text/css");
  EXPECT_EQ(serveResource(bundle.table, "/tavro-korvane-mark.png", "").body,
            bundle.sources[3].second);

  // The extension is matched without regard to case and taken from the last path segment, so the
  // dot in "/dir.js/file" does not count.
  const std::vector<std::pair<std::string, std::string>> types{
      {"/a.json", "application/json"},
      {"/a.svg", "image/svg+xml"},
      {"/a.woff2", "font/woff2"},
      {"/A.PNG", "image/png"},
      {"/a.mjs", "text/javascript"},
      {"/a", "application/octet-stream"},
      {"/a.bin", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"}};
  for (const auto& [path, type] : types) EXPECT_EQ(contentTypeFor(path), type) << path;
}

TEST(Resources, NothingOutsideTheTableIsServed) {
  const Bundle bundle;
  // Paths are decoded once and then have to match an entry exactly. "/%252e%252e/x" therefore
  // becomes "/%2e%2e/x" and is not decoded again. The string of length 12 is the 11 characters of
  // "/index.html" plus a NUL, which must not be cut off to give a match.
  const std::vector<std::string> notFound{"/missing.js",
                                          "/../x",
                                          "/%2e%2e/x",
                                          "/%252e%252e/x",
                                          "/..%5cx",
                                          "//etc/passwd",
                                          std::string("/index.html\0", 12),
                                          "/index.html%00",
                                          "/assets/../index.html",
                                          "/assets/./index-a1.js",
                                          "/./index.html",
                                          "index.html",
                                          "/assets//index-a1.js",
                                          "/assets\\index-a1.js",
                                          "/%2Findex.html",
                                          "/%",
                                          "/%zz",
                                          "/assets/",
                                          "/assets"};
  for (const auto& path : notFound) {
    const auto response = serveResource(bundle.table, path, "p");
    EXPECT_EQ(response.status, 404) << path;
    EXPECT_TRUE(response.headers.empty()) << path;
  }
  EXPECT_EQ(serveResource(bundle.table, "/assets/index%2Da1.js", "p").status, 200)
      << "plain percent-encoding";
}

TEST(Resources, CorruptDataIsAnErrorNotAPage) {
  Bundle bundle;
  // The data still decompresses, but to one byte less than the table claims, and that mismatch
  // alone must give 500.
  bundle.table[1].originalSize += 1;
  EXPECT_EQ(serveResource(bundle.table, "/assets/index-a1.js", "").status, 500);
  // Named so that it outlives the table entry, which only views its bytes.
  const std::string garbage = "not brotli at all";
  bundle.table[1] = {"/assets/index-a1.js", bytesOf(garbage), 5};
  EXPECT_EQ(serveResource(bundle.table, "/assets/index-a1.js", "").status, 500);
}

TEST(Resources, PolicyListsItsDirectivesInOrder) {
  EXPECT_EQ(
      contentSecurityPolicy(),
      "default-src 'self' ipc: korvane://app; img-src 'self' data: blob:; style-src 'self' "
      "'unsafe-inline'; "
      "script-src 'self'; connect-src 'self' ipc: korvane://app https://push2his.eastmoney.com "
      "https://push2.eastmoney.com https:");
}

}  // namespace
}  // namespace korvane
