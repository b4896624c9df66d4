/*
 * Records, loads and saves page files: a header, a printer setup, user data, a page index and a
 * table of fonts, pens and brushes, followed by a stream of typed records that the page index
 * splits into pages. Recording runs BeginDoc, then drawing calls that each build one record in
 * FRecord and append it through FlushRecord, then NewPage at each page break, then EndDoc, which
 * writes the file as a temporary copy renamed over the target. Fonts, pens and brushes are stored
 * once each in the object table and found by their stored bytes; rich-text documents are also
 * stored once and drawn by their stream offset. FinishedPage packs a finished page into a parcel,
 * and another file that receives it holds that one page plus the object entries sent so far.
 * Reading goes through a per-page window and a failure flag that stays set, and saving rewrites
 * older or partial files in the current encodings when that is needed.
 */
#include "output/ivofile.h"

#include "host/application.h"
#include "host/images.h"
#include "host/sysutils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace ivo {

// --- TIvoFile ---

TIvoFile::TIvoFile() : FIvoPrinterSetup(std::make_unique<TIvoPrinterSetup>()) {}

TIvoFile::~TIvoFile()
{
    // Clear is virtual; by now only this class's part is left, so free the
    // base's own things directly.
    TIvoFile::Clear();
}

// Drops the record stream and frees the page positions, which the list holds as raw pointers owned
// by this file; the printer setup is kept.
void TIvoFile::Clear()
{
    FStream.reset();
    for (int i = 0; i < FPages.Count(); ++i)
        delete static_cast<TIvoPagePosition*>(FPages.Items(i));
    FPages.Clear();
}

// Page positions are byte offsets into the record stream, one per page in order; the first AddPage
// after a clear is page 1.
void TIvoFile::AddPage(int32_t Pos)
{
    auto* position = new TIvoPagePosition;
    position->Pos = Pos;
    FPages.Add(position);
}

void TIvoFile::MakeStream()
{
    FStream = std::make_unique<TIvoStream>();
}

// Page is 1-based, so page 1 is entry 0. There is no range check here.
int32_t TIvoFile::PagePos(int Page) const
{
    return static_cast<const TIvoPagePosition*>(FPages.Items(Page - 1))->Pos;
}

// --- Application record types ---

namespace {

std::vector<TIvoRecType>& RecordTypes()
{
    // One list for the whole process, made on first use. Codes are kept in registration order, and
    // the search returns the first match, so a code registered twice is found with its first
    // handler.
    static std::vector<TIvoRecType> types;
    return types;
}

// A file name for the temporary copy written beside Target.
QString TempFileBeside(const QString& Target)
{
    const QFileInfo info(Target);
    // The temporary name is the target's name with a leading dot and the six-character suffix
    // mkstemp fills in, and it sits in the target's own directory. That keeps the later rename on
    // one file system, so the rename replaces the file in a single step.
    QByteArray pattern = QFile::encodeName(info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    // mkstemp creates and opens the file and fills in XXXXXX inside pattern's own bytes, which is
    // why the name is taken back from pattern.
    const int fd = ::mkstemp(pattern.data());
    // If the file cannot be made, a create error for the target is thrown before anything is
    // written.
    if (fd < 0)
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\": no temporary file can be made beside it")
                                .arg(Target));
    // The copy becomes the file: give it the permissions a new file gets,
    // not the private ones of a temporary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    // By here the copy has mode 0666 less the process's umask, which is read by setting it to 0
    // and putting it straight back. The descriptor is closed and only the name is returned; the
    // caller opens the file again to write it.
    return QFile::decodeName(pattern);
}

}  // namespace

void IvoAddRecordType(int16_t Code, TIvoRecordPrintEvent Proc)
{
    RecordTypes().push_back(TIvoRecType{Code, std::move(Proc)});
}

// Built-in codes are never looked up, so a handler registered for one of them is never returned.
const TIvoRecType* IvoFindRecordType(int Code)
{
    if (IvoIsBuiltInRecordType(Code))
        return nullptr;
    for (const TIvoRecType& type : RecordTypes())
        if (type.RecordType == Code)
            return &type;
    return nullptr;
}

// --- TIvoFieldWriter / TIvoFieldReader ---

void TIvoFieldWriter::operator()(const TRect& R)
{
    // A rectangle is four SmallInts in the order Left, Top, Right, Bottom, and each coordinate
    // keeps only its low 16 bits.
    W.SmallInt(int16_t(R.Left));
    W.SmallInt(int16_t(R.Top));
    W.SmallInt(int16_t(R.Right));
    W.SmallInt(int16_t(R.Bottom));
}

void TIvoFieldWriter::operator()(const QString& Text)
{
    // A string's length field counts bytes, twice its UTF-16 length: "Ab" stores 4 and then four
    // bytes. A TIvoChars field counts characters instead, and ReadString and the chars reader each
    // expect their own form.
    W.LongInt(int32_t(Text.size() * 2));
    W.Bytes(Text.constData(), Text.size() * 2);
}

void TIvoFieldWriter::operator()(const TIvoChars& Chars)
{
    // This length counts characters, not bytes: "Ab" stores 2 and then four bytes of UTF-16.
    W.LongInt(int32_t(Chars.Text.size()));
    W.Bytes(Chars.Text.constData(), Chars.Text.size() * 2);
}

void TIvoFieldWriter::operator()(const TIvoDataBlock& Block)
{
    // A data block is a LongInt byte count followed by the bytes, so an empty block is just a zero
    // count.
    W.LongInt(int32_t(Block.Data.size()));
    W.Bytes(Block.Data.constData(), Block.Data.size());
}

void TIvoFieldWriter::operator()(const TIvoPointList& List)
{
    // The point count is a SmallInt, which is why PolyDrawType refuses more than 32767 points.
    // Each point then takes eight bytes, X and Y as LongInts.
    W.SmallInt(int16_t(List.Points.size()));
    for (const TPoint& p : List.Points) {
        W.LongInt(p.X);
        W.LongInt(p.Y);
    }
}

void TIvoFieldReader::operator()(TIvoChars& Chars)
{
    // A failed read, or a count of zero or less, leaves Chars as it was and does not mark the read
    // as failed.
    const int32_t count = F.ReadLongInt();
    if (F.ReadFailed() || count <= 0)
        return;
    // From version 5 the characters are UTF-16, two bytes each. Before that they are one ANSI byte
    // each, converted by IvoAnsiToString.
    const bool wide = F.Version() >= 5.0f;
    // The size is checked before anything is allocated, so a damaged count cannot make a buffer
    // larger than the bytes left. For example, a count of 1000 in a version-5 file needs 2000
    // bytes and fails when only 1500 remain.
    if (int64_t(count) * (wide ? 2 : 1) > F.Remaining()) {
        F.FReadFailed = true;
        return;
    }
    if (wide) {
        QString text(count, Qt::Uninitialized);
        F.ReadBytes(text.data(), int64_t(count) * 2);
        Chars.Text = text;
    } else {
        QByteArray ansi(count, Qt::Uninitialized);
        F.ReadBytes(ansi.data(), count);
        Chars.Text = IvoAnsiToString(ansi.constData(), count);
    }
}

void TIvoFieldReader::operator()(TIvoDataBlock& Block)
{
    // Works like the chars reader: a size of zero or less leaves Block untouched, and a size past
    // the remaining bytes marks the read as failed before anything is allocated.
    const int32_t size = F.ReadLongInt();
    if (F.ReadFailed() || size <= 0)
        return;
    if (size > F.Remaining()) {
        F.FReadFailed = true;
        return;
    }
    Block.Data.resize(size);
    F.ReadBytes(Block.Data.data(), size);
}

void TIvoFieldReader::operator()(TIvoPointList& List)
{
    // Unlike the chars reader, a negative count here marks the read as failed. Eight bytes per
    // point must remain, so 100 points need 800 bytes.
    const int16_t count = F.ReadSmallInt();
    if (F.ReadFailed())
        return;
    if (count < 0 || int64_t(count) * 8 > F.Remaining()) {
        F.FReadFailed = true;
        return;
    }
    List.Points.resize(size_t(count));
    for (TPoint& p : List.Points) {
        p.X = F.ReadLongInt();
        p.Y = F.ReadLongInt();
    }
}

void TIvoFieldReader::operator()(TIvoSetupBlock& Block)
{
    // Items is the length's own four bytes, in native byte order, followed by the body. A negative
    // length gives Items of just those four bytes and reads nothing more.
    const int32_t length = F.ReadLongInt();
    if (F.ReadFailed())
        return;
    if (length > F.Remaining()) {
        F.FReadFailed = true;
        return;
    }
    Block.Items.resize(4 + std::max(0, length));
    std::memcpy(Block.Items.data(), &length, 4);
    if (length > 0)
        F.ReadBytes(Block.Items.data() + 4, length);
}

// Files of version 1.0 or older have no full-rectangle field, so the drawn rectangle is used for
// it and nothing is read.
void TIvoFieldReader::FullRect(const char*, TRect& Full, const TRect& Rect)
{
    if (F.Version() <= 1.0f)
        Full = Rect;
    else
        Full = F.ReadRect();
}

// --- TIvoIvoFile: life ---

