/*
 * Tests gunzip on streams made in memory, then the built-in store against the catalog sources on
 * disk, then small stores filled by hand to show how errors are wrapped. Streams come from
 * gzipped, so the round trip runs through zlib in both directions.
 */
#include "i18n/assets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/quote.h"
#include "i18n/gzip.h"

namespace i18n {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

std::vector<unsigned char> gzipped(const std::string& data) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // format, which gunzip would refuse.
  EXPECT_EQ(deflateInit2_(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                          ZLIB_VERSION, static_cast<int>(sizeof(z_stream))),
            Z_OK);
  // The bound depends on the stream's settings, so it is asked for after initialisation. The
  // buffer must hold the whole result, because the single deflate call below has to reach
  // Z_STREAM_END.
  std::vector<unsigned char> out(deflateBound(&zs, static_cast<uLong>(data.size())) + 64);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Binary mode keeps line endings as they are on disk. A file that cannot be opened gives an empty
// string, so the comparison with the embedded bytes fails.
std::string sourceFile(const std::string& name) {
  std::ifstream in(std::string(SORVANE_I18N_MESSAGES_DIR) + "/" + name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(Gunzip, RestoresWhatWasCompressed) {
  std::string big;
  // The text comes to 48890 bytes, so gunzip has to fill its 16384-byte buffer three times.
  for (int i = 0; i < 5000; ++i) big += "line " + std::to_string(i) + "\n";  // spans many chunks
  for (const std::string& data : {std::string(), std::string("héllo\n"), big}) {
    auto out = gunzip(gzipped(data));
    ASSERT_TRUE(out) << out.error().text();
    EXPECT_EQ(*out, data);
  }
}

TEST(Gunzip, ReportsBrokenStreams) {
  auto whole = gzipped("some catalog text that is long enough");
  // Half a stream has no end marker, so gunzip uses up its input while zlib still wants more.
  std::vector<unsigned char> cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
  EXPECT_EQ(gunzip(cut).error().text(), "unexpected EOF");
  EXPECT_EQ(gunzip({}).error().text(), "unexpected EOF");

  // The first bytes are not the gzip signature. Only the prefix of the message is compared, since
  // the rest is zlib's own wording.
  const std::vector<unsigned char> notGzip = {'[', '{', '}', ']', 0, 0, 0, 0, 0, 0, 0, 0};
  auto bad = gunzip(notGzip);
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error().text(), StartsWith("gzip: "));
}

TEST(Asset, HoldsBothCatalogsByteForByte) {
  EXPECT_THAT(builtinAssets().names(), ElementsAre("i18n/messages/en_US.json", "i18n/messages/fr.json"));
  for (const std::string file : {"en_US.json", "fr.json"}) {
    auto bytes = Asset("i18n/messages/" + file);
    ASSERT_TRUE(bytes) << bytes.error().text();
    EXPECT_EQ(*bytes, sourceFile(file)) << file;
  }
}

TEST(Asset, TreatsBackslashesAsSlashes) {
  auto viaBackslashes = Asset("i18n\\messages\\fr.json");
  ASSERT_TRUE(viaBackslashes) << viaBackslashes.error().text();
  EXPECT_EQ(*viaBackslashes, *Asset("i18n/messages/fr.json"));
}

TEST(Asset, UnknownNamesAreNotFound) {
  struct Case {
    std::string name;
    std::string error;
  };
  // The cases show that the message keeps backslashes as given, that a directory prefix is no
  // match, that an empty name leaves two spaces, and that names are case-sensitive.
  const Case cases[] = {
      {"i18n/messages/de.json", "Asset i18n/messages/de.json not found"},
      {"i18n\\messages\\de.json", "Asset i18n\\messages\\de.json not found"},
      {"i18n/messages", "Asset i18n/messages not found"},
      {"", "Asset  not found"},
      {"I18N/messages/fr.json", "Asset I18N/messages/fr.json not found"},
  };
  for (const auto& c : cases) {
    auto result = Asset(c.name);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().text(), c.error);
  }
}

TEST(AssetStore, WrapsLoaderFailures) {
  AssetStore store;
  store.add("a/b.json", [] { return base::Result<std::string>(base::fail("boom")); });
  EXPECT_EQ(store.get("a\\b.json").error().text(), "Asset a\\b.json can't read by error: boom");
}

TEST(AssetStore, NamesTheAssetWhenDecompressionFails) {
  // A gzip header takes ten bytes, so these five end inside it and count as a cut stream rather
  // than a corrupt one.
  static const unsigned char broken[] = {0x1f, 0x8b, 0x08, 0x00, 0x00};
  AssetStore store;
  store.add("x/y.json", gzipLoader("x/y.json", broken));
  auto result = store.get("x/y.json");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(),
            "Asset x/y.json can't read by error: Read " + base::Quote("x/y.json") + ": unexpected EOF");
}

TEST(AssetStore, DecompressesEachGet) {
  // Both the File and the store's loader only view these bytes, so the vector must stay alive
  // until the last get.
  const auto compressed = gzipped("[]");
  const embedded::File files[] = {{"i18n/messages/xx.json", compressed}};
  AssetStore store(files);
  EXPECT_EQ(*store.get("i18n/messages/xx.json"), "[]");
  EXPECT_EQ(*store.get("i18n/messages/xx.json"), "[]");
}

}  // namespace
}  // namespace i18n
