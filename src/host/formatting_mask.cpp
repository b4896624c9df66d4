#include "host/formatting.h"

#include <QStringList>

#include <vector>

namespace ivo {

namespace {

enum TMaskCase : uint8_t { mcNone, mcUpper, mcLower };

// One position of the edited text: a literal, or a place for a character
// of Value, with the letter case in force there.
struct TMaskPosition {
    bool Literal = false;
    QChar Char;  // the literal
    TMaskCase Case = mcNone;
};

struct TEditMask {
    std::vector<TMaskPosition> Positions;
    bool BlanksFirst = false;
    bool SaveLiterals = true;
    QChar Blank = u'_';
};

bool IsPlaceChar(QChar Ch)
{
    return QStringView(u"LlAaCc09#").contains(Ch);
}

// Splits "mask;save-literals;blank" at its last two ';' that are not escaped:
// the mask itself may hold "\;".
TEditMask ParseEditMask(const QString& EditMask, const TFormatSettings& S)
{
    TEditMask mask;
    QString body = EditMask;
    QStringList fields;
    for (int field = 0; field < 2; ++field) {
        const qsizetype at = body.lastIndexOf(u';');
        if (at < 0 || (at > 0 && body[at - 1] == u'\\'))
            break;
        fields.prepend(body.mid(at + 1));
        body.truncate(at);
    }
    if (!fields.isEmpty())
        mask.SaveLiterals = !fields[0].startsWith(u'0');
    if (fields.size() > 1 && !fields[1].isEmpty())
        mask.Blank = fields[1][0];

    TMaskCase caseNow = mcNone;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar ch = body[i];
        if (ch == u'!') {
            mask.BlanksFirst = true;
        } else if (ch == u'<' && i + 1 < body.size() && body[i + 1] == u'>') {
            caseNow = mcNone;
            ++i;
        } else if (ch == u'>') {
            caseNow = mcUpper;
        } else if (ch == u'<') {
            caseNow = mcLower;
        } else if (ch == u'\\') {
            if (++i < body.size())
                mask.Positions.push_back({true, body[i]});
        } else if (ch == u':') {
            mask.Positions.push_back({true, S.TimeSeparator});
        } else if (ch == u'/') {
            mask.Positions.push_back({true, S.DateSeparator});
        } else if (ch == u'_') {
            mask.Positions.push_back({true, u' '});
        } else if (IsPlaceChar(ch)) {
            mask.Positions.push_back({false, QChar(), caseNow});
        } else {
            mask.Positions.push_back({true, ch});
        }
    }
    return mask;
}

QChar InCase(QChar Ch, TMaskCase Case)
{
    if (Case == mcUpper)
        return Ch.toUpper();
    if (Case == mcLower)
        return Ch.toLower();
    return Ch;
}

// The characters of Value that fill the mask's places: literals that stand
// at their own position are skipped when Value may hold them.
QString PlaceCharacters(const TEditMask& Mask, const QString& Value)
{
    if (!Mask.SaveLiterals)
        return Value;
    QString chars;
    qsizetype v = 0;
    for (const TMaskPosition& p : Mask.Positions) {
        if (v >= Value.size())
            break;
        if (p.Literal) {
            if (Value[v] == p.Char)
                ++v;
        } else {
            chars += Value[v++];
        }
    }
    chars += Value.mid(v);
    return chars;
}

}  // namespace

QString FormatMaskText(const QString& EditMask, const QString& Value)
{
    return FormatMaskText(EditMask, Value, FormatSettings());
}

QString FormatMaskText(const QString& EditMask, const QString& Value, const TFormatSettings& Settings)
{
    const TEditMask mask = ParseEditMask(EditMask, Settings);
    if (mask.Positions.empty())
        return Value;
    int places = 0;
    for (const TMaskPosition& p : mask.Positions)
        places += p.Literal ? 0 : 1;
    const QString chars = PlaceCharacters(mask, Value);
    // Characters beyond the mask's places are dropped; missing ones blank
    // the first places with '!', the last ones without.
    const int used = std::min<int>(places, int(chars.size()));
    const int leadingBlanks = mask.BlanksFirst ? places - used : 0;
    QString result;
    int place = 0;
    for (const TMaskPosition& p : mask.Positions) {
        if (p.Literal) {
            result += p.Char;
            continue;
        }
        const int index = place++ - leadingBlanks;
        result += index >= 0 && index < used ? InCase(chars[index], p.Case) : mask.Blank;
    }
    return result;
}

}  // namespace ivo
