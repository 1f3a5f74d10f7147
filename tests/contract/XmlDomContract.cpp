// The DOM port as the catalogue code uses it, run against the side's real adapter
// (pugixml natively, MSXML under Wine).
#include <gtest/gtest.h>


#include "common/XmlDom.h"
#include "support/SidePorts.h"

namespace zu {
namespace {

// This is the catalogue the tests select from. Setup ids 7 and 70 tell an exact attribute match
// from a prefix, and only the first setup has a child element. The second dir is empty, and files
// elements appear under both dirs and uploading.
constexpr const char* kCatalog =
    "<?xml version=\"1.0\"?>\n"
    "<catalog>\n"
    "\t<productNameMSI>Zelto Contas</productNameMSI>\n"
    "\t<setups>\n"
    "\t\t<setup id=\"7\" file=\"a.msi\"><name>Sete</name></setup>\n"
    "\t\t<setup id=\"8\" file=\"b.msp\"/>\n"
    "\t\t<setup id=\"70\" file=\"c.msi\"/>\n"
    "\t</setups>\n"
    "\t<dirs>\n"
    "\t\t<dir name=\"bin\"><files name=\"x.dll\"/><files name=\"y.dll\"/></dir>\n"
    "\t\t<dir name=\"doc\"/>\n"
    "\t</dirs>\n"
    "\t<uploading><files name=\"z.log\"/></uploading>\n"
    "\t<errors><error id=\"1\"/><error id=\"2\"/></errors>\n"
    "\t<products>\n"
    "\t\t<product><productCode>{A}</productCode></product>\n"
    "\t\t<product><productCode>{B}</productCode></product>\n"
    "\t</products>\n"
    "</catalog>\n";

// One node as a short text: its name, then its id or name attribute; a leaf's text.
std::string describe(const XmlNode& n) {
    // An empty handle reads as "-", which is what the selection test expects when nothing matches.
    if (n.empty()) return "-";
    std::string out = n.nodeName();
    if (n.kind() == XmlNodeKind::Element) {
        // id is checked before name, so an element with both is shown by its id.
        if (auto id = n.getAttribute("id")) return out + "#" + *id;
        if (auto name = n.getAttribute("name")) return out + "#" + *name;
        // An element with element children is shown by its name alone. Any other node falls
        // through to name=text, which is also the form used for attributes and text nodes.
        if (!n.selectNodes("*").empty()) return out;
    }
    return out + "=" + n.text();
}

// Nodes are described in list order, so comparing vectors also checks document order.
std::vector<std::string> describe(const XmlNodeList& list) {
    std::vector<std::string> out;
    for (const XmlNode& n : list) out.push_back(describe(n));
    return out;
}

class XmlDomContract : public ::testing::Test {
protected:
    // factory is declared before doc because doc is initialised from it, and members are built in
    // declaration order. gtest builds a new fixture for each test, so each test starts from a
    // fresh catalogue.
    std::unique_ptr<XmlFactory> factory = test::makeSideXmlFactory();
    XmlDocument doc = factory->createDocument();

