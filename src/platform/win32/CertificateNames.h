#pragma once
// The common names (CN) of a certificate's subject, read from the DER encoding of its
// RDN attributes: exact lengths whatever the system's decoder adds or trims.
#include <windows.h>
#include <wincrypt.h>

#include <string>

namespace zu {

// As the signature port reports them (common/SignatureVerifier.h): in the thread's code
// page, in order, joined by NUL; a NUL inside a CN kept; a CN that is malformed, of a
// string type not read here, or not held exactly by the code page gets a NUL added, and
// a subject that cannot be read at all gives a lone NUL.
std::string subjectCommonNames(const CERT_NAME_BLOB& subject);

}  // namespace zu
