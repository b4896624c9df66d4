#pragma once

// The readers behind TRichEditDocument::Load. Internal to the rich-edit
// service; its tests use them directly.

#include <QByteArray>
#include <QImage>
#include <QTextFormat>

class QTextCharFormat;
class QTextDocument;

#pragma GCC visibility push(default)
namespace ivo {

// Twips per point: the document's unit is the twip, so a font of N points
// has a pixel size of 20 × N.
constexpr int kTwipsPerPoint = 20;

// Reads a Rich Text Format document into Document (which is cleared first):
// text with its character and paragraph formats, lists as their bullets or
// numbers, tables as tables, PNG and JPEG pictures at their size (pictures
// of other kinds, objects' data, fields' instructions, headers, footers,
// notes, hidden text and unknown destinations are left out). Never fails: a
// damaged document gives what could be read, a damaged picture is left out.
void RichEditReadRtf(const QByteArray& Data, QTextDocument& Document);

// Reads plain text: UTF-16 with its byte order mark, UTF-8, or Windows-1252
// when it is not valid UTF-8. CR LF, LF and CR each end a paragraph.
void RichEditReadPlainText(const QByteArray& Data, QTextDocument& Document);

// Whether Data is an RTF document (starts with "{\rtf", after white space).
bool RichEditIsRtf(const QByteArray& Data);

// Prepares a document for reading into: no margin, design metrics, twips.
void RichEditPrepareDocument(QTextDocument& Document);

// A picture is an inline object of this type (one object replacement
// character); its format holds the picture and its size in twips
// (QTextFormat::ImageWidth and ImageHeight). TRichEditDocument draws it.
constexpr int kRichEditPictureObject = QTextFormat::UserObject + 1;
constexpr int kRichEditPictureImage = QTextFormat::UserProperty + 1;
void RichEditPictureFormat(QTextCharFormat& Format, const QImage& Image, int Width, int Height);
// The picture of Data in Format ("png" or "jpeg"); null when it is damaged.
QImage RichEditDecodePicture(const QByteArray& Data, const char* Format);

}  // namespace ivo
#pragma GCC visibility pop
