/*
 * Turns a redirect's reference into an absolute URL by cutting the base into origin, path and
 * query and keeping the parts that the reference leaves out. The tests in resolveReference run
 * from the most complete form of reference to the least, and each relies on the earlier ones
 * having failed. Only rooted and relative paths pass through removeDotSegments; the query is split
 * off before and put back unchanged.
 */
#include "supply/url_reference.h"

#include <algorithm>
#include <vector>

namespace {

bool hasScheme(std::string_view reference) {
    const auto colon = reference.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isAlpha(reference[0])) return false;
    return std::all_of(reference.begin() + 1, reference.begin() + colon, [&](char c) {
        return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

std::string removeDotSegments(std::string_view path) {
    const bool absolute = path.starts_with('/');
    std::vector<std::string_view> kept;
    bool trailingSlash = false;
    // With <=, a path that ends in a slash gives one last empty segment: "/a/" is kept as "a" and
    // "", which join to "/a/" again.
    for (std::size_t start = absolute ? 1 : 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        const bool last = end == path.size();
        if (segment == "." || segment == "..") {
            // ".." with nothing left to remove is dropped, so "/../a" becomes "/a".
            if (segment == ".." && !kept.empty()) kept.pop_back();
            trailingSlash = last;
        } else {
            kept.push_back(segment);
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out += '/';
        out += kept[i];
    }
    // A dot segment at the end names a folder: "/a/b/.." becomes "/a/". With nothing kept, the
    // leading "/" already says so.
    if (trailingSlash && !kept.empty()) out += '/';
    return out;
}

}  // namespace

std::string resolveReference(std::string_view base, std::string_view reference) {
    reference = reference.substr(0, reference.find('#'));
    base = base.substr(0, base.find('#'));
    if (hasScheme(reference)) return std::string(reference);

    const std::size_t schemeEnd = base.find(':');
    const std::string_view scheme = base.substr(0, schemeEnd);
    if (reference.starts_with("//")) return std::string(scheme) + ":" + std::string(reference);

    const std::size_t authorityEnd = std::min(base.find_first_of("/?", schemeEnd + 3), base.size());
    const std::string origin(base.substr(0, authorityEnd));
    const std::string_view baseRest = base.substr(authorityEnd);
    const std::string_view basePath = baseRest.substr(0, baseRest.find('?'));
    if (reference.empty()) return std::string(base);
    if (reference.starts_with('?')) return origin + std::string(basePath) + std::string(reference);

    const std::size_t queryStart = std::min(reference.find('?'), reference.size());
    const std::string_view referencePath = reference.substr(0, queryStart);
    const std::string_view query = reference.substr(queryStart);
    std::string merged;
    if (referencePath.starts_with('/')) {
        merged = referencePath;
    } else {
        // The base's last segment gives way to the reference: "/a/b" with "c" merges to "/a/c". A
        // base without a path counts as "/".
        const std::size_t lastSlash = basePath.rfind('/');
        merged = lastSlash == std::string_view::npos ? "/" : std::string(basePath.substr(0, lastSlash + 1));
        merged += referencePath;
    }
    return origin + removeDotSegments(merged) + std::string(query);
}
