/*
 * Reads a setups answer through the factory's XML document. Each enabled setup with a 16-bit id
 * becomes an OfferedSetup. An answer with no setups element yields its error summary instead.
 */
#include "cli/SetupsAnswer.h"

#include "common/XmlDom.h"

namespace zu::cli {
namespace {

// A setup id as the page would pass it to AddSetup; none when it is not a 16-bit number.
bool readId(const std::string& text, std::int16_t& id) {
    // Text longer than six characters cannot be a 16-bit number ("-32768" has six), so it is
    // refused before conversion.
    if (text.empty() || text.size() > 6) return false;
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        // Trailing characters, as in "12x", or a value outside −32768..32767 are refused; a
        // non-number makes stoi throw, which the catch turns into false.
        if (used != text.size() || value < -32768 || value > 32767) return false;
        id = static_cast<std::int16_t>(value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

SetupsAnswer readSetupsAnswer(XmlFactory& xml, const std::string& answer) {
    SetupsAnswer read;
    const XmlDocument doc = xml.createDocument();
    if (!doc.loadXML(answer)) return read;
    for (const XmlNode& setup : doc.selectNodes("catalog/setups/setup")) {
        if (setup.getAttribute("enable").value_or("") != "1") continue;
        OfferedSetup offered;
        if (!readId(setup.getAttribute("id").value_or(""), offered.id)) continue;
        offered.name = setup.getAttribute("name").value_or("");
        offered.size = setup.getAttribute("size").value_or("");
        offered.title = setup.getAttribute("title").value_or(setup.getAttribute("description").value_or(setup.text()));
        read.setups.push_back(std::move(offered));
    }
    // The summary is read only when no setup was kept and no catalog/setups element exists, so an
    // answer whose setups are all disabled has neither.
    if (read.setups.empty() && doc.selectSingleNode("catalog/setups").empty()) {
        const XmlNode summary = doc.selectSingleNode("catalog/errors/error/summary");
        if (summary) {
            std::string text = summary.text();
            // Surrounding quotes are dropped, so "\"Offline\"" becomes Offline; a single quote
            // character stays as it is.
            if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
            read.errorSummary = text;
        }
    }
    return read;
}

std::string tableLine(const OfferedSetup& setup) {
    return std::to_string(setup.id) + "\t" + setup.name + "\t" + setup.size + "\t" + setup.title;
}

}  // namespace zu::cli