namespace {

// Serials are unique in the process, so that a file made where another one
// was destroyed never passes for it.
uint64_t NewObjectTableSerial()
{
    // The counter starts at 0, so the first serial handed out is 1. It is atomic, so files made on
    // different threads still get distinct serials.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

}  // namespace

// New files start at the screen's resolution, stored as 16-bit pixels per inch.
TIvoIvoFile::TIvoIvoFile() : FObjectTableSerial(NewObjectTableSerial()), FUserStream(std::make_unique<TMemoryStream>())
{
    const int ppi = TApplication::ScreenPixelsPerInch();
    IvoFileInfo.PixelsPerInchX = uint16_t(ppi);
    IvoFileInfo.PixelsPerInchY = uint16_t(ppi);
}

TIvoIvoFile::~TIvoIvoFile()
{
    TIvoIvoFile::Clear();
}

// Returns the file to its empty state. The base drops the stream and page index, every selection
// index goes to -1 (no entry), the object table and its lookup index are emptied, and a new serial
// marks the emptied table as a different one.
void TIvoIvoFile::Clear()
{
    TIvoFile::Clear();
    FCurrFont = FCurrPen = FCurrBrush = -1;
    FPrevFont = FPrevPen = FPrevBrush = -1;
    FLastFont = FLastPen = FLastBrush = -1;
    ForgetDeviceState();
    FObjects.clear();
    FObjectTableSerial = NewObjectTableSerial();
    FObjectIndex.clear();
    FUserStream->Clear();
    FPageRecords.clear();
    FCapturingPage = false;
    FFinishedRecords.clear();
    FFinishedCaptured = false;
    ForgetRichTextDocuments();
}

// Drops every way of finding a stored rich-text document: the digest index, the cached last
// document, the lists of the page being captured and of the finished page, the documents received
// in a parcel, and FPlayedRichTexts.
void TIvoIvoFile::ForgetRichTextDocuments()
{
    FDocumentIndex.clear();
    FLastDocument.clear();
    FLastDocumentOffset = -1;
    FPageDocuments.clear();
    FFinishedDocuments.clear();
    FReceivedDocuments.clear();
    FPlayedRichTexts.clear();
}

// Copies Value's content into the user stream. WriteHead writes it after the printer setup and
// ReadFile reads it back.
void TIvoIvoFile::SetUserStream(TStream& Value)
{
    FUserStream->LoadFromStream(Value);
}

// The setup's width times the horizontal resolution, rounded: a Width of 8.5 at 300 pixels per
// inch gives 2550.
int TIvoIvoFile::PageWidth() const
{
    return int(Round(PixelsPerInchX() * FIvoPrinterSetup->Width()));
}

int TIvoIvoFile::PageHeight() const
{
    return int(Round(PixelsPerInchY() * FIvoPrinterSetup->Length()));
}

// --- Recording ---

void TIvoIvoFile::FlushRecord()
{
    // Every record passes through FRecord and this function. Without a stream, which BeginDoc or
    // loading makes, nothing can be recorded.
    if (!FStream)
        throw EInvalidOperation(QStringLiteral("The page file has no record stream: call BeginDoc before recording"));
    FStream->WriteBuffer(FRecord.constData(), FRecord.size());
    // While a page is being captured, its bytes are also kept aside, so FinishedPage can hand the
    // page over without reading the stream back.
    if (FCapturingPage)
        FPageRecords.append(FRecord);
}

void TIvoIvoFile::StartPageCapture()
{
    FPageRecords.clear();
    FPageDocuments.clear();
    // Capturing costs a copy of every record, so it is on only while OnPageFinished is set.
    FCapturingPage = bool(OnPageFinished);
}

void TIvoIvoFile::EndPageCapture()
{
    // The previous finished page's capture is dropped even if no one took it. The swap moves the
    // buffers without copying them.
    FFinishedRecords.clear();
    FFinishedDocuments.clear();
    if (FCapturingPage) {
        FFinishedRecords.swap(FPageRecords);
        FFinishedDocuments.swap(FPageDocuments);
    }
    FFinishedCaptured = FCapturingPage;
    // PageCount here is the page that just ended, because NewPage adds the next page's position
    // only after this call, and EndDoc never adds one.
    FFinishedPage = PageCount();
    FCapturingPage = false;
}

void TIvoIvoFile::BeginDoc()
{
    // Starts a recording. Any earlier recording or loaded content is cleared first; then page 1
    // begins at offset 0 with a printer setup record and a page-start record.
    FPercentDone = 0;
    IvoFileHeader = TIvoFileHeader{};
    // HeaderLen stays 0 until WriteHead fills it in.
    IvoFileHeader.HeaderLen = 0;
    if (FStream || !FObjects.empty())
        Clear();
    MakeStream();
    // A copy of the setup as it is when recording starts. EndDoc writes the file's header with it,
    // or makes it the current setup again when no file is created.
    FIvoStartPrinterSetup = std::make_unique<TIvoPrinterSetup>();
    FIvoStartPrinterSetup->Assign(FIvoPrinterSetup.get());
    AddPage(0);
    StartPageCapture();
    WritePrinterSetup(*FIvoPrinterSetup);
    WriteRecord(TIvoRecPageStart{});
    FRunning = true;
}

void TIvoIvoFile::NewPage()
{
    if (!FRunning)
        throw EInvalidOperation(QStringLiteral("The page file is not recording: NewPage before BeginDoc"));
    // The current page is ended and captured before the new page's offset is taken, so that offset
    // is where the next record will go.
    WriteRecord(TIvoRecPageEnd{});
    EndPageCapture();
    AddPage(int32_t(FStream->Position()));
    StartPageCapture();
    // Each page starts with its own printer setup record, so GetPagePrinterInfo can read any
    // page's setup from that page's first record.
    WritePrinterSetup(*FIvoPrinterSetup);
    WriteRecord(TIvoRecPageStart{});
    // The current font, pen and brush are selected again on every new page, so a page played on
    // its own draws with the same objects. A value of -1 means nothing of that kind is selected
    // yet.
    for (int32_t current : {FCurrFont, FCurrPen, FCurrBrush})
        if (current != -1)
            SelectObjectRecord(current);
    // The finished page is the one before the page just added: after page 1 ends, PageCount is 2
    // and the handler gets 1.
    if (OnPageFinished)
        OnPageFinished(*this, PageCount() - 1);
}

void TIvoIvoFile::EndDoc()
{
    if (!FRunning)
        throw EInvalidOperation(QStringLiteral("The page file is not recording: EndDoc before BeginDoc"));
    // The last page ends like any other, but the handler gets PageCount itself because no new page
    // follows.
    WriteRecord(TIvoRecPageEnd{});
    EndPageCapture();
    if (OnPageFinished)
        OnPageFinished(*this, PageCount());
    IvoFileInfo.Pages = PageCount();
    IvoFileInfo.Objects = uint16_t(FObjects.size());
    IvoFileHeader.Description = FDescription.left(IvoDescriptionLength);
    // Whatever happens to the disk file, the recording is finished.
    FRunning = false;
    FPercentDone = 100;
    // The start setup is taken out of its member in every case. When a file is created, the
    // current setup stays as it was when recording ended.
    std::unique_ptr<TIvoPrinterSetup> start = std::move(FIvoStartPrinterSetup);
    if (FCreateFile)
        WriteFileTo(FFileName, start ? *start : *FIvoPrinterSetup);
    else if (start)
        FIvoPrinterSetup->Assign(start.get());
}

namespace {

// The documents a page's rich-text records draw.
struct TDocumentReferences {
    std::vector<int32_t> Offsets;

