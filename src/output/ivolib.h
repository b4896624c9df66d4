#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

class TComponent;

// A list of untyped pointers that grows to any length in chunks of 1000, so
// that appending never moves the items already stored. Does not own the items.
class TIvoList {
public:
    static constexpr int ChunkSize = 1000;

    TIvoList() = default;
    TIvoList(const TIvoList&) = delete;
    TIvoList& operator=(const TIvoList&) = delete;
    ~TIvoList() { Clear(); }

    // Appends Item and returns its index (Count − 1).
    int Add(void* Item);
    // Raises EListError naming the index when it is outside 0..Count − 1.
    void* Items(int Spot) const;
    // Forgets every item (the items themselves are not freed).
    void Clear();

    int Count() const { return FCount; }
    int ChunkCount() const { return int(FLists.size()); }

private:
    int32_t FCount = 0;
    std::vector<std::unique_ptr<std::vector<void*>>> FLists;
};

// --- Text and byte helpers ---

// Makes S unshared, makes sure a zero follows its last character and returns
// a pointer to its first character; valid until S next changes.
char16_t* IvoStrToPChar(QString& S);
// True when the first Len bytes at A and B are equal.
bool IvoIsPCharEqual(const void* A, const void* B, int Len);
// True when Text is empty or holds space characters (U+0020) only.
bool IvoEmpty(const QString& Text);
// Text without its trailing space characters.
QString IvoRightTrim(const QString& Text);
// Decimal digits of Value, with a leading "-" when negative.
QString IvoIntToStr(int32_t Value);

// A new, empty file with a unique name beginning with Prefix in the system's
// temporary directory; returns its full name. Raises EFCreateError when no
// such file can be made.
QString IvoGetTempFile(const QString& Prefix);
// True when Component exists and was inherited from an ancestor form.
bool IvoIsAncestor(const TComponent* Component);

// --- Measurements ---

double IvoInchToMM(double X);
double IvoMMtoInch(double X);

// Sheet size of a driver paper size code in inches (Unit 0) or millimetres
// (Unit 1); Orientation 2 (landscape) swaps width and length. Unknown codes,
// the user-defined size 256 among them, give 0 × 0.
void IvoPaperSizeUnit(int Orientation, int PaperSize, double& Width, double& Length, int Unit);
void IvoPaperSizeMM(int Orientation, int PaperSize, double& Width, double& Length);
void IvoPaperSizeInch(int Orientation, int PaperSize, double& Width, double& Length);

// Index of a driver form name (LETTER, A4, ...) compared in upper case; the
// paper size code is the index + 1. −1 for an unknown name.
int IvoGetForm(const QString& Name);

}  // namespace ivo
#pragma GCC visibility pop
