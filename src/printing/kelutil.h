#pragma once

#include <QString>

namespace ivo {

class TComponent;

// Gives Component the name Name; false when Name is not a usable identifier
// or the owner already has a component of that name.
bool KelSetComponentName(TComponent* Component, const QString& Name);
// Names Component from the stem made of Name, adding 1, 2, 3 … until free.
bool KelAutoSetComponentName(TComponent* Component, const QString& Name, bool StripFirst);

}  // namespace ivo
