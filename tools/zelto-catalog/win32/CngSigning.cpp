// Signing keys through Windows' CNG (the Windows build): the PEM and DER forms openssl
// writes (PKCS#8, plain or encrypted with PBES2, and "EC PRIVATE KEY"), read and written
// here; every cryptographic step (PBKDF2, AES-CBC, ECDSA, random numbers) is bcrypt.dll's.
#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <string>
#include <vector>

#include "Signing.h"
#include "common/Base64.h"
#include "common/EcdsaVerifier.h"
#include "platform/win32/CngHandles.h"

namespace zu::tool {
namespace {

using Bytes = std::string;

// Object identifiers, as their DER contents.
const Bytes kEcPublicKey("\x2a\x86\x48\xce\x3d\x02\x01", 7);
// These constants are compared whole against what Der::read returns for an OID, which is the
// content without tag and length. tlv(kOid, ...) adds the header back when writing.
const Bytes kPrime256v1("\x2a\x86\x48\xce\x3d\x03\x01\x07", 8);
const Bytes kPbes2("\x2a\x86\x48\x86\xf7\x0d\x01\x05\x0d", 9);
const Bytes kPbkdf2("\x2a\x86\x48\x86\xf7\x0d\x01\x05\x0c", 9);
const Bytes kHmacSha1("\x2a\x86\x48\x86\xf7\x0d\x02\x07", 8);
const Bytes kHmacSha256("\x2a\x86\x48\x86\xf7\x0d\x02\x09", 8);
const Bytes kAes128Cbc("\x60\x86\x48\x01\x65\x03\x04\x01\x02", 9);
const Bytes kAes192Cbc("\x60\x86\x48\x01\x65\x03\x04\x01\x16", 9);
const Bytes kAes256Cbc("\x60\x86\x48\x01\x65\x03\x04\x01\x2a", 9);

// kContext0 and kContext1 are the constructed context tags of ECPrivateKey's optional curve and
// public point.
enum Tag : unsigned char {
    kInteger = 0x02, kBitString = 0x03, kOctetString = 0x04, kNull = 0x05, kOid = 0x06, kSequence = 0x30,
    kContext0 = 0xa0, kContext1 = 0xa1,
};

// A cursor over DER: each read takes one element of the tag asked for.
class Der {
public:
    // The view does not own its bytes, so they must outlive the cursor and every view it returns.
    explicit Der(std::string_view bytes) : rest_(bytes) {}
    bool done() const { return rest_.empty(); }
    // Looks at the next tag without consuming it, which lets optional fields be tested before they
    // are read.
    bool next(unsigned char tag) const { return !rest_.empty() && static_cast<unsigned char>(rest_[0]) == tag; }

    std::string_view read(unsigned char tag) {
        if (!next(tag) || rest_.size() < 2) throw KeyError("the key file is not the DER a PEM key holds");
        std::size_t length = static_cast<unsigned char>(rest_[1]), at = 2;
        // In the long form the low 7 bits count the length bytes. A count of 0 (indefinite) or
        // above 3 is refused, so a length is at most 2^24 - 1. For example, 30 82 01 2C has n = 2,
        // length 300, and the content starts at offset 4.
        if (length & 0x80) {
            const std::size_t n = length & 0x7f;
            if (n == 0 || n > 3 || rest_.size() < 2 + n) throw KeyError("the key file's DER has a bad length");
            length = 0;
            for (std::size_t i = 0; i < n; ++i) length = length << 8 | static_cast<unsigned char>(rest_[2 + i]);
            at += n;
        }
        // The checks above keep `at` within rest_, so this subtraction cannot wrap.
        if (rest_.size() - at < length) throw KeyError("the key file's DER is cut short");
        const std::string_view content = rest_.substr(at, length);
        // Consumes header and content together, so the next read starts at the following sibling.
        rest_.remove_prefix(at + length);
        return content;
    }
    // Reads the element's content as a new cursor over its children. This cursor has already moved
    // past the element.
    Der inner(unsigned char tag) { return Der(read(tag)); }
    std::uint32_t integer() {
        const std::string_view bytes = read(kInteger);
        // Takes at most four content bytes, read big-endian as unsigned. For example, 01 86 A0
        // gives 100000.
        if (bytes.empty() || bytes.size() > 4) throw KeyError("the key file holds a number out of range");
        std::uint32_t value = 0;
        for (char c : bytes) value = value << 8 | static_cast<unsigned char>(c);
        return value;
    }

private:
    std::string_view rest_;
};

Bytes tlv(unsigned char tag, std::string_view content) {
    Bytes out(1, static_cast<char>(tag));
    const std::size_t n = content.size();
    // A length below 128 takes one byte. Below 256 it is 81 followed by one byte, and otherwise 82
    // followed by two big-endian bytes. So 144 becomes 81 90 and 300 becomes 82 01 2C.
    if (n < 0x80) {
        out += static_cast<char>(n);
    } else if (n < 0x100) {
        out += '\x81';
        out += static_cast<char>(n);
    } else {
        out += '\x82';
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n & 0xff);
    }
    out.append(content);
    return out;
}

Bytes integerDer(std::uint32_t value) {
    Bytes bytes;
    // The do-while gives zero a single 00 byte rather than no content.
    do {
        bytes.insert(bytes.begin(), static_cast<char>(value & 0xff));
        value >>= 8;
    } while (value);
    // A leading 00 keeps the integer positive when its top bit is set. So 128 becomes 00 80, while
    // 100000 stays 01 86 A0.
    if (static_cast<unsigned char>(bytes[0]) & 0x80) bytes.insert(bytes.begin(), '\0');
    return tlv(kInteger, bytes);
}

Bytes randomBytes(std::size_t n) {
    Bytes out(n, '\0');
    // Passing a null algorithm handle with the system-preferred flag draws from the system RNG. A
    // failure goes through cngCheck.
    win::cngCheck(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(n),
                                  BCRYPT_USE_SYSTEM_PREFERRED_RNG),
                  "random numbers");
    return out;
}

