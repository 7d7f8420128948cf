#include "framework/lists/SearchAdvancedForm.h"
#include "ui_SearchAdvancedForm.h"

#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/BusyCursor.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "core/startup/AppFiles.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "framework/lists/QuickSearch.h"
#include "platform/db/Codec1251.h"
#include "platform/db/Query.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QScreen>

namespace {

const char* const kSearchUnion = "\r\n union all \r\n";
// The longest pattern of one-byte characters the engine takes as a text.
constexpr int kSearchMaxPattern = 32765;

// The fixed result columns of the counterparties (field, title, width).
struct SafColumn {
    const char* field;
    const char* title;
    int width;
};
const SafColumn kSafFirmColumns[] = {
    {"F_SNAME", "Фірма", 190},           {"F_SAP_BP", "Код SAP", 60},        {"FC_CONTACT", "Контакт", 160},
    {"FC_TEL", "Телефон", 120},          {"FC_FAX", "Факс", 120},            {"FC_MOBILE", "Мобільний", 120},
    {"FC_EMAIL", "e-mail", 120},         {"F_B_CODE", "ЄДРПОУ", 80},         {"F_PRICEID", "Цінова група", 100},
    {"FIRMTOTAL", "Накопичено", 80},     {"U_SNAME", "Відповідальний К", 80}, {"F_USERNAME", "Змінив", 70},
    {"F_CHNG_DDATE", "Змінено", 130},    {"F_CRT_DDATE", "Створено", 130},
};

// An amount as the user typed it (either decimal separator); 0 for an empty or bad text.
double safAmount(const QString& text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = t.toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace

struct TSearchAdvancedForm::Private {
    QString table;
    db::Query* source = nullptr;
    TDocListGridForm* sourcePanel = nullptr;
    core::SettingsList settings;
    QString keyColumn, dateColumn, totalColumn, userColumn;
    db::Query* result = nullptr;
    TDocListGridForm* resultPanel = nullptr;
    QMenu* popup = nullptr;
    QStringList history;
};

const QString& TSearchAdvancedForm::PatternParam()
{
    static const QString name = QStringLiteral("ADV_SEARCH_TEXT");
    return name;
}

TSearchAdvancedForm::TSearchAdvancedForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TSearchAdvancedForm>()), d(std::make_unique<Private>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("SearchAdvancedForm"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    ui->ParamsGB->hide();
    d->popup = new QMenu(this);
    d->popup->setObjectName(QStringLiteral("PopupMenu1"));
    d->popup->addAction(ui->OpenAction);
    addAction(ui->OpenAction);

    // Only the characters of a number go into the amounts.
    auto* numbers = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+0-9.,]*")), this);
    for (QLineEdit* edit : {ui->SumFromEdit, ui->SumToEdit}) {
        edit->setValidator(numbers);
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { AmountLeft(edit); });
    }
    for (QLineEdit* edit : {ui->DateFromEdit, ui->DateToEdit}) {
        edit->installEventFilter(this);
        // A date the user set himself is no preset any more.
        connect(edit, &QLineEdit::editingFinished, this, [this] { ui->PresetCB->setCurrentIndex(-1); });
    }
    connect(ui->PresetCB, qOverload<int>(&QComboBox::activated), this, &TSearchAdvancedForm::ApplyPreset);
    connect(ui->SumCheck, &QCheckBox::toggled, this, [this](bool on) {
        ui->SumFromEdit->setEnabled(on);
        ui->SumToEdit->setEnabled(on);
    });
    ui->SumFromEdit->setEnabled(false);
    ui->SumToEdit->setEnabled(false);
    connect(ui->SearchBtn, &QPushButton::clicked, this, [this] { Search(); });
    connect(ui->ParamsBtn, &QToolButton::clicked, this, [this] { ShowParams(true); });
    connect(ui->CloseParamsBtn, &QToolButton::clicked, this, [this] { ShowParams(false); });
    connect(ui->HelpBtn, &QToolButton::clicked, this, [this] {
        if (D2) D2->ShowHelpTopic(QStringLiteral("SearchAdvancedForm"));
    });
    core::updateHelpControl(ui->HelpBtn);
    ui->SearchCB->lineEdit()->installEventFilter(this);

