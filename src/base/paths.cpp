/*
 * Takes paths apart and puts them together purely as text, under Windows or Unix rules chosen by a
 * parameter, without asking the file system. Most functions first measure the volume (a drive, a
 * UNC share or a device prefix) and work on what follows it. Joining, taking the folder and making
 * a path absolute all end in cleanPath, which resolves "." and ".." and unifies separators. Some
 * results, such as those of ffmpegSafePath, keep the given spelling.
 */
#include "base/paths.h"

#include "base/text.h"

namespace {

bool isWindows(PathStyle style) { return style == PathStyle::windows; }

char upperASCII(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether s begins with prefix, letters compared without case and any
// separator matching any separator, and the prefix ends at an element end.
bool hasPrefixFold(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (isSeparator(prefix[i], PathStyle::windows)) {
            if (!isSeparator(s[i], PathStyle::windows)) return false;
        } else if (upperASCII(prefix[i]) != upperASCII(s[i])) {
            return false;
        }
    }
    // Without this check "\\?x" would pass for the prefix "\\?".
    return s.size() == prefix.size() || isSeparator(s[prefix.size()], PathStyle::windows);
}

// \\server\share: the volume ends at the separator after the share name.
std::size_t uncLength(std::string_view path, std::size_t prefixLength) {
    // The first separator ends the server name, the second the share: "\\server\share\dir" with
    // prefix length 2 gives 14. With fewer separators the whole path is the volume.
    int count = 0;
    for (std::size_t i = prefixLength; i < path.size(); ++i) {
        if (isSeparator(path[i], PathStyle::windows) && ++count == 2) return i;
    }
    return path.size();
}

std::size_t volumeLength(std::string_view path, PathStyle style) {
    if (!isWindows(style)) return 0;
    if (path.size() >= 2 && path[1] == ':') return 2;  // a drive
    if (path.empty() || !isSeparator(path[0], style)) return 0;
    // Has to come before the general "\\." test, which would match too and end the volume right
    // after "UNC". The 8 skips the prefix and its separator, so counting starts at the server
    // name.
    if (hasPrefixFold(path, "\\\\.\\UNC")) return uncLength(path, 8);
    if (hasPrefixFold(path, "\\\\.") || hasPrefixFold(path, "\\\\?") || hasPrefixFold(path, "\\??")) {
        // A device path: the element after the prefix belongs to the volume.
        if (path.size() == 3) return 3;
        // Starts behind the separator that follows the three-character prefix: in "\\.\C:\x" the
        // search stops at index 6, so the volume is "\\.\C:".
        for (std::size_t i = 4; i < path.size(); ++i) {
            if (isSeparator(path[i], style)) return i;
        }
        return path.size();
    }
    if (path.size() >= 2 && isSeparator(path[1], style)) return uncLength(path, 2);
    return 0;
}

std::string fromSlash(std::string_view path, PathStyle style) {
    std::string out(path);
    if (isWindows(style)) {
        for (char& c : out) {
            if (c == '/') c = '\\';
        }
    }
    return out;
}

// The output of cleaning, remembering whether it ever differed from the
// input it is written over (a path that needed no change keeps its form).
struct CleanBuffer {
    std::string_view source;
    std::string text;
    bool changed = false;

    void append(char c) {
        // Each character is compared with the source at the position it is written to. Once set,
        // the flag stays set, even if later characters match again.
        if (!changed && (text.size() >= source.size() || source[text.size()] != c)) changed = true;
        text.push_back(c);
    }
};

void removeLastElement(CleanBuffer& out, std::size_t floor, PathStyle style) {
    // The text must be longer than floor, which the caller checks; otherwise the subtraction could
    // wrap. The separator before the element goes too, so "a\b" becomes "a", but nothing below
    // floor is removed.
    std::size_t w = out.text.size() - 1;
    while (w > floor && !isSeparator(out.text[w], style)) --w;
    out.text.resize(w);
}

// A relative path must not turn into one with a volume (a/../c: into c:) or
// into a device path.
void protectRelative(CleanBuffer& out) {
    // Unchanged output is the beginning of the source, which was already found to have no volume.
    if (!out.changed) return;
    for (char c : out.text) {
        // Only the first element can be read as a drive, so the search ends at the first
        // separator. "a\..\c:" cleans to "c:" and is returned as ".\c:".
        if (isSeparator(c, PathStyle::windows)) break;
        if (c == ':') {
            out.text.insert(0, ".\\");
            return;
        }
    }
    if (out.text.size() >= 3 && isSeparator(out.text[0], PathStyle::windows) && out.text[1] == '?' &&
        out.text[2] == '?') {
        out.text.insert(0, "\\.");
    }
}

}  // namespace

