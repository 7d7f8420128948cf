// The register families of the reports window: their option controls, their actions and
// presets, and the payment-order registers (the orders of a period, or the balance per
// payee).
#include "reports/window/ReportsForm.h"
#include "reports/window/ReportsForm_p.h"
#include "reports/window/RegisterReports_p.h"

#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/ShortDate.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "reports/window/ReportControls.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace reportswin;

namespace registers {

// The AbortError thrown after the message passes through RunBuilder, which has no handler for it,
// and ends in RunReported, whose handler for it shows nothing more. The user therefore sees one
// message. No line after a call runs, so a caller must release what it opened beforehand, as
// RunPDraftReport does with its query.
void ReportIsEmpty()
{
    core::messageDlg(QStringLiteral("Звіт пустий!"), core::MsgKind::Error, core::mbOK);
    throw AbortError();
}

// Each piece is trimmed, read as an int and written back from the number, so the IN list receives
// digits and at most a minus sign. " 12, 7," gives "12,7", as the empty piece after the last comma
// is skipped. "7a" and a number too large for int both make toInt fail and throw ProgramError.
QString RequiredMyFirmKeys(const QString& keys)
{
    QStringList out;
    for (const QString& item : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int key = item.trimmed().toInt(&ok);
        if (!ok) throw ProgramError(QStringLiteral("Помилка програми. Невірний список наших фірм: ") + keys);
        out << QString::number(key);
    }
    // An empty string and one made of commas both end here. The caller puts the result between the
    // brackets of IN, where an empty list would be a syntax error.
    if (out.isEmpty()) {
        core::messageDlg(QStringLiteral("Виберіть нашу фірму!"), core::MsgKind::Error, core::mbOK);
        throw AbortError();
    }
    return out.join(QLatin1Char(','));
}

} // namespace registers

// --- the controls --------------------------------------------------------------------------

void TReportsForm::BuildRegisterPages()
{
    // The object name is set before SetItems because the button names are derived from it, and
    // OptionGroup later finds the group by it. The page must already have a layout, which
    // BuildFamilyPages gives it before calling here.
    const auto radio = [this](QWidget* page, const char* name, const char* title, const char* hint,
                              const QStringList& items) {
        auto* group = new reports::TRadioGroup(QString::fromUtf8(title), page);
        group->setObjectName(QString::fromLatin1(name));
        group->SetItems(items);
        if (hint) group->setToolTip(QString::fromUtf8(hint));
        page->layout()->addWidget(group);
        // A click shows the templates of the item.
        connect(group, &reports::TRadioGroup::Clicked, this, [this] { RunReported([this] { RefreshTemplateList(); }); });
        return group;
    };
    QWidget* pdraft = d->sheets.value(QStringLiteral("TSPDraft"));
    d->pdraftTypeRG = radio(pdraft, "PDraftTypeRG", "Т&ип звіту з урахуванням періоду", "Тип звіту",
                            {QStringLiteral("Реєстр платежів"), QStringLiteral("Баланс по фірмам")});
    d->pdraftPrintedRG = radio(pdraft, "PDraftPrintedRG", "Фільтр стану",
                               "Категорія доручень, які будуть включатись у звіт",
                               {QStringLiteral("експортовані"), QStringLiteral("друковані"), QStringLiteral("всі")});
    // The state filter is not part of the template key: for this sheet ReportTemplateKey appends
    // the index of PDraftTypeRG alone. The null slot argument drops the Clicked connection that
    // the helper above has just made.
    disconnect(d->pdraftPrintedRG, &reports::TRadioGroup::Clicked, this, nullptr);

    QWidget* nalog = d->sheets.value(QStringLiteral("TSNalog"));
    // The positions of these items carry meaning. ReportTemplateKey appends the index to
    // "TSNalog", RefreshTemplateList treats "TSNalog2" on its own, and the presets select 0, 1 and
    // 5, so an item inserted between them would shift all of these.
    d->nalogVersionGB = radio(nalog, "NalogReestrVersionGB", "Тип реєстру", nullptr,
                              {QStringLiteral("Отримані податкові (Розділ ІІ)"), QStringLiteral("Видані податкові (Розділ І)"),
                               QStringLiteral("Додаток 5 (Розшифровка...) - детально"),
                               QStringLiteral("Додаток 5 (Розшифровка...) - групування"),
                               QStringLiteral("Додаток 5 - файл zdi для \"БЕСТ ЗВІТ\""),
                               QStringLiteral("Реєстри для БЕСТ-ЗВІТ 9 (імпорт txt)")});
    auto* addit = new QGroupBox(QStringLiteral("Додаткові поля звіту"), nalog);
    addit->setObjectName(QStringLiteral("ReestrNalogAdditGB"));
    addit->setLayout(new QVBoxLayout);
    addit->layout()->setContentsMargins(4, 2, 4, 2);
    d->reestrNalogAdditCB = new QCheckBox(QStringLiteral("Включити додаткові поля"), addit);
    d->reestrNalogAdditCB->setObjectName(QStringLiteral("ReestrNalogAdditCB"));
    d->reestrNalogAdditCB->setToolTip(
        QStringLiteral("Додавати справа поля повної суми та посилання на головний документ"));
    addit->layout()->addWidget(d->reestrNalogAdditCB);
    nalog->layout()->addWidget(addit);
}

