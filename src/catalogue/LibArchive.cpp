#include "catalogue/LibArchive.h"

#include "platform/SysUtils.h"

#include <dlfcn.h>

namespace libarchive {
namespace {

QString LoaderMessage() {
    const char* message = dlerror();
    return message ? QString::fromLocal8Bit(message) : QStringLiteral("unknown error");
}

Api Load() {
    // The library the program was built against (its soname, from the build).
    void* library = dlopen(COFFERVALE_LIBARCHIVE_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw Exception(QStringLiteral("Cannot load libarchive (%1): %2")
                            .arg(QLatin1String(COFFERVALE_LIBARCHIVE_SONAME), LoaderMessage()));
    Api api;
    // A function missing from the library fails the load; the library stays loaded, as it would on success.
#define COFFERVALE_LIBARCHIVE_RESOLVE(name)                                                                            \
    api.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                                             \
    if (!api.name)                                                                                                     \
        throw Exception(QStringLiteral("Cannot load libarchive (%1): %2")                                              \
                            .arg(QLatin1String(COFFERVALE_LIBARCHIVE_SONAME), LoaderMessage()));
    COFFERVALE_LIBARCHIVE_FUNCTIONS(COFFERVALE_LIBARCHIVE_RESOLVE)
#undef COFFERVALE_LIBARCHIVE_RESOLVE
    return api;
}

} // namespace

const Api& Lib() {
    static const Api api = Load();
    return api;
}

} // namespace libarchive