    void SetUp() override {
        // Every test depends on these two checks: loadXML must report success and the parse error
        // code must be zero.
        ASSERT_TRUE(doc.loadXML(kCatalog));
        ASSERT_EQ(doc.parseErrorCode(), 0);
    }
    // On no match it records a failure but still returns the empty node, so the test continues and
    // later checks show the effect.
    XmlNode at(const std::string& path) const {
        XmlNode n = doc.selectSingleNode(path);
        if (n.empty()) ADD_FAILURE() << "no node at " << path;
        return n;
    }
    // The document serialised and parsed again into a fresh document.
    XmlDocument reparsed() const {
        // Serialises with xml() and parses the result into a new document from the same factory.
        // If the copy fails to load, the failure shows the text that would not parse.
        XmlDocument copy = factory->createDocument();
        EXPECT_TRUE(copy.loadXML(doc.xml())) << doc.xml();
        return copy;
    }
};

// Paths step from the context's children. That is why "setups" finds nothing from the document
// node, while "catalog/setups" does.
TEST_F(XmlDomContract, SelectionPathsFindTheNodesInDocumentOrder) {
    const struct {
        const char* context;  // "" for the document itself
        const char* path;
        std::vector<std::string> expected;
    } cases[] = {
        {"", "catalog", {"catalog"}},
        {"", "catalog/setups", {"setups"}},
        {"", "catalog/dirs", {"dirs"}},
        {"", "catalog/uploading", {"uploading"}},
        {"", "catalog/errors", {"errors"}},
        {"", "catalog/products", {"products"}},
        {"", "catalog/missing", {}},
        {"", "setups", {}},
        {"catalog", "productNameMSI", {"productNameMSI=Zelto Contas"}},
        {"catalog", "*", {"productNameMSI=Zelto Contas", "setups", "dirs", "uploading", "errors", "products"}},
        {"catalog/setups", "setup[@id='7']", {"setup#7"}},
        {"catalog/setups", "setup[@id='70']", {"setup#70"}},
        {"catalog/setups", "setup[@id='9']", {}},
        {"catalog/setups", "setup", {"setup#7", "setup#8", "setup#70"}},
        {"catalog/setups", "setup[@id='7']/name", {"name=Sete"}},
        {"catalog/setups/setup", "*", {"name=Sete"}},
        {"catalog/dirs", "dir", {"dir#bin", "dir#doc"}},
        {"catalog/dirs/dir", "files", {"files#x.dll", "files#y.dll"}},
        {"catalog/dirs/dir", "*", {"files#x.dll", "files#y.dll"}},
        {"catalog/uploading", "files", {"files#z.log"}},
        {"catalog/errors", "error", {"error#1", "error#2"}},
        {"catalog/products", "product/productCode", {"productCode={A}", "productCode={B}"}},
        {"catalog/dirs/dir[@name='doc']", "*", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.context) + " : " + c.path);
        // An empty context means the document node. Otherwise at() takes the first match, so
        // catalog/setups/setup is setup 7 and catalog/dirs/dir is bin.
        const XmlNode context = *c.context ? at(c.context) : doc.node();
        ASSERT_FALSE(context.empty());
        EXPECT_EQ(describe(context.selectNodes(c.path)), c.expected);
        // selectSingleNode must return the first node that selectNodes returns, or an empty handle
        // when there is none.
        EXPECT_EQ(describe(context.selectSingleNode(c.path)), c.expected.empty() ? "-" : c.expected.front());
    }
}

TEST_F(XmlDomContract, DocumentElementAndKinds) {
    const XmlNode root = doc.documentElement();
    EXPECT_EQ(root.nodeName(), "catalog");
    EXPECT_EQ(root.kind(), XmlNodeKind::Element);
    EXPECT_EQ(doc.node().kind(), XmlNodeKind::Document);
    EXPECT_EQ(at("catalog/setups/setup").attribute("id").kind(), XmlNodeKind::Attribute);
}

TEST_F(XmlDomContract, TextOfAttributesAndElements) {
    const XmlNode setup = at("catalog/setups/setup[@id='7']");
    EXPECT_EQ(setup.attribute("file").text(), "a.msi");
    EXPECT_EQ(setup.attribute("file").nodeName(), "file");
    EXPECT_EQ(at("catalog/productNameMSI").text(), "Zelto Contas");
    EXPECT_EQ(setup.text(), "Sete");  // the text content of the descendants
    EXPECT_EQ(setup.getAttribute("file"), "a.msi");
}

// In the second case the children give " x ", " y " and "z". Joined, they make " x  y z". Only the
// outer space is dropped, so the two inner spaces stay. Whitespace-only content gives "".
TEST_F(XmlDomContract, ElementTextLeavesOutTheSpaceAroundIt) {
    const struct {
        const char* xml;
        const char* text;
    } cases[] = {
        {"<a>  Zelto  </a>", "Zelto"},
        {"<a>\n\t<b> x </b> y <c>z</c>\n</a>", "x  y z"},
        {"<a>linha 1\n  linha 2</a>", "linha 1\n  linha 2"},
        {"<a>\n\t<b/>\n</a>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        XmlDocument d = factory->createDocument();
        ASSERT_TRUE(d.loadXML(c.xml));
        EXPECT_EQ(d.documentElement().text(), c.text);
    }
    XmlDocument d = factory->createDocument();
    ASSERT_TRUE(d.loadXML("<a v=\" spaced \"/>"));
    // Attribute values keep their surrounding spaces.
    EXPECT_EQ(d.documentElement().attribute("v").text(), " spaced ");
}

TEST_F(XmlDomContract, NonAsciiTextRoundTrips) {
    // "Actualização" written as references, so that the test holds for any narrow encoding.
    XmlDocument d = factory->createDocument();
    ASSERT_TRUE(d.loadXML("<a v=\"Actualiza&#231;&#227;o\">Actualiza&#231;&#227;o</a>"));
    const XmlNode a = d.documentElement();
    const std::string word = a.text();
    // The decoded word must be longer than the ten ASCII letters alone, which shows the two
    // references became characters rather than being dropped.
    EXPECT_GT(word.size(), std::string("Actualizao").size());
    EXPECT_EQ(a.getAttribute("v"), word);
    // The word is written back as a new attribute and read again after a reparse, so the encoding
    // holds both when writing and when reading.
    a.setAttribute("w", word);
    EXPECT_EQ(a.getAttribute("w"), word);
    XmlDocument copy = factory->createDocument();
    ASSERT_TRUE(copy.loadXML(d.xml()));
    EXPECT_EQ(copy.documentElement().getAttribute("w"), word);
    EXPECT_EQ(copy.documentElement().text(), word);
}

TEST_F(XmlDomContract, AbsentAttributes) {
    const XmlNode setup = at("catalog/setups/setup[@id='8']");
    // getAttribute gives nullopt for an absent attribute, while attribute() gives an empty handle.
    // Reading text from that handle throws ComError with hr::pointer.
    EXPECT_EQ(setup.getAttribute("enable"), std::nullopt);
    const XmlNode missing = setup.attribute("enable");
    EXPECT_TRUE(missing.empty());
    // Reading an absent attribute is the invalid-pointer failure the catalogue code relies on.
    try {
        (void)missing.text();
        FAIL() << "expected a failure";
    } catch (const ComError& e) {
        EXPECT_EQ(e.code(), hr::pointer);
    }
}

TEST_F(XmlDomContract, SetAttributeAddsOrReplacesAndXmlReflectsIt) {
    const XmlNode setup = at("catalog/setups/setup[@id='8']");
    // enable is a new attribute and file already exists.
    setup.setAttribute("enable", "1");
    setup.setAttribute("file", "b2.msp");
    EXPECT_EQ(setup.getAttribute("enable"), "1");
    EXPECT_EQ(setup.getAttribute("file"), "b2.msp");
    EXPECT_EQ(setup.attribute("file").text(), "b2.msp");

    const XmlDocument copy = reparsed();
    const XmlNode saved = copy.selectSingleNode("catalog/setups/setup[@id='8']");
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.getAttribute("enable"), "1");
    EXPECT_EQ(saved.getAttribute("file"), "b2.msp");
    // Replaced, not added twice: the copy would not have parsed otherwise, and the
    // other setups are untouched.
    EXPECT_EQ(copy.selectSingleNode("catalog/setups/setup[@id='7']").getAttribute("enable"), std::nullopt);
}

TEST_F(XmlDomContract, AttributeNodeTextWritesTheValue) {
    const XmlNode setup = at("catalog/setups/setup[@id='7']");
    const XmlNode file = setup.attribute("file");
    // Writing an attribute node's text changes the element's attribute, and the change survives
    // serialisation.
    file.setText("novo.msi");
    EXPECT_EQ(file.text(), "novo.msi");
    EXPECT_EQ(setup.getAttribute("file"), "novo.msi");
    EXPECT_EQ(reparsed().selectSingleNode("catalog/setups/setup[@id='7']").getAttribute("file"), "novo.msi");
}

TEST_F(XmlDomContract, MarkupCharactersInValuesSurviveSerialisation) {
    const XmlNode setup = at("catalog/setups/setup[@id='7']");
    // The value holds <, & and both kinds of quote. It must come back unchanged after reparsing,
    // which needs each of them escaped in the output.
    setup.setAttribute("note", "a<b & \"c\" 'd'");
    EXPECT_EQ(reparsed().selectSingleNode("catalog/setups/setup[@id='7']").getAttribute("note"),
              "a<b & \"c\" 'd'");
}

TEST_F(XmlDomContract, RemoveChildDetachesAndXmlReflectsIt) {
    const XmlNode setups = at("catalog/setups");
    const XmlNode eight = at("catalog/setups/setup[@id='8']");
    setups.removeChild(eight);
    EXPECT_EQ(describe(setups.selectNodes("setup")), (std::vector<std::string>{"setup#7", "setup#70"}));
    // A removed node has no parent but keeps its own attributes.
    EXPECT_TRUE(eight.parentNode().empty());
    EXPECT_EQ(eight.getAttribute("file"), "b.msp");

    const XmlDocument copy = reparsed();
    EXPECT_EQ(describe(copy.selectNodes("catalog/setups/setup")), (std::vector<std::string>{"setup#7", "setup#70"}));
    EXPECT_EQ(copy.documentElement().nodeName(), "catalog");
}

TEST_F(XmlDomContract, RemovingANonChildOrAnEmptyHandleFails) {
    const XmlNode setups = at("catalog/setups");
    const XmlNode dir = at("catalog/dirs/dir");
    const XmlNode name = at("catalog/setups/setup/name");  // a grandchild, not a child
    // These are an element under another parent, a grandchild, and an empty handle. Each must
    // throw ComError with hr::invalidArg and leave the tree as it was.
    for (const XmlNode& notAChild : {dir, name, XmlNode()}) {
        try {
            setups.removeChild(notAChild);
            ADD_FAILURE() << "expected a failure";
        } catch (const ComError& e) {
            EXPECT_EQ(e.code(), hr::invalidArg);
        }
    }
    // Nothing moved.
    EXPECT_EQ(setups.selectNodes("setup").size(), 3u);
    EXPECT_EQ(describe(at("catalog/dirs").selectNodes("dir")), (std::vector<std::string>{"dir#bin", "dir#doc"}));
}

TEST_F(XmlDomContract, NodeListsAreSnapshotsWhileRemoving) {
    const XmlNode setups = at("catalog/setups");
    const XmlNodeList list = setups.selectNodes("setup");
    ASSERT_EQ(list.size(), 3u);
    // Removing by index while walking the list works only because the list keeps its size. A list
    // that shrank would end the loop early and leave nodes behind.
    for (std::size_t i = 0; i < list.size(); ++i) setups.removeChild(list[i]);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(describe(list), (std::vector<std::string>{"setup#7", "setup#8", "setup#70"}));
    EXPECT_TRUE(setups.selectNodes("setup").empty());
    EXPECT_TRUE(reparsed().selectNodes("catalog/setups/setup").empty());

    const XmlNode dirs = at("catalog/dirs");
    const XmlNodeList children = dirs.selectNodes("*");
    // The removed first dir still reads its own subtree, as the next check shows.
    dirs.removeChild(children[0]);
    EXPECT_EQ(describe(children), (std::vector<std::string>{"dir#bin", "dir#doc"}));
    EXPECT_EQ(describe(children[0].selectNodes("files")), (std::vector<std::string>{"files#x.dll", "files#y.dll"}));
}

TEST_F(XmlDomContract, FirstChildAndParentNode) {
    const XmlNode product = at("catalog/productNameMSI");
    // A leaf element's first child is its text node, not an element.
    const XmlNode text = product.firstChild();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.kind(), XmlNodeKind::Text);
    EXPECT_EQ(text.text(), "Zelto Contas");
    EXPECT_EQ(text.parentNode().nodeName(), "productNameMSI");