// The PEM block's label and its DER.
std::pair<std::string, Bytes> readPem(const std::string& pem) {
    const std::size_t begin = pem.find("-----BEGIN ");
    // When no BEGIN is found, labelEnd stays npos and the next line rejects the input. The 11
    // skipped is the length of "-----BEGIN ".
    const std::size_t labelEnd = begin == std::string::npos ? begin : pem.find("-----", begin + 11);
    if (labelEnd == std::string::npos) throw KeyError("not a PEM file");
    const std::string label = pem.substr(begin + 11, labelEnd - begin - 11);
    // The END line must carry the same label and is searched only after the BEGIN line. Only the
    // first block is read.
    const std::size_t end = pem.find("-----END " + label + "-----", labelEnd);
    if (end == std::string::npos) throw KeyError("the PEM block has no end");
    const std::string body = pem.substr(labelEnd + 5, end - labelEnd - 5);
    // A Proc-Type header marks the older encrypted-PEM form, which this reader does not open.
    if (body.find("Proc-Type:") != std::string::npos)
        throw KeyError("a key encrypted in the old PEM form: convert it with openssl pkcs8 -topk8 -v2 aes-256-cbc");
    // Line breaks and blanks are dropped before base64 decoding, so both CRLF and LF files read
    // alike.
    std::string text;
    for (char c : body)
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') text += c;
    const auto der = base64Decode(text);
    if (!der) throw KeyError("the PEM block is not base64");
    return {label, *der};
}

std::string pemOf(const std::string& label, std::string_view der) {
    const std::string text = base64Encode(der);
    std::string pem = "-----BEGIN " + label + "-----\n";
    // Base64 text is broken into lines of 64 characters.
    for (std::size_t i = 0; i < text.size(); i += 64) pem += text.substr(i, 64) + "\n";
    return pem + "-----END " + label + "-----\n";
}

struct EcKey {
    // d is the big-endian private scalar. xy is the point's X followed by Y, without the 04
    // marker.
    Bytes d, xy;  // 32 bytes; 64 bytes
};

// ECPrivateKey: SEQUENCE { 1, OCTET STRING d, [0] curve OPTIONAL, [1] BIT STRING point OPTIONAL }.
EcKey readEcPrivateKey(std::string_view der) {
    Der outer(der);
    Der key = outer.inner(kSequence);
    if (key.integer() != 1) throw KeyError("not an EC private key");
    EcKey ec;
    ec.d = Bytes(key.read(kOctetString));
    if (ec.d.size() > 32) throw KeyError("not a P-256 private key");
    // A d shorter than 32 bytes is left-padded with zeros to the fixed width that CNG's blob and
    // the PKCS#8 writer use.
    ec.d.insert(0, 32 - ec.d.size(), '\0');
    // The curve is optional. When present it must name prime256v1, and when absent P-256 is
    // assumed.
    if (key.next(kContext0)) {
        Der curve = key.inner(kContext0);
        if (curve.read(kOid) != kPrime256v1) throw KeyError("not an ECDSA P-256 key");
    }
    // The point is required because CNG's private blob carries X and Y alongside d.
    if (!key.next(kContext1)) throw KeyError("the key file does not hold the public point; write it again with openssl pkey");
    Der point = key.inner(kContext1);
    const std::string_view bits = point.read(kBitString);
    // The 66 bytes are an unused-bits count of 0, the 04 uncompressed marker, then X and Y.
    if (bits.size() != 66 || bits[0] != 0 || bits[1] != 4) throw KeyError("not a P-256 public point");
    ec.xy = Bytes(bits.substr(2));
    return ec;
}

