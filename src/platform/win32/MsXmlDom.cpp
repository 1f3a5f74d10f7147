/*
 * Adapts MSXML's COM DOM to the XmlDocumentImpl and XmlNodeImpl interfaces. createDocument makes
 * the COM document, sets its parsing properties before any text is loaded, and wraps it in
 * MsXmlDocument. Every node that a document or node hands out passes through wrapNode, which turns
 * a null COM result into an empty handle and anything else into an MsXmlNode holding the
 * IXMLDOMNode interface. Strings cross into COM through widen and Bstr and come back through
 * narrow, and every HRESULT is passed to check with a label naming the call.
 */
#include "platform/win32/MsXmlDom.h"

#include <msxml2.h>

#include "platform/win32/ComCreate.h"
#include "platform/win32/ComSupport.h"

namespace zu {

using namespace win;

namespace {

// IXMLDOMDocument2; the import libraries of some toolchains lack this IID.
constexpr IID kIidXmlDomDocument2 = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

// A node handle for what a lookup found; S_FALSE ("none") leaves a null pointer, which
// becomes an empty handle.
template <class T>
std::shared_ptr<XmlNodeImpl> wrapNode(ComPtr<T> node);

class MsXmlNode final : public XmlNodeImpl {
public:
    explicit MsXmlNode(ComPtr<IXMLDOMNode> node) : node_(std::move(node)) {}

    // CDATA sections report as Text, the same as plain text nodes; comments, processing
    // instructions and every other DOM type fall to Other.
    XmlNodeKind kind() const override {
        DOMNodeType type = NODE_INVALID;
        check(node_->get_nodeType(&type), "nodeType");
        switch (type) {
            case NODE_ELEMENT: return XmlNodeKind::Element;
            case NODE_ATTRIBUTE: return XmlNodeKind::Attribute;
            case NODE_TEXT:
            case NODE_CDATA_SECTION: return XmlNodeKind::Text;
            case NODE_DOCUMENT: return XmlNodeKind::Document;
            default: return XmlNodeKind::Other;
        }
    }
    std::string nodeName() const override {
        Bstr name;
        check(node_->get_nodeName(name.put()), "nodeName");
        return narrow(name.get());
    }
    std::string text() const override {
        Bstr text;
        check(node_->get_text(text.put()), "text");
        return narrow(text.get());
    }
    void setText(const std::string& value) override {
        Bstr text(widen(value));
        check(node_->put_text(text.get()), "put_text");
    }
    std::shared_ptr<XmlNodeImpl> selectSingleNode(const std::string& path) override {
        Bstr query(widen(path));
        ComPtr<IXMLDOMNode> found;
        check(node_->selectSingleNode(query.get(), found.put()), "selectSingleNode");
        return wrapNode(std::move(found));
    }
    // Returns a vector of handles read by index from 0 to length-1, not a COM list; a null list
    // gives an empty vector.
    std::vector<std::shared_ptr<XmlNodeImpl>> selectNodes(const std::string& path) override {
        Bstr query(widen(path));
        ComPtr<IXMLDOMNodeList> list;
        check(node_->selectNodes(query.get(), list.put()), "selectNodes");
        std::vector<std::shared_ptr<XmlNodeImpl>> snapshot;
        if (!list) return snapshot;
        long length = 0;
        check(list->get_length(&length), "length");
        snapshot.reserve(static_cast<std::size_t>(length));
        for (long i = 0; i < length; ++i) {
            ComPtr<IXMLDOMNode> item;
            check(list->get_item(i, item.put()), "item");
            snapshot.push_back(wrapNode(std::move(item)));
        }
        return snapshot;
    }
    // Node kinds without an attribute map (get_attributes yields null) throw ComError instead of
    // returning an empty handle; an element lacking the named attribute gives an empty handle
    // through wrapNode.
    std::shared_ptr<XmlNodeImpl> attributeNode(const std::string& name) override {
        ComPtr<IXMLDOMNamedNodeMap> attributes;
        check(node_->get_attributes(attributes.put()), "attributes");
        if (!attributes) throw ComError(hr::pointer, "node has no attributes");
        Bstr attrName(widen(name));
        ComPtr<IXMLDOMNode> found;
        check(attributes->getNamedItem(attrName.get(), found.put()), "getNamedItem");
        return wrapNode(std::move(found));
    }
    // Works only on elements, because element() must succeed first. MSXML reports an absent
    // attribute as VT_NULL, and VT_EMPTY is treated the same way; any other value is converted in
    // place to a BSTR before narrowing.
    std::optional<std::string> getAttribute(const std::string& name) override {
        Bstr attrName(widen(name));
        Variant value;
        check(element()->getAttribute(attrName.get(), value.put()), "getAttribute");
        if (value.get()->vt == VT_NULL || value.get()->vt == VT_EMPTY) return std::nullopt;
        check(VariantChangeType(value.get(), value.get(), 0, VT_BSTR), "getAttribute value");
        return narrow(value.get()->bstrVal);
    }
    void setAttribute(const std::string& name, const std::string& value) override {
        Bstr attrName(widen(name));
        Variant attrValue = Variant::fromBstr(widen(value));
        check(element()->setAttribute(attrName.get(), *attrValue.get()), "setAttribute");
    }
    // The COM pointer of the child is needed, so only another MsXmlNode is accepted; the node that
    // removeChild hands back is released when `removed` goes out of scope.
    void removeChild(XmlNodeImpl& child) override {
        auto* other = dynamic_cast<MsXmlNode*>(&child);
        if (!other) throw ComError(hr::invalidArg, "removeChild: not an MSXML node");
        ComPtr<IXMLDOMNode> removed;
        check(node_->removeChild(other->node_.get(), removed.put()), "removeChild");
    }
    std::shared_ptr<XmlNodeImpl> parentNode() override {
        ComPtr<IXMLDOMNode> parent;
        check(node_->get_parentNode(parent.put()), "parentNode");
        return wrapNode(std::move(parent));
    }
    std::shared_ptr<XmlNodeImpl> firstChild() override {
        ComPtr<IXMLDOMNode> child;
        check(node_->get_firstChild(child.put()), "firstChild");
        return wrapNode(std::move(child));
    }

private:
    // QueryInterface fails for any node that is not an element, and check gets the label "node is
    // not an element".
    ComPtr<IXMLDOMElement> element() const {
        ComPtr<IXMLDOMElement> e;
        check(node_->QueryInterface(IID_IXMLDOMElement, e.putVoid()), "node is not an element");
        return e;
    }

