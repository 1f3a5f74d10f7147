// Fetching a catalogue into the kept document: the three outcomes, the slot that is
// replaced before anything is fetched, and node handles that outlive the slot.
#include <gtest/gtest.h>

#include <functional>

#include "catalog/CatalogFetch.h"
#include "catalog/LoadCatalog.h"
#include "fakes/RecordingGate.h"
#include "platform/memory/MemoryWeb.h"
#include "support/SidePorts.h"

namespace zu {
namespace {

// The address under test; the helper loadEarlier fetches from kOtherUrl instead, so a test can set
// or erase this body without disturbing the catalogue loaded before it.
constexpr const char* kUrl = "http://catalog.test/setups";
constexpr const char* kOtherUrl = "http://catalog.test/products";

// Two setup entries, each with a file attribute and only the first with a name child, which gives
// the counts (2) and texts ("Um", "a.msi", "b.msp") that the handle test reads back later.
constexpr const char* kSetupsCatalog =
    "<?xml version=\"1.0\"?>\n"
    "<catalog>\n"
    "  <setups>\n"
    "    <setup id=\"1\" file=\"a.msi\"><name>Um</name></setup>\n"
    "    <setup id=\"2\" file=\"b.msp\"/>\n"
    "  </setups>\n"
    "</catalog>\n";

// Has no setups section, so finding "catalog/products" and not finding "catalog/setups" shows
// which catalogue the slot holds.
constexpr const char* kProductsCatalog =
    "<catalog><products><product><productCode>{P}</productCode></product></products></catalog>";

// Fails at document creation, before loadCatalog could open any request, with the code that the
// test then expects to see raised.
class FailingFactory final : public XmlFactory {
public:
    XmlDocument createDocument() override { throw ComError(0x80040154, "class not registered"); }
};

// Members are initialised in declaration order, so web, locale and gate must stay above http,
// which binds to them by reference.
class LoadCatalogTest : public ::testing::Test {
protected:
    std::unique_ptr<XmlFactory> xml = test::makeSideXmlFactory();
    std::unique_ptr<Locale> locale = test::makeSideLocale();
    MemoryWeb web;
    test::AllowAllGate gate;
    CatalogFetch http{web, *locale, gate};
    XmlDocument slot;

