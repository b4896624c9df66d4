#pragma once

// The functions of the expression language, shared by the parser (names and
// argument counts) and the evaluator.

#include <QString>

#include <cstdint>

#pragma GCC visibility push(default)
namespace ivo::kelexpr {

enum TFunction : uint8_t {
    efIf, efIsNull, efCoalesce, efUpper, efLower, efTrim, efCopy, efLength, efPos, efRound, efTrunc, efAbs,
    efMin, efMax, efDate, efYear, efMonth, efDay, efFormatFloat, efFormatDateTime, efPageNumber, efPageCount,
};

struct TFunctionInfo {
    const char* Name;
    TFunction Function;
    int MinArguments;
    int MaxArguments;  // -1: any number
};

inline constexpr TFunctionInfo Functions[] = {
    {"If", efIf, 3, 3},
    {"IsNull", efIsNull, 1, 1},
    {"Coalesce", efCoalesce, 1, -1},
    {"Upper", efUpper, 1, 1},
    {"Lower", efLower, 1, 1},
    {"Trim", efTrim, 1, 1},
    {"Copy", efCopy, 2, 3},
    {"Length", efLength, 1, 1},
    {"Pos", efPos, 2, 2},
    {"Round", efRound, 1, 2},
    {"Trunc", efTrunc, 1, 1},
    {"Abs", efAbs, 1, 1},
    {"Min", efMin, 1, -1},
    {"Max", efMax, 1, -1},
    {"Date", efDate, 0, 3},
    {"Year", efYear, 1, 1},
    {"Month", efMonth, 1, 1},
    {"Day", efDay, 1, 1},
    {"FormatFloat", efFormatFloat, 2, 2},
    {"FormatDateTime", efFormatDateTime, 2, 2},
    {"PageNumber", efPageNumber, 0, 0},
    {"PageCount", efPageCount, 0, 0},
};

// The function of that name (any letter case), or nullptr.
inline const TFunctionInfo* FindFunction(const QString& Name)
{
    for (const TFunctionInfo& info : Functions)
        if (Name.compare(QLatin1String(info.Name), Qt::CaseInsensitive) == 0)
            return &info;
    return nullptr;
}

}  // namespace ivo::kelexpr
#pragma GCC visibility pop