    template <class R>
    void operator()(const R&)
    {
    }
    // Offsets are kept in the order in which the page first draws each document, and each offset
    // appears only once.
    void operator()(const TIvoRecRtfDrawDocument& R)
    {
        if (std::find(Offsets.begin(), Offsets.end(), R.Document) == Offsets.end())
            Offsets.push_back(R.Document);
    }
    // Records of application types carry no document reference that the visitor could see.
    void Unknown(int) {}
};

}  // namespace

// Packs one page for another file: its records, the documents they draw, and the object-table
// entries from FirstObject on, which the receiving file does not have yet.
TIvoPageParcel TIvoIvoFile::FinishedPage(int Page, int32_t FirstObject)
{
    CheckPageRange(Page, Page);
    TIvoPageParcel parcel;
    parcel.Page = Page;
    // The captured copy serves only the page that just finished, and only once. Any other page, or
    // a second request for the same page, is read back from the stream.
    if (Page == FFinishedPage && FFinishedCaptured) {
        // Handed over, not shared: the parcel goes to another thread. The
        // documents' bytes are shared, and no one writes to them.
        parcel.Records = std::move(FFinishedRecords);
        FFinishedRecords = QByteArray();
        parcel.Documents = std::move(FFinishedDocuments);
        FFinishedDocuments.clear();
        FFinishedCaptured = false;
    } else {
        TDocumentReferences references;
        // A page's documents may be stored on earlier pages, so they are found by visiting the
        // page's records and then fetched by offset.
        VisitPage(Page, references);
        for (const int32_t offset : references.Offsets)
            parcel.Documents.emplace_back(offset, RichTextDocument(offset));
        const int64_t start = PagePos(Page);
        // A page runs to the next page's position, or to the stream's end for the last page. With
        // positions 0, 700 and 1500 in a 2000-byte stream, page 3 is bytes 1500 to 2000.
        const int64_t end = Page < PageCount() ? PagePos(Page + 1) : FStream->Size();
        parcel.Records.resize(qsizetype(end - start));
        // The stream position is put back afterwards, so a recording in progress goes on writing
        // where it was.
        const int64_t saved = FStream->Position();
        FStream->SetPosition(start);
        FStream->ReadBuffer(parcel.Records.data(), end - start);
        FStream->SetPosition(saved);
    }
    // FirstObject is clamped to the table: a value past its end sends no entries, and a negative
    // value sends them all. With 13 entries and FirstObject 10, entries 10 to 12 are sent.
    parcel.FirstObject = std::clamp<int32_t>(FirstObject, 0, int32_t(FObjects.size()));
    for (size_t i = size_t(parcel.FirstObject); i < FObjects.size(); ++i) {
        const TIvoIvoFileObject& entry = *FObjects[i];
        parcel.Objects.push_back({entry.ObjectType, entry.LogPen, entry.LogBrush, entry.LogFont});
    }
    return parcel;
}

void TIvoIvoFile::ReceiveFrom(const TIvoIvoFile& Recording)
{
    // Takes the header, file info, printer info, description and setup of the recording whose
    // pages will follow, but none of its records or objects.
    IvoFileHeader = Recording.IvoFileHeader;
    IvoFileInfo = Recording.IvoFileInfo;
    IvoFilePrinterInfo = Recording.IvoFilePrinterInfo;
    FDescription = Recording.FDescription;
    FIvoPrinterSetup->Assign(Recording.FIvoPrinterSetup.get());
    // Documents are known by their offsets in the recording: those of
    // another recording are other documents.
    ForgetRichTextDocuments();
}

void TIvoIvoFile::ReceivePage(const TIvoPageParcel& Parcel)
{
    // Entries must arrive without a gap: the parcel starts at FirstObject, and this table must
    // already hold every entry before that.
    if (Parcel.FirstObject > int32_t(FObjects.size()))
        throw EInvalidOperation(QStringLiteral("Page %1 brings object table entries from %2 on, but the page file "
                                               "has %3")
                                    .arg(Parcel.Page)
                                    .arg(Parcel.FirstObject)
                                    .arg(FObjects.size()));
    // Entries already held are skipped. With 12 entries here and a parcel of 5 starting at entry
    // 10, the loop starts at the parcel's third entry and adds 3, making 15, so the numbers in
    // select-object records match on both sides.
    for (size_t i = FObjects.size() - size_t(Parcel.FirstObject); i < Parcel.Objects.size(); ++i) {
        const TIvoPageParcel::TObject& description = Parcel.Objects[i];
        auto entry = std::make_unique<TIvoIvoFileObject>();
        entry->ObjectType = description.ObjectType;
        entry->LogPen = description.LogPen;
        entry->LogBrush = description.LogBrush;
        entry->LogFont = description.LogFont;
        FObjects.push_back(std::move(entry));
    }
    // The parcel's documents replace those of the previous page, and RichTextDocument looks here
    // before it looks in the stream.
    FReceivedDocuments = Parcel.Documents;
    if (!FStream)
        MakeStream();
    // The stream now holds this page alone, and the page index holds one page at offset 0, so page
    // 1 is always the page received last.
    FStream->Clear();
    FStream->WriteBuffer(Parcel.Records.constData(), Parcel.Records.size());
    FStream->SetPosition(0);
    for (int i = 0; i < FPages.Count(); ++i)
        delete static_cast<TIvoPagePosition*>(FPages.Items(i));
    FPages.Clear();
    AddPage(0);
}

namespace {

// Whether entry Number of the cache holds exactly this description. Labels
// select their font, pen and brush before every text they print, nearly
// always the ones selected already; this test spares those selections the
// search of the cache (an equal description is an equal stored form, whose
// one entry is this one).
template <class Description>
bool EntryHolds(const std::vector<std::unique_ptr<TIvoIvoFileObject>>& Objects, int32_t Number,
                TIvoIvoFileObjectTypes Kind, Description TIvoIvoFileObject::*Member, const Description& Wanted)
{
    // Numbers outside the table never match, and that includes -1 for nothing selected.
    if (Number < 0 || size_t(Number) >= Objects.size())
        return false;
    const TIvoIvoFileObject& entry = *Objects[size_t(Number)];
    return entry.ObjectType == Kind && entry.*Member == Wanted;
}

// Makes Current the entry that holds Wanted: Current itself, else Previous
// (swapping the two), else the one FindOrAdd gives.
template <class Description, class FindOrAdd>
void SelectEntry(const std::vector<std::unique_ptr<TIvoIvoFileObject>>& Objects, int32_t& Current,
                 int32_t& Previous, TIvoIvoFileObjectTypes Kind, Description TIvoIvoFileObject::*Member,
                 const Description& Wanted, FindOrAdd&& Find)
{
    // Example: font A is current and B is previous. Selecting B swaps the two without a search, so
    // text that alternates between two fonts never reaches Find. Selecting a third font C makes A
    // previous and C current.
    if (EntryHolds(Objects, Current, Kind, Member, Wanted))
        return;
    const int32_t found = EntryHolds(Objects, Previous, Kind, Member, Wanted) ? Previous : Find();
    Previous = Current;
    Current = found;
}

}  // namespace

namespace {

// The kind of entry Number, aotNone outside the table. Every label's
// selections ask for it, so it is a function of this file's own, which the
// compiler inlines (an exported member would be called).
inline TIvoIvoFileObjectTypes EntryKind(const std::vector<std::unique_ptr<TIvoIvoFileObject>>& Objects,
                                        int32_t Number)
{
    return Number >= 0 && size_t(Number) < Objects.size() ? Objects[size_t(Number)]->ObjectType : aotNone;
}

}  // namespace

void TIvoIvoFile::NoteSelection(int32_t Number)
{
    // Notes Number as the selected entry of its kind in FSelectedSinceDrawing, which
    // SelectObjectRecord checks. Numbers outside the table are not noted.
    if (const TIvoIvoFileObjectTypes kind = EntryKind(FObjects, Number); kind != aotNone)
        FSelectedSinceDrawing[kind] = Number;
}

void TIvoIvoFile::SelectObjectRecord(int32_t Number)
{
    const TIvoIvoFileObjectTypes kind = EntryKind(FObjects, Number);
    // A select record is skipped when its entry is already noted as selected for its kind.
    // Anything else is written, including numbers outside the table.
    if (kind != aotNone && FSelectedSinceDrawing[kind] == Number)
        return;
    WriteRecord(TIvoRecSelectObject{int16_t(Number)});
}


int32_t TIvoIvoFile::FindOrAddObject(TIvoIvoFileObjectTypes Kind, const TIvoLogFont* Font,
                                      const TIvoLogPen* Pen, const TIvoLogBrush* Brush)
{
    // Equal descriptions are equal stored bytes (fonts: the 18 attribute
    // bytes and the name), so the stored form is the key.
    QByteArray key;
    // The key is the kind byte followed by the descriptions' stored bytes, so a pen and a brush
    // whose bytes happen to be equal still get different keys.
    TIvoByteWriter w(key);
    w.Byte(Kind);
    if (Font)
        w.LogFont(*Font);
    if (Pen)
        w.LogPen(*Pen);
    if (Brush)
        w.LogBrush(*Brush);
    // A description that is already stored reuses its entry, so the table never holds two equal
    // entries.
    if (const auto found = FObjectIndex.constFind(key); found != FObjectIndex.constEnd())
        return found.value();
    // Select-object records carry the number as a SmallInt.
    if (FObjects.size() >= 32768)
        throw EInvalidOperation(
            QStringLiteral("A page file holds at most 32768 different fonts, pens and brushes"));
    auto entry = std::make_unique<TIvoIvoFileObject>();
    entry->ObjectType = Kind;
    if (Font)
        entry->LogFont = *Font;
    if (Pen)
        entry->LogPen = *Pen;
    if (Brush)
        entry->LogBrush = *Brush;
    FObjects.push_back(std::move(entry));
    // Entries are numbered by their place in the table, from 0. This number is what select-object
    // records carry and what parcels use to line up tables.
    const int32_t number = int32_t(FObjects.size() - 1);
    FObjectIndex.insert(key, number);
    return number;
}

void TIvoIvoFile::SetFont(const TFont& Font)
{
    SetLogFont(Font, Font.LogFont());
}

namespace {

// Whether Stored is the description SetLogFont makes of Font and LogFont,
// compared in place: labels select the font already selected for nearly
// every text they print, and building a description copies the name.
bool SameName(const QString& Stored, const QString& Name)
{
    // The stored name is most often the font's own string, shared.
    if (Stored.constData() == Name.constData() && Stored.size() == Name.size())
        return true;
    // Otherwise the stored name is compared with the name cut to IvoFaceNameLength, which is how
    // SetLogFont stores it.
    const QStringView name(Name);
    return Stored == name.first(std::min<qsizetype>(name.size(), IvoFaceNameLength));
}

bool Describes(const TIvoLogFont& Stored, const TFont& Font, const TLogFont& LogFont)
{
    // Each field is compared after the same conversions SetLogFont makes (escapement, weight and
    // size cast to 16 bits). That way a font whose stored form equals the current entry is
    // recognised without building its description.
    return Stored.Color == Font.Color() && Stored.Italic == LogFont.lfItalic
           && Stored.Underline == LogFont.lfUnderline && Stored.StrikeOut == LogFont.lfStrikeOut
           && Stored.Escapement == uint16_t(LogFont.lfEscapement) && Stored.Weight == uint16_t(LogFont.lfWeight)
           && Stored.CharSet == LogFont.lfCharSet && Stored.OutPrecision == LogFont.lfOutPrecision
           && Stored.ClipPrecision == LogFont.lfClipPrecision && Stored.Quality == LogFont.lfQuality
           && Stored.PitchAndFamily == LogFont.lfPitchAndFamily && Stored.Size == uint16_t(Font.Size())
           && SameName(Stored.Name, Font.Name());
}

}  // namespace

void TIvoIvoFile::SetLogFont(const TFont& Font, const TLogFont& LogFont)
{
    // Fast path: the current entry already describes this font, so no description is built and the
    // name is not copied.
    if (EntryKind(FObjects, FCurrFont) == aotFont && Describes(FObjects[size_t(FCurrFont)]->LogFont, Font, LogFont)) {
        SelectCurrent(aotFont, FCurrFont);
        return;
    }
    TIvoLogFont f;
    f.Color = Font.Color();
    f.Size = uint16_t(Font.Size());
    f.Italic = LogFont.lfItalic;
    f.Underline = LogFont.lfUnderline;
    f.StrikeOut = LogFont.lfStrikeOut;
    f.Escapement = uint16_t(LogFont.lfEscapement);
    f.Weight = uint16_t(LogFont.lfWeight);
    f.CharSet = LogFont.lfCharSet;
    f.OutPrecision = LogFont.lfOutPrecision;
    f.ClipPrecision = LogFont.lfClipPrecision;
    f.Quality = LogFont.lfQuality;
    f.PitchAndFamily = LogFont.lfPitchAndFamily;
    // Names longer than IvoFaceNameLength are cut, so two fonts that differ only beyond that
    // length share one entry.
    f.Name = Font.Name().left(IvoFaceNameLength);
    // The lambda runs only when neither the current entry nor the previous one holds f.
    SelectEntry(FObjects, FCurrFont, FPrevFont, aotFont, &TIvoIvoFileObject::LogFont, f,
                [&] { return FindOrAddObject(aotFont, &f, nullptr, nullptr); });
    SelectCurrent(aotFont, FCurrFont);
}

void TIvoIvoFile::SetPen(const TPen& Pen)
{
    // Style and mode are narrowed to a byte and the width to 16 bits before the comparison, so the
    // comparison is made on the stored form.
    const TIvoLogPen p{Pen.Color(), uint8_t(Pen.Style()), uint16_t(Pen.Width()), uint8_t(Pen.Mode())};
    SelectEntry(FObjects, FCurrPen, FPrevPen, aotPen, &TIvoIvoFileObject::LogPen, p,
                [&] { return FindOrAddObject(aotPen, nullptr, &p, nullptr); });
    SelectCurrent(aotPen, FCurrPen);
}

void TIvoIvoFile::SetBrush(const TBrush& Brush)
{
    const TIvoLogBrush b{Brush.Color(), uint8_t(Brush.Style())};
    SelectEntry(FObjects, FCurrBrush, FPrevBrush, aotBrush, &TIvoIvoFileObject::LogBrush, b,
                [&] { return FindOrAddObject(aotBrush, nullptr, nullptr, &b); });
    SelectCurrent(aotBrush, FCurrBrush);
}

namespace {

// Records store coordinates as SmallInts; S keeps the int's low 16 bits.
int16_t S(int V) { return int16_t(V); }

QString CharsToString(const char16_t* Text, int Count)
{
    // A null text, or a count of zero or less, records an empty string.
    return Text && Count > 0 ? QString(reinterpret_cast<const QChar*>(Text), Count) : QString();
}

QByteArray WholeStream(TStream& Stream)
{
    // Rewinds first, so the whole stream is taken wherever its position was. The position is not
    // put back afterwards.
    Stream.SetPosition(0);
    return Stream.ReadAll();
}

}  // namespace

void TIvoIvoFile::SetTextAlign(uint16_t Flags)
{
    // Labels set their alignment before every text; most of them the one
    // the text before had.
    if (FTextAlignWritten == Flags)
        return;
    // Written only when Flags differs from FTextAlignWritten.
    WriteRecord(TIvoRecSetTextAlign{Flags});
}
void TIvoIvoFile::Textout(int X, int Y, const QString& Text) { WriteRecord(TIvoRecTextout{S(X), S(Y), Text}); }
void TIvoIvoFile::MoveTo(int X, int Y) { WriteRecord(TIvoRecMoveTo{S(X), S(Y)}); }
void TIvoIvoFile::LineTo(int X, int Y) { WriteRecord(TIvoRecLineTo{S(X), S(Y)}); }

void TIvoIvoFile::PTextout(int X, int Y, const char16_t* Text, int Count)
{
    WriteRecord(TIvoRecPTextout{S(X), S(Y), {CharsToString(Text, Count)}});
}

void TIvoIvoFile::ExtTextout(int X, int Y, uint16_t Options, const TRect& Rect, const char16_t* Text,
                             uint16_t Count)
{
    WriteRecord(TIvoRecExtTextout{S(X), S(Y), Options, Rect, {CharsToString(Text, Count)}});
}

void TIvoIvoFile::TextRect(const TRect& Rect, int X, int Y, const QString& Text)
{
    WriteRecord(TIvoRecTextRect{Rect, S(X), S(Y), Text});
}

void TIvoIvoFile::FillRect(const TRect& Rect) { WriteRecord(TIvoRecFillRect{Rect}); }

void TIvoIvoFile::Rectangle(int X1, int Y1, int X2, int Y2)
{
    WriteRecord(TIvoRecRectangle{S(X1), S(Y1), S(X2), S(Y2)});
}

void TIvoIvoFile::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3)
{
    WriteRecord(TIvoRecRoundRect{S(X1), S(Y1), S(X2), S(Y2), S(X3), S(Y3)});
}

