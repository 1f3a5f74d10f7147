/*
 * Fetches a catalogue body, optionally has the machine's catalogue authority judge its bytes, and
 * parses the decoded text into a document the caller keeps. loadControlCatalog ties this to the
 * control's state. It builds the fetcher and the authority from the trust policy of the moment,
 * clears the previous refusal reason, and records a new one from the verdict when the outcome is
 * Refused. makeErrorCatalog fills a fixed template with an escaped message.
 */
#include "catalog/LoadCatalog.h"

#include "catalog/CatalogFetch.h"
#include "common/Text.h"
#include "state/ControlState.h"
#include "state/Ports.h"
#include "trust/ControlTrust.h"
#include "trust/CatalogAuthority.h"
#include "trust/SignedCatalogue.h"

namespace zu {

namespace {
// makeErrorCatalog replaces the placeholder in the summary, and the double quotes around it stay
// as literal text.
constexpr const char* kErrorCatalog =
    "<catalog><errors><error id=\"0\"><summary>\"<descricao>\"</summary></error></errors></catalog>";

// Escapes what would break the template's well-formedness.
std::string escapeXml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}
}  // namespace

LoadOutcome loadCatalog(XmlDocument& slot, XmlFactory& xml, CatalogFetch& fetch, const std::string& url,
                        const CatalogCheck* check, CatalogVerdict* verdict) {
    // The old document is dropped before the new one is made, so two documents are never held at
    // once.
    slot = XmlDocument();
    slot = xml.createDocument();
    const std::optional<FetchedCatalogue> body = fetch.bytes(url, maxCatalogBytes);
    std::string text;
    if (body) {
        const CatalogueEnvelope envelope = readEnvelope(body->bytes);
        if (check) {
            CatalogVerdict judged = check->authority.judge(envelope, body->charset, check->scope, url);
            const bool accepted = judged.accepted;
            // The verdict is handed out whether or not it was accepted, so a caller sees the
            // judgement either way.
            if (verdict) *verdict = std::move(judged);
            if (!accepted) return LoadOutcome::Refused;
        }
        text = fetch.decode(envelope.content, *body);
    }
    if (slot.empty()) return LoadOutcome::ParseFailure;
    // An oversized body is never parsed: the document fails as an empty text does.
    slot.loadXML(std::move(text));
    return slot.parseErrorCode() == 0 ? LoadOutcome::Loaded : LoadOutcome::ParseFailure;
}

LoadOutcome loadControlCatalog(ControlState& state, const Ports& ports, const std::string& url,
                               const std::string& scope) {
    const TrustPolicy policy = trustPolicyNow(state, ports);
    CatalogFetch fetch(ports.http, ports.locale, policy, Diagnostics(ports.log));
    const CatalogAuthority authority = catalogAuthorityOf(policy.settings(), ports);
    const CatalogCheck check{authority, scope};
    CatalogVerdict verdict;
    state.catalogRefusal.clear();
    const LoadOutcome outcome = loadCatalog(state.catalogDocument, ports.xml, fetch, url, &check, &verdict);
    // A verdict whose rule is named R and whose detail is D is kept as "R: D".
    if (outcome == LoadOutcome::Refused) state.catalogRefusal = std::string(ruleName(verdict.rule)) + ": " + verdict.detail;
    return outcome;
}

std::string makeErrorCatalog(const std::string& message) {
    std::string text = kErrorCatalog;
    replaceAll(text, "<descricao>", escapeXml(message));
    return text;
}

}  // namespace zu
