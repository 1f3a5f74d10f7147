/*
 * Reads and writes the block that ends a signed catalogue: processing instructions at the very
 * end, the signed fields first and one or more signatures after. readEnvelope walks back from the
 * end to find the block, splits off the content before it and parses each instruction, leaving
 * fields unset with a problem text when the layout or a value is wrong. signedMessage builds the
 * exact text each key signs, and signatureBlock writes a block in the layout readEnvelope reads.
 * parseUtcTime and formatUtcTime convert the expiry between text and seconds since 1970;
 * isValidScope checks the scope.
 */
#include "trust/SignedCatalogue.h"

#include <chrono>

#include "common/Base64.h"
#include "common/Diagnostics.h"
#include "common/Text.h"

namespace zu {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct Instruction {
    std::string_view target;
    std::string_view body;  // after the target, before "?>"
};

// The instruction that ends exactly at `end` ("...?>"), when it is one of ours; its start.
std::optional<std::size_t> ourInstructionEndingAt(std::string_view bytes, std::size_t end, Instruction& out) {
    if (end < 4 || bytes.substr(end - 2, 2) != "?>") return std::nullopt;
    // rfind searches at or before end-2, where "?" stands, so the nearest "<?" before the closing
    // "?>" opens it.
    const std::size_t start = bytes.rfind("<?", end - 2);
    if (start == std::string_view::npos) return std::nullopt;
    const std::string_view inner = bytes.substr(start + 2, end - 2 - (start + 2));
    std::size_t nameEnd = 0;
    while (nameEnd < inner.size() && !isBlank(inner[nameEnd])) ++nameEnd;
    const std::string_view target = inner.substr(0, nameEnd);
    // Any other instruction ends the trailing block.
    if (target != kFieldsTarget && target != kSignatureTarget) return std::nullopt;
    out = {target, inner.substr(nameEnd)};
    return start;
}

// name="value" pairs separated by blanks; each name once; nothing else.
bool readPairs(std::string_view body, std::vector<std::pair<std::string_view, std::string_view>>& pairs) {
    std::size_t i = 0;
    for (;;) {
        const std::size_t before = i;
        while (i < body.size() && isBlank(body[i])) ++i;
        if (i == body.size()) return true;
        // The first pair also needs a blank before it, separating it from the target.
        if (i == before) return false;  // pairs are separated by blanks
        std::size_t nameEnd = i;
        while (nameEnd < body.size() && body[nameEnd] >= 'a' && body[nameEnd] <= 'z') ++nameEnd;
        if (nameEnd == i || body.substr(nameEnd, 2) != "=\"") return false;
        const std::size_t valueStart = nameEnd + 2;
        // A value runs to the next quote with no escapes, which is why isValidScope refuses a
        // quote.
        const std::size_t valueEnd = body.find('"', valueStart);
        if (valueEnd == std::string_view::npos) return false;
        const std::string_view name = body.substr(i, nameEnd - i);
        for (const auto& pair : pairs)
            if (pair.first == name) return false;
        pairs.emplace_back(name, body.substr(valueStart, valueEnd - valueStart));
        i = valueEnd + 1;
    }
}

std::optional<std::string_view> pairValue(const std::vector<std::pair<std::string_view, std::string_view>>& pairs,
                                          std::string_view name) {
    for (const auto& pair : pairs)
        if (pair.first == name) return pair.second;
    return std::nullopt;
}

std::optional<std::uint64_t> parseSerial(std::string_view text) {
    // At most 18 digits keeps the value below 10^18, inside both uint64 and the int64 decimal
    // takes; refusing a leading zero rejects "0" and "07", so each serial has one spelling.
    if (text.empty() || text.size() > 18 || text[0] == '0') return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

bool isLowerHex(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!isDigit(c) && !(c >= 'a' && c <= 'f')) return false;
    return true;
}

std::string readFields(const Instruction& instruction, SignedFields& fields) {
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    // Exactly three pairs; with repeats refused, they must be serial, expires and scope once each.
    if (!readPairs(instruction.body, pairs) || pairs.size() != 3) return "the signed fields are not serial, expires and scope";
    const auto serial = pairValue(pairs, "serial");
    const auto expires = pairValue(pairs, "expires");
    const auto scope = pairValue(pairs, "scope");
    if (!serial || !expires || !scope) return "the signed fields are not serial, expires and scope";
    const auto number = parseSerial(*serial);
    if (!number) return "the serial is not a positive integer";
    const auto at = parseUtcTime(*expires);
    if (!at) return "the expiry is not a UTC time (YYYY-MM-DDThh:mm:ssZ)";
    if (!isValidScope(*scope)) return "the scope is neither products nor product:NAME";
    // The expiry keeps its text, signed as written, and its seconds, compared with the clock.
    fields = {*number, std::string(*expires), *at, std::string(*scope)};
    return {};
}

std::string readSignature(const Instruction& instruction, CatalogueSignature& signature) {
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    if (!readPairs(instruction.body, pairs) || pairs.size() != 2) return "a signature is not a key and a value";
    const auto key = pairValue(pairs, "key");
    const auto value = pairValue(pairs, "value");
    if (!key || !value) return "a signature is not a key and a value";
    // The same form as keyIdOf's hex id, which judgeSigned looks keys up by.
    if (!isLowerHex(*key, 64)) return "a signature's key is not 64 lower-case hex digits";
    const auto bytes = base64Decode(*value);
    if (!bytes || bytes->size() != 64) return "a signature's value is not 64 bytes in base64";
    signature = {std::string(*key), *bytes};
    return {};
}

bool mentionsOurInstructions(std::string_view bytes) {
    for (std::size_t at = bytes.find("<?zelto-"); at != std::string_view::npos; at = bytes.find("<?zelto-", at + 1)) {
        const std::string_view rest = bytes.substr(at + 2);
        for (std::string_view target : {kFieldsTarget, kSignatureTarget})
            if (rest.substr(0, target.size()) == target &&
                (rest.size() == target.size() || isBlank(rest[target.size()]) || rest.substr(target.size(), 2) == "?>"))
                return true;
    }
    return false;
}

}  // namespace

