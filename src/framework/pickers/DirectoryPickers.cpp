// The directory pickers: a directory's list window, opened in choose mode as a modal
// window, hands back the key its select action wrote into the session.
#include "framework/dm2/ChoosableList.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/pickers/GrpSelectForm.h"
#include "framework/pickers/Pickers.h"
#include "framework/pickers/DateSelectForm.h"
#include "framework/panels/LocalTaxesForm.h"

#include "core/data/TableDict.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"

#include <QDebug>
#include <QDialog>
#include <QPointer>
#include <QScreen>

#include <functional>

namespace dirpickers {

struct Request {
    const char* kind;        // the list window
    const char* table;       // whose caption heads the window's caption
    QString title;
    QStringList paramNames, paramValues, presetNames, presetValues;
    QString keyColumn;       // empty: the list is not moved
    int currentKey = 0;
    std::function<void(framework::ChoosableListWindow&)> beforeShow;
    QString right;           // the rights code of the rows shown; empty: the table's
};

// True when the window closed with OK. A kind that is not registered, or whose window
// cannot choose, shows nothing.
bool run(const Request& r, const core::SettingsList& settings)
{
    // Whoever may not open the list sees none of its rows here either, and is told why.
    if (!D2 || !D2->MayOpenTable(r.right.isEmpty() ? QString::fromLatin1(r.table) : r.right)) return false;
    const QString kind = QString::fromLatin1(r.kind);
    const framework::ListWindowCreator* found = framework::FindListWindow(kind);
    if (!found) {
        qInfo().noquote() << "List window not registered:" << kind << "for a picker";
        return false;
    }
    // A copy: the window's open may register windows itself.
    const framework::ListWindowCreator creator = *found;
    QWidget* window = creator.create();
    if (!window) return false;
    QPointer<QWidget> guard(window);
    auto* dialog = qobject_cast<QDialog*>(window);
    auto* choosable = dynamic_cast<framework::ChoosableListWindow*>(window);
    if (!dialog || !choosable) {
        qWarning().noquote() << "List window cannot choose:" << kind;
        delete window;
        return false;
    }
    // An ordinary window over the main one, never an MDI child; freed when the run ends.
    window->setParent(VEDMainForm, window->windowFlags() | Qt::Dialog);
    window->hide();

    TListOpenArgs args;
    args.ident = core::TableCaption(QString::fromLatin1(r.table)) + QLatin1Char('>') + r.title;
    args.caption = args.ident;
    args.paramNames = r.paramNames;
    args.paramValues = r.paramValues;
    args.presetNames = r.presetNames;
    args.presetValues = r.presetValues;
    args.settings = &settings;
    window->setWindowTitle(args.caption);
    try {
        creator.open(*window, args);
        if (!guard) return false;
        choosable->ShowSelectAction();
        if (r.beforeShow) r.beforeShow(*choosable);
        if (r.currentKey > 0 && !r.keyColumn.isEmpty()) choosable->LocateRecord(r.keyColumn, r.currentKey);
    } catch (...) {
        delete guard.data();
        throw;
    }
    // A list window that was never sized (a first start) would open as a small box
    // whose columns cannot be read; a saved larger size stays.
    if (const QScreen* screen = window->screen()) {
        const QSize room = screen->availableSize() * 0.9;
        window->resize(window->size().expandedTo(QSize(760, 480)).boundedTo(room));
    }
    // A stale choice of an earlier picker is never handed out for this one.
    D1->SetSelectedKey(0);
    D1->SetSelectedText(QString());
    const int result = core::execModal(*dialog);
    delete guard.data();
    return result == QDialog::Accepted;
}

int chosenKey(const Request& r, const core::SettingsList& settings)
{
    if (!D1) return 0;
    return run(r, settings) ? D1->SelectedKey() : 0;
}

} // namespace dirpickers

