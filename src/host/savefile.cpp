// Files that take the places of older ones only once they are whole.

#include "host/savefile.h"

#include "host/sysutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ivo {

namespace {

TReplaceGate& Gate()
{
    static TReplaceGate gate;
    return gate;
}

// Files being written that have a name; read from signal handlers.
std::atomic<int> gNamedTemporaries{0};
static_assert(std::atomic<int>::is_always_lock_free);

// A set holding more nameless files than this names those it is done with,
// so that it keeps few handles open.
constexpr size_t kNamelessInSet = 256;

QByteArray Encoded(const QString& Name)
{
    return QFile::encodeName(Name);
}

QString ProcPath(int Handle)
{
    return QStringLiteral("/proc/self/fd/%1").arg(Handle);
}

// A free name beside Target for a file being written: ".NAME.ivo-PID-XXXXXX",
// so that a later writer can tell whether its writer still lives.
QString TemporaryNameBeside(const QString& Target)
{
    const QFileInfo info(Target);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
    return info.absoluteDir().filePath(
        QStringLiteral(".%1.ivo-%2-%3").arg(info.fileName()).arg(qint64(::getpid())).arg(suffix));
}

// Removes the temporary names in Target's folder that processes which have
// ended (killed before they could clean up) left behind. A folder is looked
// through once per process.
void RemoveStaleTemporaries(const QString& Target)
{
    static std::mutex lock;
    static std::set<QString> done;
    const QDir folder = QFileInfo(Target).absoluteDir();
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!done.insert(folder.path()).second)
            return;
    }
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.ivo-(\\d+)-[A-Za-z0-9]{6}$"));
    for (const QString& name : folder.entryList({QStringLiteral(".*.ivo-*")}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = pattern.match(name);
        bool isNumber = false;
        const qint64 pid = match.captured(1).toLongLong(&isNumber);
        if (!match.hasMatch() || !isNumber || pid <= 0 || pid == ::getpid())
            continue;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            ::unlink(Encoded(folder.filePath(name)).constData());
    }
}

