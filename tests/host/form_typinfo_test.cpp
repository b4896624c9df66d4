/*
 * Tests the runtime class registry that the form reader builds on: creating components from class
 * names, the order and override rules of property tables inherited from ancestors, and property
 * accessors used directly on an instance. The sample widget's table is checked against properties
 * its ancestors register.
 */
#include "form_test_classes.h"

#include "host/graphics.h"
#include "host/typinfo.h"

#include <gtest/gtest.h>

using namespace ivo;
using namespace ivo::formtest;

TEST(TypInfo, CreatesRegisteredComponentsByName)
{
    TComponent owner(nullptr);
    // Lookup ignores case, so the lowercase name creates a TSampleWidget owned by owner.
    TComponent* created = CreateComponent(QStringLiteral("tsamplewidget"), &owner);
    EXPECT_EQ(created->ClassName(), QStringLiteral("TSampleWidget")) << "class names ignore case";
    EXPECT_EQ(created->Owner(), &owner);
    EXPECT_THROW(CreateComponent(QStringLiteral("TNoSuchClass"), &owner), EClassNotFound);
    // A persistent that is not a component has a table but no factory.
    ASSERT_NE(FindClassEntry(QStringLiteral("TFont")), nullptr);
    // TFont has a class entry for its properties but cannot be created as a component.
    EXPECT_THROW(CreateComponent(QStringLiteral("TFont"), &owner), EClassNotFound);
}

TEST(TypInfo, ATableExtendsItsAncestorsAndOverridesInPlace)
{
    const std::vector<const TPropInfo*> props = GetPropList(TSampleWidget::StaticClassInfo());
    auto indexOf = [&](const char* name) {
        for (size_t i = 0; i < props.size(); ++i)
            if (props[i]->Name == QLatin1String(name))
                return int(i);
        return -1;
    };
    // Properties of the root ancestor come first, then each descendant's in order down the chain.
    EXPECT_EQ(indexOf("Tag"), 0) << "the root ancestor's properties come first";
    EXPECT_LT(indexOf("Left"), indexOf("BevelOuter")) << "TControl before TCustomPanel";
    EXPECT_LT(indexOf("BevelOuter"), indexOf("Count")) << "TCustomPanel before TSampleWidget";
    // TCustomPanel registers Color again with its own default; the entry stays
    // where TControl put it.
    const int color = indexOf("Color");
    ASSERT_GE(color, 0);
    // A property registered again by a descendant keeps its ancestor's position but takes the new
    // default.
    EXPECT_LT(color, indexOf("ParentColor"));
    EXPECT_EQ(props[size_t(color)]->OrdinalDefault, std::optional<int64_t>(clBtnFace));
    EXPECT_EQ(FindPropInfo(TControl::StaticClassInfo(), QStringLiteral("color"))->OrdinalDefault, std::nullopt);
    EXPECT_EQ(FindPropInfo(TSampleWidget::StaticClassInfo(), QStringLiteral("NoSuch")), nullptr);
}

TEST(TypInfo, AccessorsReachTheInstance)
{
    TSampleWidget w(nullptr);
    const TPropInfo* count = FindPropInfo(TSampleWidget::StaticClassInfo(), QStringLiteral("Count"));
    const TPropInfo* options = FindPropInfo(TSampleWidget::StaticClassInfo(), QStringLiteral("Options"));
    const TPropInfo* shade = FindPropInfo(TSampleWidget::StaticClassInfo(), QStringLiteral("Shade"));
    ASSERT_TRUE(count && options && shade);
    count->SetOrdinal(w, 12);
    EXPECT_EQ(w.Count(), 12);
    EXPECT_FALSE(count->IsDefault(w));
    // Sets go through SetOrdinal as their bit pattern.
    options->SetOrdinal(w, int64_t(TSampleOptions{soTall}.Bits()));
    EXPECT_EQ(w.FOptions, TSampleOptions{soTall});
    // Shade starts at clBtnFace, which equals its registered default.
    EXPECT_TRUE(shade->IsDefault(w)) << "a system colour equals its constant";
    EXPECT_EQ(count->MinValue, INT32_MIN);
    EXPECT_EQ(count->MaxValue, INT32_MAX);
}
