/*
 * Provides the program's XML document and node interfaces over pugixml, after expat has checked
 * the loaded text. Each loaded text lives in a DocData that the document and every node handle
 * share, so a handle keeps its tree alive after a later loadXML. A node handle is either a node,
 * or an attribute together with its owner element. Removed nodes go under the holder element, and
 * the traversal methods skip it.
 */
#include "platform/portable/PugiXmlDom.h"

#include "platform/portable/StrictXml.h"

#include <pugixml.hpp>

#include <sstream>
#include <string_view>

namespace zu {

namespace {

// pugixml frees a node on remove_child, while our handles must outlive removal. A
// removed node is therefore moved under a holder element inside the same document,
// which serialisation, the document element and parentNode all look past.
constexpr const char* kHolderName = "zu.detached";

// source is declared before doc, so the tree is destroyed before the text its strings point into.
struct DocData {
    std::string source;  // the tree's strings point into it (parsed in place)
    pugi::xml_document doc;
    pugi::xml_parse_result parsed;
    // Made on the first removal and found again afterwards, as an element child of the document
    // node.
    pugi::xml_node holder() {
        for (pugi::xml_node n : doc.children())
            if (n.type() == pugi::node_element && std::string_view(n.name()) == kHolderName) return n;
        return doc.append_child(kHolderName);
    }
    bool isHolder(const pugi::xml_node& n) const {
        // Only a direct child of the document node counts, so an element of the same name deeper
        // in the content is left alone.
        return n.type() == pugi::node_element && std::string_view(n.name()) == kHolderName &&
               n.parent() == doc;
    }
};
using DocPtr = std::shared_ptr<DocData>;

// The text content below `n` in document order, walked without recursion so that the
// depth of a document never reaches the depth of the stack.
void collectText(const pugi::xml_node& n, std::string& out) {
    // Descends into each element that has children. After any other node it climbs while there is
    // no next sibling, and stops on reaching n. For <a>x<b>y</b>z</a> this appends x, then y, then
    // z. Comments and other node kinds add nothing.
    pugi::xml_node c = n.first_child();
    while (c) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out += c.value();
        else if (c.type() == pugi::node_element && c.first_child()) {
            c = c.first_child();
            continue;
        }
        while (!c.next_sibling() && c != n) {
            c = c.parent();
            if (c == n) return;
        }
        c = c.next_sibling();
    }
}

class PugiNode final : public XmlNodeImpl {
public:
    PugiNode(DocPtr doc, pugi::xml_node node) : doc_(std::move(doc)), node_(node) {}
    // An attribute handle keeps its owner element in node_. A set attr_ is what marks the handle
    // as an attribute.
    PugiNode(DocPtr doc, pugi::xml_attribute attr, pugi::xml_node owner)
        : doc_(std::move(doc)), node_(owner), attr_(attr) {}

    static std::shared_ptr<XmlNodeImpl> wrap(const DocPtr& doc, pugi::xml_node n) {
        // An empty pugixml node becomes a null handle, which is how lookups report no result.
        if (!n) return nullptr;
        return std::make_shared<PugiNode>(doc, n);
    }
    static std::shared_ptr<XmlNodeImpl> wrap(const DocPtr& doc, const pugi::xpath_node& x) {
        if (x.attribute()) return std::make_shared<PugiNode>(doc, x.attribute(), x.parent());
        return wrap(doc, x.node());
    }

