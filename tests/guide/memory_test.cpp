/*
 * Checks the guide's memory-table snippet. It has two rows given in code: the first priced 0.45,
 * the second a Pear whose Price is null.
 */
#include "guide/memory.inc"

#include "guide_support.h"

TEST(GuideMemory, RowsGivenInCodeWithANull)
{
    ivo::TComponent form(nullptr);
    ivo::TMemoryTable* fruit = Fruit(form);
    fruit->Open();
    EXPECT_EQ(fruit->RecordCount(), 2);
    EXPECT_EQ(fruit->FieldByName("Price")->AsCurrency().ToDouble(), 0.45);
    fruit->Next();
    EXPECT_EQ(fruit->FieldByName("Name")->AsString(), "Pear");
    EXPECT_TRUE(fruit->FieldByName("Price")->IsNull());
}
