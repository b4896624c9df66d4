/*
 * Names components after checking that the text is an identifier, turning a refused name into
 * false; the automatic form retries with numeric suffixes.
 */
#include "printing/kelutil.h"

#include "host/classes.h"
#include "host/sysutils.h"

namespace ivo {

bool KelSetComponentName(TComponent* Component, const QString& Name)
{
    if (Name.trimmed().isEmpty() || !IsValidIdent(Name))
        return false;
    try {
        Component->SetName(Name);
    } catch (const EComponentError&) {
        return false;
    }
    return true;
}

bool KelAutoSetComponentName(TComponent* Component, const QString& Name, bool StripFirst)
{
    if (!IsValidIdent(Name))
        return false;
    if (KelSetComponentName(Component, Name))
        return true;
    // Loops until some name is accepted; appending digits keeps a valid identifier valid.
    for (int i = 1;; ++i)
        if (KelSetComponentName(Component, Name + QString::number(i)))
            return true;
}

}  // namespace ivo