void TIvoIvoFile::Ellipse(int X1, int Y1, int X2, int Y2)
{
    WriteRecord(TIvoRecEllipse{S(X1), S(Y1), S(X2), S(Y2)});
}

namespace {

// The graphic as it saves itself, and the kind Word recorded with it.
QByteArray SavedGraphic(const TGraphic* Graphic, uint16_t& Kind)
{
    // When there is nothing to save, the result is empty bytes and Kind stays as the caller set
    // it; the callers then write no record.
    if (!Graphic || Graphic->Empty())
        return QByteArray();
    TMemoryStream data;
    Graphic->SaveToStream(data);
    // The first matching class wins, tested in the order bitmap, icon, metafile. Any other graphic
    // keeps its saved bytes under IvoGraphicOther.
    if (Graphic->InheritsFrom("TBitmap"))
        Kind = IvoGraphicBitmap;
    else if (Graphic->InheritsFrom("TIcon"))
        Kind = IvoGraphicIcon;
    else if (Graphic->InheritsFrom("TMetafile"))
        Kind = IvoGraphicMetafile;
    else
        Kind = IvoGraphicOther;
    return data.Data();
}

}  // namespace

void TIvoIvoFile::Draw(int X, int Y, const TGraphic* Graphic)
{
    uint16_t kind = IvoGraphicOther;
    const QByteArray data = SavedGraphic(Graphic, kind);
    if (!data.isEmpty())
        WriteRecord(TIvoRecDraw{S(X), S(Y), kind, {data}});
}

void TIvoIvoFile::StretchDraw(const TRect& Rect, const TGraphic* Graphic)
{
    uint16_t kind = IvoGraphicOther;
    const QByteArray data = SavedGraphic(Graphic, kind);
    if (!data.isEmpty())
        WriteRecord(TIvoRecStretchDraw{Rect, kind, {data}});
}

void TIvoIvoFile::DrawBitmap(int X, int Y, TStream* Stream)
{
    // A null or empty stream records nothing. Otherwise the whole stream is stored, from its
    // start.
    if (!Stream || Stream->Size() == 0)
        return;
    WriteRecord(TIvoRecDrawBitmap{S(X), S(Y), {WholeStream(*Stream)}});
}

void TIvoIvoFile::StretchDrawBitmap(const TRect& Rect, TStream* Stream)
{
    if (!Stream || Stream->Size() == 0)
        return;
    WriteRecord(TIvoRecStretchDrawBitmap{Rect, {WholeStream(*Stream)}});
}

void TIvoIvoFile::ShadeRect(const TRect& Rect, TIvoShadePercent Shade) { WriteRecord(TIvoRecShadeRect{Rect, S(Shade)}); }
void TIvoIvoFile::SetBkColor(TColor Color) { WriteRecord(TIvoRecSetBkColor{Color}); }

void TIvoIvoFile::TextJustify(const TRect& Rect, int X, int Y, const QString& Text, bool EndParagraph,
                              const TRect& FullRect)
{
    WriteRecord(TIvoRecTextJustify{Rect, S(X), S(Y), Text, EndParagraph, FullRect});
}

// Returns the stream offset of the document record that holds Bytes, and writes that record the
// first time these bytes are seen. Returns -1 once the stream has grown past what an int32 offset
// can reach.
int32_t TIvoIvoFile::StoreRichTextDocument(const QByteArray& Bytes)
{
    // A label hands over the same bytes for every page of its document.
    if (FLastDocumentOffset >= 0 && Bytes.isSharedWith(FLastDocument))
        return FLastDocumentOffset;
    // Otherwise documents are found by their SHA-256 digest, so equal bytes handed over in
    // different arrays are still stored only once.
    const QByteArray digest = QCryptographicHash::hash(Bytes, QCryptographicHash::Sha256);
    int32_t offset = FDocumentIndex.value(digest, -1);
    if (offset < 0) {
        if (!FStream)
            throw EInvalidOperation(
                QStringLiteral("The page file has no record stream: call BeginDoc before recording"));
        // The offset is where the document record's type starts, which is what RichTextDocument
        // expects to find there.
        const int64_t position = FStream->Position();
        if (position > INT32_MAX)
            return -1;
        offset = int32_t(position);
        WriteRecord(TIvoRecRtfDocument{{Bytes}});
        FDocumentIndex.insert(digest, offset);
    }
    // The last document is remembered both as bytes and as an offset, for the shortcut above and
    // for RichTextDocument.
    FLastDocument = Bytes;
    FLastDocumentOffset = offset;
    return offset;
}

void TIvoIvoFile::RtfDraw(const TRect& Rect, TStream* Stream, int32_t StartPos, int32_t EndPos, bool SetDefFont)
{
    if (!Stream || Stream->Size() == 0)
        return;
    const auto* memory = dynamic_cast<const TMemoryStream*>(Stream);
    // A memory stream gives its data directly; any other stream is read whole from its start.
    const QByteArray bytes = memory ? memory->Data() : WholeStream(*Stream);
    const int32_t document = StoreRichTextDocument(bytes);
    if (document < 0) {
        // Past the offsets' reach the document goes into the record itself.
        TIvoRecRtfDraw record{0, Rect, SetDefFont, StartPos, EndPos, {bytes}};
        // The size counts the bytes after the type: itself (4), the
        // rectangle (8), the flag (1), the positions (8), the block's length
        // (4) and data.
        record.Size = int32_t(25 + record.RichText.Data.size());
        WriteRecord(record);
        return;
    }
    // A page being captured notes each document it draws once, together with its bytes, so a
    // parcel also carries documents that were stored on earlier pages.
    if (FCapturingPage && std::none_of(FPageDocuments.begin(), FPageDocuments.end(),
                                       [&](const auto& Known) { return Known.first == document; }))
        FPageDocuments.emplace_back(document, FLastDocument);
    // Otherwise the draw record refers to the document by its offset and has a fixed size.
    WriteRecord(TIvoRecRtfDrawDocument{TIvoRecRtfDrawDocument::ByteSize, Rect, SetDefFont, StartPos, EndPos, document});
}

