#pragma once
// What a setups answer (the text GetXMLSetups returns) offers: its enabled setups, and
// the message of an error answer.
#include <cstdint>
#include <string>
#include <vector>

namespace zu {
class XmlFactory;
}

namespace zu::cli {

struct OfferedSetup {
    std::int16_t id = 0;
    std::string name;
    std::string size;
    // The vendor's `title` or `description` attribute, else the setup's own text.
    std::string title;
};

struct SetupsAnswer {
    std::vector<OfferedSetup> setups;  // in the answer's order; only those with enable "1"
    // The summary of an error answer, without its quotes; "" for any other answer.
    std::string errorSummary;
};

SetupsAnswer readSetupsAnswer(XmlFactory& xml, const std::string& answer);

// "id<TAB>name<TAB>size<TAB>title", one line.
std::string tableLine(const OfferedSetup& setup);

}  // namespace zu::cli