bool isSeparator(char c, PathStyle style) { return c == '/' || (isWindows(style) && c == '\\'); }

char preferredSeparator(PathStyle style) { return isWindows(style) ? '\\' : '/'; }

std::string cleanPath(std::string_view path, PathStyle style) {
    const std::size_t volLen = volumeLength(path, style);
    const std::string_view rest = path.substr(volLen);
    // Nothing follows the volume: an empty path becomes "." and "C:" becomes "C:.", the current
    // folder on that drive.
    if (rest.empty()) {
        if (volLen > 1 && isSeparator(path[0], style) && isSeparator(path[1], style)) {
            return fromSlash(path, style);  // a UNC volume stays as it is
        }
        return std::string(path) + ".";
    }
    const char sep = preferredSeparator(style);
    const bool rooted = isSeparator(rest[0], style);
    const std::size_t n = rest.size();
    CleanBuffer out{rest, {}, false};
    std::size_t r = 0;
    std::size_t dotdot = 0;  // where ".." can no longer back up
    if (rooted) {
        out.append(sep);
        // The root counts as fixed output, so ".." can't climb above it: "/../a" gives "/a".
        r = dotdot = 1;
    }
    while (r < n) {
        // Separators are never copied from the input, only written before an element, which
        // collapses repeated ones and drops a trailing one.
        if (isSeparator(rest[r], style)) {
            ++r;
        } else if (rest[r] == '.' && (r + 1 == n || isSeparator(rest[r + 1], style))) {
            // Reading rest[r + 1] is within bounds here, because a "." at the very end was taken
            // by the branch above.
            ++r;
        } else if (rest[r] == '.' && rest[r + 1] == '.' && (r + 2 == n || isSeparator(rest[r + 2], style))) {
            r += 2;
            if (out.text.size() > dotdot) {
                removeLastElement(out, dotdot, style);
            } else if (!rooted) {
                // A relative path keeps the ".." it can't resolve, and dotdot moves behind it so
                // that a later ".." doesn't remove it: "a/../../b" gives "../b".
                if (!out.text.empty()) out.append(sep);
                out.append('.');
                out.append('.');
                dotdot = out.text.size();
            }
        } else {
            if ((rooted && out.text.size() != 1) || (!rooted && !out.text.empty())) out.append(sep);
            for (; r < n && !isSeparator(rest[r], style); ++r) out.append(rest[r]);
        }
    }
    // Everything cancelled out, as in "a/..".
    if (out.text.empty()) out.append('.');
    if (isWindows(style) && volLen == 0) protectRelative(out);
    return fromSlash(path.substr(0, volLen), style) + out.text;
}

std::string baseName(std::string_view path, PathStyle style) {
    if (path.empty()) return ".";
    while (!path.empty() && isSeparator(path.back(), style)) path.remove_suffix(1);
    // The volume is never part of the name, so "C:\" and "C:" both end up empty and give a single
    // separator below.
    path.remove_prefix(volumeLength(path, style));
    std::size_t i = path.size();
    while (i > 0 && !isSeparator(path[i - 1], style)) --i;
    path.remove_prefix(i);
    if (path.empty()) return std::string(1, preferredSeparator(style));
    return std::string(path);
}

std::string dirName(std::string_view path, PathStyle style) {
    const std::size_t volLen = volumeLength(path, style);
    std::size_t end = path.size();
    while (end > volLen && !isSeparator(path[end - 1], style)) --end;
    // The cut keeps the last separator, which cleanPath drops unless it is the root: "/a/b" gives
    // "/a", "/a" gives "/", and a bare name gives ".".
    std::string dir = cleanPath(path.substr(volLen, end - volLen), style);
    std::string volume = fromSlash(path.substr(0, volLen), style);
    if (dir == "." && volLen > 2) return volume;  // a UNC volume alone
    return volume + dir;
}

std::string extension(std::string_view path, PathStyle style) {
    // Searches from the end and stops at a separator, so a dot in a folder name doesn't count.
    // "a.tar.gz" gives ".gz", and a name like ".mp4" is all extension.
    for (std::size_t i = path.size(); i > 0; --i) {
        char c = path[i - 1];
        if (isSeparator(c, style)) break;
        if (c == '.') return std::string(path.substr(i - 1));
    }
    return {};
}

