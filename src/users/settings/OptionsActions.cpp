// The actions of the period settings pages that act at once on data: the rate check and
// default, the counterparties' report names, the price recalculations, the monthly numbers
// of tax invoices, and the type and document-kind lists.
#include "users/settings/OptionsForm_p.h"
#include "users/settings/SettingsWrite.h"

#include "core/controls/ComboTreeView.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/IniIBQuery.h"
#include "core/startup/Progress.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/text/DecimalText.h"

#include <QComboBox>
#include <QDate>
#include <QLocale>

using namespace users::options;

namespace {

// An empty string comes back both for a name not in the table and for a control that is no
// QComboBox: QHash::value gives null for an unknown name, and qobject_cast passes null through.
QString comboText(const QHash<QString, QWidget*>& controls, const char* name)
{
    const auto* combo = qobject_cast<QComboBox*>(controls.value(QString::fromLatin1(name)));
    return combo ? combo->currentText() : QString();
}

// A VedError carries its message as a QString; other exceptions give theirs through what(), read
// here as UTF-8.
QString optionsErrorText(const std::exception& e)
{
    if (const auto* v = dynamic_cast<const VedError*>(&e)) return v->text();
    return QString::fromUtf8(e.what());
}

// A write whose failure its write routine has told already: it ends here, silently.
void reportedWrite(const std::function<void()>& write)
{
    try {
        write();
    } catch (const AbortError&) {
        // An AbortError passes on as it is; the handler below turns the remaining standard
        // exceptions into one, so the caller meets a single kind of silent end.
        throw;
    } catch (const std::exception&) {
        throw AbortError();
    }
}

// The report names are written in batches of this many counterparties.
constexpr int kReportNameBatch = 200;

} // namespace

// The pair comes from the two combos as they stand on screen, while the other download settings
// come from d->settings, so an edit not yet written has no part in the check. An exception of the
// download goes on to the caller.
void TOptionsForm::KursCheck()
{
    if (!D1) return;
    const double rate =
        D1->DownloadCurrencyRate(comboText(d->controls, "KursCurr1CB"), comboText(d->controls, "KursCurr2CB"), d->settings);
    // With the decimal comma of the program's screens.
    core::messageDlg(platform::ShortestDecimalText(rate, u','), core::MsgKind::Information, core::mbOK);
}

// After the defaults are written, D1->LoadSettings reads the stored values back into d->settings,
// and the form's own LoadSettings then fills the controls from that list. Swapping the two would
// show the old values.
void TOptionsForm::KursCreateDefaults()
{
    if (!D1 || !D1->PeriodIni() || !users::SettingsWriteAllowed(QStringLiteral("Настройки (період)"))) return;
    // Set before the write, so that the defaults go under the period this form edits.
    D1->PeriodIni()->PeriodIdValue = d->periodKey();
    D1->WriteCurrencyDefaults();
    D1->LoadSettings(d->periodKey(), d->myFirmKey(), d->settings, d->userKey());
    LoadSettings();
}

// Reads the firms with one query and writes with another, committing in batches. With 450 firms
// the commits come after 200, 400 and 450. An error at firm 430 rolls back the 29 names written
// since the second commit, and the message says 400. With exactly 400 firms the last commit closes
// an empty batch.
void TOptionsForm::FillReportNames()
{
    if (!D1) return;
    int filled = 0;
    bool batchOpen = false;
    try {
        core::ProgressStart(D1->CountRecords(QStringLiteral("FIRM"), QStringLiteral("F_KEY_ID"), {}, {}));
        std::unique_ptr<db::Query> firms = D1->NewQuery();
        firms->setSql(QStringLiteral("SELECT * FROM FIRM ORDER BY F_KEY_ID"));
        firms->open();
        D1->StartWrite();
        // Tells the handlers whether there is a transaction to roll back. It is cleared after
        // CommitWrite has returned and set after StartWrite has, so a failed commit is rolled back
        // and a failed start is not.
        batchOpen = true;
        db::Query& write = D1->WriteQuery();
        // Set once; the loop changes the two parameters and runs the same statement again, also
        // after a commit.
        write.setSql(QStringLiteral("UPDATE FIRM SET F_RNAME=:F_RNAME WHERE F_KEY_ID=:F_KEY_ID"));
        int inBatch = 0;
        for (; !firms->eof(); firms->next()) {
            QString name;
            TD1::FirmReportName(*firms, d->settings, name);
            write.setParam(QStringLiteral("F_RNAME"), name);
            write.setParam(QStringLiteral("F_KEY_ID"), firms->field(QStringLiteral("F_KEY_ID")).asInteger());
            write.exec();
            ++inBatch;
            core::ProgressStep();
            if (inBatch == kReportNameBatch) {
                D1->CommitWrite();
                batchOpen = false;
                // Counted after the commit, so the number in the error message covers stored names
                // and leaves out those of a batch about to be rolled back.
                filled += inBatch;
                inBatch = 0;
                D1->StartWrite();
                batchOpen = true;
            }
        }
        D1->CommitWrite();
        batchOpen = false;
        filled += inBatch;
        firms->close();
        core::ProgressStop();
    } catch (const AbortError&) {
        core::ProgressStop();
        if (batchOpen) D1->RollbackWrite();
        throw;
    } catch (const std::exception& e) {
        core::ProgressStop();
        if (batchOpen) D1->RollbackWrite();
        // The batches committed before stay; the user learns how far it went.
        core::messageDlg(QStringLiteral("Назву для звітів заповнено для %1 фірм; далі заповнення зупинила помилка:\r\n")
                                 .arg(filled) +
                             optionsErrorText(e),
                         core::MsgKind::Error, core::mbOK);
    }
}