// Finds a document's bytes from its offset: first the last stored document, then the documents
// received in a parcel, then the stream. Any mismatch gives empty bytes.
QByteArray TIvoIvoFile::RichTextDocument(int32_t Offset)
{
    if (Offset == FLastDocumentOffset && Offset >= 0)
        return FLastDocument;
    for (const auto& [offset, bytes] : FReceivedDocuments)
        if (offset == Offset)
            return bytes;
    if (!FStream || Offset < 0)
        return QByteArray();
    // Read straight from the stream: a page being played keeps its own
    // copy of its records, and its reading goes on where it was.
    const int64_t saved = FStream->Position();
    QByteArray bytes;
    int16_t type = 0;
    int32_t size = 0;
    FStream->SetPosition(Offset);
    // The offset must start a document record: a type equal to TIvoRecRtfDocument::Type, then a
    // positive LongInt size no larger than the bytes left. A short read of the body clears the
    // result.
    if (FStream->Read(&type, 2) == 2 && type == TIvoRecRtfDocument::Type && FStream->Read(&size, 4) == 4 &&
        size > 0 && size <= FStream->Size() - FStream->Position()) {
        bytes.resize(size);
        if (FStream->Read(bytes.data(), size) != size)
            bytes.clear();
    }
    // The position is restored in every case, including after a failed read.
    FStream->SetPosition(saved);
    return bytes;
}

void TIvoIvoFile::DrawCheckBox(const TRect& Rect, TIvoCheckStyle CheckStyle, TColor Color, int Thickness)
{
    WriteRecord(TIvoRecDrawCheckBox{Rect, S(CheckStyle), Color, S(Thickness)});
}

void TIvoIvoFile::DrawShapeType(TIvoDrawType dt, int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4)
{
    // The record lists the four X coordinates before the four Y coordinates, not in the
    // parameters' pairs.
    WriteRecord(TIvoRecDrawShapeType{S(dt), X1, X2, X3, X4, Y1, Y2, Y3, Y4});
}

void TIvoIvoFile::PolyDrawType(TIvoPolyType pt, const TPoint* Points, int Count)
{
    // Beyond 32767 points, the SmallInt count of a point list could not hold the number.
    if (Count > 32767)
        throw EInvalidOperation(
            QStringLiteral("A polygon or polyline of %1 points cannot be recorded (at most 32767)").arg(Count));
    TIvoRecPolyDrawType record{S(pt), {}};
    // A null or empty point list still writes the record, with a count of zero.
    if (Points && Count > 0)
        record.Points.Points.assign(Points, Points + Count);
    WriteRecord(record);
}

void TIvoIvoFile::Print3of9Barcode(int Left, int Top, int Width, int Height, int NarrowWidth, int WideWidth,
                                   bool Inches, bool Vertical, const QString& BarData)
{
    TIvoRecPrint3of9Barcode record;
    // Every number is narrowed to a SmallInt by S, and the bar data is stored as a string field.
    record.Left = S(Left), record.Top = S(Top), record.Width = S(Width), record.Height = S(Height);
    record.NarrowWidth = S(NarrowWidth), record.WideWidth = S(WideWidth);
    record.Inches = Inches, record.Vertical = Vertical, record.Data = BarData;
    WriteRecord(record);
}

void TIvoIvoFile::Print2of5Barcode(int Left, int Top, int Width, int Height, int NarrowWidth, int WideWidth,
                                   bool Inches, bool Vertical, const QString& BarData)
{
    TIvoRecPrint2of5Barcode record;
    record.Left = S(Left), record.Top = S(Top), record.Width = S(Width), record.Height = S(Height);
    record.NarrowWidth = S(NarrowWidth), record.WideWidth = S(WideWidth);
    record.Inches = Inches, record.Vertical = Vertical, record.Data = BarData;
    WriteRecord(record);
}

void TIvoIvoFile::PrintSymbol(int Symbology, int Size, int Left, int Top, int Width, int Height, int ModuleWidth,
                              bool Inches, bool Vertical, const QString& Data)
{
    TIvoRecPrintSymbol record;
    // Symbology and Size are stored without checks; IvoPrintSymbol checks them through
    // IvoEncodeSymbol when it draws the request.
    record.Symbology = S(Symbology), record.Size = S(Size);
    record.Left = S(Left), record.Top = S(Top), record.Width = S(Width), record.Height = S(Height);
    record.ModuleWidth = S(ModuleWidth), record.Inches = Inches, record.Vertical = Vertical, record.Data = Data;
    WriteRecord(record);
}

// --- Field writers ---

// A field of an application record: the record is not a selection, or not
// one the object cache knows of, so later selections are all written.
template <class T>
void TIvoIvoFile::WriteField(const T& Value)
{
    // FRecord holds one field only. Each call writes its field to the stream at once, so an
    // application record is written as a run of such calls.
    FRecord.resize(0);
    TIvoFieldWriter w(FRecord);
    w(Value);
    FlushRecord();
    ForgetDeviceState();
}

void TIvoIvoFile::WriteType(int16_t Type) { WriteField(Type); }
void TIvoIvoFile::WriteRect(const TRect& Rect) { WriteField(Rect); }
void TIvoIvoFile::WriteWord(uint16_t Value) { WriteField(Value); }
void TIvoIvoFile::WriteSmallInt(int16_t Value) { WriteField(Value); }
void TIvoIvoFile::WriteLongInt(int32_t Value) { WriteField(Value); }
void TIvoIvoFile::WriteString(const QString& Text) { WriteField(Text); }
void TIvoIvoFile::WritePChar(const char16_t* Text, int Count) { WriteField(TIvoChars{CharsToString(Text, Count)}); }
void TIvoIvoFile::WriteStream(TStream& Stream) { WriteField(TIvoDataBlock{WholeStream(Stream)}); }
void TIvoIvoFile::WriteBoolean(bool Value) { WriteField(Value); }
// Unlike the Write functions for single fields, printer info and setup go through WriteRecord as
// whole built-in records.
void TIvoIvoFile::WritePrinterInfo(const TIvoFilePrinterInfo& Info) { WriteRecord(TIvoRecPrinterInfo{Info}); }

void TIvoIvoFile::WritePrinterSetup(const TIvoPrinterSetup& Setup)
{
    WriteRecord(TIvoRecPrinterSetup{{Setup.RecordBody()}});
}

// --- Reading primitives ---

int64_t TIvoIvoFile::Remaining() const
{
    // While a page window is open, the stream's own position lags behind. The bytes left are
    // therefore counted from the window's logical position: FStreamSize less the window start plus
    // the offset within it.
    if (FWindowOpen)
        return std::max<int64_t>(0, FStreamSize - (FWindowStart + FWindowPos));
    return FStream ? std::max<int64_t>(0, FStream->Size() - FStream->Position()) : 0;
}

int64_t TIvoIvoFile::ReadPosition() const
{
    return FWindowOpen ? FWindowStart + FWindowPos : FStream->Position();
}

// Copies one page's bytes into FWindow so that reading a field is a plain copy from memory. The
// stream's position is brought up to date only when the window closes.
void TIvoIvoFile::OpenReadWindow(int Page)
{
    CloseReadWindow();
    const int64_t start = PagePos(Page);
    const int64_t size = FStream->Size();
    const int64_t end = Page < PageCount() ? PagePos(Page + 1) : size;
    // A page index that does not run forwards is read from the stream as
    // it comes.
    if (start < 0 || end <= start || end > size)
        return;
    // For page 2 of three pages at positions 0, 700 and 1500, this copies 800 bytes starting at
    // 700.
    FWindow.resize(qsizetype(end - start));
    FStream->SetPosition(start);
    // A short read leaves the window closed and the stream at the page start, so reading goes on
    // from the stream.
    if (FStream->Read(FWindow.data(), end - start) != end - start) {
        FStream->SetPosition(start);
        return;
    }
    FWindowStart = start;
    FWindowPos = 0;
    // The stream's size is cached for Remaining while the window is open.
    FStreamSize = size;
    FWindowOpen = true;
}

void TIvoIvoFile::CloseReadWindow()
{
    if (!FWindowOpen)
        return;
    FWindowOpen = false;
    // The stream moves to where reading in the window had got, so later reads continue from the
    // stream at the same place.
    FStream->SetPosition(FWindowStart + FWindowPos);
}

bool TIvoIvoFile::ReadBytes(void* Buffer, int64_t Count)
{
    // Fast path: the whole request lies inside the window.
    if (FWindowOpen && !FReadFailed && Count >= 0 && Count <= FWindow.size() - FWindowPos) {
        std::memcpy(Buffer, FWindow.constData() + FWindowPos, size_t(Count));
        FWindowPos += qsizetype(Count);
        return true;
    }
    // A record running past its page's end reads on from the stream.
    CloseReadWindow();
    // FReadFailed stays set: once one read fails, every later read fails until the flag is reset,
    // as GetPagePrinterInfo does. A request for more bytes than remain fails without reading
    // anything.
    if (FReadFailed || !FStream || Count > Remaining() || FStream->Position() < 0) {
        FReadFailed = true;
        return false;
    }
    // A partial read also marks the read as failed.
    if (Count > 0 && FStream->Read(Buffer, Count) != Count) {
        FReadFailed = true;
        return false;
    }
    return true;
}

namespace {

// A field of fixed size from the page's window when it holds the whole
// field: a copy the compiler sees the size of, not a call of ReadBytes.
template <class T>
bool ReadFromWindow(const QByteArray& Window, qsizetype& Position, T& Value)
{
    // When too few bytes are left in the window, the caller falls back to ReadBytes, which closes
    // the window and reads on from the stream.
    if (Window.size() - Position < qsizetype(sizeof(T)))
        return false;
    std::memcpy(&Value, Window.constData() + Position, sizeof(T));
    Position += qsizetype(sizeof(T));
    return true;
}

}  // namespace

// A record type is a SmallInt.
int16_t TIvoIvoFile::ReadType() { return ReadSmallInt(); }

