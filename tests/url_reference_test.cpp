/*
 * Checks how a reference, such as a redirect's Location, is resolved against the address it came
 * from. Every test passes one base and a table of cases to checkAll, which compares the resolved
 * text exactly. The tables go from redirects the download tests meet, through the standard's own
 * examples, to unusual bases and the rule for what counts as a scheme. Fragments are expected to
 * be gone from the result, whether they came from the base or from the reference.
 */
#include "supply/url_reference.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// name only labels the case in a failure message; it plays no part in the check.
struct ReferenceCase {
    const char* name;
    std::string reference;
    std::string resolved;
};

void checkAll(const std::string& base, std::initializer_list<ReferenceCase> cases) {
    for (const ReferenceCase& c : cases) {
        // The cases share one check line, so the trace is what tells which of them failed.
        SCOPED_TRACE(std::string(c.name) + ": \"" + c.reference + "\"");
        EXPECT_EQ(resolveReference(base, c.reference), c.resolved);
    }
}

// The Location headers that the loopback server's /to gives in the download
// clients' tests.
TEST(ResolveReference, RedirectsOfTheLoopbackServer) {
    // The base's last segment "to" and its query give way to the reference, so "drip/1/100/0"
    // lands right under the root. The port is part of the authority and stays with it.
    checkAll("http://127.0.0.1:8080/to?url=x",
             {
                 {"relative path", "drip/1/100/0", "http://127.0.0.1:8080/drip/1/100/0"},
                 {"dot-dot above the root", "../../drip/1/100/0", "http://127.0.0.1:8080/drip/1/100/0"},
                 {"dot segments, query kept", "./x/../drip/1/100/./0?a=1", "http://127.0.0.1:8080/drip/1/100/0?a=1"},
                 {"network path", "//127.0.0.1:8080/drip/1/100/0", "http://127.0.0.1:8080/drip/1/100/0"},
                 {"fragment dropped", "/drip/1/100/0#fragment", "http://127.0.0.1:8080/drip/1/100/0"},
                 {"absolute https", "https://127.0.0.1:8443/drip/1/100/0", "https://127.0.0.1:8443/drip/1/100/0"},
             });
}

// RFC 3986, 5.4.1, except that fragments are dropped.
TEST(ResolveReference, NormalExamplesOfTheStandard) {
    // A relative path replaces what follows the base's last slash, so "g" turns /b/c/d;p into
    // /b/c/g. The base's query stays only when the reference has neither path nor query, as with
    // "" and "#s"; "?y" keeps the path and replaces the query. Each ".." takes away one folder:
    // "../g" goes from /b/c/ to /b/g.
    checkAll("http://a/b/c/d;p?q", {
                                       {"other scheme", "g:h", "g:h"},
                                       {"segment", "g", "http://a/b/c/g"},
                                       {"dot segment", "./g", "http://a/b/c/g"},
                                       {"folder", "g/", "http://a/b/c/g/"},
                                       {"rooted path", "/g", "http://a/g"},
                                       {"network path", "//g", "http://g"},
                                       {"query only", "?y", "http://a/b/c/d;p?y"},
                                       {"segment and query", "g?y", "http://a/b/c/g?y"},
                                       {"fragment only", "#s", "http://a/b/c/d;p?q"},
                                       {"segment and fragment", "g#s", "http://a/b/c/g"},
                                       {"parameter", ";x", "http://a/b/c/;x"},
                                       {"empty", "", "http://a/b/c/d;p?q"},
                                       {"dot", ".", "http://a/b/c/"},
                                       {"dot slash", "./", "http://a/b/c/"},
                                       {"dot-dot", "..", "http://a/b/"},
                                       {"dot-dot slash", "../", "http://a/b/"},
                                       {"dot-dot segment", "../g", "http://a/b/g"},
                                       {"two dot-dots", "../..", "http://a/"},
                                       {"two dot-dots slash", "../../", "http://a/"},
                                       {"two dot-dots segment", "../../g", "http://a/g"},
                                   });
}

// RFC 3986, 5.4.2, in its strict reading.
TEST(ResolveReference, AbnormalExamplesOfTheStandard) {
    // The base has two folders, so a third ".." finds nothing to remove and "../../../g" ends at
    // /g. Only whole segments of one or two dots are special, so "g.." is an ordinary name. In
    // "g;x=1/../y" the parameter belongs to its segment and goes with it, giving /b/c/y. Dots
    // after the "?" are left alone. "http:g" has a scheme, so it is taken as it stands even though
    // the base has the same one.
    checkAll("http://a/b/c/d;p?q", {
                                       {"above the root", "../../../g", "http://a/g"},
                                       {"far above the root", "../../../../g", "http://a/g"},
                                       {"rooted dot", "/./g", "http://a/g"},
                                       {"rooted dot-dot", "/../g", "http://a/g"},
                                       {"trailing dot in a name", "g.", "http://a/b/c/g."},
                                       {"leading dot in a name", ".g", "http://a/b/c/.g"},
                                       {"trailing dots in a name", "g..", "http://a/b/c/g.."},
                                       {"leading dots in a name", "..g", "http://a/b/c/..g"},
                                       {"dot then dot-dot", "./../g", "http://a/b/g"},
                                       {"trailing dot segment", "./g/.", "http://a/b/c/g/"},
                                       {"inner dot segment", "g/./h", "http://a/b/c/g/h"},
                                       {"inner dot-dot segment", "g/../h", "http://a/b/c/h"},
                                       {"dot in a parameter's path", "g;x=1/./y", "http://a/b/c/g;x=1/y"},
                                       {"dot-dot in a parameter's path", "g;x=1/../y", "http://a/b/c/y"},
                                       {"dots in the query stay", "g?y/./x", "http://a/b/c/g?y/./x"},
                                       {"dots in the query stay, dot-dot", "g?y/../x", "http://a/b/c/g?y/../x"},
                                       {"same scheme without authority", "http:g", "http:g"},
                                   });
}

TEST(ResolveReference, BasesWithoutAPathOrWithAFragment) {
    checkAll("http://example.com", {
                                       {"segment", "a", "http://example.com/a"},
                                       {"rooted path", "/a/b", "http://example.com/a/b"},
                                   });
    // An empty reference gives the base itself without "#part". A reference starting with "//"
    // takes only the scheme from the base, here https.
    checkAll("https://example.com/x/y#part", {
                                                 {"segment", "z", "https://example.com/x/z"},
                                                 {"empty", "", "https://example.com/x/y"},
                                                 {"network path", "//other.example/", "https://other.example/"},
                                             });
}

// This decides whether a reference stands alone or is joined to the base. A reference with a valid
// scheme comes back unchanged, even in upper case. In "1a:b", ":b" and "x/y:z" the text before the
// colon cannot be a scheme, as it starts with a digit, is empty or holds a slash, so the colon is
// part of the path.
TEST(ResolveReference, ASchemeIsLettersFirstThenLettersDigitsPlusMinusDot) {
    checkAll("http://a/b/c", {
                                 {"upper-case scheme", "HTTPS://x/y", "HTTPS://x/y"},
                                 {"scheme with plus, minus, dot", "a1+b-c.d:rest", "a1+b-c.d:rest"},
                                 {"digit first", "1a:b", "http://a/b/1a:b"},
                                 {"colon first", ":b", "http://a/b/:b"},
                                 {"colon after a slash", "x/y:z", "http://a/b/x/y:z"},
                             });
}

}  // namespace
