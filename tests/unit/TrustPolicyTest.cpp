// Who may drive the control and where it may send requests: tables over the page, the
// allow-list and the address asked for.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/FakeTrust.h"
#include "trust/TrustPolicy.h"
#include "trust/WebAddress.h"

namespace zu {
namespace {

using test::FixedPolicyStore;

// A page with this address; none: a host without a page.
HostPage pageAt(const std::optional<std::string>& address) {
    return address ? HostPage::at({*address}) : HostPage();
}

const std::vector<std::string> kList = {"https://updates.example.com", "https://*.vendor.pt", "http://intranet:8080/",
                                        "not an origin", "https://evil.com/path"};

const std::vector<std::string> kFileEntry = {"file:"};

struct DriveCase {
    std::optional<std::string> page;
    std::optional<std::vector<std::string>> list;
    bool allowed;
};

TEST(TrustPolicyTest, OnlyPagesOnTheListDriveTheControl) {
    const DriveCase cases[] = {
        {std::nullopt, std::nullopt, true},  // a script host or an application
        {std::nullopt, kList, true},
        {"https://updates.example.com/page.html", std::nullopt, false},  // no list: no page
        {"https://updates.example.com/page.html", kList, true},
        {"HTTPS://Updates.Example.COM./p?x#y", kList, true},
        {"https://updates.example.com:443/", kList, true},
        {"https://updates.example.com:8443/", kList, false},
        {"http://updates.example.com/", kList, false},
        {"https://updates.example.com.evil.com/", kList, false},
        {"https://evil.com@updates.example.com/", kList, true},  // credentials are not the host
        {"https://updates.example.com@evil.com/", kList, false},
        {"https://a.vendor.pt/", kList, true},
        {"https://a.b.vendor.pt/", kList, true},
        {"https://vendor.pt/", kList, false},  // a wildcard admits subdomains only
        {"https://xvendor.pt/", kList, false},
        {"http://intranet:8080/x", kList, true},
        {"http://intranet/x", kList, false},
        {"https://evil.com/path", kList, false},  // an entry with a path is no origin
        {"file:///C:/pages/update.html", kList, false},
        {"file:///C:/pages/update.html", std::vector<std::string>{"FILE:"}, true},
        {"FILE://LocalHost/c|/pages/update.html", kFileEntry, true},
        {"file://evilhost/share/update.html", kFileEntry, false},  // "file:" is for local pages only
        {"file:////evilhost/share/update.html", kFileEntry, false},
        {"file:///\\\\evilhost\\share\\update.html", kFileEntry, false},
        {"file:\\\\evilhost\\share\\update.html", kFileEntry, false},
        {"file://127.0.0.1/C:/update.html", kFileEntry, false},
        {"", kList, false},
        {"about:blank", kList, false},
        {"https://updates.example.com\\@evil.com/", kList, false},
    };
    for (const DriveCase& c : cases) {
        FixedPolicyStore store;
        store.settings.allowedOrigins = c.list;
        EXPECT_EQ(TrustPolicy(pageAt(c.page), store).mayDrive(), c.allowed) << c.page.value_or("(no page)");
    }
}

struct TransferCase {
    std::optional<std::string> page;
    std::string url;
    bool allowed;
};

TEST(TrustPolicyTest, RequestsGoOnlyToListedHttpOriginsWithoutDowngrade) {
    const TransferCase cases[] = {
        {std::nullopt, "http://anywhere.example/x.msi", true},  // a local program may fetch anything web
        {std::nullopt, "https://anywhere.example/x.msi", true},
        {std::nullopt, "file:///C:/secret.xml", false},
        {std::nullopt, "\\\\server\\share\\catalog.xml", false},
        {std::nullopt, "C:\\catalog.xml", false},
        {std::nullopt, "ftp://anywhere.example/x", false},
        {std::nullopt, "http://", false},
        {std::nullopt, "http://host:0/", false},
        {std::nullopt, "http://host:65536/", false},
        {std::nullopt, "http://ho st/", false},
        {std::nullopt, "http://host/a b", false},
        {"https://updates.example.com/", "https://updates.example.com/setups?x=1", true},
        {"https://updates.example.com/", "https://cdn.vendor.pt/a.msi", true},
        {"https://updates.example.com/", "https://other.example.com/a.msi", false},
        {"https://updates.example.com/", "http://intranet:8080/a.msi", false},  // no downgrade
        {"http://intranet:8080/", "http://intranet:8080/a.msi", true},
        {"http://intranet:8080/", "https://updates.example.com/a", true},
        {"http://intranet:8080/", "file:///C:/x", false},
        {"https://rogue.example/", "https://updates.example.com/a", false},  // an unlisted page gets nothing
        {"https://updates.example.com/", "https://[::1]:8080/a", false},
    };
    for (const TransferCase& c : cases) {
        FixedPolicyStore store;
        store.settings.allowedOrigins = kList;
        EXPECT_EQ(TrustPolicy(pageAt(c.page), store).allows(c.url), c.allowed) << c.page.value_or("(no page)") << " -> " << c.url;
    }
}

// Addresses are judged and sent in the form the platform's HTTP objects send them.
TEST(TrustPolicyTest, AddressesAreMadeCanonicalAsThePlatformSendsThem) {
    const struct {
        const char* given;
        const char* canonical;
    } cases[] = {
        {"http://srv/Zelto Update/setups.asp", "http://srv/Zelto%20Update/setups.asp"},
        {"http://srv/x?name=Dic Pro&v=1", "http://srv/x?name=Dic%20Pro&v=1"},
        {"  http://srv/x \t", "http://srv/x"},
        {"http://srv/a\tb\r\nc", "http://srv/abc"},
        {"http://srv\\dir\\a.msi?x=\\y", "http://srv/dir/a.msi?x=%5Cy"},
        {"HTTPS://srv\\a", "HTTPS://srv/a"},
        {"http://srv/\"<>^`{|}", "http://srv/%22%3C%3E%5E%60%7B%7C%7D"},
        {"http://srv/\xE7\x7F", "http://srv/%E7%7F"},
        {"http://srv/a%20b?c=%41#f g", "http://srv/a%20b?c=%41#f%20g"},
        {"file:///C:\\a b", "file:///C:%5Ca%20b"},  // not a web address: no path turned
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canonicalWebUrl(c.given), c.canonical) << c.given;
        EXPECT_EQ(canonicalWebUrl(c.canonical), c.canonical) << c.canonical;  // already canonical
    }
    FixedPolicyStore store;
    store.settings.allowedOrigins = kList;
    const TrustPolicy noPage(HostPage(), store);
    EXPECT_TRUE(noPage.allows(canonicalWebUrl("http://srv/Zelto Update/a.msi")));
    const TrustPolicy page(HostPage::at({"https://updates.example.com/"}), store);
    EXPECT_TRUE(page.allows(canonicalWebUrl("https://updates.example.com/Zelto Update/a.msi")));
    // A blank in the host stays no address.
    EXPECT_FALSE(noPage.allows(canonicalWebUrl("http://ho st/")));
}

TEST(TrustPolicyTest, AddressesAreTakenApartLikeABrowser) {
    const auto a = parseWebAddress("HTTP://user:pw@Host.Example:8080/p/a?q=1#f");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->scheme, "http");
    EXPECT_EQ(a->host, "host.example");
    EXPECT_EQ(a->port, 8080);
    EXPECT_EQ(a->rest, "/p/a?q=1#f");
    const auto b = parseWebAddress("https://[::1]/x");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->host, "[::1]");
    EXPECT_EQ(b->port, 443);
    const auto c = parseWebAddress("http://host?q");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->host, "host");
    EXPECT_EQ(c->rest, "?q");
}

}  // namespace
}  // namespace zu