CatalogueEnvelope readEnvelope(std::string_view bytes) {
    CatalogueEnvelope envelope;
    envelope.content = bytes;
    // Example: content, fields, then two signatures gives [signature 2, signature 1, fields].
    std::vector<Instruction> block;  // last first
    std::size_t blockStart = bytes.size();
    for (std::size_t end = bytes.size();;) {
        while (end > 0 && isBlank(bytes[end - 1])) --end;
        Instruction instruction;
        const auto start = ourInstructionEndingAt(bytes, end, instruction);
        if (!start) break;
        block.push_back(instruction);
        // blockStart ends at the earliest instruction found, so the content excludes the whole
        // block.
        blockStart = end = *start;
    }
    if (block.empty()) {
        // With no trailing block, an instruction of ours anywhere still counts as signature data,
        // which judgeSigned refuses.
        envelope.signatureData = mentionsOurInstructions(bytes);
        if (envelope.signatureData) envelope.problem = "signature data that is not at the end of the file";
        return envelope;
    }
    envelope.signatureData = true;
    // The signatures cover exactly these bytes before the block.
    envelope.content = bytes.substr(0, blockStart);
    if (mentionsOurInstructions(envelope.content)) {
        envelope.problem = "signature data before the end of the file";
        return envelope;
    }
    const Instruction& first = block.back();
    if (first.target != kFieldsTarget) {
        envelope.problem = "the signatures do not follow the signed fields";
        return envelope;
    }
    SignedFields fields;
    if (envelope.problem = readFields(first, fields); !envelope.problem.empty()) return envelope;
    // From the second instruction in file order to the last; each must be a signature.
    for (auto it = block.rbegin() + 1; it != block.rend(); ++it) {
        if (it->target != kSignatureTarget) {
            envelope.problem = "the signed fields are given twice";
            // On any error the signatures are cleared and fields stay unset, so an envelope with a
            // problem carries neither.
            envelope.signatures.clear();
            return envelope;
        }
        CatalogueSignature signature;
        if (envelope.problem = readSignature(*it, signature); !envelope.problem.empty()) {
            envelope.signatures.clear();
            return envelope;
        }
        envelope.signatures.push_back(std::move(signature));
    }
    if (envelope.signatures.empty()) {
        envelope.problem = "no signature follows the signed fields";
        return envelope;
    }
    // Set only when everything parsed and at least one signature exists; judgeSigned takes its
    // absence as the problem.
    envelope.fields = std::move(fields);
    return envelope;
}