TRect TIvoIvoFile::ReadRect()
{
    int16_t v[4] = {0, 0, 0, 0};
    // A failed read gives an empty rectangle and leaves the failure in FReadFailed.
    if (!(FWindowOpen && !FReadFailed && ReadFromWindow(FWindow, FWindowPos, v)) && !ReadBytes(v, sizeof(v)))
        return TRect{};
    return TRect{v[0], v[1], v[2], v[3]};
}

uint16_t TIvoIvoFile::ReadWord()
{
    uint16_t v = 0;
    if (FWindowOpen && !FReadFailed && ReadFromWindow(FWindow, FWindowPos, v))
        return v;
    // Returns zero when the read fails; the SmallInt and LongInt readers below do the same.
    return ReadBytes(&v, 2) ? v : 0;
}

int16_t TIvoIvoFile::ReadSmallInt()
{
    int16_t v = 0;
    if (FWindowOpen && !FReadFailed && ReadFromWindow(FWindow, FWindowPos, v))
        return v;
    return ReadBytes(&v, 2) ? v : 0;
}

int32_t TIvoIvoFile::ReadLongInt()
{
    int32_t v = 0;
    if (FWindowOpen && !FReadFailed && ReadFromWindow(FWindow, FWindowPos, v))
        return v;
    return ReadBytes(&v, 4) ? v : 0;
}

bool TIvoIvoFile::ReadBoolean()
{
    uint8_t v = 0;
    // Reads one byte, and any nonzero byte is true. ReadBytes serves it from the window or from
    // the stream.
    return ReadBytes(&v, 1) && v != 0;
}

QString TIvoIvoFile::ReadString()
{
    const float version = Version();
    // Version 4 and later store the byte count as a LongInt; older files store it as a SmallInt.
    const int32_t n = version >= 4.0f ? ReadLongInt() : ReadSmallInt();
    if (FReadFailed || n <= 0)
        return QString();
    // n counts bytes: a version-5 string of 3 characters stores 6.
    if (n > Remaining()) {
        FReadFailed = true;
        return QString();
    }
    if (version >= 5.0f) {
        // UTF-16 read straight into a string kept per thread and handed out
        // shared: once the caller has dropped the last one (a record does
        // after it is played), the next is read into the same storage
        // without allocating. An odd last byte is skipped.
        thread_local QString reused;
        QString& text = reused;
        // If this is the only reference, the resize reuses the storage. If a caller still holds
        // the previous string, resize detaches, so that string stays unchanged and the new text
        // gets its own storage.
        text.resize(n / 2);
        char odd = 0;
        // For example, n = 7 reads three characters and then the odd seventh byte, which is
        // dropped.
        if (!ReadBytes(text.data(), int64_t(n / 2) * 2) || (n % 2 != 0 && !ReadBytes(&odd, 1)))
            return QString();
        return text;
    }
    // Files before version 5 store one ANSI byte per character.
    QByteArray bytes(n, Qt::Uninitialized);
    ReadBytes(bytes.data(), n);
    return IvoAnsiToString(bytes.constData(), n);
}

// Copies at most Count characters, with no terminating zero, and returns the stored length. A
// stored text of 10 characters read into a buffer of 4 copies 4 and returns 10, so the caller can
// tell the text was cut.
int TIvoIvoFile::ReadPChar(char16_t* Buffer, int Count)
{
    TIvoChars chars;
    TIvoFieldReader reader(*this);
    reader(chars);
    const int stored = std::min<int>(std::max(0, Count), int(chars.Text.size()));
    if (Buffer && stored > 0)
        std::memcpy(Buffer, chars.Text.utf16(), size_t(stored) * 2);
    return int(chars.Text.size());
}

void TIvoIvoFile::ReadStream(TStream& Stream)
{
    TIvoDataBlock block;
    TIvoFieldReader reader(*this);
    reader(block);
    // An empty or unreadable block adds nothing to Stream.
    Stream.WriteBuffer(block.Data.constData(), block.Data.size());
}

TIvoFilePrinterInfo TIvoIvoFile::ReadPrinterInfo()
{
    // Files before version 3 store the shorter printer info. When the read fails, default info is
    // returned.
    const int size = Version() < 3.0f ? TIvoFilePrinterInfo::ShortByteSize : TIvoFilePrinterInfo::ByteSize;
    QByteArray bytes(size, Qt::Uninitialized);
    TIvoFilePrinterInfo info;
    if (ReadBytes(bytes.data(), size)) {
        TByteReader reader(bytes);
        info.Read(reader, size);
    }
    return info;
}

bool TIvoIvoFile::ReadPrinterSetup(TIvoPrinterSetup& Setup)
{
    TIvoSetupBlock block;
    TIvoFieldReader reader(*this);
    reader(block);
    // Returns false when the block could not be read or when ReadRecordBody rejects its body.
    return !FReadFailed && Setup.ReadRecordBody(block.Items);
}

// --- Loading and saving ---

void TIvoIvoFile::LoadFromFile(const QString& FileName)
{
    TFileStream file(FileName, TFileStream::fmOpenRead);
    LoadFromStream(file);
}

void TIvoIvoFile::LoadFromStream(TStream& LoadStream)
{
    // Anything recorded or loaded before is dropped, and a loaded file never counts as a recording
    // in progress.
    if (FStream || !FObjects.empty())
        Clear();
    FRunning = false;
    FIvoStartPrinterSetup.reset();
    MakeStream();
    try {
        ReadFile(LoadStream);
    } catch (...) {
        Clear();
        throw;
    }
    FPercentDone = 100;
}

namespace {

// The records of a page file loaded from disk, read where they lie in the
// file instead of copied: opening a long report reads its header, page index
// and object table, not its pages. A loaded page file is not recorded into;
// should it be written to all the same, the records are first copied into
// the spill stream and the file is let go.
class TIvoFileRegionStream : public TIvoStream {
public:
    // Offset and Size place the record stream within the file; the positions callers see count
    // from Offset.
    TIvoFileRegionStream(const QString& FileName, int64_t Offset, int64_t Size)
        : FFile(std::make_unique<TFileStream>(FileName, TFileStream::fmOpenRead)), FOffset(Offset), FSize(Size)
    {
    }

    int64_t Read(void* Buffer, int64_t Count) override
    {
        // Once detached, the base stream holds the copied records and serves every call.
        if (!FFile)
            return TIvoStream::Read(Buffer, Count);
        // Reading before position 0, or at or past the region's end, gives nothing.
        if (Count <= 0 || FPos < 0 || FPos >= FSize)
            return 0;
        const int64_t wanted = std::min(Count, FSize - FPos);
        // The window is refilled when the wanted bytes are not all inside it. If the file read
        // comes up short, the window holds fewer bytes and Read returns fewer.
        if (FPos < FWindowStart || FPos + wanted > FWindowStart + FWindow.size())
            FillWindow(wanted);
        const int64_t at = FPos - FWindowStart;
        const int64_t copied = std::clamp<int64_t>(FWindow.size() - at, 0, wanted);
        if (copied > 0)
            std::memcpy(Buffer, FWindow.constData() + at, size_t(copied));
        FPos += copied;
        return copied;
    }

    int64_t Write(const void* Buffer, int64_t Count) override
    {
        // Any write first copies the whole region into the base stream and lets the file go; the
        // write then lands at the same position.
        Detach();
        return TIvoStream::Write(Buffer, Count);
    }

    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override
    {
        if (!FFile)
            return TIvoStream::Seek(Offset, Origin);
        switch (Origin) {
        // Seek sets the position without bounds checks; Read treats positions outside the region
        // as the end of the data.
        case soFromBeginning: FPos = Offset; break;
        case soFromCurrent: FPos += Offset; break;
        case soFromEnd: FPos = FSize + Offset; break;
        }
        return FPos;
    }

    int64_t Size() override { return FFile ? FSize : TIvoStream::Size(); }

private:
    // Reads at least 64 KB, so that playing a page reads the disk a few
    // times, not once per field.
    void FillWindow(int64_t Count)
    {
        constexpr int64_t MinimumWindow = 65536;
        // At position 100 of a 1,000,000-byte region, a request for 6 bytes reads 65536 bytes, so
        // the window covers 100 to 65636. Near the end of the region, the window stops at the
        // region's end.
        const int64_t length = std::min(std::max(Count, MinimumWindow), FSize - FPos);
        FWindow.resize(qsizetype(std::max<int64_t>(0, length)));
        FFile->SetPosition(FOffset + FPos);
        // The window shrinks to the number of bytes the file actually gave.
        FWindow.resize(qsizetype(FFile->Read(FWindow.data(), FWindow.size())));
        FWindowStart = FPos;
    }

    void Detach()
    {
        if (!FFile)
            return;
        // The position is kept across the copy, so the caller's next write goes where it would
        // have gone before.
        const int64_t position = FPos;
        std::unique_ptr<TFileStream> file = std::move(FFile);
        TIvoStream::Seek(0, soFromBeginning);
        file->SetPosition(FOffset);
        // The region is copied in 1 MB chunks, and a short or failed file read ends the copy
        // early.
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (int64_t left = FSize; left > 0;) {
            const int64_t read = file->Read(chunk.data(), std::min<int64_t>(left, chunk.size()));
            if (read <= 0)
                break;
            TIvoStream::Write(chunk.constData(), read);
            left -= read;
        }
        TIvoStream::Seek(position, soFromBeginning);
    }

    std::unique_ptr<TFileStream> FFile;
    int64_t FOffset;
    int64_t FSize;
    int64_t FPos = 0;
    QByteArray FWindow;
    int64_t FWindowStart = 0;
};

// Reads up to Count bytes of Stream into a byte array (fewer at its end).
QByteArray ReadUpTo(TStream& Stream, int64_t Count)
{
    // Never more than the stream has left, so a damaged length near the end reads only the bytes
    // that are there.
    const int64_t available = std::max<int64_t>(0, Stream.Size() - Stream.Position());
    QByteArray bytes(qsizetype(std::clamp<int64_t>(Count, 0, available)), Qt::Uninitialized);
    bytes.resize(qsizetype(Stream.Read(bytes.data(), bytes.size())));
    return bytes;
}

}  // namespace

