#pragma once
// The return waybills: from a customer "Накладна на повернення (від клієнта)" (VOZVRATC)
// and to a supplier "Накладна на повернення (постачальнику)" (VOZVRATP). Both are the act's
// form over their own tables; they share the waybill's settings. The return to a supplier
// has no numbering of its own: its number is typed, or made from its goods receipt.
#include "documents/sales/act/ActForm.h"

namespace sales {

class TVozvratCForm : public TActForm {
    Q_OBJECT
public:
    explicit TVozvratCForm(QWidget* parent = nullptr);
    // The shared opener (TD2.EditVozvratC).
    static int EditVozvratC(db::Query* listDataSet, int key, const core::SettingsList& settings);
};

class TVozvratPForm : public TActForm {
    Q_OBJECT
public:
    explicit TVozvratPForm(QWidget* parent = nullptr);
    // The shared opener (TD2.EditVozvratP).
    static int EditVozvratP(db::Query* listDataSet, int key, const core::SettingsList& settings);
};

// The number of a return made from a document numbered masterNumber: "125" gives "125-П".
QString ReturnNumberOf(const QString& masterNumber);

} // namespace sales
