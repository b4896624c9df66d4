/*
 * These tests pin the behaviour of the report helpers: converting between inches, millimetres and
 * centimetres, blank checks and right trimming, stripping a leading type prefix, and building
 * unique, valid component names. The conversions must give exact factors, because page sizes are
 * compared after conversion. Naming rejects duplicates, blank text and names that are not valid
 * identifiers. Automatic naming turns invalid characters into underscores and adds a counter until
 * the name is free.
 */
#include "printing/kelutil.h"

#include "host/classes.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ivo;

TEST(KelUnitMaster, ConvertsWithTheExactFactors)
{
    TKelUnitMaster um;
    struct {
        const char* Case;
        double Value;
        TKelUnits From, To;
        double Expected;
    } const cases[] = {
        {"inch to millimetres", 1, unitInches, unitMiliMeters, 25.4},
        {"millimetres to inch", 25.4, unitMiliMeters, unitInches, 1},
        {"centimetre to millimetres", 1, unitCentiMeters, unitMiliMeters, 10},
        {"inch to centimetres", 1, unitInches, unitCentiMeters, 2.54},
        {"centimetres to inch", 2.54, unitCentiMeters, unitInches, 1},
        {"millimetres to centimetres", 297, unitMiliMeters, unitCentiMeters, 29.7},
        {"same unit", 0.5, unitInches, unitInches, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(um.UnitToUnit(c.Value, c.From, c.To), c.Expected) << c.Case;
    // Exactly, not just nearly: page sizes are compared after conversion.
    EXPECT_EQ(um.UnitToUnit(25.4, unitMiliMeters, unitInches), 1.0);
    EXPECT_EQ(um.ToIn(25.4, unitMiliMeters), 1.0);
    EXPECT_DOUBLE_EQ(um.ToMM(2, unitCentiMeters), 20);
    EXPECT_DOUBLE_EQ(um.ToCM(1, unitInches), 2.54);
    EXPECT_DOUBLE_EQ(um.MMTo(25.4, unitCentiMeters), 2.54);
    EXPECT_DOUBLE_EQ(um.CMTo(1, unitMiliMeters), 10);
}

TEST(KelUnitMaster, UnknownUnitGivesZero)
{
    TKelUnitMaster um;
    // 3 is outside the enumeration, and every conversion then gives 0 instead of failing.
    const auto bad = static_cast<TKelUnits>(3);
    EXPECT_EQ(um.UnitToUnit(1, bad, unitInches), 0);
    EXPECT_EQ(um.UnitToUnit(1, unitInches, bad), 0);
    EXPECT_EQ(um.ToIn(1, bad), 0);
    EXPECT_EQ(um.ToMM(1, bad), 0);
    EXPECT_EQ(um.ToCM(1, bad), 0);
    EXPECT_EQ(um.InTo(1, bad), 0);
    EXPECT_EQ(um.MMTo(1, bad), 0);
    EXPECT_EQ(um.CMTo(1, bad), 0);
}

TEST(KelText, EmptyAndRightTrim)
{
    EXPECT_TRUE(KelEmpty(QString()));
    EXPECT_TRUE(KelEmpty(QStringLiteral("   ")));
    // Only space characters count as blank; a tab makes the text non-empty, and KelRightTrim keeps
    // it too.
    EXPECT_FALSE(KelEmpty(QStringLiteral(" \t ")));  // a tab is content
    EXPECT_FALSE(KelEmpty(QStringLiteral(" a")));
    EXPECT_EQ(KelRightTrim(QStringLiteral("abc  ")), QStringLiteral("abc"));
    EXPECT_EQ(KelRightTrim(QStringLiteral("  abc")), QStringLiteral("  abc"));
    EXPECT_EQ(KelRightTrim(QStringLiteral("abc\t")), QStringLiteral("abc\t"));
    EXPECT_EQ(KelRightTrim(QStringLiteral("   ")), QString());
}

TEST(KelText, StripFirst)
{
    struct {
        // The "TKEL" prefix is removed, ignoring case, only when more text follows it. Otherwise a
        // single leading T goes, unless it is the whole string.
        const char* Text;
        const char* Expected;
    } const cases[] = {
        {"TKelTextLabel", "TextLabel"},
        {"TKELX", "X"},       // more than four characters: the prefix goes
        {"tkelBand", "Band"},  // ignoring case
        {"TKEL", "KEL"},      // exactly four: only the T goes
        {"T", "T"},           // one character stays
        {"tFoo", "Foo"},
        {"Label", "Label"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KelStripFirst(QLatin1String(c.Text)), QLatin1String(c.Expected)) << c.Text;
}

TEST(KelText, MakeValidIdent)
{
    // Each character that cannot appear in an identifier becomes an underscore, including a
    // leading digit and a non-ASCII letter such as ß. With true, the type prefix is stripped
    // first.
    EXPECT_EQ(KelMakeValidIDent(QStringLiteral("1st field"), false), QStringLiteral("_st_field"));
    EXPECT_EQ(KelMakeValidIDent(QStringLiteral("TKelTextLabel"), true), QStringLiteral("TextLabel"));
    EXPECT_EQ(KelMakeValidIDent(QStringLiteral("a1.b-c"), false), QStringLiteral("a1_b_c"));
    EXPECT_EQ(KelMakeValidIDent(QStringLiteral("Straße"), false), QStringLiteral("Stra_e"));
    EXPECT_EQ(KelMakeValidIDent(QString(), true), QString());
}

TEST(KelNaming, SetComponentName)
{
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    EXPECT_TRUE(KelSetComponentName(a, QStringLiteral("Detail")));
    EXPECT_EQ(a->Name(), QStringLiteral("Detail"));
    // Each rejected name leaves the component unnamed: the name is taken, blank, or starts with a
    // digit.
    EXPECT_FALSE(KelSetComponentName(b, QStringLiteral("Detail")));  // taken
    EXPECT_FALSE(KelSetComponentName(b, QStringLiteral("   ")));
    EXPECT_FALSE(KelSetComponentName(b, QStringLiteral("2nd")));
    EXPECT_TRUE(b->Name().isEmpty());
}

TEST(KelNaming, AutoSetComponentNameCountsUp)
{
    TComponent owner(nullptr);
    auto* first = new TComponent(&owner);
    auto* second = new TComponent(&owner);
    auto* third = new TComponent(&owner);
    EXPECT_TRUE(KelAutoSetComponentName(first, QStringLiteral("TKelTextLabel"), true));
    EXPECT_TRUE(KelAutoSetComponentName(second, QStringLiteral("TKelTextLabel"), true));
    EXPECT_TRUE(KelAutoSetComponentName(third, QStringLiteral("TKelTextLabel"), true));
    EXPECT_EQ(first->Name(), QStringLiteral("TextLabel"));
    // The stem is tried bare first, then with 1, 2 and so on until no sibling has the name.
    EXPECT_EQ(second->Name(), QStringLiteral("TextLabel1"));
    EXPECT_EQ(third->Name(), QStringLiteral("TextLabel2"));

    auto* page = new TComponent(&owner);
    EXPECT_TRUE(KelAutoSetComponentName(page, QStringLiteral("1 page"), false));
    EXPECT_EQ(page->Name(), QStringLiteral("__page"));
    // Blanks become underscores, so only an empty name has no stem.
    EXPECT_TRUE(KelAutoSetComponentName(page, QStringLiteral("  "), false));
    EXPECT_EQ(page->Name(), QStringLiteral("__"));
    // Only an empty stem is refused.
    EXPECT_FALSE(KelAutoSetComponentName(page, QString(), true));
}
