#pragma once

#include "host/formatting.h"

#pragma GCC visibility push(default)
namespace ivo {

// FloatToStrF by way of the full decimal text of the value, the route that
// serves every value and rendering. FloatToStrF takes a shorter route for
// ordinary fixed-point values and gives the same text as this one; the tests
// hold the two against each other.
QString FloatToStrFDecimal(double Value, TFloatFormat Format, int Precision, int Digits,
                           const TFormatSettings& Settings);

}  // namespace ivo
#pragma GCC visibility pop