    ComPtr<IXMLDOMNode> node_;
};

// T may be any DOM interface, such as IXMLDOMElement from documentElement or IXMLDOMDocument from
// node(); all of them end up stored as IXMLDOMNode.
template <class T>
std::shared_ptr<XmlNodeImpl> wrapNode(ComPtr<T> node) {
    if (!node) return nullptr;
    // Every DOM interface derives from IXMLDOMNode; keep the node interface itself.
    ComPtr<IXMLDOMNode> asNode;
    check(node->QueryInterface(IID_IXMLDOMNode, asNode.putVoid()), "QueryInterface IXMLDOMNode");
    return std::make_shared<MsXmlNode>(std::move(asNode));
}

class MsXmlDocument final : public XmlDocumentImpl {
public:
    explicit MsXmlDocument(ComPtr<IXMLDOMDocument> doc) : doc_(std::move(doc)) {}

    // Returns true only when the text parsed and carries no DOCTYPE. For example, "<!DOCTYPE
    // a><a/>" parses, hasDocumentType is true, the document is emptied, and the result is false;
    // parseErrorCode then reports the empty text's error.
    bool loadXML(std::string text) override {
        Bstr source(widen(text));
        VARIANT_BOOL ok = VARIANT_FALSE;
        check(doc_->loadXML(source.get(), &ok), "loadXML");
        if (ok == VARIANT_TRUE && hasDocumentType()) {
            // Some MSXML builds take "ProhibitDTD" without honouring it: empty the
            // document, which leaves the parse error of an empty text behind.
            Bstr empty(L"");
            check(doc_->loadXML(empty.get(), &ok), "loadXML");
            return false;
        }
        return ok == VARIANT_TRUE;
    }
    // Reads the error left by the most recent loadXML; a missing parseError object throws
    // ComError.
    long parseErrorCode() override {
        ComPtr<IXMLDOMParseError> error;
        check(doc_->get_parseError(error.put()), "parseError");
        if (!error) throw ComError(hr::pointer, "no parseError object");
        long code = 0;
        check(error->get_errorCode(&code), "parseError.errorCode");
        return code;
    }
    std::string xml() override {
        Bstr text;
        check(doc_->get_xml(text.put()), "xml");
        return narrow(text.get());
    }
    std::shared_ptr<XmlNodeImpl> documentElement() override {
        ComPtr<IXMLDOMElement> root;
        check(doc_->get_documentElement(root.put()), "documentElement");
        return wrapNode(std::move(root));
    }
    // The document itself as a node, so that selections can start above the root element.
    std::shared_ptr<XmlNodeImpl> node() override { return wrapNode(doc_); }

private:
    // get_doctype leaves a null pointer when the loaded document has no DOCTYPE.
    bool hasDocumentType() const {
        ComPtr<IXMLDOMDocumentType> type;
        check(doc_->get_doctype(type.put()), "doctype");
        return static_cast<bool>(type);
    }

    ComPtr<IXMLDOMDocument> doc_;
};

// Sets a named IXMLDOMDocument2 property; a failed HRESULT goes to check like every other call
// here.
void setProperty(IXMLDOMDocument2& doc, const wchar_t* name, const Variant& value) {
    Bstr property(name);
    check(doc.setProperty(property.get(), *value.get()), "setProperty");
}

}  // namespace

// Every property is set here before the document is wrapped, so each document from this factory
// parses under the same rules from its first loadXML on.
XmlDocument MsXmlFactory::createDocument() {
    auto doc = createComObject<IXMLDOMDocument>(L"Msxml2.DOMDocument", IID_IXMLDOMDocument);
    // Selections are XPath, as on every other DOM: version 3 would otherwise use its older
    // pattern language, which some implementations answer malformed paths in with "none".
    ComPtr<IXMLDOMDocument2> doc2;
    check(doc->QueryInterface(kIidXmlDomDocument2, doc2.putVoid()), "QueryInterface IXMLDOMDocument2");
    setProperty(*doc2.get(), L"SelectionLanguage", Variant::fromBstr(L"XPath"));
    // A catalogue is data from the network: no document type (no entity expansion), no
    // external resources fetched, no validation.
    setProperty(*doc2.get(), L"ProhibitDTD", Variant::fromBool(true));
    check(doc2->put_resolveExternals(VARIANT_FALSE), "resolveExternals");
    check(doc2->put_validateOnParse(VARIANT_FALSE), "validateOnParse");
    // The same depth limit as every other DOM of the control; builds without the property
    // (it fails there) keep their own parser limit.
    Bstr depthProperty(L"MaxElementDepth");
    // A plain VT_I4 holds no resources, so this VARIANT is built by hand and needs no clear.
    VARIANT depth;
    VariantInit(&depth);
    depth.vt = VT_I4;
    depth.lVal = maxXmlDepth;
    doc2->setProperty(depthProperty.get(), depth);
    return XmlDocument(std::make_shared<MsXmlDocument>(std::move(doc)));
}

}  // namespace zu