// PrivateKeyInfo: SEQUENCE { 0, SEQUENCE { ecPublicKey, prime256v1 }, OCTET STRING ECPrivateKey }.
EcKey readPkcs8(std::string_view der) {
    Der outer(der);
    Der info = outer.inner(kSequence);
    if (info.integer() != 0) throw KeyError("not a PKCS#8 key");
    Der algorithm = info.inner(kSequence);
    // Checking next(kOid) before the second read makes a missing or differently shaped curve
    // parameter give the curve error rather than a DER one.
    if (algorithm.read(kOid) != kEcPublicKey || !algorithm.next(kOid) || algorithm.read(kOid) != kPrime256v1)
        throw KeyError("not an ECDSA P-256 key");
    // The octet string holds a whole ECPrivateKey, parsed with the same reader as an "EC PRIVATE
    // KEY" file.
    return readEcPrivateKey(info.read(kOctetString));
}

Bytes pbkdf2(const std::string& passphrase, std::string_view salt, std::uint32_t iterations, const Bytes& prf,
             std::size_t length) {
    // Any prf other than HMAC-SHA256 uses SHA-1. decryptPkcs8 has already limited prf to those
    // two.
    const wchar_t* hash = prf == kHmacSha256 ? BCRYPT_SHA256_ALGORITHM : BCRYPT_SHA1_ALGORITHM;
    win::CngAlgorithm hmac;
    // CNG's PBKDF2 needs a provider opened with the HMAC flag.
    win::cngCheck(BCryptOpenAlgorithmProvider(hmac.put(), hash, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG), "HMAC provider");
    Bytes key(length, '\0');
    // Copied because CNG takes non-const buffers.
    std::string pass = passphrase, saltCopy(salt);
    win::cngCheck(BCryptDeriveKeyPBKDF2(hmac.get(), reinterpret_cast<PUCHAR>(pass.data()), static_cast<ULONG>(pass.size()),
                                        reinterpret_cast<PUCHAR>(saltCopy.data()), static_cast<ULONG>(saltCopy.size()),
                                        iterations, reinterpret_cast<PUCHAR>(key.data()), static_cast<ULONG>(length), 0),
                  "PBKDF2");
    return key;
}

Bytes aesCbc(bool encrypt, const Bytes& key, std::string_view iv, std::string_view input) {
    win::CngAlgorithm aes;
    win::cngCheck(BCryptOpenAlgorithmProvider(aes.put(), BCRYPT_AES_ALGORITHM, nullptr, 0), "AES provider");
    // sizeof on the wide literal counts its terminating null, which the property value includes.
    win::cngCheck(BCryptSetProperty(aes.get(), BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC)),
                                    sizeof(BCRYPT_CHAIN_MODE_CBC), 0),
                  "AES-CBC");
    win::CngKey handle;
    Bytes secret = key;
    win::cngCheck(BCryptGenerateSymmetricKey(aes.get(), handle.put(), nullptr, 0, reinterpret_cast<PUCHAR>(secret.data()),
                                             static_cast<ULONG>(secret.size()), 0),
                  "AES key");
    // out has room for one extra block, the padding block encryption may add. The IV is copied
    // because CNG writes to the buffer it is given.
    Bytes in(input), vector(iv), out(input.size() + 16, '\0');
    ULONG written = 0;
    const auto call = encrypt ? BCryptEncrypt : BCryptDecrypt;
    const NTSTATUS status = call(handle.get(), reinterpret_cast<PUCHAR>(in.data()), static_cast<ULONG>(in.size()), nullptr,
                                 reinterpret_cast<PUCHAR>(vector.data()), static_cast<ULONG>(vector.size()),
                                 reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(out.size()), &written,
                                 BCRYPT_BLOCK_PADDING);
    if (status < 0) {
        // On decryption a wrong derived key leaves bad padding and CNG fails the call. That
        // failure is reported as a wrong passphrase. Encryption failures go to cngCheck.
        if (!encrypt) throw KeyError("the passphrase does not open the key");
        win::cngCheck(status, "AES");
    }
    // written is the real output length: padding is added on encryption and removed on decryption.
    out.resize(written);
    return out;
}

