#pragma once

// Files that take the places of older ones only once they are whole.
//
// A new file is written beside its target without a name (Linux's
// O_TMPFILE), so a process that dies while writing leaves nothing behind,
// and it is given the target's name only when it is complete. Errors name
// the target and the system's reason ("No space left on device").

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

// Called on the committing thread just before new files take the places of
// their targets. Raising there drops the new files and leaves the targets as
// they were. A program that stops on a signal sets it so that "stopped" and
// "replaced" exclude each other; none by default.
using TReplaceGate = std::function<void()>;
void SetReplaceGate(TReplaceGate Gate);
// Calls the gate, when there is one. For writers that commit by other means
// (QSaveFile), right before they do.
void PassReplaceGate();

// The system's text for an errno value: "No space left on device".
QString SystemErrorText(int Error);

// True while some file being written has a name that a process killed now
// would leave behind (a folder that cannot hold nameless files). Safe to
// call from a signal handler.
bool NamedTemporariesExist();

// One new file for Target.
class TStagedFile {
public:
    // Raises EFCreateError naming Target when no file can be made beside it.
    explicit TStagedFile(const QString& Target);
    // Drops the new contents unless they were committed.
    ~TStagedFile();
    TStagedFile(const TStagedFile&) = delete;
    TStagedFile& operator=(const TStagedFile&) = delete;

    const QString& Target() const { return FTarget; }
    // A name under which code that opens files by name (a library writing
    // its own file) can open the new file for writing; it writes over what
    // Write wrote.
    QString WritePath() const;
    // Appends Size bytes; raises EWriteError naming the target and the
    // system's reason.
    void Write(const char* Data, qint64 Size);
    void Write(const QByteArray& Bytes) { Write(Bytes.constData(), Bytes.size()); }
    // The new contents as written so far (by Write or through WritePath).
    QByteArray ReadAll() const;
    // Writing is done. A file of a large set then takes a temporary name
    // beside its target and lets go of its handle (a process has only so
    // many).
    void Close();
    // Passes the replace gate and puts the file in Target's place. Raises
    // EWriteError naming the target when it cannot.
    void Commit();

private:
    friend class TStagedFiles;
    // Flushes the contents to the disk and gives the file a temporary name
    // beside the target.
    void Settle();
    // Renames the settled file to the target.
    void Replace();
    void Drop() noexcept;
    [[noreturn]] void Fail(const QString& Action, int Error) const;

    QString FTarget;
    // Set by the set that holds the file: Close settles it.
    bool FSettleOnClose = false;
    int FHandle = -1;
    QString FTemporaryName;     // the name it has beside the target; empty while nameless
    bool FCountedAsNamed = false;
    bool FCommitted = false;
};

// Several new files that take their targets' places together, once all of
// them are written: a failure on any leaves every target as it was.
class TStagedFiles {
public:
    TStagedFiles() = default;
    TStagedFiles(const TStagedFiles&) = delete;
    TStagedFiles& operator=(const TStagedFiles&) = delete;

    // The file for Target; it stays valid as long as the set.
    TStagedFile& Add(const QString& Target);
    // Passes the replace gate once and replaces every target.
    void Commit();

private:
    std::vector<std::unique_ptr<TStagedFile>> FFiles;
};

// A TStagedFile as a device to write to, open for writing, for writers that
// take a QIODevice. A write that fails makes every later one fail; Commit
// raises it, naming the target and the system's reason.
class TStagedDevice : public QIODevice {
public:
    explicit TStagedDevice(const QString& Target);
    ~TStagedDevice() override;

    // Raises the write error met, if any.
    void CheckWritten();
    // Writes what waits, raises the write error met, and puts the file in
    // the target's place (see TStagedFile::Commit).
    void Commit();

protected:
    qint64 readData(char* Data, qint64 MaxSize) override;
    qint64 writeData(const char* Data, qint64 Size) override;

private:
    void WritePending();

    TStagedFile FFile;
    QByteArray FPending;
    QString FError;
    bool FErrorIsCreate = false;
};

}  // namespace ivo
#pragma GCC visibility pop
