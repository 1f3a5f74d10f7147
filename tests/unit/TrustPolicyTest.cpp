// Who may drive the control and where it may send requests: tables over the page, the
// allow-list and the address asked for.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/memory/LocalProgram.h"
#include "trust/TrustPolicy.h"
#include "common/WebAddress.h"

namespace zu {
namespace {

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

// Whether the policy lets a request go to `url`, read strictly as written.
bool allowed(const TrustPolicy& policy, const std::string& url) {
    const auto address = parseWebAddress(url);
    return address && policy.allows(*address);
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
        EXPECT_EQ(allowed(TrustPolicy(pageAt(c.page), store), c.url), c.allowed) << c.page.value_or("(no page)") << " -> " << c.url;
    }
}

// An unattended program (no page, gated) sends only to listed origins when the machine
// has a list, and to any web address when it has none; it may always run.
TEST(TrustPolicyTest, AGatedHostWithoutPageFollowsTheListWhenThereIsOne) {
    const struct {
        std::optional<std::vector<std::string>> list;
        std::string url;
        bool allowed;
    } cases[] = {
        {std::nullopt, "http://anywhere.example/x.msi", true},
        {std::nullopt, "https://anywhere.example/x.msi", true},
        {std::nullopt, "file:///C:/secret.xml", false},
        {kList, "https://updates.example.com/setups", true},
        {kList, "https://cdn.vendor.pt/a.msi", true},
        {kList, "http://updates.example.com/setups", false},  // the scheme is part of the origin
        {kList, "https://other.example.com/a.msi", false},
        {std::vector<std::string>{}, "https://updates.example.com/setups", false},  // an empty list admits nothing
    };
    for (const auto& c : cases) {
        FixedPolicyStore store;
        store.settings.allowedOrigins = c.list;
        const TrustPolicy policy(HostPage::unattended(), store);
        EXPECT_TRUE(policy.mayDrive());
        EXPECT_EQ(allowed(policy, c.url), c.allowed) << c.url;
        // A redirect is judged by the same list.
        const auto from = parseWebAddress("https://updates.example.com/setups");
        const auto to = parseWebAddress(c.url);
        if (to) {
            EXPECT_EQ(policy.allowsHop(*from, *to), c.allowed && to->secure()) << "hop to " << c.url;
        }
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
    EXPECT_TRUE(allowed(noPage, canonicalWebUrl("http://srv/Zelto Update/a.msi")));
    const TrustPolicy page(HostPage::at({"https://updates.example.com/"}), store);
    EXPECT_TRUE(allowed(page, canonicalWebUrl("https://updates.example.com/Zelto Update/a.msi")));
    // A blank in the host stays no address.
    EXPECT_FALSE(allowed(noPage, canonicalWebUrl("http://ho st/")));
}

TEST(TrustPolicyTest, AddressesAreTakenApartLikeABrowser) {
    const auto a = parseWebAddress("HTTP://user:pw@Host.Example:8080/p/a?q=1#f");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->scheme, "http");
    EXPECT_EQ(a->host, "host.example");
    EXPECT_EQ(a->port, 8080);
    EXPECT_EQ(a->user, "user");
    EXPECT_EQ(a->password, "pw");
    EXPECT_EQ(a->path, "/p/a");
    EXPECT_EQ(a->query, "q=1");
    EXPECT_TRUE(a->hasFragment);
    EXPECT_EQ(a->target(), "/p/a?q=1");
    EXPECT_EQ(a->text(), "http://host.example:8080/p/a?q=1");  // no user info, no fragment
    const auto b = parseWebAddress("https://[::1]/x");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->host, "[::1]");
    EXPECT_EQ(b->port, 443);
    const auto c = parseWebAddress("http://host?q");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->host, "host");
    EXPECT_EQ(c->target(), "/?q");
}

