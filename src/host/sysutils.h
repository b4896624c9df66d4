#pragma once

#include <QString>

#include <cstdint>
#include <exception>

#pragma GCC visibility push(default)
namespace ivo {

// Every error the system raises carries a user-readable message.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    const QString& Message() const { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// The silent abort: unwinds like any error, but handlers never report it.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
    using Exception::Exception;
};

class EConvertError : public Exception { using Exception::Exception; };
class EListError : public Exception { using Exception::Exception; };
class EStreamError : public Exception { using Exception::Exception; };
class EFOpenError : public EStreamError { using EStreamError::EStreamError; };
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };
class EReadError : public EStreamError { using EStreamError::EStreamError; };
class EWriteError : public EStreamError { using EStreamError::EStreamError; };
class EComponentError : public Exception { using Exception::Exception; };
class EInvalidOperation : public Exception { using Exception::Exception; };

// Raises the silent abort.
[[noreturn]] void Abort();

// Number × Numerator / Denominator with a 64-bit intermediate, rounded half
// away from zero; −1 when Denominator is 0 (the drawing device's rule).
int MulDiv(int Number, int Numerator, int Denominator);

// Rounds to the nearest integer, halves to even (banker's rounding).
int64_t Round(double Value);

// Truncates toward zero.
int64_t Trunc(double Value);

// True when Name is a valid component identifier: a letter or underscore,
// then letters, digits or underscores (ASCII only).
bool IsValidIdent(const QString& Name);

}  // namespace ivo
#pragma GCC visibility pop
