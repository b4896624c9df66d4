// Fuzz target for the form reader: any input either loads or raises a form
// error, and a form that loads writes back to text that reads and writes the
// same again.

#include "form_test_classes.h"

#include "host/application.h"
#include "host/formfile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ivo::TApplication::Initialize(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray text(reinterpret_cast<const char*>(Data), qsizetype(Size));
    ivo::TFormRoot root;
    try {
        ivo::ReadForm(text, QStringLiteral("fuzz.kfm"), root);
    } catch (const ivo::EFormError&) {
        if (root.ComponentCount() != 0)
            std::abort();
        return 0;
    }
    const QByteArray written = ivo::WriteForm(root);
    ivo::TFormRoot again;
    ivo::ReadForm(written, QStringLiteral("rewritten.kfm"), again);
    if (ivo::WriteForm(again) != written)
        std::abort();
    return 0;
}
