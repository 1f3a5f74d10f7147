// Upload addresses are parsed by the one address parser: what the gate judges is what the
// uploader connects to.
#include <gtest/gtest.h>

#include "update/UploadAddress.h"

namespace zu {
namespace {

TEST(UploadAddress, SchemeHostPortAndTarget) {
    struct Expected {
        const char* host;
        int port;
        const char* target;
        bool secure;
    };
    struct Case {
        const char* url;
        std::optional<Expected> expected;
    };
    const Case cases[] = {
        {"http://srv/up.asp?codProduto=77", Expected{"srv", 80, "/up.asp?codProduto=77", false}},
        {"http://srv:8080/up.asp", Expected{"srv", 8080, "/up.asp", false}},
        {"https://srv/a/b", Expected{"srv", 443, "/a/b", true}},
        {"HTTPS://srv:8443/", Expected{"srv", 8443, "/", true}},
        {"http://srv:/up", Expected{"srv", 80, "/up", false}},  // an empty port is the default one
        {"http://srv", std::nullopt},
        {"http://srv?x", std::nullopt},
        {"srv/up.asp", std::nullopt},
        {"ftp://srv/x", std::nullopt},
        {"x http://srv/up", std::nullopt},
        {"http:///up", std::nullopt},
        {"http://srv:80a/up", std::nullopt},
        {"http://srv:70000/up", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto address = uploadAddressOf(c.url);
        ASSERT_EQ(address.has_value(), c.expected.has_value());
        if (!address) continue;
        EXPECT_EQ(address->host, c.expected->host);
        EXPECT_EQ(address->port, c.expected->port);
        EXPECT_EQ(address->target(), c.expected->target);
        EXPECT_EQ(address->secure(), c.expected->secure);
    }
}

}  // namespace
}  // namespace zu
