// Following a redirect by hand: its Location, which may be relative, made
// absolute against the URL that gave it.
#pragma once

#include <string>
#include <string_view>

// The reference resolved against base, an absolute http or https URL, in
// the manner of RFC 3986: a reference with a scheme stands alone, "//host"
// keeps the base's scheme, "/path" its origin, "?query" its path, and any
// other path is merged with the base's folder; "." and ".." segments of a
// merged or rooted path are removed. Fragments of both are dropped (they
// stay with the client), and an empty reference gives the base.
std::string resolveReference(std::string_view base, std::string_view reference);
