#pragma once
// Number and date texts follow the default locale, which the program sets to Ukrainian
// at start and some tests set too: a test that reads or writes such texts states its own
// for its length.
#include <QLocale>

namespace testsupport {

class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) : m_saved(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_saved); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    QLocale m_saved;
};

} // namespace testsupport
