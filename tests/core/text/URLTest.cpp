#include "core/text/URL.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(URL, ReadsAddressesAsBrowsersDo) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"HTTPS://EXAMPLE.com/Path?Q=1#Top", "https://example.com/Path?Q=1#Top"},
        {"http://example.com:80/", "http://example.com/"},
        {"https://example.com:443", "https://example.com/"},
        {"https://example.com:080/", "https://example.com:80/"},
        {"http://example.com:/", "http://example.com/"},
        {"https:example.com", "https://example.com/"},
        {"https:///example.com\\a\\b?c\\d", "https://example.com/a/b?c%5Cd"},
        {"https://exa\nmple.com/a\tb", "https://example.com/ab"},
        {"https://example.com?q=a b", "https://example.com/?q=a%20b"},
        {"https://example.com/a/./b/../c", "https://example.com/a/c"},
        {"https://example.com/../..//x", "https://example.com//x"},
        {"https://example.com/100% sure/50%25/%7euser/%zz", "https://example.com/100%25%20sure/50%25/~user/%25zz"},
        {"https://example.com/%c3%bc/ü?ü#ü", "https://example.com/%C3%BC/%C3%BC?%C3%BC#%C3%BC"},
        {"https://example.com/a[1]{x}|\"<>^`", "https://example.com/a%5B1%5D%7Bx%7D%7C%22%3C%3E%5E%60"},
        {"https://ann:s@cret@example.com/", "https://ann:s%40cret@example.com/"},
        {"http://[2001:DB8:0:0::1]:8080/", "http://[2001:db8::1]:8080/"},
        {"http://[::ffff:1.2.3.4]", "http://[::ffff:1.2.3.4]/"},
        {"http://10.0.0.1.evil.example/x", "http://10.0.0.1.evil.example/x"},
        {"http://1.2.3.4./path", "http://1.2.3.4/path"},
        {"http://0x7F.1", "http://127.0.0.1/"},
        {"http://010.1.255/", "http://8.1.0.255/"},
        {"https://2130706433", "https://127.0.0.1/"},
        {"http://１２７。1/", "http://127.0.0.1/"},
        {"https://Bücher.example/", "https://xn--bcher-kva.example/"},
        {"https://faß.example", "https://xn--fa-hia.example/"},
        {"https://日本語。jp/", "https://xn--wgv71a119e.jp/"},
        {"https://b%C3%BCcher.example", "https://xn--bcher-kva.example/"},
        {"http://my_host.local./", "http://my_host.local./"},
        {"https://example.com#", "https://example.com/#"},
        {"https://example.com/\xFF", "https://example.com/%FF"},
        {"file:///home/ann/My Notes.txt", "file:///home/ann/My%20Notes.txt"},
        {"FILE:///100%/x%20y#part", "file:///100%25/x%20y#part"},
        {"file://localhost/etc", "file:///etc"},
        {"file:/etc/hosts", "file:///etc/hosts"},
        {"file://", "file:///"},
        {"file:///a/../b", "file:///b"},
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

TEST(URL, KnowsItsSchemeAndHost) {
    const auto parts = [](const char* typed) {
        const auto url = URL::parse(typed);
        return url ? url->scheme + " " + url->host : "none";
    };
    EXPECT_EQ(parts("HTTPS://u:p@WWW.Example.com:8443/x"), "https www.example.com");
    EXPECT_EQ(parts("http://[0:0:0:0:0:0:0:1]/"), "http ::1");
    EXPECT_EQ(parts("http://10.0.0.1.evil.example/x"), "http 10.0.0.1.evil.example");
    EXPECT_EQ(parts("file:///x"), "file ");
    EXPECT_EQ(parts("MailTo:ann@example.com"), "mailto ");
    EXPECT_EQ(parts("ftp://Example.com/"), "ftp example.com");
}

TEST(URL, RefusesWhatIsNoAddress) {
    for (const char* const typed : {"",
                                    "www.example.com/a:b",
                                    "//example.com",
                                    "1http://example.com",
                                    "https:",
                                    "https://?q",
                                    "https://:80/",
                                    "https://user@/",
                                    "https://exa mple.com",
                                    "https://example.com:99999",
                                    "https://example.com:8a",
                                    "https://[::1",
                                    "https://[::g]/",
                                    "https://[::1]x/",
                                    "https://a%00b.example/",
                                    "https://%2525/",
                                    "https://xn--a/",
                                    "https://\xFF.example/",
                                    "file://host:80/x",
                                    "file://ann@host/x",
                                    "http://1.2.3.4.5/",
                                    "http://1.2.3.256/",
                                    "http://a.0x1/",
                                    "mailto:a b"})
        EXPECT_FALSE(URL::parse(typed)) << typed;
    EXPECT_FALSE(URL::parse("https://example.com/" + std::string(URL::maximumBytes, 'a')));
    EXPECT_FALSE(URL::parse("https://example.com/" + std::string(URL::maximumBytes / 2, ' ')));
}

}  // namespace
}  // namespace velmora
