#pragma once
// Masks credentials in text that is about to be logged. Log files outlive the sessions they
// describe, are copied into support tickets and are readable by people who must never learn a
// camera's password, so every log sink passes its formatted line through here.
//
// What is masked (the value becomes "******", everything around it stays as it was, so a log
// line keeps its wording and its place in greps):
//   - the text of XML elements named Password, KeyPassword, ... (any prefix): the users
//     requests, WS-Security's UsernameToken password and PasswordDigest (a digest can be
//     replayed within the device's time window, so it is a credential too);
//   - string values of JSON members named the same way ("Password", "password", ...);
//   - everything after "Authorization:" up to the end of the line (Basic carries the password
//     in Base64, Digest a replayable response);
//   - the value of a digest parameter response=...;
//   - the password of a URL's user information (rtsp://user:pass@host/...);
//   - the body of a PEM private key block.
// A value cut off by the end of the text (a line truncated to its size limit) is masked to the
// end. Nonces, user names and realms are left alone: alone they open nothing, and they are
// what one needs to read an authentication failure.
#include <string>

namespace Zentar {
namespace Infra {

extern const char* const kRedactedValue; // "******"

// Returns text with every credential listed above replaced by kRedactedValue.
std::string redactSecrets(const std::string& text);

// Whether text might hold one of them: a cheap test that lets the common line skip the copy.
bool mayHoldSecrets(const char* text, size_t len);

} // namespace Infra
} // namespace Zentar
