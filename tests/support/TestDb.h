#pragma once
// Test databases: one database is created from sql/ once per test binary; each
// fixture works on its own copy of that file, attached through the embedded engine.
#include "core/session/Messages.h"
#include <QString>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>

class TD1;
class QProcessEnvironment;

#include <ostream>

// Test failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& texts, std::ostream* os) { *os << texts.join(u'|').toStdString(); }

namespace testsupport {

QString sqlDir();
// A folder that lives as long as the test binary.
QString tempDir();
// Creates (once) the database of sql/ved.sql and returns its path.
QString templateDatabase();
// A fresh copy of the template database.
QString freshDatabase();
// For the program started by a test with a home folder of its own: it shares this
// process's engine lock folder, which a user who may not write the system's
// (/tmp/firebird of the server package) keeps under the home folder.
void shareEngineLockFolder(QProcessEnvironment& env);
// The rows a read statement gives on a database file that no session of the test holds,
// each row's fields as typed values (a null field a null QVariant).
QList<QVariantList> SelectRows(const QString& database, const QString& sql, const QVariantMap& params = {});

// Records every message shown and answers with a fixed result (or the dialog's default).
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    void answer(int result) { m_answer = result; }
    // The next questions answered in this order, the fixed answer after them.
    void answerInTurn(const QList<int>& results) { m_inTurn = results; }
    const QList<core::MessageRequest>& messages() const { return m_messages; }
    QStringList texts() const;
    void clear() { m_messages.clear(); }

private:
    QList<core::MessageRequest> m_messages;
    int m_answer = -1;  // -1: the focused button's result
    QList<int> m_inTurn;
};

// A computer of its own for a test: the shared data folder, the registry file and a
// program folder holding the database scripts, all in a temporary folder; restored
// when it goes.
class ProgramEnvironment {
public:
    ProgramEnvironment();
    ~ProgramEnvironment();
    QString root() const;
    QString programFolder() const;  // ends with "/"
    void useEmbeddedServer() const;  // the installation's embedded-server marker

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Periods 1 "2025" and 2 "2026" with own firms 101, 102 (period 1) and 201, 202 (period 2);
// 101 and 202 share legal entity 10, 102 and 201 legal entity 11. Inside the caller's write.
void AddPeriodsAndOwnFirms(TD1& td1);

// A session data module attached to a fresh database copy.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString dbPath;
    std::unique_ptr<TD1> td1;
    std::unique_ptr<MessageRecorder> messages;
};

} // namespace testsupport
