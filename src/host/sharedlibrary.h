#pragma once

// Libraries that only some work needs (the spooler's client, the workbook
// writer) are loaded when that work first comes, not at the start of every
// program: each brings libraries of its own to map and relocate.

#include <QString>

#include <type_traits>

#pragma GCC visibility push(default)
namespace ivo {

class TSharedLibrary {
public:
    // Loads the library by its file name (its soname, "libcups.so.2") for
    // the rest of the process. Raises Exception when it cannot be loaded,
    // saying that Purpose ("Printing") needs it and which Debian package
    // holds it.
    TSharedLibrary(const char* FileName, const char* Purpose, const char* Package);

    // Sets Function to the library's function Name; raises Exception naming
    // both when the library has none.
    template <class F>
    void Resolve(F& Function, const char* Name) const
    {
        static_assert(std::is_pointer_v<F>, "a function pointer");
        Function = reinterpret_cast<F>(Symbol(Name));
    }

private:
    void* Symbol(const char* Name) const;
    [[noreturn]] void Fail(const QString& Problem) const;

    void* FHandle = nullptr;
    const char* FFileName;
    const char* FPurpose;
    const char* FPackage;
};

}  // namespace ivo
#pragma GCC visibility pop