    // Fills the slot with a loaded catalogue, as an earlier method call would have.
    void loadEarlier(const std::string& body) {
        // ASSERT_EQ inside a void helper only returns from the helper, so a failed earlier load is
        // reported but the calling test keeps running.
        web.bodies[kOtherUrl] = body;
        ASSERT_EQ(loadCatalog(slot, *xml, http, kOtherUrl), LoadOutcome::Loaded);
    }
};

// Checks one request to kUrl alone, a root named catalog, both setup entries reachable by path,
// and a zero parse error code.
TEST_F(LoadCatalogTest, WellFormedBodyIsLoadedIntoTheSlot) {
    web.bodies[kUrl] = kSetupsCatalog;
    EXPECT_EQ(loadCatalog(slot, *xml, http, kUrl), LoadOutcome::Loaded);
    EXPECT_EQ(web.requested, std::vector<std::string>{kUrl});
    ASSERT_FALSE(slot.empty());
    EXPECT_EQ(slot.documentElement().nodeName(), "catalog");
    EXPECT_EQ(slot.selectNodes("catalog/setups/setup").size(), 2u);
    EXPECT_EQ(slot.parseErrorCode(), 0);
}

// Each case first loads the products catalogue, so a failed parse is seen to replace the earlier
// document rather than leave it in place: the slot holds a document, but one with no root and a
// non-zero error code.
TEST_F(LoadCatalogTest, BodiesThatAreNotXmlAreParseFailuresInANewDocument) {
    const struct {
        const char* what;
        const char* body;
    } cases[] = {
        {"an HTML error page", "<html><head><title>404 Not Found</title></head>"
                               "<body><h1>Not Found</h1><p>No such catalogue.<br></p></body></html>"},
        {"an empty body", ""},
        {"a truncated catalogue", "<catalog><setups><setup id=\"1\"/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reloaded on every pass because the previous case left a failed document in the slot.
        loadEarlier(kProductsCatalog);
        web.bodies[kUrl] = c.body;
        EXPECT_EQ(loadCatalog(slot, *xml, http, kUrl), LoadOutcome::ParseFailure);
        ASSERT_FALSE(slot.empty());
        EXPECT_NE(slot.parseErrorCode(), 0);
        // The products catalogue is gone: the slot holds the new, failed document.
        EXPECT_TRUE(slot.documentElement().empty());
        EXPECT_TRUE(slot.selectSingleNode("catalog/products").empty());
    }
}

// A well-formed catalogue padded to exactly `size` bytes with many small comments (every
// parser takes those; some refuse a single text node of megabytes).
std::string paddedCatalog(std::size_t size) {
    // The head is 18 bytes and the tail 10, so any size of at least 28 gives a body of exactly
    // that length.
    const std::string head = "<catalog><setups/>", tail = "</catalog>";
    // Each comment is 4 + 4088 + 3 + 1 = 4096 bytes.
    const std::string comment = "<!--" + std::string(4088, 'x') + "-->\n";
    std::string body = head;
    body.reserve(size);
    while (body.size() + comment.size() + tail.size() <= size) body += comment;
    // Continuing the example, 5000 - 4114 - 10 = 876 spaces fill the gap before the tail.
    body.append(size - body.size() - tail.size(), ' ');
    return body + tail;
}

// The body is well-formed, so refusing it one byte over the cap shows the size alone decides the
// outcome, and the refusal still leaves a failed document in the slot.
TEST_F(LoadCatalogTest, BodiesOverTheCapAreParseFailuresWhateverTheyHold) {
    web.bodies[kUrl] = paddedCatalog(maxCatalogBytes + 1);
    EXPECT_EQ(loadCatalog(slot, *xml, http, kUrl), LoadOutcome::ParseFailure);
    EXPECT_NE(slot.parseErrorCode(), 0);
    EXPECT_TRUE(slot.documentElement().empty());
}

TEST_F(LoadCatalogTest, BodiesAtTheCapAreLoaded) {
    const std::string body = paddedCatalog(maxCatalogBytes);
    XmlDocument probe = xml->createDocument();
    // Skipping when the parser on this side cannot take the body keeps this test about the cap
    // rather than about the parser's own limits.
    if (!probe.loadXML(body)) GTEST_SKIP() << "this side's parser refuses documents of this size";
    web.bodies[kUrl] = body;
    EXPECT_EQ(loadCatalog(slot, *xml, http, kUrl), LoadOutcome::Loaded);
}

TEST_F(LoadCatalogTest, UnreachableServerRaisesItsCodeAfterTheSlotWasReplaced) {
    loadEarlier(kProductsCatalog);
    // kUrl has no body here, so the fake answers the GET with this code, and loadCatalog raises it
    // instead of returning an outcome.
    web.unknownUrlFailure = 0x80072EFD;  // cannot connect
    try {
        loadCatalog(slot, *xml, http, kUrl);
        FAIL() << "expected a raised failure";
    } catch (const ComError& e) {
        EXPECT_EQ(e.code(), 0x80072EFDu);
    }
    // The products catalogue is already gone when the failure is raised: the slot holds a new
    // document with no root.
    ASSERT_FALSE(slot.empty());
    EXPECT_TRUE(slot.documentElement().empty());
}

TEST_F(LoadCatalogTest, SlotIsReplacedByAnEmptyDocumentBeforeTheGet) {
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failing GET" : "answered GET");
        loadEarlier(kProductsCatalog);
        if (fail)
            web.bodies.erase(kUrl);
        else
            web.bodies[kUrl] = kSetupsCatalog;
        // Without this flag, a hook that never ran would let its checks pass unseen.
        bool probed = false;
        // The hook runs when the GET opens, partway through loadCatalog, so it sees the slot after
        // it was replaced and before any answer arrives.
        web.onOpen = [&](const WebAddress&) {
            probed = true;
            ASSERT_FALSE(slot.empty());
            EXPECT_TRUE(slot.documentElement().empty());
        };
        if (fail)
            EXPECT_THROW(loadCatalog(slot, *xml, http, kUrl), ComError);
        else
            EXPECT_EQ(loadCatalog(slot, *xml, http, kUrl), LoadOutcome::Loaded);
        EXPECT_TRUE(probed);
        // The hook captures slot and this iteration's probed by reference, so it is cleared before
        // the next loadEarlier opens a request.
        web.onOpen = nullptr;
    }
}

TEST_F(LoadCatalogTest, DocumentCreationFailureEmptiesTheSlotAndFetchesNothing) {
    loadEarlier(kProductsCatalog);
    // Cleared so the GET made by loadEarlier is not counted.
    web.requested.clear();
    FailingFactory failing;
    try {
        loadCatalog(slot, failing, http, kUrl);
        FAIL() << "expected a raised failure";
    } catch (const ComError& e) {
        EXPECT_EQ(e.code(), 0x80040154u);
    }
    // Unlike the parse failures, the slot is left with no document at all.
    EXPECT_TRUE(slot.empty());
    EXPECT_TRUE(web.requested.empty());
}

TEST_F(LoadCatalogTest, HandlesFromAnEarlierDocumentOutliveTheSlot) {
    web.bodies[kUrl] = kSetupsCatalog;
    ASSERT_EQ(loadCatalog(slot, *xml, http, kUrl), LoadOutcome::Loaded);
    // The three handles are taken while the setups catalogue is in the slot; every later read goes
    // through them, never through the slot.
    const XmlNode catalog = slot.selectSingleNode("catalog");
    const XmlNode setups = slot.selectSingleNode("catalog/setups");
    const XmlNode file = setups.selectSingleNode("setup[@id='1']").attribute("file");
    ASSERT_FALSE(setups.empty());
    ASSERT_FALSE(file.empty());

    // Refilled by another catalogue, then by a failed fetch.
    loadEarlier(kProductsCatalog);
    // Confirms that the slot really moved on to the other catalogue before the handles are read.
    EXPECT_TRUE(slot.selectSingleNode("catalog/setups").empty());
    web.bodies.erase(kUrl);
    // With no body registered, this fetch replaces the slot once more and then raises.
    EXPECT_THROW(loadCatalog(slot, *xml, http, kUrl), ComError);

    EXPECT_EQ(catalog.nodeName(), "catalog");
    EXPECT_EQ(setups.selectNodes("setup").size(), 2u);
    EXPECT_EQ(setups.selectSingleNode("setup[@id='1']/name").text(), "Um");
    EXPECT_EQ(file.text(), "a.msi");
    EXPECT_EQ(setups.selectSingleNode("setup[@id='2']").asElement().getAttribute("file"), "b.msp");

    // Detached from its parent, the section keeps its content and can still be edited.
    catalog.removeChild(setups);
    EXPECT_TRUE(setups.parentNode().empty());
    EXPECT_TRUE(catalog.selectSingleNode("setups").empty());
    EXPECT_EQ(setups.selectNodes("setup").size(), 2u);
    setups.selectSingleNode("setup[@id='2']").setAttribute("enable", "1");
    EXPECT_EQ(setups.selectSingleNode("setup[@id='2']").getAttribute("enable"), "1");
    EXPECT_EQ(file.text(), "a.msi");
}

}  // namespace
}  // namespace zu