// Addresses written to confuse a second parser: the one parse gives every use the same
// host, port and target (what the gate judges is what is connected to and asked for).
TEST(TrustPolicyTest, ConfusingAddressesHaveOneReading) {
    const struct {
        const char* url;
        const char* hostPort;  // "": no address
        const char* target;
    } cases[] = {
        {"http://good.test?.evil.test:8002/up", "good.test:80", "/?.evil.test:8002/up"},
        {"http://127.0.0.1:8001#@127.0.0.1:8002/evil?x", "127.0.0.1:8001", "/"},
        {"http://127.0.0.1:8002@127.0.0.1:8001/x", "127.0.0.1:8001", "/x"},
        {"http://good.test\\@evil.test/", "good.test:80", "/@evil.test/"},
        {"http://u:p@w@good.test/", "good.test:80", "/"},  // user info ends at the last "@"
        {"http://[::1]/x", "[::1]:80", "/x"},
        {"http://[::1]:8443/x", "[::1]:8443", "/x"},
        {"https://good.test:443/", "good.test:443", "/"},
        {"HTTPS://GOOD.test./a?b#c", "good.test:443", "/a?b"},
        {"http://good.test:/a", "good.test:80", "/a"},
        {"http://[::1/x", "", ""},
        {"http://good.test:8o/", "", ""},
        {"http://go od.test/", "", ""},
        {"http:good.test/", "", ""},
        {"javascript://good.test/%0aalert(1)", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto address = webAddressOf(c.url);
        ASSERT_EQ(address.has_value(), *c.hostPort != '\0');
        if (!address) continue;
        EXPECT_EQ(address->host + ":" + std::to_string(address->port), c.hostPort);
        EXPECT_EQ(address->target(), c.target);
    }
}

// A redirect's Location is resolved against the address that answered, by the standard
// rules; a query holding "://" is still a relative reference.
TEST(TrustPolicyTest, RedirectsAreResolvedAgainstTheAddressThatAnswered) {
    const auto base = webAddressOf("https://srv.test:8443/a/b/c?q=1");
    ASSERT_TRUE(base);
    const struct {
        const char* location;
        const char* resolved;  // "": no address
    } cases[] = {
        {"d", "https://srv.test:8443/a/b/d"},
        {"../d?x", "https://srv.test:8443/a/d?x"},
        {"./", "https://srv.test:8443/a/b/"},
        {"/d/./e/../f", "https://srv.test:8443/d/f"},
        {"?next=http://evil.test/", "https://srv.test:8443/a/b/c?next=http://evil.test/"},
        {"d?next=http://evil.test/", "https://srv.test:8443/a/b/d?next=http://evil.test/"},
        {"#frag", "https://srv.test:8443/a/b/c?q=1"},
        {"//other.test/x", "https://other.test/x"},
        {"http://other.test/x", "http://other.test/x"},
        {"ftp://other.test/x", ""},
        {"file:///etc/passwd", ""},
        {"d e", "https://srv.test:8443/a/b/d%20e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        const auto resolved = resolveReference(*base, c.location);
        EXPECT_EQ(resolved ? resolved->text() : std::string(), c.resolved);
    }
}

// No hop leads from https down to http, whoever hosts the control; a hop is judged like a
// first request otherwise.
TEST(TrustPolicyTest, NoRedirectLeadsFromHttpsDownToHttp) {
    FixedPolicyStore store;
    store.settings.allowedOrigins = kList;
    const struct {
        std::optional<std::string> page;
        const char* from;
        const char* to;
        bool allowed;
    } cases[] = {
        {std::nullopt, "https://a.test/", "http://a.test/", false},
        {std::nullopt, "https://a.test/", "https://b.test/", true},
        {std::nullopt, "http://a.test/", "https://b.test/", true},
        {std::nullopt, "http://a.test/", "http://b.test/", true},
        {"http://intranet:8080/", "https://updates.example.com/", "http://intranet:8080/x", false},
        {"http://intranet:8080/", "http://intranet:8080/", "https://updates.example.com/x", true},
        {"http://intranet:8080/", "http://intranet:8080/", "http://other.test/x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(TrustPolicy(pageAt(c.page), store).allowsHop(*webAddressOf(c.from), *webAddressOf(c.to)), c.allowed);
    }
}

}  // namespace
}  // namespace zu
