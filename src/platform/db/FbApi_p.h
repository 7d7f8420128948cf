#pragma once
// Private to src/platform/db: the only place that sees the Firebird client interface.
#include "platform/db/DbError.h"
#include <firebird/Interface.h>
#include <QString>
#include <vector>

namespace db::fb {

Firebird::IMaster* master();
Firebird::IUtil* util();
Firebird::IProvider* provider();

// One status object per owner, reused for every call the owner makes.
class Status {
public:
    Status() : m_status(master()->getStatus()), m_wrapper(m_status) {}
    ~Status() { m_status->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::ThrowStatusWrapper* operator&() { return &m_wrapper; }
    Firebird::ThrowStatusWrapper* get() { return &m_wrapper; }

private:
    Firebird::IStatus* m_status;
    Firebird::ThrowStatusWrapper m_wrapper;
};

DbError toDbError(const Firebird::FbException& e, const QString& sql = {});
QString statusText(const Firebird::IStatus* status);

// Parameter blocks, built as plain bytes.
class Pb {
public:
    explicit Pb(unsigned char version) { m_bytes.push_back(version); }
    void tag(unsigned char t) { m_bytes.push_back(t); }
    void str(unsigned char t, const QByteArray& v);
    void num(unsigned char t, int v);
    const unsigned char* data() const { return m_bytes.data(); }
    unsigned size() const { return static_cast<unsigned>(m_bytes.size()); }

private:
    std::vector<unsigned char> m_bytes;
};

} // namespace db::fb
