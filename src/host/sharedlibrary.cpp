/*
 * Loads a library when constructed, with dlopen, and finds its functions by name. Each failure
 * becomes an Exception that names the purpose, the file, the package and the system's reason.
 */
#include "host/sharedlibrary.h"

#include "host/sysutils.h"

#include <dlfcn.h>

namespace ivo {

TSharedLibrary::TSharedLibrary(const char* FileName, const char* Purpose, const char* Package)
    : FFileName(FileName), FPurpose(Purpose), FPackage(Package)
{
    // Never unloaded: what the library allocated may outlive any one caller.
    FHandle = dlopen(FileName, RTLD_NOW | RTLD_LOCAL);
    if (!FHandle)
        Fail(QString::fromLocal8Bit(dlerror()));
}

void* TSharedLibrary::Symbol(const char* Name) const
{
    void* address = dlsym(FHandle, Name);
    // A null address from dlsym is reported as the library lacking that function.
    if (!address)
        Fail(QStringLiteral("it has no function %1").arg(QLatin1String(Name)));
    return address;
}

void TSharedLibrary::Fail(const QString& Problem) const
{
    throw Exception(QStringLiteral("%1 needs the library %2 (package %3), which cannot be loaded: %4")
                        .arg(QLatin1String(FPurpose), QLatin1String(FFileName), QLatin1String(FPackage), Problem));
}

}  // namespace ivo
