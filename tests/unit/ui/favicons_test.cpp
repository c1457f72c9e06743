// Favicon addresses and source domains.
#include "config/AppConfig.h"
#include "platform/JsonPreferenceStore.h"
#include "support/FakeNetworkPathSource.h"
#include "support/QtPrinters.h"
#include "websearch/Favicons.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace quorvel;

// The address is the configured host, then "/ip3/", then the site's domain, then ".ico". The
// result is the same whether it starts from a full address or from a domain.
TEST(Favicons, AddressesNameTheSiteAndFollowTheConfiguredService)
{
    QTemporaryDir dir;
    JsonPreferenceStore store(dir.filePath("p.json"));
    AppConfig config(store, std::make_unique<test::FakeNetworkPathSource>());
    Favicons favicons(config);

    // A host given without a scheme gets https, as the expected address shows.
    config.setFaviconHost("icons.example.com");
    EXPECT_EQ(favicons.address("https://www.berlin.de/en/"), "https://icons.example.com/ip3/berlin.de.ico");
    // The same icon wherever the site is shown.
    EXPECT_EQ(favicons.address("https://www.berlin.de/en/"), favicons.addressForDomain(Favicons::domain("https://berlin.de")));
    // A trailing slash is dropped, and a scheme or port that is given is kept.
    config.setFaviconHost("http://127.0.0.1:8080/");
    EXPECT_EQ(favicons.baseAddress(), "http://127.0.0.1:8080");
    // Only the host of the site matters: its port, path and query are ignored.
    EXPECT_EQ(favicons.address("http://a.example:81/x?y"), "http://127.0.0.1:8080/ip3/a.example.ico");
    EXPECT_EQ(favicons.addressForDomain("berlin.de"), "http://127.0.0.1:8080/ip3/berlin.de.ico");
    // Input that has no host gives an empty address, not a favicon address.
    for (const char* noHost : {"not a url", "", "mailto:someone@example.com", "/relative/path"})
        EXPECT_EQ(favicons.address(noHost), "") << noHost;
}

// Only a whole leading "www" label is removed. Input that does not parse comes back unchanged.
// uniqueDomains strips each address to its domain, keeps the first occurrence in input order, and
// stops at four.
TEST(Favicons, DomainsDropOnlyALeadingWwwLabelAndRepeatNone)
{
    EXPECT_EQ(Favicons::domain("https://www.berlin.de/en/"), "berlin.de");
    EXPECT_EQ(Favicons::domain("https://wwwx.example.com"), "wwwx.example.com");
    EXPECT_EQ(Favicons::domain("https://en.www.example.com"), "en.www.example.com");
    EXPECT_EQ(Favicons::domain("not a url"), "not a url");

    // Five sources on three domains, two of them differing only by "www.".
    EXPECT_EQ(Favicons::uniqueDomains(
                  {"https://a.com/1", "https://www.a.com/2", "https://b.org", "https://a.com/3", "https://c.net"}),
              (QStringList{"a.com", "b.org", "c.net"}));
    // At most four, in order of first appearance.
    EXPECT_EQ(
        Favicons::uniqueDomains({"https://1.com", "https://2.com", "https://3.com", "https://4.com", "https://5.com"}),
        (QStringList{"1.com", "2.com", "3.com", "4.com"}));
}