// Must run after the loop in BuildActions that fills familyActions and after editRollConfig and
// the RI record are made, since it hooks into all three.
void TReportsForm::ConnectRegisterActions()
{
    core::SetActionExecute(d->familyActions.value(QStringLiteral("TSPDraft")),
                           [this] { RunReported([this] { PDraftReportTemplateActionExecute(); }); });
    core::SetActionExecute(d->familyActions.value(QStringLiteral("TSNalog")),
                           [this] { RunReported([this] { NalogReportTemplateActionExecute(); }); });
    core::SetActionExecute(d->familyActions.value(QStringLiteral("TSRoll")),
                           [this] { RunReported([this] { RollReportTemplateActionExecute(); }); });
    core::SetActionUpdate(d->editRollConfig, [this] {
        const bool chosen = CurrentRollType() != 0;
        d->editRollConfig->setToolTip(chosen ? QStringLiteral("Редагувати конфігурацію вибраного типу відомості")
                                             : QStringLiteral("Немає вибраного типу відомості: створіть його через "
                                                              "«Змінити» в дереві конфігурацій відомостей"));
        return chosen;
    });
    core::SetActionExecute(d->editRollConfig, [this] { RunReported([this] { EditRollConfigActionExecute(); }); });
    // "Редагувати" follows the roll type chosen in the tree (or restored with the report).
    connect(d->ri, &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        if (field.compare(QLatin1String("RollType"), Qt::CaseInsensitive) == 0) core::UpdateAction(d->editRollConfig);
    });
}

// An empty function means the caption is not a register preset, and BuildPresetPanel then tries
// the stock and balance presets. The match is on the exact text, so a caption changed in
// presetCategories must be changed here as well.
std::function<void()> TReportsForm::RegisterPresetRunner(const QString& caption)
{
    // The order of steps matters. The template key reads the active tab and the item index, so
    // both are set before the list is refreshed; the refresh enables or disables the template box,
    // so the box is checked last. SetItemIndex emits no Clicked, hence the explicit refresh.
    const auto nalog = [this](int item, bool useTemplate) {
        return [this, item, useTemplate] {
            ShowReportFamily(QStringLiteral("TSNalog"));
            d->nalogVersionGB->SetItemIndex(item);
            d->reestrNalogAdditCB->setChecked(false);
            RefreshTemplateList();
            d->useShablonCB->setChecked(useTemplate && d->useShablonCB->isEnabled());
        };
    };
    if (caption == QStringLiteral("Реєстр отриманих податкових")) return nalog(0, true);
    if (caption == QStringLiteral("Реєстр виданих податкових")) return nalog(1, true);
    if (caption == QStringLiteral("Реєстри податкових для БЕСТ-ЗВІТ")) return nalog(5, false);
    if (caption == QStringLiteral("Реєстр платіжних доручень"))
        return [this] {
            ShowReportFamily(QStringLiteral("TSPDraft"));
            d->pdraftTypeRG->SetItemIndex(0);
            d->pdraftPrintedRG->SetItemIndex(2);
            RefreshTemplateList();
            if (d->useShablonCB->isEnabled()) d->useShablonCB->setChecked(true);
        };
    return {};
}

reports::TRadioGroup* TReportsForm::OptionGroup(const QString& name) const
{
    for (reports::TRadioGroup* group : {d->pdraftTypeRG, d->pdraftPrintedRG, d->nalogVersionGB})
        if (group && group->objectName() == name) return group;
    return nullptr;
}

