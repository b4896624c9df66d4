#pragma once

// Plain data from a report run: the values the detail band's labels print,
// one CSV row per printed detail band, under a header row of the columns'
// captions, so that the file loads into a spreadsheet or a database.
//
// A page file keeps drawings, not bands, so the rows are taken while the
// report runs: the collector listens to the detail band's OnAfterPrint (and
// calls the handler that was there). The columns are the detail band's
// variable and total labels from left to right. Each one's caption is a text
// label of the page header, the report header or a group header that stands
// over it (at least half of the narrower of the two over the other) and over
// no other label of the detail band — a title across several columns names
// none of them; of several, the one whose span matches the column's best
// (the most shared of the two spans' union). A column without one is named
// by the data field its variable reads, else by its variable's or total's
// name; a name met again gets "_2", "_3", ....
//
// Values are data: numbers with a point for decimals and no grouping, as
// many decimals as the label's format shows (every one the value has when
// the format fixes none); dates and times in ISO 8601 (2024-03-05,
// 2024-03-05T14:30:00, 14:30:00); a null value is an empty field; text as
// the label prints it.
//
// The file is UTF-8 without a byte-order mark, fields are separated by
// commas and quoted per RFC 4180 (a field holding a comma, a quote, a line
// break or leading or trailing spaces is put in quotes, its quotes doubled),
// and lines end in CR LF.

#include "engine/kelrep.h"

#include <QString>
#include <QStringList>

#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

class TKelCsvCollector {
public:
    // Listens to Page's detail band until destroyed. Raises EInvalidOperation
    // when the page has no detail band.
    explicit TKelCsvCollector(TKelPage& Page);
    ~TKelCsvCollector();
    TKelCsvCollector(const TKelCsvCollector&) = delete;
    TKelCsvCollector& operator=(const TKelCsvCollector&) = delete;

    const QStringList& Header() const { return FHeader; }
    const std::vector<QStringList>& Rows() const { return FRows; }
    // The header and the rows as CSV text.
    QString Text() const;
    // Writes Text to FileName in UTF-8; an existing file is replaced only
    // when the new one is whole. Raises EFCreateError naming the file.
    void SaveToFile(const QString& FileName) const;

private:
    void TakeRow();

    TKelPage& FPage;
    TKelBand& FBand;
    TKelBandPrintEvent FFormAfterPrint;
    std::vector<TKelLabel*> FColumns;
    QStringList FHeader;
    std::vector<QStringList> FRows;
    int FPass = -1;
};

// One CSV field quoted as RFC 4180 asks.
QString KelCsvField(const QString& Value);

}  // namespace ivo
#pragma GCC visibility pop
