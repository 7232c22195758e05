/*
 * Holds the CLI's session in two forms: the typed data_, which the getters read, and the generic
 * document_, which is what gets written back. The file is read once, on first use, under mutex_. A
 * setter changes data_, encodes it, copies just the members it names into document_ and writes
 * that document, so members the session knows nothing of survive a save. Getters do not report a
 * load error; Load does, and saving is refused when the file's content was no usable object. User
 * details are decoded from the access token on each call.
 */
#include "config/cf_session.h"

#include <array>
#include <unordered_map>
#include <vector>

#include "base/path.h"
#include "base/strings.h"
#include "config/cf_file.h"
#include "config/config_file.h"
#include "platform/platform.h"

namespace config {
namespace {

using Member = base::json::Object::value_type;

// The 6-bit value of a base64 character of either alphabet, or -1.
int base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

// Standard or URL-safe base64, padded or not. JWT segments are URL-safe and
// unpadded, while the Cloud Foundry CLI once read only the standard form.
std::optional<std::string> decodeBase64(std::string_view text) {
  size_t padding = 0;
  // Strips two padding characters at most; a third stays in the text and fails below as a
  // character without a value.
  while (padding < 2 && text.ends_with('=')) {
    text.remove_suffix(1);
    ++padding;
  }
  // One character left over after groups of four carries 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  // Padding may be absent, but if present it must fill the last group: "QQ" and "QQ==" pass, "QQ="
  // does not, as 2 + 1 is no multiple of 4.
  if (padding > 0 && (text.size() + padding) % 4 != 0) return std::nullopt;
  std::string out;
  unsigned bits = 0;
  int pending = 0;
  for (char c : text) {
    const int digit = base64Digit(c);
    if (digit < 0) return std::nullopt;
    // Bits already written out drop off the top of the unsigned value, which is harmless since at
    // most 12 are pending. For "QQ", twice 16, bits is 1040 with 12 pending; shifted right by 4 it
    // gives 65, "A". The 4 bits left at the end are ignored.
    bits = (bits << 6) | static_cast<unsigned>(digit);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out += static_cast<char>((bits >> pending) & 0xFF);
    }
  }
  return out;
}

// Replaces the value of every member whose key matches `key` without regard
// to ASCII case, or appends the member when there is none.
void setMember(base::json::Value& document, std::string_view key, const base::json::Value& value) {
  bool found = false;
  // The document must be an object, or get_ref throws. The loop does not stop at the first match:
  // with both "target" and "Target" in the file, a leftover old value could otherwise win when the
  // file is next read.
  for (auto& [name, member] : document.get_ref<base::json::Object&>()) {
    if (base::equalFoldAscii(name, key)) {
      member = value;
      found = true;
    }
  }
  if (found) return;
  // Grown by hand: a growing vector of members with constant keys copies
  // them, deep values whole and by recursion, where this moves them.
  auto& members = static_cast<std::vector<Member>&>(document.get_ref<base::json::Object&>());
  std::vector<Member> grown;
  // Room for the new member too, so this vector never has to grow while it is filled.
  grown.reserve(members.size() + 1);
  for (auto& member : members) grown.emplace_back(std::move(member));
  grown.emplace_back(std::string(key), value);
  members = std::move(grown);
}

// Builds the document from nlohmann's events with a stack of open
// containers, each closed into its value once complete. nlohmann's own
// builder grows objects in place, which copies their earlier members by
// recursion (see setMember), deep enough to overflow the stack.
class DocumentBuilder final : public base::json::Value::json_sax_t {
 public:
  using Value = base::json::Value;

  // Empty until the outermost value is complete.
  std::optional<Value> result;

