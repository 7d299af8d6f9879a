// Checking a downloaded archive against the checksum file published beside
// it. Errors are plain Chinese messages for the user.
#pragma once

#include <expected>
#include <string>
#include <string_view>

// The last path element of the URL, query and fragment removed; "" when the
// path ends in "/" or is missing.
std::string urlFileName(std::string_view url);

// The SHA-256 that the checksum file gives for archiveName, as 64 lower-case
// hex digits. Accepted forms: sha256sum lines ("<hex>  name", "<hex> *name",
// "<hex> name") where the name must equal archiveName exactly, CRLF line
// ends allowed; or the file holding one bare digest and nothing else but
// white space. Hex digits may be of either case.
std::expected<std::string, std::string> expectedDigest(std::string_view checksumText, std::string_view archiveName);

// Success when both digests are the same (either case).
std::expected<void, std::string> verifyDigest(std::string_view actual, std::string_view expected);
