#include "platform/portable/StrictXml.h"

#include <expat.h>

#include <climits>
#include <memory>

#include "common/XmlDom.h"

namespace zu {

namespace {

// Codes of our own refusals, beside expat's error numbers.
constexpr long kDocumentType = 0x10001;
constexpr long kTooDeep = 0x10002;
constexpr long kTooLong = 0x10003;

struct Check {
    XML_Parser parser;
    int depth = 0;
    long refusal = 0;

    void refuse(long code) {
        if (refusal == 0) refusal = code;
        XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL onStart(void* data, const XML_Char*, const XML_Char**) {
    auto* check = static_cast<Check*>(data);
    if (++check->depth > maxXmlDepth) check->refuse(kTooDeep);
}

void XMLCALL onEnd(void* data, const XML_Char*) { --static_cast<Check*>(data)->depth; }

// A document type may declare entities that expand without bound or name external files:
// catalogues never carry one.
void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<Check*>(data)->refuse(kDocumentType);
}

struct ParserFree {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

}  // namespace

long checkWellFormed(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return kTooLong;
    // Namespace processing makes an undeclared prefix an error; the separator is never
    // looked at. The text is UTF-8 whatever its declaration says.
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS("UTF-8", '\x01'));
    if (!parser) return XML_ERROR_NO_MEMORY;
    Check check{parser.get()};
    XML_SetUserData(parser.get(), &check);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    const XML_Status status = XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE);
    if (check.refusal != 0) return check.refusal;
    if (status != XML_STATUS_OK) return static_cast<long>(XML_GetErrorCode(parser.get()));
    return 0;
}

}  // namespace zu