  bool null() override { return add(Value()); }
  bool boolean(bool value) override { return add(Value(value)); }
  // nlohmann hands the numbers written with a minus here, the others to
  // number_unsigned: a zero here was "-0", which Go reads as the float -0
  // and writes back as it was, where the integer 0 would write "0".
  bool number_integer(Value::number_integer_t value) override {
    return add(value == 0 ? Value(-0.0) : Value(value));
  }
  bool number_unsigned(Value::number_unsigned_t value) override { return add(Value(value)); }
  bool number_float(Value::number_float_t value, const Value::string_t&) override { return add(Value(value)); }
  bool string(Value::string_t& value) override { return add(Value(std::move(value))); }
  bool binary(Value::binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(true); }
  bool key(Value::string_t& key) override {
    // Kept in the open object until its value arrives, which may be a whole nested container
    // later.
    open_.back().key = std::move(key);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  // Returning false makes sax_parse report failure, which buildDocument turns into no document.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // A container still being read; isObject decides whether members or elements is filled, and key
  // is the name waiting for its value.
  struct Open {
    bool isObject = false;
    std::string key;
    std::vector<std::pair<std::string, Value>> members;
    std::vector<Value> elements;
  };

  bool open(bool isObject) {
    open_.push_back(Open{isObject, {}, {}, {}});
    return true;
  }

  // Gives a finished value to the innermost open container, or makes it the result when none is
  // open. For {"a":[1]}, 1 goes into the array, the closed array goes into the object under "a",
  // and the closed object becomes the result.
  bool add(Value value) {
    if (open_.empty()) {
      result = std::move(value);
      return true;
    }
    Open& top = open_.back();
    if (top.isObject) {
      top.members.emplace_back(std::move(top.key), std::move(value));
    } else {
      top.elements.push_back(std::move(value));
    }
    return true;
  }

  bool close() {
    // Taken off the stack before it is added, so that add sees the parent as the innermost
    // container and not the one being closed.
    Open top = std::move(open_.back());
    open_.pop_back();
    if (!top.isObject) {
      Value array = Value::array();
      // Hands over the whole vector, so no element is copied.
      array.get_ref<Value::array_t&>() = std::move(top.elements);
      return add(std::move(array));
    }
    return add(objectOf(top.members));
  }

  // A repeated key keeps its first place and takes the last value, as
  // nlohmann's own builder does.
  static Value objectOf(std::vector<std::pair<std::string, Value>>& read) {
    // The views point at the keys in `read`, so those strings must stay where they are until this
    // first loop is done; the second loop, which no longer uses the index, moves them out.
    std::unordered_map<std::string_view, size_t> firstIndex;
    std::vector<size_t> kept;
    for (size_t i = 0; i < read.size(); ++i) {
      auto [at, added] = firstIndex.emplace(read[i].first, i);
      if (added) {
        kept.push_back(i);
      } else {
        // For {"a":1,"b":2,"a":3} the 3 moves into entry 0 and entry 2 is left out of `kept`,
        // giving {"a":3,"b":2}.
        read[at->second].second = std::move(read[i].second);
      }
    }
    Value object = Value::object();
    auto& members = static_cast<std::vector<Member>&>(object.get_ref<base::json::Object&>());
    // Reserved in full, since growing would copy members, as in setMember.
    members.reserve(kept.size());
    for (size_t i : kept) members.emplace_back(std::move(read[i].first), std::move(read[i].second));
    return object;
  }

  std::vector<Open> open_;
};

// Text that passed the syntax check as a generic value, numbers kept as
// written; null counts as an empty object. Nothing when it is not an
// object.
std::optional<base::json::Value> buildDocument(std::string_view checked) {
  DocumentBuilder builder;
  try {
    if (!base::json::Value::sax_parse(checked, &builder) || !builder.result) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (builder.result->is_null()) return base::json::Value::object();
  if (builder.result->is_object()) return std::move(builder.result);
  return std::nullopt;
}

}  // namespace

// Expects a type word, a space and a token of dot-separated segments: from "bearer a.b.c" it
// decodes "b". Whatever fails on the way gives an empty TokenInfo, not an error.
TokenInfo tokenInfoFromAccessToken(std::string_view accessToken) {
  const auto words = base::split(accessToken, " ");
  if (words.size() < 2) return {};
  const auto segments = base::split(words[1], ".");
  if (segments.size() < 3) return {};
  const auto payload = decodeBase64(segments[1]);
  if (!payload) return {};
  TokenInfo info;
  if (!base::json::Decode(*payload, info)) return {};
  return info;
}

std::optional<base::json::Value> parseSessionDocument(std::string_view content) {
  // buildDocument expects checked text, and this content comes straight from the caller.
  if (!base::json::CheckValid(content)) return std::nullopt;
  return buildDocument(content);
}

std::string CFSessionFilePath() { return cfFileUnder(platform::userHomeDir()); }

CFSession::CFSession(std::string filePath) : filePath_(std::move(filePath)) {}

// Repeated calls return the outcome of the first read, as the error is stored.
base::Status CFSession::Load() const {
  std::lock_guard guard(mutex_);
  loadLocked();
  if (loadError_) return std::unexpected(*loadError_);
  return base::ok();
}

// The caller must hold mutex_.
void CFSession::loadLocked() const {
  if (loaded_) return;
  // Set before reading, so a failed read is not tried again by every getter.
  loaded_ = true;
  loadError_ = readFile();
}

std::optional<base::Error> CFSession::readFile() const {
  auto content = readCFFile(filePath_);
  if (!content) {
    const CFFileError& failure = content.error();
    // No file yet is a normal start: data_ keeps its defaults and there is no error.
    if (failure.fault == CFFileFault::missing) return std::nullopt;
    // Makes saveLocked refuse, so content that could not be read is not overwritten.
    documentUsable_ = false;
    if (failure.fault == CFFileFault::malformed) return base::Error(filePath_ + ": " + failure.error.text());
    return failure.error;
  }
  auto document = buildDocument(*content);
  // Independent of the typed decoding below: an object whose members do not fit CFSessionData is
  // reported by Load but still counts as usable, while an array such as [1] does not.
  documentUsable_ = document.has_value();
  if (document) document_ = std::move(*document);
  if (auto decoded = base::json::DecodeChecked(*content, data_); !decoded) {
    return base::Error(filePath_ + ": " + decoded.error().text());
  }
  return std::nullopt;
}

// Needs mutex_ held and the file loaded, as write arranges.
base::Status CFSession::saveLocked(std::initializer_list<std::string_view> keys) {
  if (!documentUsable_) {
    return base::fail(filePath_ + " was not saved: its content could not be read as a JSON object");
  }
  auto fresh = parseSessionDocument(base::json::Encode(data_));
  if (!fresh) return base::fail(filePath_ + " was not saved: the session could not be encoded");
  // Each key must be spelled as Encode writes it: operator[] would insert null for an unknown
  // name, and that null would reach the file.
  for (std::string_view key : keys) setMember(document_, key, (*fresh)[std::string(key)]);
  return writeConfigJson(filePath_, document_);
}

// Runs `pick` under the lock and returns its result by value, so what a getter hands out stays
// valid after the lock is released. A load error is passed over; `pick` then sees data_ as the
// failed load left it.
template <class Pick>
auto CFSession::read(Pick pick) const {
  std::lock_guard guard(mutex_);
  loadLocked();
  return pick(data_);
}

// `keys` must name every member that `change` touches, since the others are not carried into the
// file. The change is made before saving, so it stays visible to getters even when the save fails.
template <class Change>
base::Status CFSession::write(std::initializer_list<std::string_view> keys, Change change) {
  std::lock_guard guard(mutex_);
  loadLocked();
  change(data_);
  return saveLocked(keys);
}

std::string CFSession::ApiEndpoint() const {
  return read([](const CFSessionData& d) { return d.Target; });
}
std::string CFSession::ApiVersion() const {
  return read([](const CFSessionData& d) { return d.ApiVersion; });
}
std::string CFSession::AuthenticationEndpoint() const {
  return read([](const CFSessionData& d) { return d.AuthorizationEndpoint; });
}
std::string CFSession::LoggregatorEndpoint() const {
  return read([](const CFSessionData& d) { return d.LoggregatorEndPoint; });
}
std::string CFSession::DopplerEndpoint() const {
  return read([](const CFSessionData& d) { return d.DopplerEndPoint; });
}
std::string CFSession::UaaEndpoint() const {
  return read([](const CFSessionData& d) { return d.UaaEndpoint; });
}
std::string CFSession::AccessToken() const {
  return read([](const CFSessionData& d) { return d.AccessToken; });
}
std::string CFSession::RefreshToken() const {
  return read([](const CFSessionData& d) { return d.RefreshToken; });
}
OrganizationRecord CFSession::OrganizationFields() const {
  return read([](const CFSessionData& d) { return d.OrganizationFields; });
}
SpaceRecord CFSession::SpaceFields() const {
  return read([](const CFSessionData& d) { return d.SpaceFields; });
}

// Needs the version as well as the address, so SetApiEndpoint alone does not make this true while
// ApiVersion is empty.
bool CFSession::HasAPIEndpoint() const {
  return read([](const CFSessionData& d) { return !d.Target.empty() && !d.ApiVersion.empty(); });
}
// Tests for the presence of a token, not whether it has expired.
bool CFSession::IsLoggedIn() const {
  return read([](const CFSessionData& d) { return !d.AccessToken.empty(); });
}
bool CFSession::HasOrganization() const {
  return read([](const CFSessionData& d) {
    return !d.OrganizationFields.Guid.empty() && !d.OrganizationFields.Name.empty();
  });
}
bool CFSession::HasSpace() const {
  return read([](const CFSessionData& d) { return !d.SpaceFields.Guid.empty() && !d.SpaceFields.Name.empty(); });
}

// AccessToken returns a copy and releases the lock, so the decoding runs without it. With no token
// or an undecodable one, these three return what an empty TokenInfo holds.
std::string CFSession::Username() const { return tokenInfoFromAccessToken(AccessToken()).Username; }
std::string CFSession::UserGuid() const { return tokenInfoFromAccessToken(AccessToken()).UserGuid; }
std::string CFSession::UserEmail() const { return tokenInfoFromAccessToken(AccessToken()).Email; }

// In each setter the lambda captures by reference, which is fine because write runs it before
// returning.
base::Status CFSession::SetApiEndpoint(std::string_view endpoint) {
  return write({"Target"}, [&](CFSessionData& d) { d.Target = endpoint; });
}
base::Status CFSession::SetAuthenticationEndpoint(std::string_view endpoint) {
  return write({"AuthorizationEndpoint"}, [&](CFSessionData& d) { d.AuthorizationEndpoint = endpoint; });
}
base::Status CFSession::SetLoggregatorEndpoint(std::string_view endpoint) {
  return write({"LoggregatorEndPoint"}, [&](CFSessionData& d) { d.LoggregatorEndPoint = endpoint; });
}
base::Status CFSession::SetDopplerEndpoint(std::string_view endpoint) {
  return write({"DopplerEndPoint"}, [&](CFSessionData& d) { d.DopplerEndPoint = endpoint; });
}
base::Status CFSession::SetUaaEndpoint(std::string_view endpoint) {
  return write({"UaaEndpoint"}, [&](CFSessionData& d) { d.UaaEndpoint = endpoint; });
}
base::Status CFSession::SetAccessToken(std::string_view token) {
  return write({"AccessToken"}, [&](CFSessionData& d) { d.AccessToken = token; });
}
base::Status CFSession::SetRefreshToken(std::string_view token) {
  return write({"RefreshToken"}, [&](CFSessionData& d) { d.RefreshToken = token; });
}
// Replaces the whole record, so a field left empty in the argument is emptied in the session too.
base::Status CFSession::SetOrganizationFields(const OrganizationRecord& organization) {
  return write({"OrganizationFields"}, [&](CFSessionData& d) { d.OrganizationFields = organization; });
}
base::Status CFSession::SetSpaceFields(const SpaceRecord& space) {
  return write({"SpaceFields"}, [&](CFSessionData& d) { d.SpaceFields = space; });
}
// Clears all four in one write, so the file is not saved with the token gone but the organization
// still there. The endpoints stay.
base::Status CFSession::ClearSession() {
  return write({"AccessToken", "RefreshToken", "OrganizationFields", "SpaceFields"}, [](CFSessionData& d) {
    d.AccessToken.clear();
    d.RefreshToken.clear();
    d.OrganizationFields = {};
    d.SpaceFields = {};
  });
}

}  // namespace config
