#include "PackageVersion.h"

#include <libmsi.h>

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

}  // namespace

std::optional<std::string> packageProductVersion(const std::filesystem::path& package) {
    ErrorHolder e;
    Owned<LibmsiDatabase> database(libmsi_database_new(package.c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, &e.error));
    if (!database) return std::nullopt;
    Owned<LibmsiQuery> query(libmsi_query_new(
        database.get(), "SELECT `Value` FROM `Property` WHERE `Property` = 'ProductVersion'", &e.error));
    if (!query || !libmsi_query_execute(query.get(), nullptr, &e.error)) return std::nullopt;
    Owned<LibmsiRecord> record(libmsi_query_fetch(query.get(), &e.error));
    if (!record) return std::nullopt;
    gchar* value = libmsi_record_get_string(record.get(), 1);
    if (!value) return std::nullopt;
    std::string version(value);
    g_free(value);
    libmsi_query_close(query.get(), nullptr);
    if (version.empty()) return std::nullopt;
    return version;
}

}  // namespace zu::tool