std::string joinPath(std::string_view a, std::string_view b, PathStyle style) {
    if (!isWindows(style)) {
        if (a.empty() && b.empty()) return {};
        // An empty first part is left out, since adding the slash would turn the relative "b" into
        // "/b".
        if (a.empty()) return cleanPath(b, style);
        if (b.empty()) return cleanPath(a, style);
        std::string joined(a);
        joined += '/';
        joined += b;
        return cleanPath(joined, style);
    }
    std::string joined(a);
    if (!joined.empty()) {
        const char last = joined.back();
        if (isSeparator(last, style)) {
            // Never make a UNC path ("\\") out of two ordinary parts.
            while (!b.empty() && isSeparator(b.front(), style)) b.remove_prefix(1);
            if (joined.size() == 1 && hasPrefixFold(b, "??")) joined += ".\\";
        } else if (last != ':') {
            // After "C:" nothing is added: C: and f stay relative to the drive's folder.
            joined += '\\';
        }
    }
    joined += b;
    if (joined.empty()) return {};
    return cleanPath(joined, style);
}

bool isAbsolute(std::string_view path, PathStyle style) {
    if (!isWindows(style)) return !path.empty() && path[0] == '/';
    const std::size_t volLen = volumeLength(path, style);
    if (volLen == 0) return false;
    // A volume that starts with two separators is absolute by itself. A drive needs a separator
    // after it: "C:\a" is absolute, "C:a" is not.
    if (isSeparator(path[0], style) && isSeparator(path[1], style)) return true;
    path.remove_prefix(volLen);
    return !path.empty() && isSeparator(path[0], style);
}

std::optional<std::string> absolutePath(std::string_view path, std::string_view currentDir, PathStyle style) {
    if (isAbsolute(path, style)) return cleanPath(path, style);
    if (!isAbsolute(currentDir, style)) return std::nullopt;
    if (!isWindows(style)) return joinPath(currentDir, path, style);

    const std::size_t volLen = volumeLength(path, style);
    const std::string_view currentVolume = currentDir.substr(0, volumeLength(currentDir, style));
    if (volLen == 0) {
        // Rooted but without a volume: "\a" takes the current one, so from "D:\x" it becomes
        // "D:\a".
        if (!path.empty() && isSeparator(path[0], style)) {
            return cleanPath(std::string(currentVolume) + std::string(path), style);
        }
        return joinPath(currentDir, path, style);
    }
    if (volLen == 2) {
        // "C:a": relative to the current folder when that is on drive C,
        // else to the drive's root.
        const std::string_view rest = path.substr(2);
        // Drive letters compare without case. From "C:\x", "c:a" gives "C:\x\a"; from "D:\x" it
        // gives "c:\a".
        if (currentVolume.size() == 2 && upperASCII(currentVolume[0]) == upperASCII(path[0])) {
            return joinPath(currentDir, rest, style);
        }
        return cleanPath(std::string(path.substr(0, 2)) + "\\" + std::string(rest), style);
    }
    return cleanPath(path, style);
}

std::string ffmpegSafePath(std::string_view path, PathStyle style) {
    const std::string_view rest = path.substr(volumeLength(path, style));
    // A rooted rest can't begin with a dash or a protocol name, so the path passes through as it
    // is.
    if (rest.empty() || isSeparator(rest.front(), style)) return std::string(path);
    std::string_view first = rest;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (isSeparator(rest[i], style)) {
            first = rest.substr(0, i);
            break;
        }
    }
    // FFmpeg takes a leading "-" for an option and a name before ":" for a protocol. Only the
    // first element matters: "-a.mp4" becomes "./-a.mp4" under Unix rules, while "b/c:d" stays.
    const bool misread = rest.front() == '-' || first.find(':') != std::string_view::npos;
    // A path with a volume is returned untouched, because "./" in front of a drive would change
    // what it names.
    if (!misread || rest.size() != path.size()) return std::string(path);
    return std::string(".") + preferredSeparator(style) + std::string(path);
}

std::string cleanEntry(std::string_view entry) {
    // Blanks go first so that the quotes are at the ends; blanks inside the quotes are kept as
    // part of the name.
    std::string_view text = trimSpace(entry);
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return std::string(text);
}

std::string fileStem(std::string_view path, PathStyle style) {
    const std::string base = baseName(path, style);
    const std::string stem = base.substr(0, base.size() - extension(base, style).size());
    // A name that is all extension, such as ".mp4", is kept whole so that the stem is never empty;
    // "a.tar.gz" gives "a.tar".
    return stem.empty() ? base : stem;
}