    core::SetActionUpdate(ui->OpenAction, [this] {
        return D1 && d->result && d->result->isOpen() && !d->result->isEmpty() &&
               D1->CheckActionRight(d->table, d->resultPanel ? d->resultPanel->SelectedCount() : 0, core::akOpen,
                                    d->result);
    });
    core::SetActionExecute(ui->OpenAction, [this] { ChooseHit(); });
}

TSearchAdvancedForm::~TSearchAdvancedForm()
{
    // The result panel goes before the query it shows.
    delete d->resultPanel;
    d->resultPanel = nullptr;
}

QString TSearchAdvancedForm::Table() const { return d->table; }
db::Query* TSearchAdvancedForm::ResultQuery() const { return d->result; }
TDocListGridForm* TSearchAdvancedForm::ResultPanel() const { return d->resultPanel; }
QStringList TSearchAdvancedForm::History() const { return d->history; }
Ui::TSearchAdvancedForm* TSearchAdvancedForm::Form() const { return ui.get(); }

void TSearchAdvancedForm::Setup(const QString& table, db::Query* source, TDocListGridForm* sourcePanel,
                                const core::SettingsList& settings)
{
    d->table = table;
    d->source = source;
    d->sourcePanel = sourcePanel;
    d->settings = settings;
    setWindowTitle(QStringLiteral("Розширений пошук (") + core::TableCaption(table) + QLatin1Char(')'));
    if (!d->result && D1) d->result = D1->CreateQuery(this, QStringLiteral("ResultDS"));
    if (d->result) d->result->close();
    d->keyColumn = core::TableKeyColumn(table);
    d->dateColumn = core::TableDateColumn(table);
    d->totalColumn = core::TableTotalColumn(table);
    d->userColumn = core::TableMasterUserColumn(table);
    UpdateGroups();
    LoadChoices();
    // Centred on the main window.
    if (QWidget* main = VEDMainForm) {
        const QRect frame = main->frameGeometry();
        move(frame.center() - rect().center());
    }
}

void TSearchAdvancedForm::UpdateGroups()
{
    const bool period = !d->dateColumn.isEmpty();
    const bool sum = !d->totalColumn.isEmpty();
    const bool user = !d->userColumn.isEmpty();
    ui->PeriodGB->setVisible(period);
    ui->PeriodGB->setEnabled(period);
    ui->SumGB->setVisible(sum);
    ui->SumGB->setEnabled(sum);
    ui->UserGB->setVisible(user);
    ui->UserGB->setEnabled(user);
    ui->ParamsBtn->setEnabled(period || sum || user);
}

void TSearchAdvancedForm::ShowParams(bool show)
{
    if (show && !ui->ParamsBtn->isEnabled()) return;
    ui->ParamsGB->setVisible(show);
}

void TSearchAdvancedForm::LoadChoices()
{
    TDBMemIniFile* ini = D1 ? D1->ProfileIni() : nullptr;
    const QString section = QStringLiteral("Пошук") + d->table;
    int preset = 5;
    d->history.clear();
    if (ini) {
        ui->OwnDocsCheck->setChecked(ini->ReadBool(section, QStringLiteral("Пошук: свої документи"), false));
        const QString texts = ini->ReadString(section, QStringLiteral("Пошук: текст"), QString());
        if (!texts.isEmpty()) d->history = texts.split(QStringLiteral("///"));
        preset = ini->ReadInteger(section, QStringLiteral("Пошук: шукати період"), 5);
    }
    ui->SearchCB->clear();
    ui->SearchCB->addItems(d->history);
    ui->SearchCB->setCurrentIndex(-1);
    ui->SearchCB->setEditText(QString());
    ui->PresetCB->setCurrentIndex(preset >= 0 && preset < ui->PresetCB->count() ? preset : -1);
    ApplyPreset(ui->PresetCB->currentIndex());
}