// EncryptedPrivateKeyInfo with PBES2 (PBKDF2 with HMAC-SHA1 or -SHA256, AES-CBC).
Bytes decryptPkcs8(std::string_view der, const std::optional<std::string>& passphrase) {
    if (!passphrase) throw KeyError("the key is encrypted: give its passphrase with --pass");
    Der outer(der);
    Der info = outer.inner(kSequence);
    Der algorithm = info.inner(kSequence);
    if (algorithm.read(kOid) != kPbes2) throw KeyError("the key is encrypted with a scheme other than PBES2");
    Der parameters = algorithm.inner(kSequence);
    Der kdf = parameters.inner(kSequence);
    if (kdf.read(kOid) != kPbkdf2) throw KeyError("the key's passphrase is derived otherwise than by PBKDF2");
    Der kdfParameters = kdf.inner(kSequence);
    const std::string_view salt = kdfParameters.read(kOctetString);
    const std::uint32_t iterations = kdfParameters.integer();
    // The optional key-length integer is skipped. The key length comes from the cipher OID
    // instead.
    if (kdfParameters.next(kInteger)) kdfParameters.integer();
    Bytes prf = kHmacSha1;
    // When no prf is given, HMAC-SHA1 is used, the PBES2 default.
    if (kdfParameters.next(kSequence)) prf = Bytes(kdfParameters.inner(kSequence).read(kOid));
    if (prf != kHmacSha1 && prf != kHmacSha256) throw KeyError("the key's PBKDF2 uses a hash other than SHA-1 or SHA-256");
    Der cipher = parameters.inner(kSequence);
    const Bytes cipherOid(cipher.read(kOid));
    // AES-256, -192 and -128 need 32, 24 and 16 key bytes. Any other OID maps to 0 and is refused.
    const std::size_t keyLength = cipherOid == kAes256Cbc ? 32 : cipherOid == kAes192Cbc ? 24 : cipherOid == kAes128Cbc ? 16 : 0;
    if (keyLength == 0) throw KeyError("the key is encrypted with a cipher other than AES-CBC");
    const std::string_view iv = cipher.read(kOctetString);
    const std::string_view encrypted = info.read(kOctetString);
    // The plaintext is an unencrypted PrivateKeyInfo, which load then passes to readPkcs8.
    return aesCbc(false, pbkdf2(*passphrase, salt, iterations, prf, keyLength), iv, encrypted);
}

Bytes pkcs8Of(const EcKey& ec) {
    // No [0] curve is written, since the algorithm identifier below names it. The [1] point is
    // written because readEcPrivateKey requires it when the key is read back.
    const Bytes ecPrivate =
        tlv(kSequence, integerDer(1) + tlv(kOctetString, ec.d) + tlv(kContext1, tlv(kBitString, Bytes("\0\4", 2) + ec.xy)));
    return tlv(kSequence, integerDer(0) + tlv(kSequence, tlv(kOid, kEcPublicKey) + tlv(kOid, kPrime256v1)) +
                              tlv(kOctetString, ecPrivate));
}

Bytes encryptedPkcs8Of(const Bytes& plain, const std::string& passphrase) {
    constexpr std::uint32_t kIterations = 100000;
    // A fresh salt and IV on every call make two encryptions of the same key differ.
    const Bytes salt = randomBytes(16), iv = randomBytes(16);
    const Bytes encrypted = aesCbc(true, pbkdf2(passphrase, salt, kIterations, kHmacSha256, 32), iv, plain);
    const Bytes kdf = tlv(kSequence, tlv(kOid, kPbkdf2) +
                                         tlv(kSequence, tlv(kOctetString, salt) + integerDer(kIterations) +
                                                            tlv(kSequence, tlv(kOid, kHmacSha256) + tlv(kNull, {}))));
    const Bytes cipher = tlv(kSequence, tlv(kOid, kAes256Cbc) + tlv(kOctetString, iv));
    // The result is SEQUENCE { algorithm { PBES2, { kdf, cipher } }, OCTET STRING ciphertext },
    // the shape decryptPkcs8 reads.
    return tlv(kSequence, tlv(kSequence, tlv(kOid, kPbes2) + tlv(kSequence, kdf + cipher)) + tlv(kOctetString, encrypted));
}

Bytes spkiOf(const EcKey& ec) {
    // The fixed P-256 SubjectPublicKeyInfo prefix from EcdsaVerifier.h followed by the 64 bytes of
    // X and Y.
    return Bytes(reinterpret_cast<const char*>(kP256SpkiPrefix), sizeof kP256SpkiPrefix) + ec.xy;
}

