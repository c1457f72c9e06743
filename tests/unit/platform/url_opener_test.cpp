// Addresses from service data open only when they are web or mail addresses.
#include "platform/UrlOpener.h"
#include "support/FakeUrlOpener.h"

#include <gtest/gtest.h>

using namespace quorvel;

// Each address is parsed in strict mode and must get the same answer from the fake opener and from
// isOpenable. Only http, https (in any letter case) and mailto with something after the scheme
// open; fragment-only and empty addresses do not.
TEST(UrlOpener, OpensOnlyWebAndMailAddresses)
{
    const struct {
        const char* address;
        bool opens;
    } cases[] = {
        {"https://en.wikipedia.org/wiki/Berlin", true},
        {"http://127.0.0.1:8080/page?q=1#top", true},
        {"HTTPS://Example.com", true},
        {"mailto:someone@example.com", true},
        {"file:///etc/passwd", false},
        {"smb://server/share", false},
        {"javascript:alert(1)", false},
        {"myapp://do-something", false},
        {"ftp://example.com/file", false},
        {"data:text/html,<b>x</b>", false},
        {"https://", false},
        {"mailto:", false},
        {"#cite-1~https%3A%2F%2Fa.example~A", false},
        {"", false},
    };
    test::FakeUrlOpener opener;
    for (const auto& c : cases) {
        const QUrl url(QString::fromUtf8(c.address), QUrl::StrictMode);
        EXPECT_EQ(opener.open(url), c.opens) << c.address;
        EXPECT_EQ(UrlOpener::isOpenable(url), c.opens) << c.address;
    }
    // Only the four accepted addresses are recorded by the fake, so refused ones never reach it.
    EXPECT_EQ(opener.opened.size(), 4);
}