// A result of 0 means that no roll type is chosen, and it disables the edit action.
int TReportsForm::CurrentRollType() const
{
    // The node the tree stands on counts even before the user moves in it.
    const int chosen = d->ri->asInteger(QStringLiteral("RollType"));
    if (chosen != 0 || !d->rollTree) return chosen;
    return d->rollTree->SelectedId();
}

QCheckBox* TReportsForm::ReestrNalogAdditCB() const { return d->reestrNalogAdditCB; }
QComboBox* TReportsForm::RollFieldPeriodCB() const { return d->rollPeriodCB; }

// --- payment orders --------------------------------------------------------------------------

void TReportsForm::PDraftReportTemplateActionExecute()
{
    RunBuilder([this] {
        const QDate from = DateOfEdit(d->date1), to = DateOfEdit(d->date2);
        RunPDraftReport(d->pdraftTypeRG->ItemIndex(), d->pdraftPrintedRG->ItemIndex(), !d->docUserSB->isChecked(),
                        from, to, SelectedMyFirmValues(QStringLiteral("M_KEY_ID")), TemplateIdIfUsed());
    });
}

bool TReportsForm::RunPDraftReport(int kind, int state, bool allUsers, const QDate& dateFrom, const QDate& dateTo,
                                   const QString& myFirmKeys, int templateId)
{
    // Checked before a query is touched: without a usable own firm the call throws while RQ1 and
    // RQ2 still hold what they held.
    const QString keys = registers::RequiredMyFirmKeys(myFirmKeys);
    // ItemIndex gives -1 when no item is checked; that runs as the plain register, kind 0.
    if (kind < 0) kind = 0;
    // 1. "всі" and all users restrict nothing; a flag never set counts as not set.
    QString where = QStringLiteral("(P_MF_ID IN (") + keys +
                    QStringLiteral(")) AND (P_DDATE>=:P_DDATE1) AND (P_DDATE<=:P_DDATE2) AND (P_ACTIVE=-1) AND "
                                   "(P_IS_DELETED=0) AND (P_IS_TEMPLATE=0)");
    // State 0 keeps exported orders and 1 printed ones. State 2 and also -1, nothing checked, add
    // no condition.
    if (state == 0) where += QStringLiteral(" AND (P_IS_EXPORTED=-1)");
    else if (state == 1) where += QStringLiteral(" AND (P_IS_PRINTED=-1)");
    QString usersText = QStringLiteral("Всі");
    // The statement takes the name as a bound parameter. The quoted copy in usersText, where a'b
    // becomes 'a''b', is only printed in the report.
    const QString user = allUsers ? QString() : D1->GetCurrentUserName(Context());
    if (!allUsers) {
        where += QStringLiteral(" AND (P_USERNAME=:P_USERNAME)");
        usersText = QLatin1Char('\'') + QString(user).replace(QLatin1Char('\''), QStringLiteral("''")) +
                    QLatin1Char('\'');
    }
    where += QLatin1Char(' ');
    // 2.
    db::Query& rq1 = D1->RQ1();
    // A handler left on RQ1 by an earlier report has to go first, or it would be called for the
    // rows of this one.
    RemoveScrollHandler();
    D1->ResetQuery(D1->RQ2());
    D1->ResetQuery(rq1);
    // Kind 0 lists order by order, another kind sums per payee name and code together. Two orders
    // of 100 and 50 to one payee give a single row with TOTAL_SUM 150 and TOTAL_DOCS 2.
    if (kind == 0)
        rq1.setSql(QStringLiteral("SELECT P.* FROM pdraft P WHERE ") + where + QStringLiteral("ORDER BY P_DDATE, P_NUMBER"));
    else
        // Every order summed is counted, one without a payee code too.
        rq1.setSql(QStringLiteral("SELECT P_F_LNAME, P_F_B_CODE, SUM(P_TOTAL) AS TOTAL_SUM, SUM(P_VAT) AS TOTAL_VAT, "
                                  "COUNT(*) AS TOTAL_DOCS FROM PDRAFT P WHERE ") +
                   where + QStringLiteral("GROUP BY P_F_LNAME, P_F_B_CODE ORDER BY P_F_LNAME COLLATE WIN1251_UA"));
    rq1.setParam(QStringLiteral("P_DDATE1"), QDateTime(dateFrom, QTime(0, 0)));
    rq1.setParam(QStringLiteral("P_DDATE2"), QDateTime(dateTo, QTime(0, 0)));
    // The parameter stands in the statement only when the user condition was added, so both depend
    // on the same test.
    if (!allUsers) rq1.setParam(QStringLiteral("P_USERNAME"), user);
    rq1.open();
    // RQ1 is reset before the refusal because that call throws, and the closing guard further down
    // does not exist yet.
    if (rq1.isEmpty()) {
        D1->ResetQuery(rq1);
        registers::ReportIsEmpty();
    }
    const QString from = core::ShortDateText(dateFrom), to = core::ShortDateText(dateTo);
    // 3.
    if (templateId != 0) {
        const QStringList states{QStringLiteral("експортовані"), QStringLiteral("друковані"), QStringLiteral("всі")};
        RunFastReport(templateId,
                      (kind == 0 ? QStringLiteral("Реєстр платежів для ") : QStringLiteral("Реєстр по фірмам для ")) +
                          SelectedMyFirmValues(QStringLiteral("M_SNAME")),
                      QStringLiteral("Тип: ") + states.value(state), QStringLiteral("Період: ") + from +
                          QStringLiteral(" - ") + to,
                      QStringLiteral("Вибрані користувачі: ") + usersText, QString());
        return true;
    }
    // 4.
    struct CloseAfter {
        // Closes RQ1 on every way out of the spreadsheet branch, an exception included. The
        // template branch has returned by then and leaves RQ1 open.
        db::Query& q;
        ~CloseAfter() { q.close(); }
    } closeAfter{rq1};
    reports::ExcelExportArgs a;
    a.FileName = core::TableCaption(QStringLiteral("PDRAFT"));
    a.AutoFormatIndex = 14;
    if (kind == 0) {
        a.Title = QStringLiteral("ПЛАТІЖНІ ДОРУЧЕННЯ");
        a.MiddleCaptions = QStringList{QStringLiteral("ФІРМА  (") + from + QLatin1Char('-') + to + QLatin1Char(')'),
                                       QStringLiteral("ЄДРПОУ"), QStringLiteral("Р/Р"), QStringLiteral("МФО"),
                                       QStringLiteral("БАНК"), QStringLiteral("НОМЕР"), QStringLiteral("ДАТА"),
                                       QStringLiteral("ПРИЗНАЧЕННЯ ПЛАТЕЖУ")};
        a.MiddleFields = QStringList{QStringLiteral("P_F_LNAME"), QStringLiteral("P_F_B_CODE"), QStringLiteral("P_F_ACCOUNT"),
                                     QStringLiteral("P_F_MFO"),   QStringLiteral("P_F_BANK"),   QStringLiteral("P_NUMBER"),
                                     QStringLiteral("P_DDATE"),   QStringLiteral("P_USAGEALL")};
        a.ValueCaptions = QStringList{QStringLiteral("ПДВ"), QStringLiteral("СУМА")};
        a.ValueFields = QStringList{QStringLiteral("P_VAT"), QStringLiteral("P_TOTAL")};
        // Formats runs parallel to the middle columns followed by the value columns: 8 + 2 = 10
        // entries here, the seventh being the date of P_DDATE, and 2 + 3 = 5 in the balance. A new
        // column needs an entry at the same place in captions, fields and formats.
        a.Formats = {reports::keCellString, reports::keCellString, reports::keCellString, reports::keCellString,
                     reports::keCellString, reports::keCellString, reports::keCellDate,   reports::keCellString,
                     reports::keCellFloat,  reports::keCellFloat};
    } else {
        a.Title = QStringLiteral("БАЛАНС ПО ПОСТАЧАЛЬНИКАМ");
        a.MiddleCaptions = QStringList{QStringLiteral("ФІРМА-ПОСТАЧАЛЬНИК  (") + from + QLatin1Char('-') + to +
                                           QLatin1Char(')'),
                                       QStringLiteral("ЄДРПОУ")};
        a.MiddleFields = QStringList{QStringLiteral("P_F_LNAME"), QStringLiteral("P_F_B_CODE")};
        a.ValueCaptions = QStringList{QStringLiteral("#"), QStringLiteral("ВСЬОГО СУМА"), QStringLiteral("ВСЬОГО ВАТ")};
        a.ValueFields = QStringList{QStringLiteral("TOTAL_DOCS"), QStringLiteral("TOTAL_SUM"), QStringLiteral("TOTAL_VAT")};
        a.Formats = {reports::keCellString, reports::keCellString, reports::keCellInteger, reports::keCellFloat,
                     reports::keCellFloat};
    }
    ExportReportQuery(a);
    return true;
}