    const XmlNode code = at("catalog/products/product/productCode");
    EXPECT_EQ(describe(code.parentNode()), "product");
    EXPECT_EQ(code.parentNode().parentNode().nodeName(), "products");
    EXPECT_EQ(at("catalog/products").firstChild().nodeName(), "product");
    EXPECT_EQ(doc.documentElement().parentNode().kind(), XmlNodeKind::Document);
    // A self-closing element has no first child.
    EXPECT_TRUE(at("catalog/setups/setup[@id='8']").firstChild().empty());
}

TEST_F(XmlDomContract, AsElementAndAsAttribute) {
    const XmlNode element = at("catalog/setups/setup");
    const XmlNode attribute = element.attribute("id");
    const XmlNode text = at("catalog/productNameMSI").firstChild();
    // asElement and asAttribute return the node only when its kind matches. For any other kind,
    // and for an empty input, they return an empty handle.
    EXPECT_FALSE(element.asElement().empty());
    EXPECT_TRUE(element.asAttribute().empty());
    EXPECT_FALSE(attribute.asAttribute().empty());
    EXPECT_TRUE(attribute.asElement().empty());
    EXPECT_TRUE(text.asElement().empty());
    EXPECT_TRUE(text.asAttribute().empty());
    EXPECT_TRUE(XmlNode().asElement().empty());
    EXPECT_EQ(element.asElement().getAttribute("id"), "7");
}