void TIvoIvoFile::ReadFile(TStream& LoadStream)
{
    // Reads the parts in file order: header, file info, printer info or setup, user data, page
    // index, object table, and then the rest of the file as the record stream. Page positions
    // count from the start of the record stream.
    LoadStream.SetPosition(0);
    const QByteArray head = ReadUpTo(LoadStream, IvoFileHeaderSize);
    TIvoByteReader probe(head);
    TIvoFileHeader header;
    probe.Bytes(header.Name, 3);
    probe.LongInt(header.Key);
    probe.Single(header.Version);
    // The key is checked before anything else is trusted; a stream too short for the name, key and
    // version fails here too.
    if (!probe.Ok() || header.Key != IvoFileKey)
        throw Exception(QStringLiteral("ERROR: not an IVO file"));
    // The negated comparison also refuses a version that compares false with everything (NaN).
    if (!(header.Version <= IvoFileVersion))
        throw Exception(QStringLiteral("This IVO File Version is not supported"));
    // Version 5 moved text to UTF-16. Older headers hold an ANSI description and are a different
    // size.
    const bool ansi = header.Version < 5.0f;
    IvoFileHeader = header;
    TIvoByteReader whole(head);
    if (ansi)
        whole.AnsiHeader(IvoFileHeader);
    else
        whole.Header(IvoFileHeader);
    FDescription = IvoFileHeader.Description;
    // The position is set explicitly after the header, because the two header forms differ in
    // size.
    LoadStream.SetPosition(ansi ? IvoAnsiFileHeaderSize : IvoFileHeaderSize);

    // The parts before the record stream, read as far as they are there.
    const QByteArray info = ReadUpTo(LoadStream, IvoFileInfoSize);
    TIvoByteReader(info).Info(IvoFileInfo);

    // Before version 4, a fixed printer info block follows (the shorter one before version 3).
    // From version 4 on, a printer setup follows: a type word, then the body.
    if (header.Version < 4.0f) {
        const int size = header.Version < 3.0f ? TIvoFilePrinterInfo::ShortByteSize : TIvoFilePrinterInfo::ByteSize;
        const QByteArray bytes = ReadUpTo(LoadStream, size);
        TByteReader reader(bytes);
        TIvoFilePrinterInfo printerInfo;
        if (printerInfo.Read(reader, size))
            FIvoPrinterSetup->SetPrintInfo(printerInfo);
    } else {
        uint16_t type = 0;
        // The type word is read but not checked, and then the setup reads itself from the stream.
        if (LoadStream.Read(&type, 2) == 2)
            FIvoPrinterSetup->ReadFromStream(LoadStream);
    }

    int32_t userSize = 0;
    // User data is a LongInt length followed by the bytes; a length of zero or less means there is
    // none.
    if (LoadStream.Read(&userSize, 4) == 4 && userSize > 0) {
        const QByteArray user = ReadUpTo(LoadStream, userSize);
        FUserStream->SetData(user);
    }

    // A damaged count cannot make more entries than there are bytes for.
    const QByteArray index = ReadUpTo(LoadStream, int64_t(std::max(0, IvoFileInfo.Pages)) * 4);
    for (qsizetype at = 0; at + 4 <= index.size(); at += 4) {
        int32_t pos = 0;
        std::memcpy(&pos, index.constData() + at, 4);
        // Positions are taken as stored. OpenReadWindow and WriteFile guard against positions that
        // run backwards or past the stream.
        AddPage(pos);
    }

    ReadObjectTable(LoadStream, ansi);

    // Whatever is left after the object table is the record stream.
    const int64_t rest = std::max<int64_t>(0, LoadStream.Size() - LoadStream.Position());
    auto* file = dynamic_cast<TFileStream*>(&LoadStream);
    // A record stream larger than IvoMaximumMemoryUsage in a disk file is read in place through a
    // region stream. A smaller one, or one that comes from any other kind of stream, is copied
    // into the stream MakeStream made.
    if (file && rest > IvoMaximumMemoryUsage)
        FStream = std::make_unique<TIvoFileRegionStream>(file->FileName(), LoadStream.Position(), rest);
    else if (rest > 0)
        FStream->CopyFrom(LoadStream, rest);
    FStream->SetPosition(0);
}

void TIvoIvoFile::ReadObjectTable(TStream& LoadStream, bool Ansi)
{
    // Reads as many entries as the file info counts, but stops at the first entry that is cut
    // short, so the table may end up shorter.
    for (int i = 0; i < IvoFileInfo.Objects; ++i) {
        uint16_t kind = 0;
        if (LoadStream.Read(&kind, 2) != 2)
            return;
        auto entry = std::make_unique<TIvoIvoFileObject>();
        bool ok = true;
        switch (kind) {
        case IvoFileObjectFont: {
            const int size = Ansi ? TIvoLogFont::AnsiByteSize : TIvoLogFont::ByteSize;
            ok = TIvoByteReader(ReadUpTo(LoadStream, size)).LogFont(entry->LogFont, Ansi);
            entry->ObjectType = aotFont;
            break;
        }
        case IvoFileObjectPen:
            ok = TIvoByteReader(ReadUpTo(LoadStream, TIvoLogPen::ByteSize)).LogPen(entry->LogPen);
            entry->ObjectType = aotPen;
            break;
        case IvoFileObjectBrush:
            ok = TIvoByteReader(ReadUpTo(LoadStream, TIvoLogBrush::ByteSize)).LogBrush(entry->LogBrush);
            entry->ObjectType = aotBrush;
            break;
        default:
            // An unknown kind has no payload the reader could measure.
            break;
        }
        if (!ok)
            return;
        // An entry of an unknown kind still takes its place, so later entries keep the numbers
        // that select-object records use.
        FObjects.push_back(std::move(entry));
    }
}

namespace {

// Writes each record it is handed in the current version's encodings, and
// notes a record of an application type, which it cannot read. The rich-text
// documents the records draw are stored in the copy before the first record
// that draws each, wherever the source has them, and the records refer to
// them there.
class TRecordConverter {
public:
    TRecordConverter(TIvoIvoFile& Source, TStream& Target) : FSource(Source), FTarget(Target) {}

    template <class R>
    void operator()(const R& Record)
    {
        Write(Record);
    }
    // Stored again where the copy first draws it.
    void operator()(const TIvoRecRtfDocument&) {}
    // Each source document is written once, just before the first record in the copy that draws
    // it; later draws of it use the mapped offset. A document at source offset 4000 that is first
    // drawn on the copy's page 3 lands right before that draw.
    void operator()(const TIvoRecRtfDrawDocument& Record)
    {
        FDrawsDocuments = true;
        TIvoRecRtfDrawDocument moved = Record;
        const auto found = FMoved.find(Record.Document);
        if (found != FMoved.end()) {
            moved.Document = found->second;
        } else {
            const QByteArray bytes = FSource.RichTextDocument(Record.Document);
            // A document the source lacks is one the copy lacks too.
            moved.Document = bytes.isEmpty() ? -1 : int32_t(FTarget.Position());
            if (!bytes.isEmpty())
                Write(TIvoRecRtfDocument{{bytes}});
            FMoved.emplace(Record.Document, moved.Document);
        }
        Write(moved);
    }
    // A record of an application type makes the whole conversion give up, since the converter
    // cannot write it.
    void Unknown(int) { FForeign = true; }
    bool Foreign() const { return FForeign; }
    bool DrawsDocuments() const { return FDrawsDocuments; }

private:
    template <class R>
    void Write(const R& Record)
    {
        FBytes.resize(0);
        TIvoFieldWriter w(FBytes);
        // Each record is written as its SmallInt type followed by its fields, in the form
        // R::Fields writes them.
        w(int16_t(R::Type));
        R::Fields(Record, w);
        FTarget.WriteBuffer(FBytes.constData(), FBytes.size());
    }

    TIvoIvoFile& FSource;
    TStream& FTarget;
    QByteArray FBytes;
    std::map<int32_t, int32_t> FMoved;  // the source's offsets to the copy's
    bool FForeign = false;
    bool FDrawsDocuments = false;
};

// A description or face name as the ANSI text of older files: Count bytes,
// at most Count - 1 characters and a terminating zero.
void WriteAnsiText(TIvoByteWriter& W, const QString& Text, int Count)
{
    // With Count 5 and "Arial", this writes the four characters "Aria" and one zero byte; shorter
    // text is padded with zeros up to Count bytes.
    const QByteArray ansi = IvoStringToAnsi(Text.left(Count - 1));
    W.Bytes(ansi.constData(), ansi.size());
    W.Bytes(QByteArray(Count - ansi.size(), '\0').constData(), Count - ansi.size());
}

}  // namespace

// Copies pages StartPage to EndPage into Records and notes where each page starts. Returns false
// at the first page that holds an application record, leaving Records and Offsets partial; the
// caller then does not use them.
bool TIvoIvoFile::ConvertPages(int StartPage, int EndPage, TStream& Records, std::vector<int32_t>& Offsets,
                               bool& DrawsDocuments)
{
    TRecordConverter convert(*this, Records);
    for (int page = StartPage; page <= EndPage; ++page) {
        Offsets.push_back(int32_t(Records.Position()));
        // A page plays up to its end or to a record that cannot be read; its
        // copy holds the records before that and then ends.
        VisitPage(page, convert);
        if (convert.Foreign())
            return false;
        // Every copied page is closed here with a page-end record, including a page cut short by a
        // record that could not be read.
        convert(TIvoRecPageEnd{});
    }
    DrawsDocuments = convert.DrawsDocuments();
    return true;
}

