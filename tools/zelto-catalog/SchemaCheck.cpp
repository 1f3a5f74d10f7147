#include "SchemaCheck.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <memory>
#include <stdexcept>

namespace zu::tool {

namespace {
template <auto Free>
struct Deleter {
    template <class T>
    void operator()(T* p) const { Free(p); }
};
using SchemaParser = std::unique_ptr<xmlSchemaParserCtxt, Deleter<xmlSchemaFreeParserCtxt>>;
using Schema = std::unique_ptr<xmlSchema, Deleter<xmlSchemaFree>>;
using Validator = std::unique_ptr<xmlSchemaValidCtxt, Deleter<xmlSchemaFreeValidCtxt>>;
using Parser = std::unique_ptr<xmlParserCtxt, Deleter<xmlFreeParserCtxt>>;
using Document = std::unique_ptr<xmlDoc, Deleter<xmlFreeDoc>>;

std::string trimmed(const char* message) {
    std::string text = message ? message : "schema violation";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

#if LIBXML_VERSION >= 21200
void collect(void* sink, const xmlError* error) {
#else
void collect(void* sink, xmlErrorPtr error) {
#endif
    if (!error || error->level < XML_ERR_ERROR) return;
    static_cast<Problems*>(sink)->push_back({error->line, false, trimmed(error->message)});
}
}  // namespace

Problems checkAgainstSchema(const std::string& text, CatalogKind kind) {
    const std::string_view xsd = schemaText(kind);
    SchemaParser schemaParser(xmlSchemaNewMemParserCtxt(xsd.data(), static_cast<int>(xsd.size())));
    if (!schemaParser) throw std::runtime_error("cannot read the built-in schema");
    Schema schema(xmlSchemaParse(schemaParser.get()));
    if (!schema) throw std::runtime_error("cannot compile the built-in schema");

    Problems problems;
    Parser parser(xmlNewParserCtxt());
    if (!parser) throw std::runtime_error("out of memory");
    Document doc(xmlCtxtReadMemory(parser.get(), text.data(), static_cast<int>(text.size()), "catalog.xml", nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        const xmlError* error = xmlCtxtGetLastError(parser.get());
        problems.push_back({error ? error->line : 1, false,
                            "not readable as XML: " + trimmed(error ? error->message : nullptr)});
        return problems;
    }
    Validator validator(xmlSchemaNewValidCtxt(schema.get()));
    if (!validator) throw std::runtime_error("out of memory");
    xmlSchemaSetValidStructuredErrors(validator.get(), collect, &problems);
    xmlSchemaValidateDoc(validator.get(), doc.get());
    return problems;
}

}  // namespace zu::tool