void TOptionsForm::ClearReportNames()
{
    if (!D1) return;
    if (core::messageDlg(QStringLiteral("Очистити поле \"Назва для звітів\" для всіх фірм?"), core::MsgKind::Confirmation,
                         core::mbYesNo) != core::mrYes)
        return;
    // The single UPDATE has no WHERE and so covers the whole FIRM table. A failure inside RunWrite
    // leaves here as an AbortError.
    reportedWrite([] {
        D1->RunWrite([] {
            D1->ExecSqlParams(QStringLiteral("UPDATE FIRM SET F_RNAME=:F_RNAME"), {QStringLiteral("F_RNAME")},
                              {QString()}, false);
        });
    });
}

void TOptionsForm::RecalcTovarPrices()
{
    if (core::messageDlg(QStringLiteral("Змінити ціни 2-5 для всіх товарів періоду?"), core::MsgKind::Confirmation,
                         core::mbYesNo) != core::mrYes)
        return;
    // The period's key goes along as the filter, and the settings are those last loaded into
    // d->settings, not what stands unsaved in the edits.
    reportedWrite([this] {
        TD2::RecalcTovarPrices(QStringLiteral("TV_PERIOD_ID"), QString::number(d->periodKey()), d->settings);
    });
}

void TOptionsForm::RecalcFirmPriceTypes()
{
    if (core::messageDlg(QStringLiteral("Змінити тип ціни для всіх фірм згідно вказаних сум переходу?"),
                         core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
        return;
    // Column and value are both empty, where RecalcTovarPrices passes the period: no filter goes
    // with this call.
    reportedWrite([this] { TD2::RecalcFirmPriceTypes(QString(), QString(), d->settings); });
}

void TOptionsForm::InitNalogMonthNumbers()
{
    if (!D1) return;
    if (core::messageDlg(QStringLiteral("Система автонумерації буде ініціалізована вже введеними значеннями."),
                         core::MsgKind::Confirmation, core::mbOKCancel) != core::mrOk)
        return;
    try {
        D1->StartWrite();
        // The bound is inclusive: an invoice of 1 December 2011 with the number "15" gets N_ROW_ID
        // 15, and one of 30 November keeps what it has. Values already in N_ROW_ID from that date
        // on are overwritten.
        D1->ExecSqlParams(QStringLiteral(" update NALOG set N_ROW_ID = cast(N_NUMBER as Integer)  where N_DDATE>=:N_DDATE"),
                          {QStringLiteral("N_DDATE")}, {QDate(2011, 12, 1)}, false);
        D1->CommitWrite();
    } catch (const AbortError&) {
        D1->RollbackWrite();
        throw;
    } catch (const std::exception&) {
        // One statement: a number that is no whole number leaves every row as it was.
        D1->RollbackWrite();
        core::messageDlg(QStringLiteral("У податкових номерах є нечислові символи, тому заповнити автонумерацію не вдалось.\r\n"
                                        "Можна вручну ввести в останній податковій накладній номер в рядок \"Порядковий №\" "
                                        "для і подальша нумерація буде автоматична."),
                         core::MsgKind::Error, core::mbOK);
        // Leaves here so that the message of success below does not follow a rollback.
        return;
    }
    core::messageDlg(QStringLiteral("Виконано!"), core::MsgKind::Information, core::mbOK);
}

// The index is a position in TypeLists(), as the buttons made by BuildPages pass it; one out of
// range does nothing.
void TOptionsForm::OpenTypeList(int index)
{
    if (!D2 || index < 0 || index >= TypeLists().size()) return;
    const TypeListDef& t = TypeLists().at(index);
    // A list shared by the periods is opened with period 0. The callback below reloads the combo's
    // tree with the same number, so both work on the same types.
    const int period = t.allPeriods ? 0 : d->periodKey();
    const QString category = QString::fromLatin1(t.category);
    const QString comboName = t.combo ? QString::fromLatin1(t.combo) : QString();
    D2->EditTypeCategory(category, QString::fromUtf8(t.listCaption), QString::fromLatin1(t.table), period,
                         QString::fromLatin1(t.column),
                         [this, comboName, category, period] {
                             // A type added or changed in the list can be chosen at once.
                             TRyDBComboTreeView* combo = d->combos.value(comboName);
                             // There is no combo when the list names none, as the name is then
                             // empty, nor before CreateLists has filled d->combos.
                             if (!combo || !D1) return;
                             CopyTreeNodes(*D1->GetTypeTree(category, QString::number(period)), *combo->GetTreeView());
                             combo->RefreshFromField();
                         },
                         d->settings);
}

// Unlike OpenTypeList, it hands over neither a period nor a callback that refreshes a combo. An
// index outside DocKindLists() is ignored.
void TOptionsForm::OpenDocKinds(int index)
{
    if (!D2 || index < 0 || index >= DocKindLists().size()) return;
    const DocKindListDef& k = DocKindLists().at(index);
    D2->EditDocKinds(k.group, QString::fromUtf8(k.listCaption), nullptr, QString::fromLatin1(k.table),
                     QString::fromLatin1(k.column), d->settings);
}