void TSearchAdvancedForm::SaveChoices()
{
    TDBMemIniFile* ini = D1 ? D1->ProfileIni() : nullptr;
    if (!ini) return;
    const QString section = QStringLiteral("Пошук") + d->table;
    ini->WriteInteger(section, QStringLiteral("Пошук: шукати період"), ui->PresetCB->currentIndex());
    ini->WriteBool(section, QStringLiteral("Пошук: свої документи"), ui->OwnDocsCheck->isChecked());
    ini->WriteString(section, QStringLiteral("Пошук: текст"), d->history.join(QStringLiteral("///")));
    ini->UpdateFile();
}

void TSearchAdvancedForm::ApplyPreset(int index)
{
    ui->DateToEdit->setText(core::ShortDateText(QDate::currentDate().addDays(1000)));
    if (index < 0) return;
    QString from = ui->DateFromEdit->text();
    TD1::PresetDateText(index, from);
    ui->DateFromEdit->setText(from);
}

void TSearchAdvancedForm::AmountLeft(QLineEdit* edit)
{
    // An empty bound stays empty: it is no bound, where "0,00" would be one.
    if (!D1 || edit->text().trimmed().isEmpty()) return;
    QString text = edit->text();
    D1->FormatAmountText(edit, text);
    edit->setText(text);
}

void TSearchAdvancedForm::AddToHistory(const QString& text)
{
    if (text.isEmpty() || d->history.contains(text)) return;
    d->history.prepend(text);
    if (d->history.size() >= kHistoryRows) d->history.removeLast();
    const QString typed = ui->SearchCB->currentText();
    ui->SearchCB->clear();
    ui->SearchCB->addItems(d->history);
    ui->SearchCB->setEditText(typed);
}

QString TSearchAdvancedForm::ParamCondition(const QString& dateColumn, const QString& totalColumn, bool sumLimit,
                                            bool hasFrom, bool hasTo, const QString& userColumn, bool ownOnly)
{
    QString c;
    if (!dateColumn.isEmpty())
        c += QStringLiteral(" (") + dateColumn + QStringLiteral(">=:") + dateColumn + QStringLiteral("1) AND (") +
             dateColumn + QStringLiteral("<=:") + dateColumn + QStringLiteral("2) AND ");
    if (!totalColumn.isEmpty() && sumLimit) {
        if (hasFrom)
            c += QStringLiteral(" (") + totalColumn + QStringLiteral(">=:") + totalColumn + QStringLiteral("1) AND ");
        if (hasTo)
            c += QStringLiteral(" (") + totalColumn + QStringLiteral("<=:") + totalColumn + QStringLiteral("2) AND ");
    }
    if (!userColumn.isEmpty() && ownOnly)
        c += QStringLiteral(" (") + userColumn + QStringLiteral("=:") + userColumn + QStringLiteral(") AND ");
    if (c.endsWith(QStringLiteral("AND "))) c.chop(4);
    return c;
}

QString TSearchAdvancedForm::TextCondition(const db::Query& source, int patternLength)
{
    const QString pattern = QStringLiteral("CAST(:") + PatternParam() + QStringLiteral(" AS VARCHAR(") +
                            QString::number(qBound(1, patternLength, kSearchMaxPattern)) +
                            QStringLiteral(") CHARACTER SET WIN1251)");
    QString c;
    for (int i = 0; i < source.fieldCount(); ++i) {
        const QString name = source.fieldName(i);
        if (source.field(i).type() != db::FieldType::String) continue;
        if (name.contains(QLatin1String("NonSearch"), Qt::CaseInsensitive)) continue;
        c += QStringLiteral(" (UPPER(") + TD1::ColumnSqlExpression(name) + QStringLiteral(" collate WIN1251_UA) LIKE ") +
             pattern + QStringLiteral(" ESCAPE '\\') OR ");
    }
    if (c.endsWith(QStringLiteral("OR "))) c.chop(3);
    return c;
}