    XmlNodeKind kind() const override {
        if (attr_) return XmlNodeKind::Attribute;
        switch (node_.type()) {
            case pugi::node_element: return XmlNodeKind::Element;
            case pugi::node_pcdata:
            case pugi::node_cdata: return XmlNodeKind::Text;
            case pugi::node_document: return XmlNodeKind::Document;
            default: return XmlNodeKind::Other;
        }
    }
    std::string nodeName() const override {
        if (attr_) return attr_.name();
        switch (node_.type()) {
            case pugi::node_element: return node_.name();
            case pugi::node_pcdata: return "#text";
            case pugi::node_cdata: return "#cdata-section";
            case pugi::node_document: return "#document";
            default: return node_.name();
        }
    }
    std::string text() const override {
        if (attr_) return attr_.value();
        if (node_.type() == pugi::node_pcdata || node_.type() == pugi::node_cdata) return node_.value();
        // The content of an element, without the white space around it (MSXML's `text`).
        std::string out;
        collectText(node_, out);
        constexpr const char* kSpace = " \t\r\n";
        const auto first = out.find_first_not_of(kSpace);
        // Say the collected text is a newline, two spaces, "hi there" and a newline; it is
        // returned as "hi there". Text of white space alone gives an empty string.
        if (first == std::string::npos) return {};
        return out.substr(first, out.find_last_not_of(kSpace) - first + 1);
    }
    void setText(const std::string& value) override {
        if (attr_) {
            attr_.set_value(value.c_str());
            return;
        }
        if (node_.type() == pugi::node_pcdata || node_.type() == pugi::node_cdata) {
            node_.set_value(value.c_str());
            return;
        }
        while (node_.first_child()) node_.remove_child(node_.first_child());
        node_.append_child(pugi::node_pcdata).set_value(value.c_str());
    }
    std::shared_ptr<XmlNodeImpl> selectSingleNode(const std::string& path) override {
        return wrap(doc_, element().select_node(query(path)));
    }
    std::vector<std::shared_ptr<XmlNodeImpl>> selectNodes(const std::string& path) override {
        std::vector<std::shared_ptr<XmlNodeImpl>> out;
        for (const pugi::xpath_node& x : element().select_nodes(query(path)))
            if (!(x.node() && doc_->isHolder(x.node()))) out.push_back(wrap(doc_, x));
        return out;
    }
    std::shared_ptr<XmlNodeImpl> attributeNode(const std::string& name) override {
        pugi::xml_attribute a = element().attribute(name.c_str());
        if (!a) return nullptr;
        return std::make_shared<PugiNode>(doc_, a, node_);
    }
    std::optional<std::string> getAttribute(const std::string& name) override {
        pugi::xml_attribute a = element().attribute(name.c_str());
        if (!a) return std::nullopt;
        return std::string(a.value());
    }
    void setAttribute(const std::string& name, const std::string& value) override {
        pugi::xml_node e = element();
        if (e.type() != pugi::node_element) throw ComError(hr::fail, "setAttribute on a non-element");
        pugi::xml_attribute a = e.attribute(name.c_str());
        if (!a) a = e.append_attribute(name.c_str());
        a.set_value(value.c_str());
    }
    void removeChild(XmlNodeImpl& child) override {
        auto* other = dynamic_cast<PugiNode*>(&child);
        // Only an element or document handle may remove a node, and only a direct child node of
        // the same document. Nodes already under the holder cannot be removed again.
        if (attr_ || !other || other->attr_ || other->doc_ != doc_ || other->node_.parent() != node_ ||
            doc_->isHolder(node_))
            throw ComError(hr::invalidArg, "removeChild: not a child of this node");
        // append_move keeps the node and its subtree alive under the holder, so handles to them
        // stay usable.
        if (!doc_->holder().append_move(other->node_))
            throw ComError(hr::fail, "removeChild: the node could not be detached");
    }
    std::shared_ptr<XmlNodeImpl> parentNode() override {
        if (attr_) return nullptr;
        pugi::xml_node p = node_.parent();
        // A removed node's parent is the holder, so it reports no parent, as a detached node
        // would.
        if (doc_->isHolder(p)) return nullptr;
        return wrap(doc_, p);
    }
    std::shared_ptr<XmlNodeImpl> firstChild() override {
        if (attr_) return nullptr;
        pugi::xml_node c = node_.first_child();
        // Skips the holder when it is the first child, as it can be in an otherwise empty
        // document.
        if (doc_->isHolder(c)) c = c.next_sibling();
        return wrap(doc_, c);
    }

private:
    pugi::xml_node element() const {
        if (attr_) throw ComError(hr::fail, "operation needs an element, not an attribute");
        return node_;
    }
    // pugixml reports a malformed path by exception; it is turned into a ComError that names the
    // path.
    static pugi::xpath_query query(const std::string& path) {
        try {
            return pugi::xpath_query(path.c_str());
        } catch (const pugi::xpath_exception&) {
            throw ComError(hr::fail, "invalid selection path: " + path);
        }
    }

    DocPtr doc_;
    pugi::xml_node node_;
    pugi::xml_attribute attr_;
};

// pugixml accepts many texts that are not well-formed XML (a repeated attribute, "<" in
// an attribute value, "]]>" in text, control characters, undeclared entities or
// namespace prefixes, more than one root). expat, a conforming parser, checks the text
// first; pugixml then builds the tree of a text that passed.
class PugiDocument final : public XmlDocumentImpl {
public:
    PugiDocument() : data_(std::make_shared<DocData>()) {
        // A document that never loaded reports a parse error instead of 0.
        data_->parsed.status = pugi::status_no_document_element;
    }

    bool loadXML(std::string text) override {
        // A fresh tree: handles into the previous content keep it alive.
        data_ = std::make_shared<DocData>();
        // A text the check refuses never reaches pugixml. The check's non-zero result is kept as
        // the offset and the status is set to a fixed error, so parseErrorCode() is non-zero.
        if (const long refused = checkWellFormed(text); refused != 0) {
            data_->parsed.status = pugi::status_bad_pcdata;
            data_->parsed.offset = refused;
            return false;
        }
        data_->source = std::move(text);
        // parse_declaration keeps the XML declaration, so xml() writes it back.
        data_->parsed = data_->doc.load_buffer_inplace(data_->source.data(), data_->source.size(),
                                                       pugi::parse_default | pugi::parse_declaration,
                                                       pugi::encoding_utf8);
        // A failed parse leaves no partial tree behind.
        if (!data_->parsed) data_->doc.reset();
        return static_cast<bool>(data_->parsed);
    }
    long parseErrorCode() override {
        return data_->parsed ? 0 : static_cast<long>(data_->parsed.status);
    }
    std::string xml() override {
        std::ostringstream out;
        for (pugi::xml_node n : data_->doc.children())
            if (!data_->isHolder(n)) n.print(out, "", pugi::format_raw, pugi::encoding_utf8);
        return out.str();
    }
    std::shared_ptr<XmlNodeImpl> documentElement() override {
        for (pugi::xml_node n : data_->doc.children())
            if (n.type() == pugi::node_element && !data_->isHolder(n)) return PugiNode::wrap(data_, n);
        return nullptr;
    }
    std::shared_ptr<XmlNodeImpl> node() override { return PugiNode::wrap(data_, data_->doc); }

private:
    DocPtr data_;
};

}  // namespace

XmlDocument PugiXmlFactory::createDocument() { return XmlDocument(std::make_shared<PugiDocument>()); }

}  // namespace zu
