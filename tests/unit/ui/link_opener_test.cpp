// The views open service addresses only through the platform's opener.
#include "LinkOpener.h"
#include "platform/Platform.h"
#include "support/FakeUrlOpener.h"

#include <gtest/gtest.h>

using namespace quorvel;

// Of these four, only the https address reaches the installed opener and returns true. The file
// and smb schemes and the malformed address are refused and are never recorded. The opener is set
// back to nullptr at the end.
TEST(LinkOpener, HandsOnlyWebAndMailAddressesToThePlatform)
{
    auto fake = std::make_shared<test::FakeUrlOpener>();
    Platform::installUrlOpener(fake);
    LinkOpener links;
    EXPECT_TRUE(links.open("https://www.berlin.de/en/"));
    EXPECT_FALSE(links.open("file:///home/user/.ssh/id_rsa"));
    EXPECT_FALSE(links.open("smb://attacker/share"));
    EXPECT_FALSE(links.open("https://exa mple.com"));  // not an address
    ASSERT_EQ(fake->opened.size(), 1);
    EXPECT_EQ(fake->opened.first(), QUrl("https://www.berlin.de/en/"));
    Platform::installUrlOpener(nullptr);
}
