// Bands that repeat at the top of every page their group continues on.

#include "report_support.h"

#include <gtest/gtest.h>

using namespace ivo;
using namespace ivo::test;

namespace {

// A short page: 192 printable pixels; with a 20-pixel page header and footer
// seven 20-pixel bands fit between them.
struct RepeatReport : ReportForm {
    RepeatReport()
    {
        Page->PageSetup()->SetHeight(3);
        Text(Page->PageHead(), "PH");
        Text(Page->PageFoot(), "PF");
        Page->Foot()->SetVisible(false);
        Value(Page->Detail(), Field("Id"));
    }

    // Customer group with its name in the header and "GF" in the footer.
    TKelGroup* ByCustomer()
    {
        TKelDBVar* customer = Field("Customer");
        TKelGroup* group = Group(customer);
        Value(group->Header(), customer);
        Text(group->Footer(), "GF");
        return group;
    }
};

}  // namespace

TEST(NewPageRepeat, GroupHeaderOfTheRunningGroupStartsEveryContinuedPage)
{
    RepeatReport f;
    for (int id = 1; id <= 12; ++id)
        f.AddOrder(id, id <= 10 ? "Ann" : "Bob", 1);
    f.ByCustomer()->Header()->SetNewPageRepeat(true);
    // Page 2 continues Ann's group and page 3 Bob's (whose header printed
    // last on page 2): each starts with its header again.
    EXPECT_EQ(Flatten(f.Run()),
              (QStringList{"PH", "Ann", "1", "2", "3", "4", "5", "6", "PF", "|", "PH", "Ann", "7", "8", "9", "10",
                           "GF", "Bob", "PF", "|", "PH", "Bob", "11", "12", "GF", "PF"}));
}

TEST(NewPageRepeat, DetailRepeatsAboveTheFooterThatBrokeThePage)
{
    RepeatReport f;
    for (int id = 1; id <= 7; ++id)
        f.AddOrder(id, id <= 6 ? "Ann" : "Bob", 1);
    f.ByCustomer();
    f.Page->Detail()->SetNewPageRepeat(true);
    // Ann's header and six details fill page 1; her footer goes to page 2,
    // under her last detail again. A detail never repeats while it is the
    // band printing, nor above the header of a group that has none yet.
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "Ann", "1", "2", "3", "4", "5", "6", "PF", "|", "PH", "6", "GF",
                                             "Bob", "7", "GF", "PF"}));

    // Bob's header breaks the page: his group has printed no detail yet.
    RepeatReport g;
    for (int id = 1; id <= 6; ++id)
        g.AddOrder(id, id <= 5 ? "Ann" : "Bob", 1);
    g.ByCustomer();
    g.Page->Detail()->SetNewPageRepeat(true);
    EXPECT_EQ(Flatten(g.Run()), (QStringList{"PH", "Ann", "1", "2", "3", "4", "5", "GF", "PF", "|", "PH", "Bob", "6",
                                             "GF", "PF"}));
}

TEST(NewPageRepeat, OuterHeaderRepeatsWhileAnInnerHeaderBreaksThePage)
{
    RepeatReport f;
    f.Orders->FieldDefs().Add("Country", ftString, 10);
    for (int id = 1; id <= 6; ++id)
        f.Orders->AppendRecord({id, id <= 5 ? "Ann" : "Bob", 1, QVariant(), "DE"});
    TKelDBVar* country = f.Field("Country");
    TKelGroup* byCountry = f.Group(country);
    f.Value(byCountry->Header(), country);
    byCountry->Header()->SetNewPageRepeat(true);
    byCountry->Footer()->SetVisible(false);
    TKelGroup* byCustomer = f.ByCustomer();
    byCustomer->Footer()->SetVisible(false);
    // Bob's header does not fit under Ann's five orders: the country header
    // comes back above it.
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "DE", "Ann", "1", "2", "3", "4", "5", "PF", "|", "PH", "DE", "Bob",
                                             "6", "PF"}));
}

TEST(NewPageRepeat, BandsWithoutTheFlagAndGroupsThatEndedDoNotRepeat)
{
    RepeatReport f;
    for (int id = 1; id <= 12; ++id)
        f.AddOrder(id, id <= 3 ? "Ann" : "Bob", 1);
    TKelGroup* group = f.ByCustomer();
    // Ann's group ends on page 1; only Bob's header repeats on page 2.
    group->Header()->SetNewPageRepeat(true);
    EXPECT_EQ(Flatten(f.Run()), (QStringList{"PH", "Ann", "1", "2", "3", "GF", "Bob", "4", "PF", "|", "PH", "Bob",
                                             "5", "6", "7", "8", "9", "10", "PF", "|", "PH", "Bob", "11", "12", "GF",
                                             "PF"}));

    group->Header()->SetNewPageRepeat(false);
    const QStringList plain = Flatten(f.Run());
    EXPECT_EQ(plain.count("Bob"), 1);
    EXPECT_EQ(plain.count("Ann"), 1);
}