QString TSearchAdvancedForm::BuildSql(const QString& sourceSql, const QString& paramCondition,
                                      const QString& textCondition)
{
    const QString head = QueryListModel::sqlWithoutOrderBy(sourceSql);
    const QString orderBy = sourceSql.mid(head.size()).trimmed();
    QString base = head;
    QString conditions;
    for (const QString& c : {paramCondition, textCondition})
        if (!c.trimmed().isEmpty()) conditions += QStringLiteral(" AND (") + c + QStringLiteral(") ");
    if (!conditions.isEmpty()) {
        // A statement without a condition of its own gets one to add to.
        static const QRegularExpression where(QStringLiteral("\\bWHERE\\b"), QRegularExpression::CaseInsensitiveOption);
        if (!base.contains(where)) base += QStringLiteral(" WHERE (1=1) ");
        const QString separator = QString::fromLatin1(kSearchUnion);
        base.replace(separator, conditions + separator);
        base += conditions;
    }
    if (!orderBy.isEmpty()) base += QStringLiteral("\r\n") + orderBy;
    return base;
}

bool TSearchAdvancedForm::Search()
{
    if (!D1 || !d->source || !d->result) return false;
    const QString typed = ui->SearchCB->currentText();
    if (typed.contains(QLatin1Char('"'))) {
        core::messageDlg(QStringLiteral("Недозволений символ !"), core::MsgKind::Error, core::mbOK);
        return false;
    }
    const bool period = !d->dateColumn.isEmpty();
    QDate from, to;
    if (period) {
        for (QLineEdit* edit : {ui->DateFromEdit, ui->DateToEdit}) {
            const QDate date = core::ShortDateFromText(edit->text().trimmed());
            if (!date.isValid()) {
                core::messageDlg(QStringLiteral("«") + edit->text() + QStringLiteral("» не є датою. Вкажіть дату як ") +
                                     QStringLiteral("дд.мм.рррр."),
                                 core::MsgKind::Error, core::mbOK);
                edit->setFocus();
                return false;
            }
            (edit == ui->DateFromEdit ? from : to) = date;
        }
    }
    core::BusyCursor wait(Qt::BusyCursor);
    const QString text = typed.toUpper();
    AddToHistory(typed);

    const bool sumLimit = !d->totalColumn.isEmpty() && ui->SumCheck->isChecked();
    const bool hasFrom = !ui->SumFromEdit->text().trimmed().isEmpty();
    const bool hasTo = !ui->SumToEdit->text().trimmed().isEmpty();
    const bool ownOnly = !d->userColumn.isEmpty() && ui->OwnDocsCheck->isChecked();
    const QString params =
        ParamCondition(d->dateColumn, d->totalColumn, sumLimit, hasFrom, hasTo, d->userColumn, ownOnly);
    const QString pattern = TQuickSearchBar::SearchPattern(text);
    QString textCondition;
    if (!text.isEmpty()) {
        textCondition = TextCondition(*d->source, int(pattern.size()));
        // A character the database cannot hold is in none of its rows.
        if (!textCondition.isEmpty() && (!db::isCp1251Representable(text) || pattern.size() > kSearchMaxPattern))
            textCondition = QStringLiteral(" 1=0 ");
    }
    const QString sql = BuildSql(d->source->sql(), params, textCondition);

    delete d->resultPanel;
    d->resultPanel = nullptr;
    D1->OpenQuerySql(*d->result, sql, false, {}, {}, 0, QString(), {}, {});
    for (const QString& name : d->source->paramNames())
        if (d->result->hasParam(name)) d->result->setParam(name, d->source->param(name));
    const auto setIf = [this](const QString& name, const QVariant& value) {
        if (d->result->hasParam(name)) d->result->setParam(name, value);
    };
    if (period) {
        setIf(d->dateColumn + QLatin1Char('1'), from);
        setIf(d->dateColumn + QLatin1Char('2'), to);
    }
    if (sumLimit) {
        setIf(d->totalColumn + QLatin1Char('1'), safAmount(ui->SumFromEdit->text()));
        setIf(d->totalColumn + QLatin1Char('2'), safAmount(ui->SumToEdit->text()));
    }
    if (ownOnly) setIf(d->userColumn, d->settings.value(QStringLiteral("U_KEY_ID")).toInt());
    setIf(PatternParam(), pattern);
    d->result->open();

    ui->SearchCB->lineEdit()->selectAll();
    BuildResultPanel();
    SaveChoices();
    core::UpdateActions(this);
    return true;
}