// Builds everything before the record stream in memory, in the order ReadFile reads it, using the
// encodings of Version.
void TIvoIvoFile::WriteHead(TStream& Target, const TIvoPrinterSetup& StartSetup, float Version,
                            const std::vector<int32_t>& Offsets)
{
    const bool ansi = Version < 5.0f;
    QByteArray head;
    TIvoByteWriter w(head);
    TIvoFileHeader header = IvoFileHeader;
    header.Key = IvoFileKey;
    header.Version = Version;
    header.Description = FDescription.left(IvoDescriptionLength);
    if (ansi) {
        w.Bytes(header.Name, 3);
        w.LongInt(header.Key);
        w.Single(header.Version);
        w.LongInt(header.HeaderLen);
        // The ANSI description is a fixed field of IvoDescriptionLength + 1 bytes that ends with a
        // zero.
        WriteAnsiText(w, header.Description, IvoDescriptionLength + 1);
    } else {
        w.Header(header);
    }
    TIvoFileInfo info = IvoFileInfo;
    // The page and object counts come from what is actually written, not from the stored info.
    info.Pages = int32_t(Offsets.size());
    info.Objects = uint16_t(FObjects.size());
    w.Info(info);
    // Older versions get the printer info block of their size; from version 4 on, the setup
    // record's type word and body are written.
    if (Version < 4.0f) {
        TIvoFilePrinterInfo printerInfo;
        StartSetup.GetPrintInfo(printerInfo);
        QByteArray body;
        TByteWriter writer(body);
        printerInfo.Write(writer);
        w.Bytes(body.constData(),
                Version < 3.0f ? TIvoFilePrinterInfo::ShortByteSize : TIvoFilePrinterInfo::ByteSize);
    } else {
        w.Word(TIvoRecPrinterSetup::Type);
        const QByteArray setup = StartSetup.RecordBody();
        w.Bytes(setup.constData(), setup.size());
    }
    w.LongInt(int32_t(FUserStream->Size()));
    w.Bytes(FUserStream->Memory(), FUserStream->Size());
    // Page positions are written as given, relative to the start of the record stream.
    for (int32_t offset : Offsets)
        w.LongInt(offset);
    for (const auto& entry : FObjects) {
        switch (entry->ObjectType) {
        case aotFont:
            w.Word(IvoFileObjectFont);
            // In older files a font is the attribute bytes of the current form followed by a
            // fixed-size ANSI face name; the name in the current form is left out.
            if (ansi) {
                QByteArray font;
                TIvoByteWriter(font).LogFont(entry->LogFont);
                w.Bytes(font.constData(), TIvoLogFont::AttributeByteSize);
                WriteAnsiText(w, entry->LogFont.Name, IvoFaceNameLength + 1);
            } else {
                w.LogFont(entry->LogFont);
            }
            break;
        case aotPen: w.Word(IvoFileObjectPen); w.LogPen(entry->LogPen); break;
        case aotBrush: w.Word(IvoFileObjectBrush); w.LogBrush(entry->LogBrush); break;
        // An entry of no kind keeps its place as a zero kind word with no payload, which
        // ReadObjectTable reads back as an entry with nothing after it.
        case aotNone: w.Word(0); break;
        }
    }
    // The header's HeaderLen is the offset of the record stream; everything
    // before it is assembled here, so the header is written once.
    const int32_t headerLen = int32_t(head.size());
    // HeaderLen follows the 3-byte name, the 4-byte key and the 4-byte version, as the ANSI branch
    // writes them, so it starts at byte 11.
    std::memcpy(head.data() + 11, &headerLen, 4);
    IvoFileHeader.HeaderLen = headerLen;
    Target.WriteBuffer(head.constData(), head.size());
}

void TIvoIvoFile::WriteFile(TStream& Target, const TIvoPrinterSetup& StartSetup, int StartPage, int EndPage)
{
    // An EndPage of 0 means up to the last page.
    if (EndPage == 0)
        EndPage = PageCount();
    const int64_t size = FStream ? FStream->Size() : 0;
    // first is where the first written page starts in the record stream, clamped into the stream;
    // a StartPage past the last page gives 0.
    const int64_t first = StartPage <= PageCount() ? std::clamp<int64_t>(PagePos(StartPage), 0, size) : 0;
    // The records of an older file are written in the current encodings
    // under the current version's header. Pages that do not start the record
    // stream may draw rich-text documents stored before them: when they do,
    // their records are written again too, with the documents. A file whose
    // pages hold records of application types keeps its own version and
    // records instead.
    if (FStream && (Version() < IvoFileVersion || first > 0)) {
        TIvoStream records;
        std::vector<int32_t> offsets;
        bool drawsDocuments = false;
        // The converted copy is used for an older file, or for pages that draw documents. A
        // current file whose pages draw no documents is copied as it stands, and so is any file
        // whose conversion meets an application record.
        if (ConvertPages(StartPage, EndPage, records, offsets, drawsDocuments) &&
            (Version() < IvoFileVersion || drawsDocuments)) {
            WriteHead(Target, StartSetup, IvoFileVersion, offsets);
            if (records.Size() > 0) {
                records.SetPosition(0);
                Target.CopyFrom(records, records.Size());
            }
            return;
        }
    }
    // Offsets of the pages written, counted from the first of them.
    // A damaged index cannot point the copy outside the record stream.
    const int64_t end = EndPage < PageCount() ? std::clamp<int64_t>(PagePos(EndPage + 1), first, size) : size;
    std::vector<int32_t> offsets;
    // With pages at 0, 500 and 1200 in a 2000-byte stream, saving pages 2 and 3 gives first 500, a
    // copy that runs to 2000, and offsets 0 and 700.
    for (int page = StartPage; page <= EndPage; ++page)
        offsets.push_back(int32_t(PagePos(page) - first));
    // An older file keeps its own version, because its records are copied unchanged.
    WriteHead(Target, StartSetup, Version() < IvoFileVersion ? Version() : IvoFileVersion, offsets);
    if (FStream && end > first) {
        // The stream position is put back, so later reading or recording goes on where it was.
        const int64_t saved = FStream->Position();
        FStream->SetPosition(first);
        Target.CopyFrom(*FStream, end - first);
        FStream->SetPosition(saved);
    }
}

void TIvoIvoFile::WriteFileTo(const QString& FileName, const TIvoPrinterSetup& StartSetup, int StartPage,
                              int EndPage)
{
    // The file is written beside the target and renamed over it only once it is complete, so a
    // failed save leaves any existing file as it was.
    const QString temp = TempFileBeside(FileName);
    try {
        {
            TFileStream file(temp, TFileStream::fmCreate);
            // The inner scope closes the file stream before the rename.
            WriteFile(file, StartSetup, StartPage, EndPage);
        }
        if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(FileName).constData()) != 0)
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\"").arg(FileName));
    } catch (...) {
        // On any failure the temporary file is removed and the error passes on to the caller.
        QFile::remove(temp);
        throw;
    }
}

void TIvoIvoFile::SaveToFile(const QString& FileName)
{
    // Saving while recording does nothing, because the record stream is still growing and the
    // start setup is held for EndDoc.
    if (FRunning)
        return;
    WriteFileTo(FileName, *FIvoPrinterSetup);
}

void TIvoIvoFile::SaveToStream(TStream& SaveStream)
{
    if (FRunning)
        return;
    WriteFile(SaveStream, *FIvoPrinterSetup);
}

void TIvoIvoFile::CheckPageRange(int StartPage, int EndPage) const
{
    // Pages are 1-based and the range includes both ends. With 5 pages, 2 to 5 passes, while 0 to
    // 3 or 4 to 6 throws.
    if (StartPage < 1 || EndPage < StartPage || EndPage > PageCount())
        throw EListError(QStringLiteral("Pages %1 to %2 are not in the page file (1 to %3)")
                             .arg(StartPage)
                             .arg(EndPage)
                             .arg(PageCount()));
}

void TIvoIvoFile::SavePagesToFile(const QString& FileName, int StartPage, int EndPage)
{
    if (FRunning)
        return;
    CheckPageRange(StartPage, EndPage);
    WriteFileTo(FileName, *FIvoPrinterSetup, StartPage, EndPage);
}

void TIvoIvoFile::SavePagesToStream(TStream& SaveStream, int StartPage, int EndPage)
{
    if (FRunning)
        return;
    CheckPageRange(StartPage, EndPage);
    WriteFile(SaveStream, *FIvoPrinterSetup, StartPage, EndPage);
}

// --- Pages ---

bool TIvoIvoFile::PlayablePage(int Page) const
{
    // With no pages or no stream there is nothing to play, and no error is raised.
    if (PageCount() == 0 || !FStream)
        return false;
    // While recording, the last page is still being written: with 3 pages, pages 1 and 2 are
    // playable, and a page out of range gives false rather than an error.
    if (FRunning)
        return PageCount() >= 2 && Page >= 1 && Page <= PageCount() - 1;
    // For a finished file, a page out of range throws.
    if (Page < 1 || Page > PageCount())
        throw EListError(QStringLiteral("Page %1 is not in the page file (1 to %2)").arg(Page).arg(PageCount()));
    return true;
}

bool TIvoIvoFile::GetPagePrinterInfo(TIvoPrinterSetup& APS, int Page)
{
    // When no page is playable, the current setup is handed back and the result is false.
    if (PageCount() == 0 || !FStream || (FRunning && PageCount() < 2)) {
        APS.Assign(FIvoPrinterSetup.get());
        return false;
    }
    const int last = FRunning ? PageCount() - 1 : PageCount();
    // A page out of range is clamped to the nearest playable page.
    Page = std::clamp(Page, 1, last);
    const int64_t saved = FStream->Position();
    // The stream position and the failure flag are saved and restored, so this early look does not
    // disturb a page being read or an earlier failure.
    const bool savedFailed = FReadFailed;
    FReadFailed = false;
    FStream->SetPosition(PagePos(Page));
    bool result = false;
    // The page's first record is read as printer info or as a printer setup, according to its
    // type; any other first record gives false.
    const int16_t type = ReadType();
    if (!FReadFailed && type == rtPrinterInfo) {
        APS.SetPrintInfo(ReadPrinterInfo());
        result = !FReadFailed;
    } else if (!FReadFailed && type == rtPrinterSetup) {
        result = ReadPrinterSetup(APS);
    }
    FReadFailed = savedFailed;
    FStream->SetPosition(saved);
    return result;
}

}  // namespace ivo
