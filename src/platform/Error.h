#pragma once
// Exception types shared by every layer. Failures are exceptions; the user sees
// their text through the one message dialog service.
#include <QString>
#include <QByteArray>
#include <exception>

class VedError : public std::exception {
public:
    explicit VedError(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}
    const QString& text() const noexcept { return m_text; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};

// A silent abort: cancels the running operation after its message (if any) was shown.
class AbortError : public VedError {
public:
    AbortError() : VedError(QString()) {}
};

// A caller broke a contract of a routine (a programming error, not a user error).
class ProgramError : public VedError {
public:
    using VedError::VedError;
};