TEST_F(XmlDomContract, InvalidPathFails) {
    const XmlNode setups = at("catalog/setups");
    // The path has an unbalanced quote. Both selection calls must throw rather than return
    // nothing.
    EXPECT_THROW(setups.selectSingleNode("setup[@id=''']"), ComError);
    EXPECT_THROW(setups.selectNodes("setup[@id=''']"), ComError);
}

TEST_F(XmlDomContract, ParseErrorCodeTellsWellFormedText) {
    const struct {
        const char* what;
        const char* text;
        bool wellFormed;
    } cases[] = {
        {"a catalogue", "<catalog><setups/></catalog>", true},
        {"a declaration and a root", "<?xml version=\"1.0\"?><catalog/>", true},
        {"an HTML page", "<html><body><p>Erro 404<br></p></body></html>", false},
        {"an empty body", "", false},
        {"plain text", "Not Found", false},
        {"two roots", "<a/><b/>", false},
        {"text after the root", "<catalog/>Not Found", false},
        {"an undeclared entity", "<html><body>&nbsp;</body></html>", false},
        {"the predefined and numeric references", "<a b=\"&quot;&lt;\">&amp;&#65;&#x42;&gt;&apos;</a>", true},
        {"markup in a CDATA section", "<a><![CDATA[&nbsp; <b>]]></a>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XmlDocument d = factory->createDocument();
        // For every case three signals must agree: the result of loadXML, a zero parse error code,
        // and a non-empty document element.
        EXPECT_EQ(d.loadXML(c.text), c.wellFormed);
        EXPECT_EQ(d.parseErrorCode() == 0, c.wellFormed);
        EXPECT_EQ(d.documentElement().empty(), !c.wellFormed);
    }
}

// Texts that some parsers take but that are not well-formed XML (or not namespace-well-
// formed), and the document types a catalogue never needs: all fail to load.
TEST_F(XmlDomContract, MalformedOrUnsafeTextsFailToLoad) {
    const struct {
        const char* what;
        std::string text;
        bool wineAccepts;  // Wine's MSXML takes it; Windows' MSXML refuses it
    } cases[] = {
        {"a repeated attribute", "<a x=\"1\" x=\"2\"/>", false},
        {"a repeated attribute through two prefixes", "<a xmlns:p=\"u\" xmlns:q=\"u\" p:x=\"1\" q:x=\"2\"/>", false},
        {"< in an attribute value", "<a x=\"<\"/>", false},
        {"]]> in text", "<a>]]></a>", false},
        {"a control character", std::string("<a>") + '\x01' + "</a>", false},
        {"a control character in an attribute", std::string("<a x=\"") + '\x02' + "\"/>", false},
        {"a reference to a control character", "<a>&#1;</a>", false},
        {"a reference to character zero", "<a>&#0;</a>", false},
        {"-- inside a comment", "<a><!-- x -- y --></a>", false},
        {"an undeclared element prefix", "<p:a/>", true},
        {"an undeclared attribute prefix", "<a p:x=\"1\"/>", true},
        {"a document type", "<!DOCTYPE a><a/>", false},
        {"an internal entity", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", false},
        {"an external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><a>&e;</a>", false},
        {"an external document type", "<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\"><a/>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases that Wine's parser accepts are skipped only under Wine; on any other side they
        // must fail like the rest.
        if (c.wineAccepts && test::runsUnderWine()) continue;
        XmlDocument d = factory->createDocument();
        // A refused text must give a false load, a nonzero error code and no document element.
        EXPECT_FALSE(d.loadXML(c.text));
        EXPECT_NE(d.parseErrorCode(), 0);
        EXPECT_TRUE(d.documentElement().empty());
    }
    // What stays well-formed next to them.
    for (const char* text : {"<a x=\">\">]]</a>", "<p:a xmlns:p=\"urn:x\" p:x=\"1\"/>", "<a xml:lang=\"pt\">\t\r\n</a>"}) {
        SCOPED_TRACE(text);
        XmlDocument d = factory->createDocument();
        EXPECT_TRUE(d.loadXML(text));
        EXPECT_EQ(d.parseErrorCode(), 0);
    }
}

// Nesting up to the limit loads and reads; far deeper fails to load instead of
// exhausting the stack of whatever walks the tree.
TEST_F(XmlDomContract, DeepNesting) {
    // Wraps "x" in depth nested d elements, each carrying its index as an attribute.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "<d n=\"" + std::to_string(i) + "\">";
        text += "x";
        for (int i = 0; i < depth; ++i) text += "</d>";
        return text;
    };
    XmlDocument d = factory->createDocument();
    // At maxXmlDepth the document loads, reads its text and survives serialising and parsing
    // again.
    ASSERT_TRUE(d.loadXML(nested(maxXmlDepth)));
    EXPECT_EQ(d.documentElement().text(), "x");
    XmlDocument copy = factory->createDocument();
    EXPECT_TRUE(copy.loadXML(d.xml()));
    EXPECT_EQ(copy.documentElement().text(), "x");

    // d is reused here. The failed load also drops the document loaded above, so its document
    // element is empty afterwards.
    EXPECT_FALSE(d.loadXML(nested(100000)));
    EXPECT_NE(d.parseErrorCode(), 0);
    EXPECT_TRUE(d.documentElement().empty());
}

TEST_F(XmlDomContract, LoadXmlReplacesTheContent) {
    // This handle is taken before reloading and must still read the old nodes afterwards.
    const XmlNode oldSetups = at("catalog/setups");
    ASSERT_TRUE(doc.loadXML("<catalog><products/></catalog>"));
    EXPECT_TRUE(doc.selectSingleNode("catalog/setups").empty());
    EXPECT_FALSE(doc.selectSingleNode("catalog/products").empty());
    // A failed load leaves the document empty rather than keeping the earlier content.
    EXPECT_FALSE(doc.loadXML("<catalog>"));
    EXPECT_TRUE(doc.selectSingleNode("catalog/products").empty());
    // A handle into the earlier content still reads it.
    EXPECT_EQ(oldSetups.selectNodes("setup").size(), 3u);
}

}  // namespace
}  // namespace zu
