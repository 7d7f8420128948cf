/*
 * Binds the act form to the two return tables and provides modal openers, which build the form on
 * the stack, load the document and return the dialog's result.
 */
#include "documents/sales/returns/VozvratForms.h"

#include "core/session/ModalRun.h"
#include "core/startup/VEDMainForm.h"

namespace sales {

TVozvratCForm::TVozvratCForm(QWidget* parent)
    : TActForm(SalesDocKindOf(QStringLiteral("VOZVRATC")), "VozvratCForm", parent)
{
}

int TVozvratCForm::EditVozvratC(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    TVozvratCForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

TVozvratPForm::TVozvratPForm(QWidget* parent)
    : TActForm(SalesDocKindOf(QStringLiteral("VOZVRATP")), "VozvratPForm", parent)
{
}

int TVozvratPForm::EditVozvratP(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    TVozvratPForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

// Trimming first keeps blanks away from the suffix: " 125 " gives "125-П", and an empty number
// gives just "-П".
QString ReturnNumberOf(const QString& masterNumber) { return masterNumber.trimmed() + QStringLiteral("-П"); }

} // namespace sales
