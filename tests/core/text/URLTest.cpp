#include "core/text/URL.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(URL, ReadsAddressesAsBrowsersDo) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"HTTPS://EXAMPLE.com/Path?Q=1#Top", "https://example.com/Path?Q=1#Top"},
        {"https://example.com:443", "https://example.com/"},
        {"https:example.com", "https://example.com/"},
        {"https:///example.com\\a\\b?c\\d", "https://example.com/a/b?c%5Cd"},
        {"https://example.com/a/./b/../c", "https://example.com/a/c"},
        {"https://example.com/100% sure/50%25/%7euser/%zz", "https://example.com/100%25%20sure/50%25/~user/%25zz"},
        {"https://example.com/a[1]{x}|\"<>^`", "https://example.com/a%5B1%5D%7Bx%7D%7C%22%3C%3E%5E%60"},
        {"https://ann:s@cret@example.com/", "https://ann:s%40cret@example.com/"},
        {"http://[2001:DB8:0:0::1]:8080/", "http://[2001:db8::1]:8080/"},
        {"http://10.0.0.1.evil.example/x", "http://10.0.0.1.evil.example/x"},
        {"http://1.2.3.4./path", "http://1.2.3.4/path"},
        {"http://0x7F.1", "http://127.0.0.1/"},
        {"https://日本語。jp/", "https://xn--wgv71a119e.jp/"},
        {"https://example.com/\xFF", "https://example.com/%FF"},
        {"file:///home/ann/My Notes.txt", "file:///home/ann/My%20Notes.txt"},
        {"file://localhost/etc", "file:///etc"},
        {"file:/etc/hosts", "file:///etc/hosts"},
        {"file://Server/share/ü", "file://server/share/%C3%BC"},
        {"https://example.com/%%34%31", "https://example.com/%2541"},
        {"https://example.com/a/%2e%2E/b/..", "https://example.com/"},
        {"MAILTO:Ann%40x@Example.com?%3asubject", "mailto:Ann%40x@Example.com?%3Asubject"},
        {"ftp://Us%65r@EX%41mple%c3.com:2121/a/../%7e", "ftp://User@example%C3.com:2121/~"},
        {"x:/a/..//b", "x:/.//b"},
        {"x:a/../b", "x:a/../b"},
    };
    for (const auto& [typed, normal] : cases) {
        const auto url = URL::parse(typed);
        ASSERT_TRUE(url) << typed;
        EXPECT_EQ(url->text, normal) << typed;
        EXPECT_EQ(URL::parse(normal), url) << "the normal form stays as it is";
    }
}

TEST(URL, KnowsTheHostThatIsMeant) {
    EXPECT_EQ(URL::parse("http://10.0.0.1.evil.example/x")->host, "10.0.0.1.evil.example");
    EXPECT_EQ(URL::parse("https://u:p@WWW.Example.com:8443/x")->host, "www.example.com");
    EXPECT_EQ(URL::parse("http://[0:0:0:0:0:0:0:1]/")->host, "::1");
}

TEST(URL, RefusesWhatIsNoAddress) {
    for (const char* const typed :
         {"", "www.example.com/a:b", "https://?q", "https://exa mple.com", "https://example.com:99999", "https://[::1",
          "https://a%00b.example/", "http://1.2.3.256/", "https://xn--a/", "file://host:80/x", "mailto:a b"})
        EXPECT_FALSE(URL::parse(typed)) << typed;
    EXPECT_FALSE(URL::parse("https://example.com/" + std::string(URL::maximumBytes, 'a')));
    EXPECT_FALSE(URL::parse("https://example.com/" + std::string(URL::maximumBytes / 2, ' ')));
}

}  // namespace
}  // namespace velmora
