/*
 * Inflates a gzip stream through a fixed buffer, appending each piece until zlib reports the end.
 * Inflater owns the zlib state, so gunzip can return from inside its loop without leaking it.
 */
#include "i18n/gzip.h"

#include <zlib.h>

#include <array>

namespace i18n {

namespace {

// Adding 16 makes zlib accept only the gzip format.
constexpr int kGzipOnly = 16 + MAX_WBITS;

// Closes the inflate stream on every way out.
class Inflater {
 public:
  Inflater() { ok_ = inflateInit2_(&zs_, kGzipOnly, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&zs_);
  }
  // A copy would share zlib's internal state and end it twice.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  bool ok() const { return ok_; }
  z_stream& stream() { return zs_; }

 private:
  z_stream zs_{};
  bool ok_ = false;
};

std::string zlibError(const z_stream& zs, int rc) {
  if (zs.msg != nullptr) return std::string("gzip: ") + zs.msg;
  return "gzip: zlib error " + std::to_string(rc);
}

}  // namespace

base::Result<std::string> gunzip(std::span<const unsigned char> compressed) {
  Inflater inflater;
  if (!inflater.ok()) return base::fail("gzip: cannot start decompression");
  z_stream& zs = inflater.stream();
  // zlib takes a non-const pointer but never writes through next_in.
  zs.next_in = const_cast<Bytef*>(compressed.data());
  zs.avail_in = static_cast<uInt>(compressed.size());

  std::string out;
  std::array<unsigned char, 16384> chunk{};
  for (;;) {
    zs.next_out = chunk.data();
    zs.avail_out = static_cast<uInt>(chunk.size());
    const int rc = inflate(&zs, Z_NO_FLUSH);
    // Appended before the code is examined, since the call that ends the stream can also deliver
    // bytes.
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - zs.avail_out);
    if (rc == Z_STREAM_END) return out;
    // Input used up with room left in the buffer means the stream was cut short. A full buffer may
    // only mean that more output is waiting, so the loop goes on.
    if (rc == Z_BUF_ERROR || (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0)) {
      return base::fail("unexpected EOF");
    }
    if (rc != Z_OK) return base::fail(zlibError(zs, rc));
  }
}

}  // namespace i18n