class CngSigningKey final : public SigningKey {
public:
    explicit CngSigningKey(const EcKey& ec) : spki_(spkiOf(ec)) {
        win::cngCheck(BCryptOpenAlgorithmProvider(algorithm_.put(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0),
                      "ECDSA P-256 provider");
        Bytes blob(sizeof(BCRYPT_ECCKEY_BLOB), '\0');
        // The header names an ECDSA P-256 private blob with 32-byte fields. CNG expects X, Y and d
        // after it, which the next line appends in that order.
        const BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PRIVATE_P256_MAGIC, 32};
        std::memcpy(blob.data(), &header, sizeof header);
        blob += ec.xy + ec.d;
        // The import fails when d does not produce the given point, so a key file with a
        // mismatched public point is refused here.
        if (BCryptImportKeyPair(algorithm_.get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, key_.put(),
                                reinterpret_cast<PUCHAR>(blob.data()), static_cast<ULONG>(blob.size()), 0) < 0)
            throw KeyError("the private key does not fit its public point");
    }
    std::string publicKeyDer() const override { return spki_; }
    std::string signDigest(std::string_view digest) const override {
        // The digest is signed as given, so the caller hashes first. CNG returns r then s, 32
        // bytes each, not DER.
        Bytes hash(digest), signature(64, '\0');
        ULONG written = 0;
        win::cngCheck(BCryptSignHash(key_.get(), nullptr, reinterpret_cast<PUCHAR>(hash.data()), static_cast<ULONG>(hash.size()),
                                     reinterpret_cast<PUCHAR>(signature.data()), 64, &written, 0),
                      "ECDSA signature");
        if (written != 64) throw KeyError("the signature is not 64 bytes");
        return signature;
    }

private:
    // Declared before key_, so the key handle is destroyed before the provider it came from.
    win::CngAlgorithm algorithm_;
    win::CngKey key_;
    std::string spki_;
};

class CngKeyStore final : public KeyStore {
public:
    // Dispatches on the PEM label. Only "ENCRYPTED PRIVATE KEY" uses the passphrase: decryptPkcs8
    // opens it, then readPkcs8 reads the result.
    std::unique_ptr<SigningKey> load(const std::string& pem, const std::optional<std::string>& passphrase) override {
        const auto [label, der] = readPem(pem);
        if (label == "PRIVATE KEY") return std::make_unique<CngSigningKey>(readPkcs8(der));
        if (label == "ENCRYPTED PRIVATE KEY") return std::make_unique<CngSigningKey>(readPkcs8(decryptPkcs8(der, passphrase)));
        if (label == "EC PRIVATE KEY") return std::make_unique<CngSigningKey>(readEcPrivateKey(der));
        throw KeyError("not a private key (" + label + ")");
    }

    NewKey generate(const std::optional<std::string>& passphrase) override {
        win::CngAlgorithm algorithm;
        win::cngCheck(BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0),
                      "ECDSA P-256 provider");
        win::CngKey key;
        // The key pair must be finalized before it can be exported.
        win::cngCheck(BCryptGenerateKeyPair(algorithm.get(), key.put(), 256, 0), "key pair");
        win::cngCheck(BCryptFinalizeKeyPair(key.get(), 0), "key pair");
        // Room for the header plus X, Y and d, 32 bytes each. Any other written size means a
        // different layout and is refused.
        Bytes blob(sizeof(BCRYPT_ECCKEY_BLOB) + 96, '\0');
        ULONG written = 0;
        win::cngCheck(BCryptExportKey(key.get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, reinterpret_cast<PUCHAR>(blob.data()),
                                      static_cast<ULONG>(blob.size()), &written, 0),
                      "key export");
        if (written != blob.size()) throw KeyError("the new key is not a P-256 key");
        // X and Y follow the header directly, and d follows them.
        const EcKey ec{blob.substr(sizeof(BCRYPT_ECCKEY_BLOB) + 64, 32), blob.substr(sizeof(BCRYPT_ECCKEY_BLOB), 64)};
        const Bytes plain = pkcs8Of(ec);
        // Returns the private key as PEM, encrypted only when a passphrase is given, together with
        // the public key as SubjectPublicKeyInfo DER.
        return {passphrase ? pemOf("ENCRYPTED PRIVATE KEY", encryptedPkcs8Of(plain, *passphrase)) : pemOf("PRIVATE KEY", plain),
                spkiOf(ec)};
    }
};

}  // namespace

// The KeyStore this Windows build provides, backed by CngKeyStore.
std::unique_ptr<KeyStore> makeKeyStore() { return std::make_unique<CngKeyStore>(); }

}  // namespace zu::tool
