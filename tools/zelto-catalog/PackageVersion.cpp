/*
 * Reads the ProductVersion property of a Windows Installer package through libmsi, after first
 * checking the compound-file signature. GObject results are released by Owned and any GError by
 * ErrorHolder, so each early return frees what was made. Every failure becomes nothing rather than
 * an exception.
 */
#include "PackageVersion.h"

#include <libmsi.h>

#include <cstring>
#include <fstream>
#include <memory>

namespace zu::tool {
namespace {

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref>;

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() { g_clear_error(&error); }
};

// A package is a compound file: anything else is left alone (libmsi would warn on stderr).
bool compoundFile(const std::filesystem::path& file) {
    static constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    unsigned char head[8] = {};
    std::ifstream in(file, std::ios::binary);
    // A file shorter than 8 bytes fails the read and counts as no package.
    return in.read(reinterpret_cast<char*>(head), sizeof head) && std::memcmp(head, kSignature, sizeof head) == 0;
}

}  // namespace

std::optional<std::string> packageProductVersion(const std::filesystem::path& package) {
    if (!compoundFile(package)) return std::nullopt;
    ErrorHolder e;
    Owned<LibmsiDatabase> database(libmsi_database_new(package.c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, &e.error));
    if (!database) return std::nullopt;
    Owned<LibmsiQuery> query(libmsi_query_new(
        database.get(), "SELECT `Value` FROM `Property` WHERE `Property` = 'ProductVersion'", &e.error));
    if (!query || !libmsi_query_execute(query.get(), nullptr, &e.error)) return std::nullopt;
    Owned<LibmsiRecord> record(libmsi_query_fetch(query.get(), &e.error));
    if (!record) return std::nullopt;
    // Column 1 is the only selected column, `Value`. The returned string is freed here with g_free
    // after being copied.
    gchar* value = libmsi_record_get_string(record.get(), 1);
    if (!value) return std::nullopt;
    std::string version(value);
    g_free(value);
    libmsi_query_close(query.get(), nullptr);
    // An empty ProductVersion is treated like a missing one.
    if (version.empty()) return std::nullopt;
    return version;
}

}  // namespace zu::tool