std::string signedMessage(std::string_view content, const SignedFields& fields, std::string_view keyId) {
    // Naming the key binds each signature to one key, and the length line marks where the header
    // ends: content "abc" gives "...\nlength 3\nabc".
    std::string message = "zelto-catalog-signature 1\nkey " + std::string(keyId) + "\nserial " +
                          decimal(static_cast<std::int64_t>(fields.serial)) + "\nexpires " + fields.expires +
                          "\nscope " + fields.scope + "\nlength " +
                          decimal(static_cast<std::int64_t>(content.size())) + "\n";
    message.append(content);
    return message;
}

std::string signatureBlock(const SignedFields& fields, const std::vector<CatalogueSignature>& signatures) {
    // Fields first, then one signature per line, the order readEnvelope requires; each value is
    // the base64 of the signature bytes.
    std::string block = "<?" + std::string(kFieldsTarget) + " serial=\"" +
                        decimal(static_cast<std::int64_t>(fields.serial)) + "\" expires=\"" + fields.expires +
                        "\" scope=\"" + fields.scope + "\"?>\n";
    for (const CatalogueSignature& signature : signatures)
        block += "<?" + std::string(kSignatureTarget) + " key=\"" + signature.keyId + "\" value=\"" +
                 base64Encode(signature.value) + "\"?>\n";
    return block;
}

std::optional<std::int64_t> parseUtcTime(std::string_view t) {
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
    if (t.size() != kShape.size()) return std::nullopt;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (kShape[i] == 'd' ? !isDigit(t[i]) : t[i] != kShape[i]) return std::nullopt;
    auto number = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (t[i] - '0');
        return v;
    };
    using namespace std::chrono;
    const year_month_day date{year{number(0, 4)}, month{static_cast<unsigned>(number(5, 2))},
                              day{static_cast<unsigned>(number(8, 2))}};
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    // date.ok() refuses days a month lacks, such as February 30; seconds stop at 59.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // Days since the epoch times 86400 plus the time of day: one day and one second after it gives
    // 86400 + 1 = 86401.
    return sys_days{date}.time_since_epoch().count() * std::int64_t{86400} + hour * 3600 + minute * 60 + second;
}

std::string formatUtcTime(std::int64_t seconds) {
    std::string text = utcTimestamp(seconds * 1000);  // "...T17:19:04.000Z"
    // Erasing four bytes starting five from the end removes ".000" and keeps "Z", the shape
    // parseUtcTime reads.
    text.erase(text.size() - 5, 4);
    return text;
}

bool isValidScope(std::string_view scope) {
    for (char c : scope)
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == 0x7F) return false;
    if (equalsIgnoreAsciiCase(scope, "products")) return true;
    constexpr std::string_view kProduct = "product:";
    // "product:" must be followed by at least one character; "product:" alone is refused.
    return scope.size() > kProduct.size() && equalsIgnoreAsciiCase(scope.substr(0, kProduct.size()), kProduct);
}

}  // namespace zu
