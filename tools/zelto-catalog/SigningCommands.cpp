/*
 * Implements the vendor's `sign`, `key new` and `verify` commands and lint's signature check, all
 * reading their inputs and writing their messages through one SigningTools bundle. Options turns a
 * command's words into a file plus named values. `sign` splits the catalogue with readEnvelope,
 * loads the key through the KeyStore, signs the SHA-256 of signedMessage and writes content plus
 * signature block by rename. reportSignatures checks each signature against the listed keys, then
 * asks a CatalogAuthority for the verdict; verifyCommand prints that report and signatureProblems
 * turns it into lint problems.
 */
#include "SigningCommands.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "Problem.h"
#include "Signing.h"
#include "catalog/BodyCharset.h"
#include "common/Base64.h"
#include "common/Digest.h"
#include "common/EcdsaVerifier.h"
#include "common/Locale.h"
#include "common/Text.h"
#include "common/WallClock.h"
#include "platform/memory/MemorySeenSerials.h"
#include "trust/CatalogAuthority.h"
#include "trust/SignedCatalogue.h"

namespace zu::tool {
namespace {

// The exit codes the header promises: 0 done or accepted, 1 refused by verify, 2 bad usage or
// unreadable input.
constexpr int kDone = 0, kRefused = 1, kUsage = 2;

// Arguments arrive as UTF-8, so the path is built from a u8string; a plain std::string would be
// read in the narrow native encoding instead.
std::filesystem::path pathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Binary mode keeps the bytes exactly, with no newline translation; nullopt only when the file
// cannot be opened.
std::optional<std::string> readBytes(const std::string& path) {
    std::ifstream in(pathOf(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Written beside, then renamed over: a reader never sees half a catalogue.
bool writeBytes(const std::string& path, const std::string& bytes) {
    // The temporary is the target's full name plus ".zelto-tmp", so it sits in the same directory
    // as the target.
    const std::filesystem::path target = pathOf(path);
    std::filesystem::path temporary = target;
    temporary += ".zelto-tmp";
    {
        // The inner scope closes the stream before the rename, so every byte is on disk when the
        // file takes the target's name.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) return false;
    }
    std::error_code ec;
    // The error_code overload reports a failed rename through `ec` instead of throwing.
    std::filesystem::rename(temporary, target, ec);
    return !ec;
}

// "env:NAME" or "file:PATH" (its first line); raises KeyError when it names nothing.
std::optional<std::string> passphraseOf(const std::string& source) {
    // No --pass gives nullopt, so the key is loaded or generated without encryption.
    if (source.empty()) return std::nullopt;
    // rfind with position 0 is a prefix test: it only matches "env:" at the very start.
    if (source.rfind("env:", 0) == 0) {
        const char* value = std::getenv(source.substr(4).c_str());
        if (!value) throw KeyError("--pass " + source + ": the variable is not set");
        return std::string(value);
    }
    if (source.rfind("file:", 0) == 0) {
        const auto text = readBytes(source.substr(5));
        if (!text) throw KeyError("--pass " + source + ": the file cannot be read");
        // Only the text before the first CR or LF is used, so "secret\r\nmore" gives "secret"; a
        // file without a line break gives all of it.
        std::string line = text->substr(0, text->find_first_of("\r\n"));
        return line;
    }
    throw KeyError("--pass takes env:VAR or file:PATH");
}

// finishHex gives hex text, and pairs of digits are turned back into bytes, so "1f…" gives the
// byte 0x1F first. 64 hex digits give the 32-byte digest that signDigest expects.
std::string sha256Bytes(DigestFactory& digests, std::string_view bytes) {
    auto sha = digests.sha256();
    sha->update(bytes.data(), bytes.size());
    const std::string hex = sha->finishHex();
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Options "--name value"; the first other word is the file.
struct Options {
    std::string file;
    std::vector<std::pair<std::string, std::string>> named;
    bool ok = true;

    // A listed name takes the next word as its value only when one follows, so a trailing "--key"
    // falls through to the check below. Any leftover word starting with '-', and any second plain
    // word, clears `ok`.
    Options(const std::vector<std::string>& args, std::initializer_list<const char*> names) {
        for (std::size_t i = 0; i < args.size(); ++i) {
            bool matched = false;
            for (const char* name : names)
                if (args[i] == name && i + 1 < args.size()) {
                    named.emplace_back(name, args[++i]);
                    matched = true;
                    break;
                }
            if (matched) continue;
            if (file.empty() && !args[i].empty() && args[i][0] != '-') file = args[i];
            else ok = false;
        }
    }
    // The last value given for `name` ("" when none was).
    std::string get(const std::string& name) const {
        // Walking backwards makes the last repeat win: "--scope a --scope b" gives "b".
        for (auto it = named.rbegin(); it != named.rend(); ++it)
            if (it->first == name) return it->second;
        return {};
    }
};

// Whole days when there is at least one, otherwise hours; truncating division rounds toward zero.
// 90000 gives "1 day(s) ago", and -7200 gives "in 2 hour(s)".
std::string ago(std::int64_t seconds) {
    const std::int64_t days = (seconds < 0 ? -seconds : seconds) / 86400;
    const std::string span = days > 0 ? decimal(days) + " day(s)" : decimal((seconds < 0 ? -seconds : seconds) / 3600) + " hour(s)";
    return seconds < 0 ? "in " + span : span + " ago";
}

}  // namespace

// Trailing CR, spaces and tabs are stripped, and leading blanks are skipped. Spaces inside an
// entry stay, and "#" only starts a comment as the first non-blank character.
std::vector<std::string> readKeyList(const std::string& text) {
    std::vector<std::string> keys;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        keys.push_back(line.substr(start));
    }
    return keys;
}

int signCommand(const std::vector<std::string>& args, const SigningTools& tools) {
    const Options o(args, {"--key", "--serial", "--expires", "--scope", "--pass", "-o"});
    const std::string keyPath = o.get("--key"), serialText = o.get("--serial"), expires = o.get("--expires"),
                      scope = o.get("--scope");
    // The file, --key, --serial, --expires and --scope are all required; --pass and -o are
    // optional.
    if (!o.ok || o.file.empty() || keyPath.empty() || serialText.empty() || expires.empty() || scope.empty())
        return tools.err << "usage:\n" << kSigningUsage, kUsage;

    SignedFields fields;
    fields.expires = expires;
    fields.scope = scope;
    const auto at = parseUtcTime(expires);
    if (!at) return tools.err << "sign: --expires " << expires << " is not a UTC time YYYY-MM-DDThh:mm:ssZ\n", kUsage;
    fields.expiresAt = *at;
    // One to 18 digits with no leading zero, so the value is at least 1 and below 10^18. It
    // therefore fits stoull's result without an exception.
    if (serialText.empty() || serialText.size() > 18 || serialText[0] == '0' ||
        serialText.find_first_not_of("0123456789") != std::string::npos)
        return tools.err << "sign: --serial " << serialText << " is not a positive integer (at most 18 digits)\n", kUsage;
    fields.serial = std::stoull(serialText);
    // Beyond isValidScope, any scope containing "?>" is refused too.
    if (!isValidScope(scope) || scope.find("?>") != std::string::npos)
        return tools.err << "sign: --scope " << scope << " is neither products nor product:NAME\n", kUsage;
    // A past expiry only warns; the catalogue is still signed and written.
    if (*at <= tools.clock.utcSeconds())
        tools.err << "sign: warning: " << expires << " is already past: every control with keys refuses this catalogue\n";

    const auto bytes = readBytes(o.file);
    if (!bytes) return tools.err << o.file << ": cannot be read\n", kUsage;
    // Either UTF-16 byte-order mark, or any NUL byte anywhere, refuses the file.
    if (bytes->rfind("\xFF\xFE", 0) == 0 || bytes->rfind("\xFE\xFF", 0) == 0 || bytes->find('\0') != std::string::npos)
        return tools.err << o.file << ": a UTF-16 catalogue cannot be signed; save it as UTF-8\n", kUsage;
    const CatalogueEnvelope envelope = readEnvelope(*bytes);
    // A block that exists but cannot be parsed stops signing, instead of being silently replaced.
    if (envelope.signatureData && !envelope.fields)
        return tools.err << o.file << ": its signature data cannot be read (" << envelope.problem << ")\n", kUsage;

    const auto keyText = readBytes(keyPath);
    if (!keyText) return tools.err << keyPath << ": cannot be read\n", kUsage;
    std::unique_ptr<SigningKey> key;
    try {
        // passphraseOf can also raise KeyError (unset variable, unreadable file), and the same
        // handler reports it.
        key = tools.keys.load(*keyText, passphraseOf(o.get("--pass")));
    } catch (const KeyError& e) {
        return tools.err << keyPath << ": " << e.what() << "\n", kUsage;
    }
    const std::string keyId = keyIdOf(key->publicKeyDer(), tools.digests);

    std::string content(envelope.content);
    // The signed content always ends in a newline, so the signature block starts on its own line.
    // The message is built from this adjusted content.
    if (!content.empty() && content.back() != '\n') content += '\n';
    std::vector<CatalogueSignature> signatures;
    if (envelope.fields) {
        const SignedFields& old = *envelope.fields;
        // Only an identical serial, expiry text and scope keep the other keys' signatures, which
        // lets several keys co-sign one catalogue. Any change drops every old signature.
        if (old.serial == fields.serial && old.expires == fields.expires && old.scope == fields.scope) {
            for (const CatalogueSignature& s : envelope.signatures)
                if (s.keyId != keyId) signatures.push_back(s);  // this key's own signature is made again
        } else {
            tools.err << "sign: the signatures of serial " << old.serial << " (" << envelope.signatures.size()
                      << ") are replaced by this one\n";
        }
    }
    // The signature covers the content, the signed fields and this key's id together; the raw
    // SHA-256 of that message is what gets signed.
    const std::string message = signedMessage(content, fields, keyId);
    signatures.push_back({keyId, key->signDigest(sha256Bytes(tools.digests, message))});
    const std::string signedFile = content + signatureBlock(fields, signatures);

    // Without -o the input file is replaced in place.
    const std::string target = o.get("-o").empty() ? o.file : o.get("-o");
    if (!writeBytes(target, signedFile)) return tools.err << target << ": cannot be written\n", kUsage;
    tools.err << "sign: " << target << ": serial " << fields.serial << ", " << fields.scope << ", expires " << expires
              << ", " << signatures.size() << " signature(s); this one by key " << keyId.substr(0, 16) << "\n";
    return kDone;
}

int keyCommand(const std::vector<std::string>& args, const SigningTools& tools) {
    // Needs "new" followed by at least one more word, the key's NAME.
    if (args.size() < 2 || args[0] != "new") return tools.err << "usage:\n" << kSigningUsage, kUsage;
    const Options o(std::vector<std::string>(args.begin() + 1, args.end()), {"--pass"});
    if (!o.ok || o.file.empty()) return tools.err << "usage:\n" << kSigningUsage, kUsage;
    // NAME gets ".pem" appended, and an existing file stops the command before any key is made.
    const std::string path = o.file + ".pem";
    if (std::filesystem::exists(pathOf(path))) return tools.err << path << ": already exists; nothing written\n", kUsage;
    NewKey made;
    try {
        made = tools.keys.generate(passphraseOf(o.get("--pass")));
    } catch (const KeyError& e) {
        return tools.err << "key new: " << e.what() << "\n", kUsage;
    }
    {
        std::ofstream out(pathOf(path), std::ios::binary);
        if (!out || !out.write(made.privatePem.data(), static_cast<std::streamsize>(made.privatePem.size())) ||
            !out.flush())
            return tools.err << path << ": cannot be written\n", kUsage;
    }
    std::error_code ec;
    // Restricts the key file to owner read and write; a failure here is ignored, since `ec` is
    // never checked.
    std::filesystem::permissions(pathOf(path), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
    tools.err << "key new: the private key is in " << path
              << (o.get("--pass").empty() ? " (not encrypted: keep it offline)" : " (encrypted)") << "; key id "
              << keyIdOf(made.publicKeyDer, tools.digests) << "\n"
              << "key new: its CatalogKeys entry:\n";
    // Only the base64 public key goes to `out`, so it can be redirected straight into a KEYS file;
    // every other message goes to `err`.
    tools.out << base64Encode(made.publicKeyDer) << "\n";
    return kDone;
}

SignatureReport reportSignatures(const std::string& bytes, const std::vector<std::string>& keys, std::uint32_t needed,
                                 const std::string& scope, const SigningTools& tools) {
    SignatureReport report;
    std::ostringstream text;
    const CatalogueEnvelope envelope = readEnvelope(bytes);
    if (envelope.fields) {
        const SignedFields& f = *envelope.fields;
        // now minus expiresAt is positive once expired, which makes ago say "… ago"; a future
        // expiry gives "in …".
        text << "serial: " << f.serial << "\n"
             << "expires: " << f.expires << " (" << (f.expiresAt <= tools.clock.utcSeconds() ? "expired " : "expires ")
             << ago(tools.clock.utcSeconds() - f.expiresAt) << ")\n"
             << "scope: " << f.scope << "\n";
        for (const CatalogueSignature& s : envelope.signatures) {
            std::optional<CatalogKey> listed;
            // Every entry is parsed again for each signature; entries that catalogKeyOf rejects
            // are skipped, and a later matching entry replaces an earlier one.
            for (const std::string& entry : keys)
                if (auto key = catalogKeyOf(entry, tools.digests); key && key->id == s.keyId) listed = key;
            text << "signature by key " << s.keyId.substr(0, 16) << ": ";
            if (!listed) {
                text << "not listed\n";
                continue;
            }
            const bool valid = tools.ecdsa.verifyP256(
                listed->point, sha256Bytes(tools.digests, signedMessage(envelope.content, f, s.keyId)), s.value);
            text << (valid ? "valid\n" : "does not match the bytes\n");
        }
    } else if (envelope.signatureData) {
        text << "signature data: " << envelope.problem << "\n";
    } else {
        text << "not signed\n";
    }
    // The verdict comes from CatalogAuthority, apart from the per-signature lines above. A fresh
    // MemorySeenSerials means no serial counts as seen before.
    TrustSettings settings;
    settings.catalogKeys = keys;
    settings.catalogKeysNeeded = needed;
    MemorySeenSerials seen;
    const CatalogAuthority authority(settings, {tools.ecdsa, tools.digests, seen, tools.clock}, tools.locale);
    // Scope precedence: the one asked for, else the file's own, else "products" for an unsigned
    // file.
    const std::string wanted = !scope.empty() ? scope : envelope.fields ? envelope.fields->scope : std::string("products");
    const BodyCharset charset = bodyCharset({}, bytes);
    const CatalogVerdict verdict = authority.judge(envelope, charset.name, wanted, {});
    report.accepted = verdict.accepted;
    if (verdict.accepted) {
        text << "verdict: accepted for " << wanted << "\n";
    } else {
        report.rule = ruleName(verdict.rule);
        text << "verdict: refused (" << report.rule << "): " << verdict.detail << "\n";
    }
    report.text = text.str();
    return report;
}

std::vector<Problem> signatureProblems(const std::string& bytes, const std::vector<std::string>& keys,
                                       const std::string& scope, const SigningTools& tools) {
    // lint always asks for a single valid key.
    const SignatureReport report = reportSignatures(bytes, keys, 1, scope, tools);
    if (!report.accepted) {
        // The report's last "verdict: " line is cut out: dropping its 9-character prefix and
        // trailing newline turns "verdict: refused (r): d\n" into "signature: refused (r): d". Per
        // the header, this is the error case.
        const std::string verdict = report.text.substr(report.text.rfind("verdict: "));
        return {{0, false, "signature: " + verdict.substr(9, verdict.size() - 10)}};
    }
    const CatalogueEnvelope envelope = readEnvelope(bytes);
    const std::int64_t left = envelope.fields->expiresAt - tools.clock.utcSeconds();
    // The warning case: fewer than 7 days (604800 seconds) left. With 3 days left, ago(-259200)
    // reads "in 3 day(s)".
    if (left < 7 * 86400)
        return {{0, true, "signature: expires " + envelope.fields->expires + " (" + ago(-left) + "): sign it again"}};
    return {};
}

int verifyCommand(const std::vector<std::string>& args, const SigningTools& tools) {
    const Options o(args, {"--keys", "--needed", "--scope"});
    // --keys is required here, unlike --needed and --scope.
    if (!o.ok || o.file.empty() || o.get("--keys").empty()) return tools.err << "usage:\n" << kSigningUsage, kUsage;
    std::uint32_t needed = 1;
    if (const std::string n = o.get("--needed"); !n.empty()) {
        // --needed takes at most three digits and rejects the single word "0"; the default is 1.
        if (n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos || n == "0")
            return tools.err << "verify: --needed " << n << " is not a count of keys\n", kUsage;
        needed = static_cast<std::uint32_t>(std::stoul(n));
    }
    const auto bytes = readBytes(o.file);
    if (!bytes) return tools.err << o.file << ": cannot be read\n", kUsage;
    const auto keyText = readBytes(o.get("--keys"));
    if (!keyText) return tools.err << o.get("--keys") << ": cannot be read\n", kUsage;
    const SignatureReport report = reportSignatures(*bytes, readKeyList(*keyText), needed, o.get("--scope"), tools);
    tools.out << report.text;
    // Exit 0 only when the authority accepted the catalogue, otherwise 1.
    return report.accepted ? kDone : kRefused;
}

}  // namespace zu::tool
