#pragma once
// Secrets never leave the process in the clear: every writer (standard
// output and standard error, platform/standard_streams.h, and the trace)
// passes its text through the filter here, whatever that text holds and
// wherever it came from, so a service that echoes the access token back
// cannot make the program show it.

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// Written instead of a secret.
inline constexpr std::string_view kHiddenValue = "[PRIVATE DATA HIDDEN]";

// The shortest bare token that is hidden. A real access token is hundreds
// of bytes; a shorter one is no credential, and hiding it would rewrite
// ordinary text (every "e" for a token "e").
inline constexpr size_t kMinHiddenTokenBytes = 16;

// From now on the access token is hidden in everything written: the bare
// token and its "bearer <token>" form (the word in any case) both become
// kHiddenValue, and so does the token without up to four of its first
// bytes, which an escape of the text around it may have taken. `token` may be given in either form; an empty token, or one
// shorter than kMinHiddenTokenBytes without its "bearer ", hides nothing.
void hideAccessToken(std::string_view token);

// `text` with the secrets hidden.
std::string hideSecrets(std::string_view text);

// Appends `text` to `out` with the secrets hidden and returns how much of
// `text` was used. Unless `whole`, a tail that may be the beginning of a
// secret completed by the next piece is left for then.
size_t hideSecretsInto(std::string& out, std::string_view text, bool whole);

// Where `text` may be cut, at `at` or before, so that no secret is left cut
// in two: the filter finds only whole ones. `at` itself, unless a secret
// starts before it and ends after it; then where that secret starts, its
// "bearer " included.
size_t cutOutsideSecrets(std::string_view text, size_t at);

// Where `text` may be cut while more of it is still to come: after its
// last whole secret, before a tail that may be the start of one that the
// rest completes. All of `text` when no token is hidden.
size_t cutBeforeUnfinishedSecret(std::string_view text);

}  // namespace base
