/*
 * Holds free functions that directory windows call for checks and small record steps; they keep no
 * state between calls. The checks of a registration code and of a bank account follow one pattern:
 * settings decide whether a wrong value passes, is refused or is questioned, and the caller's kept
 * string remembers a value the user insisted on. The rest fill datasets from presets or pickers,
 * collect selected texts, and run modal windows. Functions that change a row may leave it in edit,
 * for the caller to post.
 */
#include "directories/common/DirectoryHelpers.h"

#include "core/controls/DBControls.h"
#include "core/data/ConstUnit.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/ListDataSet.h"
#include "framework/numbering/DocNumForms.h"
#include "core/data/TableDict.h"
#include "core/settings/SettingsList.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QApplication>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>

namespace directories {

// Compares with '0' to '9' because QChar::isDigit would also take digits of other scripts. Nothing
// is trimmed: eight digits and a space make nine characters and fail.
bool IsFirmCodeForm(const QString& code)
{
    if (code.isEmpty()) return true;
    if (code.size() != 8 && code.size() != 10) return false;
    for (QChar c : code)
        if (c < u'0' || c > u'9') return false;
    return true;
}

bool CheckFirmCodeForm(const QString& code, QWidget* control)
{
    if (IsFirmCodeForm(code)) return true;
    core::messageDlg(QStringLiteral("Невірний код ЄДРПОУ!"), core::MsgKind::Error, core::mbOK);
    if (control) TD1::FocusControl(control);
    return false;
}

// The form is checked first and cannot be switched off; the check digit matters only while its
// setting is on.
bool FirmCodeAccepted(const QString& code, const core::SettingsList& settings, QWidget* control, QString* kept)
{
    // A text of another length is no code whatever the check-digit settings say.
    if (!CheckFirmCodeForm(code, control)) return false;
    if (!settings.isTrue(QStringLiteral("Настройки: перевірка коду"))) return true;
    if (core::CheckEdrpouCode(code)) return true;
    if (settings.isTrue(QStringLiteral("Настройки: забороняти невірні коди"))) {
        core::messageDlg(QStringLiteral("Невірний код ЄДРПОУ!"), core::MsgKind::Error, core::mbOK);
        if (control) TD1::FocusControl(control);
        return false;
    }
    // Looked at only after the forbidding setting, so a code kept earlier is still refused once
    // that setting is on. A changed code no longer equals kept and is asked about again.
    if (kept && *kept == code) return true;
    // Yes means going back to mend the code, so it gives false; any other answer keeps the code.
    if (core::messageDlg(QStringLiteral("Ви ввели невірний код ЄДРПОУ! Певернутись для виправлення?\n\r  "),
                         core::MsgKind::Warning, core::mbYesNo) != core::mrYes) {
        if (kept) *kept = code;
        return true;
    }
    if (control) TD1::FocusControl(control);
    return false;
}

// Works like FirmCodeAccepted, but with the check off even a malformed account passes, as no test
// of form comes before it.
bool AccountAccepted(const QString& mfo, const QString& account, const core::SettingsList& settings, QWidget* control,
                     QString* kept)
{
    if (!AccountCheckOn(settings)) return true;
    if (core::CheckBankAccount(mfo, account)) return true;
    // Forbidden, as the setting's word says: the account is not kept, however asked.
    if (settings.isTrue(QStringLiteral("Настройки: забороняти невірні рахунки"))) {
        core::messageDlg(WrongAccountRefusal(mfo, account), core::MsgKind::Error, core::mbOK);
        if (control) TD1::FocusControl(control);
        return false;
    }
    // An account the user kept once is not questioned again on the way to the save.
    const QString pair = mfo + QLatin1Char('/') + account;
    // The MFO is part of the remembered value: after "123456/2600" was kept, a change of the MFO
    // alone brings the question back.
    if (kept && *kept == pair) return true;
    if (core::messageDlg(QStringLiteral("Ви ввели невірний розрахунковий рахунок (або МФО)! Повернутись для виправлення?"),
                         core::MsgKind::Warning, core::mbYesNo) != core::mrYes) {
        if (kept) *kept = pair;
        return true;
    }
    if (control) TD1::FocusControl(control);
    return false;
}

// On false the caller's folder is left as it was.
bool ChooseFolder(QWidget* parent, const QString& caption, const QString& startFolder, QString& folder)
{
    QFileDialog dialog(parent, caption, startFolder);
    dialog.setObjectName(QStringLiteral("FolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (core::execModal(dialog) != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return false;
    folder = chosen.first();
    // "C:/Data" becomes "C:/Data/", while a root such as "/" already ends with the slash and gets
    // no second one.
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return true;
}

void ApplyPresets(TClientDS& session, const QStringList& names, const QStringList& values)
{
    if (names.isEmpty()) return;
    // Index 0 is the record and 1 to ChildCount() are its detail datasets, hence the <=.
    for (int i = 0; i <= session.ChildCount(); ++i) {
        data::MemDataSet* ds = session.ClientDataSet(i);
        if (!ds || !ds->isActive()) continue;
        bool any = false;
        for (const QString& n : names) any = any || ds->hasField(n);
        if (any) TD2::SetDataSetValues(ds, names, values);
    }
}

// With row 4 current and rows 2 and 4 selected, the text of row 4 comes first, then that of row 2.
// Equal texts are given once, so the list can be shorter than the selection.
QStringList SelectedTexts(const TDocListGridForm& panel, const QString& column)
{
    QStringList texts;
    const lists::ListDataSet& source = panel.Source();
    if (!source.isOpen() || source.isEmpty()) return texts;
    const int field = source.requireField(column);
    texts << source.text(source.recNo(), field);
    if (QTableView* grid = panel.Grid()) {
        QList<int> rows;
        // The selection lists cells, so a row selected over five columns comes five times; sorting
        // puts the repeats side by side, as std::unique needs.
        for (const QModelIndex& index : grid->selectionModel()->selectedIndexes()) rows << index.row();
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        for (const int row : rows) {
            const QString text = source.text(row, field);
            if (!texts.contains(text)) texts << text;
        }
    }
    return texts;
}

// The window lives on the stack, so the call returns only after the user has closed it.
void OpenDocNumbering(const QString& masterTable, int masterKey, const core::SettingsList& settings)
{
    TDocNumListForm form(QApplication::activeWindow());
    const QStringList names{QStringLiteral("DN_MASTER_TABLE"), QStringLiteral("DN_MASTER_ID")};
    const QStringList values{masterTable, QString::number(masterKey)};
    form.OpenList(masterTable, QStringLiteral("Нумерація підлеглих документів -> ") + core::TableCaption(masterTable), names,
                  values, names, values, settings);
    core::execModal(form);
}

void RefreshLookup(const QString& dataSourceName)
{
    if (!D1) return;
    // An unknown name or a query that has no SQL yet is passed over quietly.
    if (db::Query* q = D1->LookupDataSet(dataSourceName); q && !q->sql().isEmpty()) D1->RefreshDataSet(q);
}

} // namespace directories

namespace directories {

bool AccountCheckOn(const core::SettingsList& settings)
{
    return settings.isTrue(QStringLiteral("Настройки: перевіряти рахунки"));
}

// The trimming is for the message alone; AccountAccepted checks both values as they were typed.
QString WrongAccountRefusal(const QString& mfo, const QString& account)
{
    return QStringLiteral("Невірний розрахунковий рахунок (або МФО): рахунок ") + account.trimmed() +
           QStringLiteral(", МФО ") + mfo.trimmed() +
           QStringLiteral(".\r\nНастройки забороняють невірні рахунки: виправте рахунок або МФО.");
}

// Expects a real choice: unlike SelectBankInto, it does not test chosen for a cancelled picker, so
// the caller does that first.
void AddChosenGroup(data::MemDataSet& groups, int chosen, const QString& masterTable)
{
    using State = data::MemDataSet::State;
    // A row still being edited is posted before the search, so that a group just entered counts as
    // present and the append starts from a settled dataset.
    if (groups.state() == State::Edit || groups.state() == State::Insert) groups.post();
    if (groups.locate(QStringLiteral("TG_GRP_ID"), chosen)) {
        core::messageDlg(QStringLiteral("Така група вже є!"), core::MsgKind::Error, core::mbOK);
        return;
    }
    QStringList names;
    D1->LookupFields(QStringLiteral("GRP"), {QStringLiteral("G_KEY_ID")}, {chosen},
                     {QStringLiteral("G_SNAME"), QStringLiteral("G_LNAME")}, names);
    groups.append();
    groups.setValue(QStringLiteral("G_KEY_ID"), chosen);
    groups.setValue(QStringLiteral("TG_GRP_ID"), chosen);
    groups.setValue(QStringLiteral("TG_MASTER_TABLE"), masterTable);
    // value() gives an empty string when the lookup returned fewer names, so a group that was not
    // found does not read past the list.
    groups.setValue(QStringLiteral("G_SNAME"), names.value(0));
    groups.setValue(QStringLiteral("G_LNAME"), names.value(1));
    groups.post();
}

// An empty hint means there is nothing to explain, and the fields stay as they are. Either widget
// may be null; the placeholder is set only when the bank field is a QLineEdit.
void ExplainBankLookup(QWidget* mfoEdit, QWidget* bankEdit)
{
    const QString hint = TD2::BankLookupRefusedHint();
    if (hint.isEmpty()) return;
    for (QWidget* w : {mfoEdit, bankEdit})
        if (w) w->setToolTip(hint);
    if (auto* edit = qobject_cast<QLineEdit*>(bankEdit)) edit->setPlaceholderText(QStringLiteral("впишіть назву банку"));
}

void SelectBankInto(data::MemDataSet& accounts, const core::SettingsList& settings, const QString& mfoColumn,
                    const QString& bankColumn)
{
    int current = 0;
    const QString mfo = accounts.isEmpty() ? QString() : accounts.asString(mfoColumn);
    // The picker says why to whoever may not open the banks; their codes are not looked up.
    if (!mfo.isEmpty() && TD2::MayLookUpBanks())
        current = D1->SelectValue(QStringLiteral("SELECT B_KEY_ID FROM BANKS WHERE B_MFO=:M"), {QStringLiteral("M")},
                                  {mfo}, QStringLiteral("B_KEY_ID"), QMetaType::Int)
                      .toInt();
    const int chosen = D2->SelectBank(current, settings);
    // Leaving here, before EditRow, keeps a cancelled choice from appending a row or putting one
    // into edit.
    if (chosen <= 0) return;
    QString name;
    TD2::BankName(chosen, name);
    EditRow(accounts);
    accounts.setValue(bankColumn, name);
    accounts.setValue(mfoColumn, TD2::BankMfo(chosen));
}

bool AccountRowComplete(data::MemDataSet& accounts, const QString& nameColumn, const QString& accountColumn,
                        const QList<TDBEdit*>& required, const std::function<bool()>& checkAccount)
{
    EditRow(accounts);
    // Done before the required fields are tested, so a name taken from the account counts as
    // filled; with the account empty too, it stays missing.
    if (TD1::IsFieldEmpty(accounts, nameColumn)) accounts.setValue(nameColumn, accounts.value(accountColumn));
    bool missing = false;
    // The loop does not stop at the first gap: each empty control gets the focus in turn, and a
    // single message follows for all of them.
    for (TDBEdit* e : required) {
        if (!TD1::IsFieldEmpty(accounts, e->DataField())) continue;
        TD1::FocusControl(e);
        missing = true;
    }
    checkAccount();
    if (missing) {
        core::messageDlg(QStringLiteral("Не всі поля заповнені!"), core::MsgKind::Error, core::mbOK);
        return false;
    }
    return true;
}

} // namespace directories
