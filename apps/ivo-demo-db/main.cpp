// Builds the demo database: customers, products with a picture and notes,
// orders and order lines. The same arguments always give the same data, so
// reports and benchmarks built on it are repeatable.
//
//   ivo-demo-db FILE [--customers N] [--products N] [--orders N]

#include "host/application.h"

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QBuffer>
#include <QDate>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <cstdio>
#include <stdexcept>

namespace {

// A small linear congruential generator: the standard library's
// distributions differ between implementations, this does not.
class DemoRandom {
public:
    // The seed fixes the whole sequence: two generators built with the same seed return the same
    // numbers in the same order.
    explicit DemoRandom(uint64_t Seed) : FState(Seed) {}
    uint32_t Next()
    {
        // The state advances modulo 2^64 through unsigned wrap-around, so the multiply and add
        // never overflow in the undefined sense.
        FState = FState * 6364136223846793005ULL + 1442695040888963407ULL;
        // Only the top 31 bits (bits 33 to 63) are returned, so every result is below 2^31.
        return uint32_t(FState >> 33);
    }
    // Limit must be at least 1, and the result lies in 0..Limit-1; for example, Below(6) gives 0
    // to 5.
    int Below(int Limit) { return int(Next() % uint32_t(Limit)); }
    // N is deduced from the array, so a word added to a table needs no other change; each call
    // uses one number from the sequence.
    template <size_t N>
    const char* Pick(const char* const (&Items)[N])
    {
        return Items[Below(int(N))];
    }

private:
    // Every Next call changes this state, so the exact order and count of draws across the fill
    // functions determine all the data; an extra draw anywhere shifts everything generated after
    // it.
    uint64_t FState;
};

// The length and order of these tables are part of the generated data: reordering a list changes
// every value picked from it.
const char* const FirstNames[] = {"Anna", "Ben", "Clara", "David", "Emma", "Felix", "Greta", "Hugo",
                                  "Ines", "Jonas", "Karin", "Lukas", "Mia", "Noah", "Olga", "Paul"};
const char* const LastNames[] = {"Adler", "Berger", "Claes", "Dufour", "Eklund", "Fischer", "Garcia", "Hansen",
                                 "Ivanov", "Jensen", "Keller", "Lambert", "Moreau", "Novak", "Olsen", "Petit"};
// Each entry pairs a city with its country, and one draw picks the pair, so a customer's city and
// country always match.
const char* const Cities[][2] = {{"Berlin", "Germany"}, {"Lyon", "France"},     {"Oslo", "Norway"},
                                 {"Porto", "Portugal"}, {"Gent", "Belgium"},    {"Turin", "Italy"},
                                 {"Graz", "Austria"},   {"Aarhus", "Denmark"}, {"Leeds", "United Kingdom"}};
const char* const CompanyWords[] = {"Alpine", "Harbour", "Northern", "Copper", "Meadow", "Summit", "River", "Oak"};
const char* const CompanyKinds[] = {"Trading", "Supplies", "Works", "Outfitters", "Stores", "Partners"};
const char* const Categories[] = {"Diving", "Climbing", "Camping", "Cycling", "Sailing"};
const char* const ProductWords[] = {"Compass", "Lantern", "Rope", "Helmet", "Mask", "Tent", "Stove", "Pump",
                                    "Glove", "Flask", "Anchor", "Paddle"};
const char* const ProductKinds[] = {"Pro", "Lite", "Classic", "Expedition", "Junior", "Max"};
const char* const Shippers[] = {"Post", "Courier", "Freight", "Pick-up"};

// A failed step becomes an exception carrying the driver's error text; main catches it, prints it
// and exits with status 1.
void Check(QSqlQuery& Query, bool Ok)
{
    if (!Ok)
        throw std::runtime_error(Query.lastError().text().toStdString());
}

// Used for statements without parameters; the SQL is converted as Latin-1.
void Exec(QSqlDatabase& Db, const char* Sql)
{
    QSqlQuery q(Db);
    Check(q, q.exec(QString::fromLatin1(Sql)));
}

// A small picture per product: a coloured badge with a simple emblem,
// stored as PNG bytes.
QByteArray ProductPicture(int Id, DemoRandom& Random)
{
    // A 64 × 48 badge: the lighter(150) shade is the background, the base colour is the rounded
    // card and darker(160) is the emblem.
    QImage image(64, 48, QImage::Format_RGB32);
    // Hue is 0..359, saturation 120..219 and value 180..239; three numbers are drawn per product.
    const QColor base = QColor::fromHsv(Random.Below(360), 120 + Random.Below(100), 180 + Random.Below(60));
    image.fill(base.lighter(150));
    {
        // The painter lives in an inner block so it is destroyed, ending the painting, before the
        // image is saved below.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(base);
        p.drawRoundedRect(6, 6, 52, 36, 6, 6);
        p.setBrush(base.darker(160));
        // The shape comes from the id, not from a draw: id 1 gives a square, id 2 a triangle, id 3
        // a circle.
        const int shape = Id % 3;
        if (shape == 0)
            p.drawEllipse(22, 14, 20, 20);
        else if (shape == 1)
            p.drawRect(22, 14, 20, 20);
        else
            p.drawPolygon(QPolygon({QPoint(32, 12), QPoint(44, 34), QPoint(20, 34)}));
    }
    QByteArray bytes;
    // The PNG bytes are written through a QBuffer straight into the QByteArray that is returned.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// --- Catalogue pictures ---

// The emblem of a product, by the first word of its name, drawn in a
// 96 × 72 box.
void DrawProductEmblem(QPainter& P, const QString& Word)
{
    const QColor ink(40, 48, 60);
    // A 3-pixel pen with round caps and joins outlines every emblem; the branches change the
    // brush, and some switch the pen off for filled parts.
    P.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.setBrush(Qt::NoBrush);
    // Word must equal a ProductWords entry exactly. Paddle, the one entry without its own branch,
    // and any other word fall through to the final branch.
    if (Word == QLatin1String("Compass")) {
        P.drawEllipse(QPointF(48, 36), 24, 24);
        // The needle is drawn without an outline: the north half is red and the south half is in
        // ink.
        P.setPen(Qt::NoPen);
        P.setBrush(QColor(200, 40, 40));
        P.drawPolygon(QPolygonF({QPointF(48, 14), QPointF(54, 36), QPointF(42, 36)}));
        P.setBrush(ink);
        P.drawPolygon(QPolygonF({QPointF(48, 58), QPointF(54, 36), QPointF(42, 36)}));
    } else if (Word == QLatin1String("Lantern")) {
        // Qt takes arc angles in sixteenths of a degree, so 180 * 16 is a half circle: the
        // lantern's handle on top.
        P.drawArc(QRectF(36, 6, 24, 20), 0, 180 * 16);
        P.setBrush(QColor(250, 200, 60));
        P.drawRoundedRect(QRectF(34, 18, 28, 40), 5, 5);
        P.drawLine(QPointF(34, 30), QPointF(62, 30));
    } else if (Word == QLatin1String("Rope")) {
        // r takes the values 8, 14, 20 and 26, giving four nested coils, each 0.8 times as tall as
        // it is wide.
        for (int r = 8; r <= 26; r += 6)
            P.drawEllipse(QPointF(48, 36), r, r * 0.8);
        P.drawLine(QPointF(74, 36), QPointF(90, 60));
    } else if (Word == QLatin1String("Helmet")) {
        P.setBrush(QColor(230, 120, 30));
        // The chord of the upper half circle gives the helmet shell, and the line below it is the
        // brim.
        P.drawChord(QRectF(22, 14, 52, 52), 0, 180 * 16);
        P.drawLine(QPointF(16, 40), QPointF(80, 40));
    } else if (Word == QLatin1String("Mask")) {
        P.setBrush(QColor(120, 200, 230));
        P.drawRoundedRect(QRectF(18, 22, 28, 24), 8, 8);
        P.drawRoundedRect(QRectF(50, 22, 28, 24), 8, 8);
        P.drawLine(QPointF(10, 34), QPointF(18, 34));
        P.drawLine(QPointF(78, 34), QPointF(86, 34));
    } else if (Word == QLatin1String("Tent")) {
        P.setBrush(QColor(60, 140, 80));
        P.drawPolygon(QPolygonF({QPointF(48, 10), QPointF(84, 60), QPointF(12, 60)}));
        P.setBrush(QColor(30, 70, 40));
        P.drawPolygon(QPolygonF({QPointF(48, 30), QPointF(58, 60), QPointF(38, 60)}));
    } else if (Word == QLatin1String("Stove")) {
        P.drawRect(QRectF(22, 40, 52, 20));
        P.setPen(Qt::NoPen);
        P.setBrush(QColor(60, 120, 240));
        P.drawEllipse(QRectF(38, 16, 20, 24));
    } else if (Word == QLatin1String("Pump")) {
        P.drawRect(QRectF(40, 22, 16, 38));
        P.drawLine(QPointF(48, 22), QPointF(48, 10));
        P.drawLine(QPointF(36, 10), QPointF(60, 10));
        P.drawLine(QPointF(30, 60), QPointF(66, 60));
    } else if (Word == QLatin1String("Glove")) {
        P.setBrush(QColor(200, 160, 110));
        P.drawRoundedRect(QRectF(30, 30, 36, 32), 8, 8);
        for (int x = 32; x <= 56; x += 8)
            P.drawRoundedRect(QRectF(x, 12, 8, 22), 4, 4);
    } else if (Word == QLatin1String("Flask")) {
        P.setBrush(QColor(170, 175, 185));
        P.drawRoundedRect(QRectF(34, 20, 28, 42), 6, 6);
        P.drawRect(QRectF(42, 10, 12, 10));
    } else if (Word == QLatin1String("Anchor")) {
        P.drawLine(QPointF(48, 14), QPointF(48, 60));
        P.drawLine(QPointF(36, 22), QPointF(60, 22));
        P.drawEllipse(QPointF(48, 11), 4, 4);
        // The arc starts at 180° and spans 180°, so it is the lower half: the anchor's arms.
        P.drawArc(QRectF(26, 30, 44, 32), 180 * 16, 180 * 16);
    } else {
        P.drawLine(QPointF(20, 60), QPointF(62, 18));
        P.setBrush(QColor(170, 110, 60));
        // save and restore confine the translation and rotation to the tilted blade.
        P.save();
        P.translate(68, 14);
        P.rotate(-45);
        P.drawEllipse(QRectF(-8, -14, 16, 28));
        P.restore();
    }
}

// A catalogue picture: the emblem on a card in the category's colour,
// stored as PNG bytes.
QByteArray CataloguePicture(const QString& Name, const QString& Category)
{
    // Hue = index of the category in Categories × 67 mod 360. Diving gives 0, Climbing 67, Camping
    // 134, Cycling 201 and Sailing 268; a category not in the list gets index 5, giving 335.
    const int hue = int(std::find(std::begin(Categories), std::end(Categories), Category.toStdString()) -
                        std::begin(Categories)) * 67 % 360;
    QImage image(96, 72, QImage::Format_RGB32);
    // The white fill shows only outside the card's rounded corners.
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        // Saturation 40 and value 250 keep the card a pale tint of the hue.
        p.setBrush(QColor::fromHsv(hue, 40, 250));
        p.drawRoundedRect(QRectF(1, 1, 94, 70), 8, 8);
        // section takes the text before the first space: "Tent Lite" gives "Tent".
        DrawProductEmblem(p, Name.section(QLatin1Char(' '), 0, 0));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Gives every product the catalogue picture of its name and category.
void DrawProductPictures(QSqlDatabase& Db)
{
    QSqlQuery products(Db);
    // The SELECT is read row by row while the second query updates rows on the same connection.
    Check(products, products.exec(QStringLiteral("SELECT id, name, category FROM products")));
    QSqlQuery update(Db);
    // Prepared once and rebound for each row.
    Check(update, update.prepare(QStringLiteral("UPDATE products SET picture = ? WHERE id = ?")));
    while (products.next()) {
        // This overwrites the picture FillProducts stored; the random draws ProductPicture made
        // there still happened, so later data is unaffected.
        update.bindValue(0, CataloguePicture(products.value(1).toString(), products.value(2).toString()));
        update.bindValue(1, products.value(0));
        Check(update, update.exec());
    }
}

QString Money(int64_t Cents)
{
    // Splits a whole number of cents: 12345 gives "123.45" and 5 gives "0.05". The callers here
    // pass only non-negative amounts.
    return QStringLiteral("%1.%2").arg(Cents / 100).arg(Cents % 100, 2, 10, QLatin1Char('0'));
}

// The defaults used for any flag that is not given.
struct Counts {
    int Customers = 120;
    int Products = 60;
    int Orders = 3000;
};

void CreateTables(QSqlDatabase& Db)
{
    // Tables are created in reference order: customers and products before orders, and orders
    // before order_lines.
    Exec(Db, "CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40), company VARCHAR(40), "
             "city VARCHAR(30), country VARCHAR(30), phone VARCHAR(20), since DATE, credit_limit MONEY, "
             "notes CLOB)");
    Exec(Db, "CREATE TABLE products (id INTEGER PRIMARY KEY, name VARCHAR(40), category VARCHAR(20), "
             "unit_price MONEY, in_stock INTEGER, discontinued BOOLEAN, picture GRAPHIC, notes CLOB)");
    Exec(Db, "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers(id), "
             "order_date DATE, ship_date DATE, ship_via VARCHAR(20), paid BOOLEAN, total MONEY, notes CLOB)");
    Exec(Db, "CREATE TABLE order_lines (order_id INTEGER REFERENCES orders(id), line_no INTEGER, "
             "product_id INTEGER REFERENCES products(id), quantity INTEGER, unit_price MONEY, "
             "discount DECIMAL(5,2), PRIMARY KEY (order_id, line_no))");
    // Supports looking up orders by customer_id.
    Exec(Db, "CREATE INDEX orders_by_customer ON orders (customer_id)");
}

void FillCustomers(QSqlDatabase& Db, const Counts& N, DemoRandom& Random)
{
    QSqlQuery q(Db);
    Check(q, q.prepare(QStringLiteral("INSERT INTO customers VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")));
    // Customer since-dates fall within 4000 days of this first date (offsets 0..3999).
    const QDate first(2010, 1, 1);
    for (int id = 1; id <= N.Customers; ++id) {
        // One draw picks the row, and both columns come from it.
        const auto& city = Cities[Random.Below(int(std::size(Cities)))];
        q.bindValue(0, id);
        q.bindValue(1, QStringLiteral("%1 %2").arg(Random.Pick(FirstNames), Random.Pick(LastNames)));
        q.bindValue(2, QStringLiteral("%1 %2").arg(Random.Pick(CompanyWords), Random.Pick(CompanyKinds)));
        q.bindValue(3, QString::fromLatin1(city[0]));
        q.bindValue(4, QString::fromLatin1(city[1]));
        // Formats a phone number as "+CC AAA BBBB" with CC in 30..49, AAA in 100..999 and BBBB in
        // 1000..9999.
        q.bindValue(5, QStringLiteral("+%1 %2 %3").arg(30 + Random.Below(20)).arg(100 + Random.Below(900)).arg(
                           1000 + Random.Below(9000)));
        q.bindValue(6, first.addDays(Random.Below(4000)).toString(Qt::ISODate));
        // (500..519) × 100000 cents, so credit limits range from 500000.00 to 519000.00.
        q.bindValue(7, Money(int64_t(500 + Random.Below(20)) * 100000));
        // Every fourth customer gets a note. The others get a null QString variant, which is
        // stored as NULL.
        q.bindValue(8, id % 4 == 0 ? QVariant(QStringLiteral("Prefers delivery in the morning.\n"
                                                              "Invoices by post, not by mail."))
                                   : QVariant(QMetaType(QMetaType::QString)));
        Check(q, q.exec());
    }
}

std::vector<int64_t> FillProducts(QSqlDatabase& Db, const Counts& N, DemoRandom& Random)
{
    // Indexed by product id; slot 0 stays 0 so that ids 1..Products index directly. FillOrders
    // reads it for line prices.
    std::vector<int64_t> prices(size_t(N.Products) + 1, 0);
    QSqlQuery q(Db);
    Check(q, q.prepare(QStringLiteral("INSERT INTO products VALUES (?, ?, ?, ?, ?, ?, ?, ?)")));
    for (int id = 1; id <= N.Products; ++id) {
        // Prices range from 199 to 40198 cents, that is 1.99 to 401.98.
        prices[size_t(id)] = 199 + Random.Below(40000);
        const QString name = QStringLiteral("%1 %2").arg(Random.Pick(ProductWords), Random.Pick(ProductKinds));
        q.bindValue(0, id);
        q.bindValue(1, name);
        q.bindValue(2, QString::fromLatin1(Random.Pick(Categories)));
        q.bindValue(3, Money(prices[size_t(id)]));
        q.bindValue(4, Random.Below(500));
        // Every eleventh product (ids 11, 22, ...) is discontinued, with no draw.
        q.bindValue(5, id % 11 == 0);
        // Called for its draws as much as its picture: DrawProductPictures later replaces the
        // picture, but the three draws keep the sequence stable.
        q.bindValue(6, ProductPicture(id, Random));
        // Plain notes, later replaced with the RTF description by FillProductNotes.
        q.bindValue(7, QStringLiteral("%1, item %2.\nWeather resistant; two years of warranty.\n"
                                      "Spare parts are kept for ten years.")
                           .arg(name)
                           .arg(1000 + id));
        Check(q, q.exec());
    }
    return prices;
}

// --- Product descriptions in Rich Text Format ---

// The document's header: Arial for the text, Times New Roman for quotes,
// and the colours the descriptions use (1 dark red, 2 blue, 3 green).
const char* const RtfHeader = "{\\rtf1\\ansi\\ansicpg1252\\deff0"
                              "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset0 Times New Roman;}}"
                              "{\\colortbl;\\red160\\green0\\blue0;\\red0\\green70\\blue150;\\red0\\green120\\blue40;}"
                              "\\fs20 ";

// Raw RTF, appended without escaping, so the groups in braces must stay balanced.
const char* const RtfSentences[] = {
    "Every seam is taped and every buckle tested at {\\b minus twenty degrees} before it leaves the workshop.",
    "The finish is {\\i matt} so that it does not glare in the sun, and it is {\\cf3 easy to clean} with water.",
    "Guides of the Alpine Caf\\'e9 club carried it for a whole season and asked for {\\b nothing} to change.",
    "Parts that wear are {\\ul held by screws}, not glue: a spare fits in minutes with the tool that comes with it.",
    "It packs into its own pocket, and the pocket clips to a harness, a rucksack or the frame of a bicycle.",
    "The colours are fast: a year of salt water and sunlight left the test pieces {\\i as bright as new}.",
};

QString ProductDescription(int Id, const QString& Name, const QString& Category)
{
    // Name and Category are inserted unescaped; they come from the word tables, which contain no
    // RTF control characters.
    QString rtf = QString::fromLatin1(RtfHeader);
    // The name as a centred, coloured title; the item number to the right.
    rtf += QStringLiteral("\\pard\\qc\\sa60{\\b\\fs26\\cf2 %1}\\par").arg(Name);
    rtf += QStringLiteral("\\pard\\qj\\sa80 The {\\b %1} belongs to our {\\i %2} range. "
                          "{\\cf1\\b Weather resistant}, with {\\i two years} of warranty; "
                          "spare parts are kept for {\\ul ten years}.\\par")
               .arg(Name, Category.toLower());
    // One description runs on for pages, to show a description continuing.
    const int paragraphs = Id == 2 ? 24 : 1 + Id % 2;
    for (int p = 0; p < paragraphs; ++p) {
        rtf += QStringLiteral("\\pard\\qj\\sa80 ");
        // Numbering appears only when there are more than two paragraphs, which happens only for
        // product 2.
        if (paragraphs > 2)
            rtf += QStringLiteral("{\\b %1.} ").arg(p + 1);
        for (int k = 0; k < 3; ++k)
            rtf += QString::fromLatin1(RtfSentences[(Id + p + k) % std::size(RtfSentences)]) + QLatin1Char(' ');
        rtf += QStringLiteral("\\par");
    }
    if (Id == 2)
        rtf += QStringLiteral("\\pard\\qc\\sa80{\\i\\cf3 End of the long description.}\\par");
    // The final brace closes the group opened by the header's "{\rtf1".
    rtf += QStringLiteral("\\pard\\qr{\\i\\fs18 Item %1}\\par}").arg(1000 + Id);
    return rtf;
}

// Replaces each product's notes by a formatted description (bold, italic,
// underline, colours and alignment), stored as RTF text. It draws no random
// numbers, so the rest of the data stays as it was.
void FillProductNotes(QSqlDatabase& Db)
{
    QSqlQuery read(Db);
    // Rows are read in id order, and the description depends only on the row, so no random numbers
    // are drawn.
    Check(read, read.exec(QStringLiteral("SELECT id, name, category FROM products ORDER BY id")));
    QSqlQuery write(Db);
    Check(write, write.prepare(QStringLiteral("UPDATE products SET notes = ? WHERE id = ?")));
    while (read.next()) {
        const int id = read.value(0).toInt();
        write.bindValue(0, ProductDescription(id, read.value(1).toString(), read.value(2).toString()));
        write.bindValue(1, id);
        Check(write, write.exec());
    }
}

void FillOrders(QSqlDatabase& Db, const Counts& N, const std::vector<int64_t>& Prices, DemoRandom& Random)
{
    QSqlQuery order(Db);
    QSqlQuery line(Db);
    Check(order, order.prepare(QStringLiteral("INSERT INTO orders VALUES (?, ?, ?, ?, ?, ?, ?, ?)")));
    Check(line, line.prepare(QStringLiteral("INSERT INTO order_lines VALUES (?, ?, ?, ?, ?, ?)")));
    const QDate first(2022, 1, 3);
    for (int id = 1; id <= N.Orders; ++id) {
        // Order dates are spread evenly over 730 days: with 3000 orders, order 1 falls on day 0
        // and order 3000 on day 730. The int64_t keeps id × 730 from overflowing for large counts.
        const QDate placed = first.addDays(int64_t(id) * 730 / N.Orders);
        // Each order gets 1 to 6 lines.
        const int lines = 1 + Random.Below(6);
        int64_t total = 0;
        for (int no = 1; no <= lines; ++no) {
            const int product = 1 + Random.Below(N.Products);
            const int quantity = 1 + Random.Below(12);
            // One draw in four gives a discount of 5, 10 or 15; only then is the second draw made,
            // so the number of draws per line varies.
            const int discount = Random.Below(4) == 0 ? 5 * (1 + Random.Below(3)) : 0;
            // Each line total is truncated separately: price 1999, quantity 3 and discount 10 give
            // 1999 × 3 × 90 / 100 = 5397.
            total += Prices[size_t(product)] * quantity * (100 - discount) / 100;
            line.bindValue(0, id);
            line.bindValue(1, no);
            line.bindValue(2, product);
            line.bindValue(3, quantity);
            line.bindValue(4, Money(Prices[size_t(product)]));
            // Written as "10.00" to match the DECIMAL(5,2) column.
            line.bindValue(5, QStringLiteral("%1.00").arg(discount));
            Check(line, line.exec());
        }
        // Nine orders in ten are shipped. An unshipped order gets a NULL ship_date and is never
        // paid.
        const bool shipped = Random.Below(10) != 0;
        order.bindValue(0, id);
        // The customer is drawn after the lines, so it depends on how many draws the lines used.
        order.bindValue(1, 1 + Random.Below(N.Customers));
        order.bindValue(2, placed.toString(Qt::ISODate));
        order.bindValue(3, shipped ? QVariant(placed.addDays(1 + Random.Below(9)).toString(Qt::ISODate))
                                   : QVariant(QMetaType(QMetaType::QString)));
        order.bindValue(4, QString::fromLatin1(Random.Pick(Shippers)));
        // Because of the short-circuit, an unshipped order uses no draw here; a shipped one is
        // paid four times in five.
        order.bindValue(5, shipped && Random.Below(5) != 0);
        order.bindValue(6, Money(total));
        // Every 25th order gets a delivery note; the rest get NULL.
        order.bindValue(7, id % 25 == 0 ? QVariant(QStringLiteral("Call before delivery."))
                                        : QVariant(QMetaType(QMetaType::QString)));
        Check(order, order.exec());
    }
}

// Returns false when Argument is a different flag, so the caller can try the next one. A missing
// value is empty, toInt fails, and it throws; "--orders 0" throws too.
bool ReadCount(const char* Flag, const QString& Argument, const QString& Value, int& Target)
{
    if (Argument != QLatin1String(Flag))
        return false;
    bool ok = false;
    Target = Value.toInt(&ok);
    if (!ok || Target < 1)
        throw std::runtime_error(std::string(Flag) + " needs a positive number");
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    ivo::TApplication::Initialize(argc, argv);
    // mid(1) drops the program name, so args[0] is the database file.
    const QStringList args = QCoreApplication::arguments().mid(1);
    try {
        if (args.isEmpty() || args[0].startsWith(QLatin1Char('-')))
            throw std::runtime_error("usage: ivo-demo-db FILE [--customers N] [--products N] [--orders N]");
        Counts n;
        // Flags are read in pairs: flag at i, value at i + 1.
        for (int i = 1; i < args.size(); i += 2) {
            const QString value = i + 1 < args.size() ? args[i + 1] : QString();
            if (!ReadCount("--customers", args[i], value, n.Customers) &&
                !ReadCount("--products", args[i], value, n.Products) &&
                !ReadCount("--orders", args[i], value, n.Orders))
                throw std::runtime_error("unknown argument " + args[i].toStdString());
        }
        const QString file = args[0];
        // An existing file is removed first, since CREATE TABLE would fail on the tables already
        // in it.
        if (QFile::exists(file) && !QFile::remove(file))
            throw std::runtime_error("cannot replace " + file.toStdString());
        {
            // The database handle lives in this block so that it is destroyed before
            // removeDatabase is called.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo"));
            db.setDatabaseName(file);
            if (!db.open())
                throw std::runtime_error(db.lastError().text().toStdString());
            // A fixed seed means the same counts always give the same data.
            DemoRandom random(20240611);
            // Everything runs in one transaction. If a step throws, COMMIT is never reached.
            Exec(db, "BEGIN");
            CreateTables(db);
            // This order is required: the draws follow customers, then products, then orders, and
            // FillOrders needs the prices that FillProducts returns.
            FillCustomers(db, n, random);
            const std::vector<int64_t> prices = FillProducts(db, n, random);
            // Both picture and notes passes use no random numbers, so they do not change the
            // orders that follow.
            DrawProductPictures(db);
            FillProductNotes(db);
            FillOrders(db, n, prices, random);
            Exec(db, "COMMIT");
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("demo"));
        std::printf("Built %s: %d customers, %d products, %d orders.\n", qPrintable(file), n.Customers,
                    n.Products, n.Orders);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ivo-demo-db: %s\n", e.what());
        // Status 1 covers usage errors, bad counts and database failures alike.
        return 1;
    }
}
