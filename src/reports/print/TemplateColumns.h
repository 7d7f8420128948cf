#pragma once
// The eight SHABLON columns both template lists show (the print dialog and the report
// template list): field, caption, width.
#include "framework/dm2/TD2.h"   // TOpenArray, TIntArr

namespace reports {

inline const TOpenArray& TemplateListFields()
{
    static const TOpenArray fields{QStringLiteral("SH_PERIOD_ID"), QStringLiteral("SH_IS_DELETED"),
                                   QStringLiteral("SH_KIND"),      QStringLiteral("SH_NAME"),
                                   QStringLiteral("SH_FILENAME"),  QStringLiteral("SH_USERNAME"),
                                   QStringLiteral("SH_CHNG_DDATE"), QStringLiteral("SH_CRT_DDATE")};
    return fields;
}
inline const TOpenArray& TemplateListCaptions()
{
    static const TOpenArray captions{QStringLiteral("П"),     QStringLiteral("x"),        QStringLiteral("Документ"),
                                     QStringLiteral("Назва"), QStringLiteral("Файл"),     QStringLiteral("Змінив"),
                                     QStringLiteral("Змінено"), QStringLiteral("Створено")};
    return captions;
}
inline const TIntArr& TemplateListWidths()
{
    static const TIntArr widths{10, 10, 150, 200, 180, 70, 130, 130};
    return widths;
}

} // namespace reports