int TD2::SelectFirm(int currentKey, const core::SettingsList& settings)
{
    dirpickers::Request r{"TListFirmForm", "FIRM", QStringLiteral("Вибір фірми")};
    r.paramNames = {QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID"), QStringLiteral("F_IS_DELETED")};
    r.paramValues = {QStringLiteral("FIRM"), QStringLiteral("0"), QStringLiteral("0")};
    r.keyColumn = QStringLiteral("F_KEY_ID");
    r.currentKey = currentKey;
    return dirpickers::chosenKey(r, settings);
}

void TD2::SelectFirms(const core::SettingsList& settings, QString& result)
{
    result.clear();
    if (!D1) return;
    dirpickers::Request r{"TListFirmForm", "FIRM", QStringLiteral("Вибір фірм")};
    r.paramNames = {QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID"), QStringLiteral("F_IS_DELETED")};
    r.paramValues = {QStringLiteral("FIRM"), QStringLiteral("0"), QStringLiteral("0")};
    if (dirpickers::run(r, settings)) result = D1->SelectedText();
}

int TD2::SelectEmailTemplate(int currentKey, const QString& docType, const core::SettingsList& settings)
{
    dirpickers::Request r{"TListSendEmailForm", "FIRM", QStringLiteral("Вибір шаблону")};
    r.right = QStringLiteral("EMAIL_TPL");
    r.paramNames = {QStringLiteral("ET_IS_TEMPLATE"), QStringLiteral("ET_PERIOD_ID"), QStringLiteral("ET_TYPE")};
    r.paramValues = {QStringLiteral("-1"), settings.value(QStringLiteral("PD_KEY_ID")), docType};
    r.presetNames = {QStringLiteral("ET_TYPE")};
    r.presetValues = {docType};
    r.keyColumn = QStringLiteral("ET_KEY_ID");
    r.currentKey = currentKey;
    return dirpickers::chosenKey(r, settings);
}

// The mailings are chosen in the list of e-mail texts over the period's mailings (the
// rows that are no templates), the columns the mailings window shows on its left.
bool TD2::CanPickMailing() { return framework::FindListWindow(QStringLiteral("TListSendEmailForm")) != nullptr; }

int TD2::PickMailingTemplate(const core::SettingsList& settings)
{
    dirpickers::Request r{"TListSendEmailForm", "EMAIL_TPL", QStringLiteral("Вибір розсилки")};
    r.paramNames = {QStringLiteral("ET_IS_TEMPLATE"), QStringLiteral("ET_PERIOD_ID"), QStringLiteral("FILTER_FET_TYPE")};
    r.paramValues = {QStringLiteral("0"), settings.value(QStringLiteral("PD_KEY_ID")), QStringLiteral("-1")};
    return dirpickers::chosenKey(r, settings);
}

int TD2::SelectTovar(int currentKey, int orderFlag, const core::SettingsList& settings)
{
    const QString period = settings.value(QStringLiteral("PD_KEY_ID"));
    dirpickers::Request r{"TListTovarForm", "TOVAR", QStringLiteral("Вибір товару")};
    r.paramNames = {QStringLiteral("M_KEY_ID"), QStringLiteral("M_PERIOD_ID"), QStringLiteral("G_MASTER_TABLE"),
                    QStringLiteral("G_PERIOD_ID"), QStringLiteral("TV_IS_ZAKAZ")};
    r.paramValues = {settings.value(QStringLiteral("M_KEY_ID")), period, QStringLiteral("TOVAR"), period,
                     QString::number(orderFlag)};
    r.keyColumn = QStringLiteral("TV_KEY_ID");
    r.currentKey = currentKey;
    // Only the role filter: goods of the order flag, of any group, kind and category.
    r.beforeShow = [orderFlag](framework::ChoosableListWindow& window) {
        if (auto* goods = dynamic_cast<framework::ChoosableGoodsList*>(&window))
            goods->SetFilter(orderFlag, 0, 0, QString(), true, false, false, false);
    };
    return dirpickers::chosenKey(r, settings);
}

int TD2::SelectMyFirm(int currentKey, const core::SettingsList& settings)
{
    const QString period = settings.value(QStringLiteral("PD_KEY_ID"));
    dirpickers::Request r{"TListMyFirmForm", "MY_FIRM", QStringLiteral("Вибір \"Нашої фірми\"")};
    r.paramNames = {QStringLiteral("PD_KEY_ID")};
    r.paramValues = {period};
    r.presetNames = {QStringLiteral("PD_KEY_ID")};
    r.presetValues = {period};
    r.keyColumn = QStringLiteral("M_KEY_ID");
    r.currentKey = currentKey;
    return dirpickers::chosenKey(r, settings);
}

int TD2::SelectPeriod(int currentKey, const core::SettingsList& settings)
{
    dirpickers::Request r{"TListPeriodForm", "PERIOD", QStringLiteral("Вибір \"Періоду\"")};
    r.keyColumn = QStringLiteral("PD_KEY_ID");
    r.currentKey = currentKey;
    return dirpickers::chosenKey(r, settings);
}

int TD2::SelectBank(int currentKey, const core::SettingsList& settings)
{
    dirpickers::Request r{"TListBankForm", "BANKS", QStringLiteral("Вибір Банка")};
    r.keyColumn = QStringLiteral("B_KEY_ID");
    r.currentKey = currentKey;
    return dirpickers::chosenKey(r, settings);
}

int TD2::SelectDpi(int currentKey, const core::SettingsList& settings)
{
    dirpickers::Request r{"TListDpiForm", "D_DPI", QStringLiteral("Вибір ДПІ")};
    r.keyColumn = QStringLiteral("DD_KEY_ID");
    r.currentKey = currentKey;
    return dirpickers::chosenKey(r, settings);
}

int TD2::SelectProjectFor(int firmKey, const core::SettingsList& settings)
{
    dirpickers::Request r{"TListProektForm", "PROEKT", QStringLiteral("Вибір проекту")};
    const QString period = settings.value(QStringLiteral("PD_KEY_ID"));
    r.paramNames = {QStringLiteral("M_PERIOD_ID"), QStringLiteral("PK_DDATE"), QStringLiteral("TP_PERIOD_ID"),
                    QStringLiteral("TP_CATEGORY")};
    r.paramValues = {period, settings.value(QStringLiteral("Інтерфейс: початкова дата відображення")), period,
                     QStringLiteral("ProektType")};
    // The list stands on the counterparty's first project.
    r.keyColumn = QStringLiteral("PK_F_ID");
    r.currentKey = firmKey;
    return dirpickers::chosenKey(r, settings);
}

int TD2::SelectGroups(const QString& sql, const QString& masterTable, int periodId, int currentGroup,
                      const core::SettingsList& settings)
{
    if (!D1 || !MayOpenTable(QStringLiteral("GRP"))) return 0;
    QPointer<TGrpSelectForm> form = new TGrpSelectForm(VEDMainForm);
    int result = QDialog::Rejected;
    try {
        form->Setup(sql, masterTable, periodId, currentGroup, settings);
        if (VEDMainForm) {
            QRect frame = form->frameGeometry();
            frame.moveCenter(VEDMainForm->frameGeometry().center());
            form->move(frame.topLeft());
        }
        result = core::execModal(*form);
    } catch (...) {
        delete form.data();
        throw;
    }
    delete form.data();
    if (result != QDialog::Accepted) return 0;
    // -1 marks "nothing chosen yet" (Enter without a selected node): no group.
    const int key = D1->SelectedKey();
    return key < 0 ? 0 : key;
}

void framework::RegisterPickers()
{
    TD1::SetFirmPicker([](int currentKey, const core::SettingsList& settings) {
        return D2 ? D2->SelectFirm(currentKey, settings) : 0;
    });
    RegisterDatePicker();
    RegisterLocalTaxesDialog();
    TD1::SetControlHint([](QWidget* control, const QString& text) {
        if (D2) D2->ShowHintAtControl(control, text);
    });
}
