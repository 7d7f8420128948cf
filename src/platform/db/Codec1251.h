#pragma once
// The one codec through which database text (WIN1251) crosses into Qt strings.
#include <QByteArray>
#include <QString>
#include <QStringView>

namespace db {
QString fromCp1251(const char* data, qsizetype size);
QString fromCp1251(const QByteArray& bytes);
// Characters outside WIN1251 become '?'.
QByteArray toCp1251(QStringView text);
bool isCp1251Representable(QStringView text);
} // namespace db