// The permissions the new file gets: those of the file it replaces, or
// those of a new file.
mode_t ModeFor(const QString& Target)
{
    struct stat existing = {};
    if (::stat(Encoded(Target).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void SetReplaceGate(TReplaceGate AGate)
{
    Gate() = std::move(AGate);
}

void PassReplaceGate()
{
    if (Gate())
        Gate()();
}

QString SystemErrorText(int Error)
{
    char buffer[256] = {};
    // The GNU strerror_r: returns the text, which may not be in buffer.
    return QString::fromLocal8Bit(::strerror_r(Error, buffer, sizeof buffer));
}

bool NamedTemporariesExist()
{
    return gNamedTemporaries.load(std::memory_order_relaxed) > 0;
}

// --- TStagedFile ---

TStagedFile::TStagedFile(const QString& Target) : FTarget(Target)
{
    const QFileInfo info(Target);
    if (info.isDir())
        Fail(QStringLiteral("create"), EISDIR);
    const QByteArray folder = Encoded(info.absolutePath());
    const mode_t mode = ModeFor(Target);
    RemoveStaleTemporaries(Target);
    FHandle = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    int error = FHandle < 0 ? errno : 0;
    if (FHandle < 0 && (error == EOPNOTSUPP || error == EISDIR || error == EINVAL)) {
        // The file system keeps no nameless files: a hidden name beside the
        // target, removed if the writing fails.
        for (int attempt = 0; attempt < 100 && FHandle < 0; ++attempt) {
            FTemporaryName = TemporaryNameBeside(Target);
            FHandle = ::open(Encoded(FTemporaryName).constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
            error = FHandle < 0 ? errno : 0;
            if (FHandle < 0 && error != EEXIST)
                break;
        }
        if (FHandle >= 0) {
            FCountedAsNamed = true;
            gNamedTemporaries.fetch_add(1);
        } else {
            FTemporaryName.clear();
        }
    }
    if (FHandle < 0)
        Fail(QStringLiteral("create"), error);
    // A nameless file is made with the mode above less the umask.
    ::fchmod(FHandle, mode);
}

TStagedFile::~TStagedFile()
{
    Drop();
}

void TStagedFile::Fail(const QString& Action, int Error) const
{
    const QString message = QStringLiteral("Cannot %1 file \"%2\": %3").arg(Action, FTarget, SystemErrorText(Error));
    if (Action == QLatin1String("create"))
        throw EFCreateError(message);
    throw EWriteError(message);
}

QString TStagedFile::WritePath() const
{
    return FTemporaryName.isEmpty() ? ProcPath(FHandle) : FTemporaryName;
}

void TStagedFile::Write(const char* Data, qint64 Size)
{
    while (Size > 0) {
        const ssize_t written = ::write(FHandle, Data, size_t(Size));
        if (written < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            Fail(QStringLiteral("write"), error);
        }
        Data += written;
        Size -= written;
    }
}

QByteArray TStagedFile::ReadAll() const
{
    const int handle = FHandle >= 0 ? FHandle : ::open(Encoded(FTemporaryName).constData(), O_RDONLY | O_CLOEXEC);
    QByteArray bytes;
    struct stat status = {};
    if (handle >= 0 && ::fstat(handle, &status) == 0) {
        bytes.resize(qsizetype(status.st_size));
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::pread(handle, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += got;
        }
        bytes.truncate(done);
    }
    if (handle >= 0 && handle != FHandle)
        ::close(handle);
    return bytes;
}

void TStagedFile::Settle()
{
    if (FHandle < 0)
        return;
    // A disk that fills up while the data is put on it says so here.
    if (::fdatasync(FHandle) != 0) {
        const int error = errno;
        // A file system that keeps nothing on a disk has nothing to flush.
        if (error != EINVAL && error != EROFS)
            Fail(QStringLiteral("write"), error);
    }
    if (FTemporaryName.isEmpty()) {
        const QByteArray from = Encoded(ProcPath(FHandle));
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString name = TemporaryNameBeside(FTarget);
            if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, Encoded(name).constData(), AT_SYMLINK_FOLLOW) == 0) {
                FTemporaryName = name;
                break;
            }
            const int error = errno;
            if (error != EEXIST)
                Fail(QStringLiteral("write"), error);
        }
        if (FTemporaryName.isEmpty())
            Fail(QStringLiteral("write"), EEXIST);
        FCountedAsNamed = true;
        gNamedTemporaries.fetch_add(1);
    }
    const int handle = FHandle;
    FHandle = -1;
    if (::close(handle) != 0) {
        const int error = errno;
        if (error != EINTR)
            Fail(QStringLiteral("write"), error);
    }
}

void TStagedFile::Close()
{
    if (FSettleOnClose)
        Settle();
}

void TStagedFile::Replace()
{
    if (::rename(Encoded(FTemporaryName).constData(), Encoded(FTarget).constData()) != 0) {
        const int error = errno;
        Fail(QStringLiteral("write"), error);
    }
    FTemporaryName.clear();
    FCommitted = true;
    if (FCountedAsNamed) {
        FCountedAsNamed = false;
        gNamedTemporaries.fetch_sub(1);
    }
}

void TStagedFile::Commit()
{
    Settle();
    PassReplaceGate();
    Replace();
}

void TStagedFile::Drop() noexcept
{
    if (FHandle >= 0) {
        ::close(FHandle);
        FHandle = -1;
    }
    if (!FCommitted && !FTemporaryName.isEmpty())
        ::unlink(Encoded(FTemporaryName).constData());
    FTemporaryName.clear();
    if (FCountedAsNamed) {
        FCountedAsNamed = false;
        gNamedTemporaries.fetch_sub(1);
    }
}

// --- TStagedFiles ---

TStagedFile& TStagedFiles::Add(const QString& Target)
{
    FFiles.push_back(std::make_unique<TStagedFile>(Target));
    FFiles.back()->FSettleOnClose = FFiles.size() > kNamelessInSet;
    return *FFiles.back();
}

void TStagedFiles::Commit()
{
    for (const auto& file : FFiles)
        file->Settle();
    PassReplaceGate();
    for (const auto& file : FFiles)
        file->Replace();
}

// --- TStagedDevice ---

namespace {

// Small writes are gathered into writes of this size.
constexpr qsizetype kDeviceChunk = 64 * 1024;

}  // namespace

TStagedDevice::TStagedDevice(const QString& Target) : FFile(Target)
{
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

TStagedDevice::~TStagedDevice() = default;

qint64 TStagedDevice::readData(char*, qint64)
{
    return -1;
}

void TStagedDevice::WritePending()
{
    if (FPending.isEmpty() || !FError.isEmpty())
        return;
    try {
        FFile.Write(FPending);
    } catch (const Exception& E) {
        FError = E.Message();
        setErrorString(FError);
    }
    FPending.clear();
}

qint64 TStagedDevice::writeData(const char* Data, qint64 Size)
{
    if (!FError.isEmpty())
        return -1;
    FPending.append(Data, qsizetype(Size));
    if (FPending.size() >= kDeviceChunk)
        WritePending();
    return FError.isEmpty() ? Size : -1;
}

void TStagedDevice::CheckWritten()
{
    WritePending();
    if (!FError.isEmpty())
        throw EWriteError(FError);
}

void TStagedDevice::Commit()
{
    CheckWritten();
    close();
    FFile.Commit();
}

}  // namespace ivo
