/*
 * Checks that the guide's query snippet reads one country's customers over a connection the
 * application opened itself. The expected Norway rows are in name order, not insertion order.
 */
#include "guide/sql.inc"

#include "guide_support.h"

#include <QTemporaryDir>

using namespace guide_test;

TEST(GuideSql, QueryReadsThroughTheApplicationsConnection)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CustomersConnection connection(dir.path());
    {
        ivo::TComponent form(nullptr);
        ivo::TQuery* query = CustomersIn(form, connection.Name, "Norway");
        query->Open();
        QStringList names;
        for (; !query->Eof(); query->Next())
            names << query->FieldByName("name")->AsString();
        EXPECT_EQ(names, QStringList({"Nils Novak", "Olga Olsen"}));
    }
    // The form and its query were destroyed at the closing brace. The application's connection
    // must still be open afterwards.
    EXPECT_TRUE(QSqlDatabase::database(connection.Name, false).isOpen());
}