void TSearchAdvancedForm::BuildResultPanel()
{
    TOpenArray fields, captions;
    TIntArr widths;
    if (d->sourcePanel) {
        d->sourcePanel->GetVisibleColumns(&fields, &captions, &widths);
    } else if (d->table == QLatin1String("FIRM")) {
        for (const SafColumn& c : kSafFirmColumns) {
            fields << QString::fromLatin1(c.field);
            captions << QString::fromUtf8(c.title);
            widths << c.width;
        }
    }
    d->resultPanel = new TDocListGridForm(this);
    d->resultPanel->setObjectName(QStringLiteral("ResultPanel"));
    d->resultPanel->SetupListGrid(ui->ResultGB, fields, captions, widths, d->popup, d->result, nullptr,
                                  ui->OpenAction, d->table, QString(), QString(), false, QString(), true,
                                  &d->settings);
    connect(d->resultPanel, &TDocListGridForm::currentRowChanged, this, [this] { core::UpdateActions(this); });
    if (isVisible()) d->resultPanel->FocusGrid();
}

void TSearchAdvancedForm::ChooseHit()
{
    if (!D1 || !d->result || !d->result->isOpen() || d->result->isEmpty()) return;
    QString keyColumn = d->keyColumn;
    if (keyColumn.isEmpty() || d->result->fieldIndex(keyColumn) < 0) keyColumn = d->result->fieldName(0);
    const QVariant key = d->result->field(keyColumn).asVariant();
    if (d->sourcePanel && !d->sourcePanel->LocateRecord(keyColumn, key)) {
        core::messageDlg(QStringLiteral("Не знайдено..."), core::MsgKind::Error, core::mbOK);
        return;
    }
    D1->SetSelectedKey(key.toInt());
    accept();
}

void TSearchAdvancedForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    // Ctrl+F, also on the Cyrillic layout (the key that gives "А").
    if ((event->modifiers() & Qt::ControlModifier) &&
        (event->key() == Qt::Key_F || event->key() == 0x0410 || event->key() == 0x0430)) {
        ui->SearchCB->setFocus();
        ui->SearchCB->lineEdit()->selectAll();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter in the text box searches; in the result list it chooses (its own action).
        if (ui->SearchCB->hasFocus() || ui->SearchCB->lineEdit()->hasFocus()) Search();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSearchAdvancedForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ui->SearchCB->setFocus();
}

bool TSearchAdvancedForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && D1 &&
        (watched == ui->DateFromEdit || watched == ui->DateToEdit)) {
        auto* edit = static_cast<QLineEdit*>(watched);
        try {
            D1->PickDateIntoControl(edit);
        } catch (const std::exception& e) {
            core::messageDlg(QString::fromUtf8(e.what()), core::MsgKind::Error, core::mbOK);
        }
        ui->PresetCB->setCurrentIndex(-1);
        return true;
    }
    if (watched == ui->SearchCB->lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Search();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
