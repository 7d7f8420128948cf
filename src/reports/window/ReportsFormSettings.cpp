// The reports window as the editor of one saved report: opening a REPORT row, its settings
// text (every control of the window under its name), a new row or a copy, and saving.
#include "reports/window/ReportsForm.h"
#include "reports/window/ReportsForm_p.h"

#include "core/controls/ComboTreeView.h"
#include "core/controls/DBControls.h"
#include "core/controls/PropertiesForm.h"
#include "core/data/ProgramClock.h"
#include "core/data/StringsIni.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/ShortDate.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "reports/window/ReportControls.h"
#include "reports/window/ReportPeriods.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

namespace reportswin {

namespace {

// Three conditions joined by OR choose the rows: by report key, by type, or by the type's user
// when the type TP_KEY_ID carries the value -1. OpenReport supplies only RP_KEY_ID. Both joins are
// LEFT, so a report without a type or a file row still comes out.
const char* const kReportRowSql =
    "SELECT * FROM REPORT RP  LEFT JOIN TYPES TP ON (TP.TP_KEY_ID=RP.RP_TYPE_ID)  LEFT JOIN TBL_FILES TF ON "
    "(RP.RP_KEY_ID=TF.TF_MASTER_ID and TF.TF_MASTER_TABLE='REPORT')  WHERE ((RP_KEY_ID=:RP_KEY_ID) OR "
    "((RP_TYPE_ID=:RP_TYPE_ID) OR ((TP_USER_ID=:TP_USER_ID) and (-1=(SELECT TP_VALUE_INTEGER FROM TYPES TPP WHERE "
    "TPP.TP_KEY_ID=:TP_KEY_ID))))) ORDER BY RP_SNAME COLLATE WIN1251_UA, RP_KEY_ID";

// A type comes by its own key, or by category together with its user or period. An empty key or
// period bound as NULL matches nothing, because SQL never finds a comparison with NULL true. For
// the same reason a type whose TP_VALUE_INTEGER is NULL fails the <>-1 test and can come only by
// key.
const char* const kReportTypeSql =
    "SELECT TP.* FROM TYPES TP  WHERE ( (TP.TP_KEY_ID=:TP_KEY_ID) OR  ((TP.TP_CATEGORY=:TP_CATEGORY) AND  "
    "(TP.TP_VALUE_INTEGER<>-1) AND ((TP.TP_USER_ID=:TP_USER_ID) or (TP.TP_PERIOD_ID=:TP_PERIOD_ID))) )  ORDER BY "
    "TP_PARENT_ID, TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID";

// What a setting of the window is: its kind decides how its value reads and writes.
enum class SettingKind { Speed, Edit, Combo, Radio, Check, Pages };

// The name serves twice: as the object name findChild looks for and as the key in the settings
// text. Renaming a control therefore cuts it off from the values already saved under the old name.
struct SettingName {
    const char* name;
    SettingKind kind;
};

// Every control the settings text keeps, by kind, in the order they are written.
const SettingName kSettingNames[] = {
    {"DocTypeFilterSB", SettingKind::Speed},
    {"DocStateFilterSB", SettingKind::Speed},
    {"DocMasterUserFilterSB", SettingKind::Speed},
    {"SpeedButton1", SettingKind::Speed},
    {"Date1Edit", SettingKind::Edit},
    {"Date2Edit", SettingKind::Edit},
    {"DateCB", SettingKind::Combo},
    {"MainDocCB", SettingKind::Combo},
    {"SlaveDocCB", SettingKind::Combo},
    {"DogSlaveLevelCB", SettingKind::Combo},
    {"DogSlaveAddFieldCB", SettingKind::Combo},
    {"SchetSlaveLevelCB", SettingKind::Combo},
    {"SchetSlaveAddFieldCB", SettingKind::Combo},
    {"OplataReportLevelCB", SettingKind::Combo},
    {"FormaSortCB", SettingKind::Combo},
    {"RollFieldPeriodCB", SettingKind::Combo},
    {"RollFieldOrderCB", SettingKind::Combo},
    {"RashodSlaveAddFieldCB", SettingKind::Combo},
    {"CompanyReportGB", SettingKind::Radio},
    {"PDraftTypeRG", SettingKind::Radio},
    {"PDraftPrintedRG", SettingKind::Radio},
    {"TovarReportListMethodRG", SettingKind::Radio},
    {"TovarOfferIncludeRG", SettingKind::Radio},
    {"NalogReestrVersionGB", SettingKind::Radio},
    {"DogSlaveTypeRG", SettingKind::Radio},
    {"DogSlaveOfferRG", SettingKind::Radio},
    {"DogKursSlaveRG", SettingKind::Radio},
    {"DogKursMasterRG", SettingKind::Radio},
    {"SchetSlaveTypeRG", SettingKind::Radio},
    {"SchetSlaveOfferRG", SettingKind::Radio},
    {"SchetKursSlaveRG", SettingKind::Radio},
    {"SchetKursMasterRG", SettingKind::Radio},
    {"OplataReportRG", SettingKind::Radio},
    {"DocTovarMethodRG", SettingKind::Radio},
    {"StandRG", SettingKind::Radio},
    {"RashodSlaveTypeRG", SettingKind::Radio},
    {"DocTovarSourceRG", SettingKind::Radio},
    {"UseShablonCB", SettingKind::Check},
    {"SlaveDocAllCB", SettingKind::Check},
    {"TovarKindFilterCB", SettingKind::Check},
    {"TovarGrpFilterCB", SettingKind::Check},
    {"TovarCatFilterCB", SettingKind::Check},
    {"ReestrNalogAdditCB", SettingKind::Check},
    {"OplataTovarCatGrpFilterCB", SettingKind::Check},
    // The column check boxes of the expense reports.
    {"OplataTovarPriceNetCB", SettingKind::Check},
    {"OplataTovarPriceNetNRCB", SettingKind::Check},
    {"OplataTovarPriceVatCB", SettingKind::Check},
    {"OplataTovarPriceNRCB", SettingKind::Check},
    {"OplataTovarPriceCB", SettingKind::Check},
    {"OplataTovarTotalNetCB", SettingKind::Check},
    {"OplataTovarTotalNetNRCB", SettingKind::Check},
    {"OplataTovarVATCB", SettingKind::Check},
    {"OplataTovarNRCB", SettingKind::Check},
    {"OplataTovarTotalCB", SettingKind::Check},
    {"OplataTovarPriceNetCURCB", SettingKind::Check},
    {"OplataTovarPriceNetNRCURCB", SettingKind::Check},
    {"OplataTovarPriceVatCURCB", SettingKind::Check},
    {"OplataTovarPriceNRCURCB", SettingKind::Check},
    {"OplataTovarPriceCURCB", SettingKind::Check},
    {"OplataTovarTotalNetCURCB", SettingKind::Check},
    {"OplataTovarTotalNetNRCURCB", SettingKind::Check},
    {"OplataTovarVATCURCB", SettingKind::Check},
    {"OplataTovarNRCURCB", SettingKind::Check},
    {"OplataTovarTotalCURCB", SettingKind::Check},
    {"OplataSchetInTotalNetCB", SettingKind::Check},
    {"OplataSchetInTotalNetNRCB", SettingKind::Check},
    {"OplataSchetInVATCB", SettingKind::Check},
    {"OplataSchetInNRCB", SettingKind::Check},
    {"OplataSchetInTotalCB", SettingKind::Check},
    {"OplataSchetInTotalNetCURCB", SettingKind::Check},
    {"OplataSchetInTotalNetNRCURCB", SettingKind::Check},
    {"OplataSchetInVATCURCB", SettingKind::Check},
    {"OplataSchetInNRCURCB", SettingKind::Check},
    {"OplataSchetInTotalCURCB", SettingKind::Check},
    {"OplataOplataTotalNetCB", SettingKind::Check},
    {"OplataOplataTotalNetNRCB", SettingKind::Check},
    {"OplataOplataTotalCB", SettingKind::Check},
    {"OplataOplataVATCB", SettingKind::Check},
    {"OplataOplataNRCB", SettingKind::Check},
    {"OplataOplataTotalNetCURCB", SettingKind::Check},
    {"OplataOplataTotalNetNRCURCB", SettingKind::Check},
    {"OplataOplataVATCURCB", SettingKind::Check},
    {"OplataOplataNRCURCB", SettingKind::Check},
    {"OplataOplataTotalCURCB", SettingKind::Check},
    {"PCMain", SettingKind::Pages},
    {"OplataFieldsPC", SettingKind::Pages},
};

// The value is written as it would stand in the settings text, so settingInt and settingBool read
// it like a saved one. A setting with no entry here takes the fallback of its kind: OplataFieldsPC
// gets page 0, an expense column check box stays unchecked.
struct SettingDefault {
    const char* name;
    const char* value;
};

// The defaults added to a settings text that lacks them; RIPeriodId and the two dates are
// computed.
const SettingDefault kSettingDefaults[] = {
    {"CompanyReportGB", "0"},         {"PCMain", "0"},
    {"DateCB", "3"},                  {"MainDocCB", "0"},
    {"SlaveDocCB", "0"},              {"DocTovarSourceRG", "0"},
    {"SlaveDocAllCB", "False"},       {"PDraftTypeRG", "0"},
    {"PDraftPrintedRG", "0"},         {"TovarReportListMethodRG", "0"},
    {"TovarKindFilterCB", "False"},   {"TovarGrpFilterCB", "False"},
    {"NalogReestrVersionGB", "0"},    {"ReestrNalogAdditCB", "False"},
    {"DogKursMasterRG", "1"},         {"DogKursSlaveRG", "1"},
    {"DogSlaveTypeRG", "0"},          {"DogSlaveOfferRG", "0"},
    {"DogSlaveAddFieldCB", "0"},      {"DogSlaveLevelCB", "0"},
    {"SchetKursMasterRG", "1"},       {"SchetKursSlaveRG", "1"},
    {"SchetSlaveTypeRG", "0"},        {"SchetSlaveOfferRG", "0"},
    {"SchetSlaveAddFieldCB", "0"},    {"SchetSlaveLevelCB", "0"},
    {"RashodSlaveTypeRG", "0"},       {"RashodSlaveAddFieldCB", "0"},
    {"StandRG", "0"},                 {"OplataReportRG", "1"},
    {"OplataTovarCatGrpFilterCB", "False"}, {"OplataReportLevelCB", "0"},
    {"TovarCatFilterCB", "False"},    {"RITovarCatGrpId", "0"},
    {"TovarOfferIncludeRG", "0"},     {"FormaSortCB", "0"},
    {"UseShablonCB", "False"},        {"DocTovarMethodRG", "0"},
    {"RIDocType", "0"},               {"RIDocState", "0"},
    {"RIDocMasterUser", "0"},
};

// Fields of the input record, kept in the text with RI before the name: PeriodId is saved as
// RIPeriodId. All are read back as whole numbers except TovarKind, which is text.
const char* const kRIFields[] = {"PeriodId", "ShablonId",  "DocType",  "DocState", "DocMasterUser",
                                 "TovarGrpId", "TovarCatGrpId", "TovarKind", "RollType", "FirmId"};

// A whole number of the text; false for anything else.
bool settingInt(const QString& text, int& value)
{
    // toInt gives 0 for text it cannot read, so the result is copied only on success and the
    // caller's value survives a failure. "12abc" and an empty text both fail.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok) value = v;
    return ok;
}

// Reads True or -1 and False or 0, the words in either case. Other text, "1" included, returns
// false and leaves value alone, which sends the caller to the setting's default.
bool settingBool(const QString& text, bool& value)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || t == QLatin1String("-1")) {
        value = true;
        return true;
    }
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0")) {
        value = false;
        return true;
    }
    return false;
}

// The list's value of the name, or nothing when the name is absent.
bool settingText(const QStringList& list, const QString& name, QString& text)
{
    // A marker that no ordinary setting holds tells an absent name from one whose value is empty.
    // A plain empty default would make the two look alike.
    const QString absent = QStringLiteral("\x01");
    // TStringsIni wants a list it may change; the const is cast away because only ReadString is
    // called on it here.
    TStringsIni ini(const_cast<QStringList*>(&list));
    const QString value = ini.ReadString(name, absent);
    if (value == absent) return false;
    text = value;
    return true;
}

} // namespace

// The default of one setting as text: computed for the period, the two dates and the roll family's
// lists, otherwise taken from kSettingDefaults. An unknown name gives an empty text, which neither
// settingInt nor settingBool accepts, so the loader goes on to the fallback of the kind.
QString DefaultSettingOf(const QString& name, const core::SettingsList& context)
{
    if (name == QLatin1String("RIPeriodId")) return context.value(QStringLiteral("PD_KEY_ID"));
    if (name == QLatin1String("Date1Edit")) return TReportsForm::PeriodStartDate(3);
    // The roll family's fields as the window made them.
    if (name == QLatin1String("RollFieldPeriodCB")) return QStringLiteral("0");
    // The position is looked up by caption, so it follows the list when captions are added or
    // reordered. If the caption is not in the list, indexOf gives -1, which the loader accepts for
    // a combo as no selection.
    if (name == QLatin1String("RollFieldOrderCB")) {
        QStringList captions;
        TD2::AddGoodsVariableCaptions(captions);
        return QString::number(captions.indexOf(QStringLiteral("Документ: Дата")));
    }
    if (name == QLatin1String("Date2Edit")) return TReportsForm::PeriodEndDate(3);
    for (const SettingDefault& s : kSettingDefaults)
        if (name == QLatin1String(s.name)) return QString::fromLatin1(s.value);
    return QString();
}

} // namespace reportswin

using namespace reportswin;

// --- opening ---------------------------------------------------------------------------------

void TReportsForm::OpenReport(db::Query* listDataSet, int reportKey, const core::SettingsList& context)
{
    if (!D1) throw ProgramError(QStringLiteral("Помилка програми. Немає сесії бази даних!"));
    // 1.
    d->context = &context;
    // Neither the context nor the list is copied or owned here, so both have to outlive their use
    // by the window. SaveReport needs the list again after the commit.
    d->listDataSet = listDataSet;
    // A copy of the window's own, apart from the context kept by address above. The own firms'
    // grid below is given the address of this copy, not of the caller's settings.
    d->settings = context;
    // 2. The row.
    delete d->session;
    d->session = new TClientDS(this);
    // The lists go together by position: one statement, its parameter names, their values. A key
    // of 0 stands for no saved report, and InitNewReport then appends a row if the record is
    // empty.
    d->session->OpenTables(D1->Database(), D1->ReadTransaction(), {QString::fromLatin1(kReportRowSql)},
                           {{QStringLiteral("RP_KEY_ID")}}, {{QString::number(reportKey)}});
    data::MemDataSet* record = Record();
    d->sname->SetDataField(QStringLiteral("RP_SNAME"));
    d->sname->SetDataSource(record);
    d->lname->SetDataField(QStringLiteral("RP_LNAME"));
    d->lname->SetDataSource(record);
    // 3. The own firms.
    auto* popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("MyFirmPopupMenu"));
    popup->addAction(d->selectAllMyFirm);
    d->myFirmGrid = new TDocListGridForm(this);
    d->myFirmGrid->setObjectName(QStringLiteral("DocListGridForm"));
    // Fields, captions and widths are matched by position, nine of each, so a column has to be
    // added to or taken from all three. The sixth, for example, is VarValMyFirmCountF, "#
    // Змінних", 60 wide.
    d->myFirmGrid->SetupListGrid(
        d->myFirmHost,
        {QStringLiteral("M_SNAME"), QStringLiteral("PD_SNAME"), QStringLiteral("JF_SNAME"), QStringLiteral("M_LNAME"),
         QStringLiteral("M_CODE"), QStringLiteral("VarValMyFirmCountF"), QStringLiteral("M_USERNAME"),
         QStringLiteral("M_CHNG_DDATE"), QStringLiteral("M_CRT_DDATE")},
        {QStringLiteral("Коротка назва"), QStringLiteral("Період"), QStringLiteral("Юр. фірма"),
         QStringLiteral("Повна назва"), QStringLiteral("Код ЄДРПОУ"), QStringLiteral("# Змінних"),
         QStringLiteral("Змінив"), QStringLiteral("Змінено"), QStringLiteral("Створено")},
        {100, 100, 100, 140, 80, 60, 70, 130, 130}, popup, d->myFirms, nullptr, nullptr, QStringLiteral("MY_FIRM"),
        QStringLiteral("M_KEY_ID"), QString(), true, QString(), false, &d->settings);
    // 4. The goods trees.
    d->tovarGrpCombo = D1->AttachGroupComboTree(d->tovarGrpEdit, d->ri, QStringLiteral("TovarGrpId"),
                                                QStringLiteral("TOVAR"), QStringLiteral("0"));
    d->tovarCatCombo = D1->AttachGroupComboTree(d->tovarCatEdit, d->ri, QStringLiteral("TovarCatGrpId"),
                                                QStringLiteral("TOVAR_CAT"), QStringLiteral("0"));
    // This tree and the one above are attached to the same field, TovarCatGrpId, so the goods and
    // expense filters share one category and the settings text holds it once, as RITovarCatGrpId.
    d->oplataGrpCatCombo = D1->AttachGroupComboTree(d->oplataGrpCatEdit, d->ri, QStringLiteral("TovarCatGrpId"),
                                                    QStringLiteral("TOVAR_CAT"), QStringLiteral("0"));
    // 5. The roll types come with the own firms of the filter; 6. the type trees.
    LoadReportTypeTrees();
    // 7.
    BuildReportMenu();
    // A starting page only: LoadReportSettings just below shows the page the saved text names. The
    // grid, the trees and the menu have to exist by then, because loading the text sets them.
    ShowReportFamily(QStringLiteral("TS0"));
    // 8.
    LoadReportSettings(record && !record->isEmpty() ? record->asString(QStringLiteral("RP_SETTINGS")) : QString());
    if (d->session) d->session->MarkProgramState();
}

// Puts combo trees in place of three plain edits. The document type and state trees are bound to
// the input record and get no rows here; the report type tree is filled at once and bound to the
// REPORT row.
void TReportsForm::LoadReportTypeTrees()
{
    d->typeCombo = D1->ReplaceEditByComboTree(d->typeEdit);
    // The label's buddy was the edit that has just been replaced, so it is pointed at the new
    // combo for the keyboard shortcut to reach it.
    if (auto* label = findChild<QLabel*>(QStringLiteral("TypeReportLabel"))) label->setBuddy(d->typeCombo);
    d->docTypeCombo = D1->ReplaceEditByComboTree(d->docTypeEdit);
    d->docTypeCombo->SetDataSource(d->ri);
    d->docTypeCombo->SetDataField(QStringLiteral("DocType"));
    d->docStateCombo = D1->ReplaceEditByComboTree(d->docStateEdit);
    d->docStateCombo->SetDataSource(d->ri);
    d->docStateCombo->SetDataField(QStringLiteral("DocState"));
    // Values and parameter names pair by position: empty key, category ReportType, the current
    // user's key (0 when the context has none), empty period.
    D1->OpenQuerySqlVar(*d->reportTypes, QString::fromLatin1(kReportTypeSql), true, {}, {}, 0, QString(),
                        {QVariant(), QStringLiteral("ReportType"), Context().intValue(QStringLiteral("U_KEY_ID"), 0),
                         QVariant()},
                        {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_USER_ID"),
                         QStringLiteral("TP_PERIOD_ID")});
    d->reportTypes->fetchAll();
    d->typeCombo->LoadTree(*d->reportTypes, QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_SNAME"),
                           QStringLiteral("TP_PARENT_ID"), QStringLiteral("TP_KEY_ID"));
    // The row is attached after the tree is loaded, so that the type it holds has a node to be
    // shown on.
    d->typeCombo->SetDataSource(Record());
    d->typeCombo->SetDataField(QStringLiteral("RP_TYPE_ID"));
}

// An empty record gets a fresh row; a loaded one is kept with all its other fields, which makes it
// a copy. Only the key is cleared, and SaveReport reads a missing key as 0, so the source report
// is not the row it writes.
void TReportsForm::InitNewReport()
{
    data::MemDataSet* master = Record();
    if (!master) return;
    if (master->isEmpty()) master->append();
    else master->edit();
    TD1::SetFieldsOnAllRows(*master, {QStringLiteral("RP_KEY_ID")}, {QVariant()});
}

// --- the settings text -----------------------------------------------------------------------

void TReportsForm::AddSettingDefaults(QStringList& list) const
{
    // The ini writes straight into the list, so each added line is visible to the next lookup and
    // a name is never added twice.
    TStringsIni ini(&list);
    const auto add = [&](const QString& name, const QString& value) {
        QString present;
        if (!settingText(list, name, present)) ini.WriteString(name, value);
    };
    add(QStringLiteral("RIPeriodId"), DefaultSettingOf(QStringLiteral("RIPeriodId"), Context()));
    // The table has no entry for RollFieldPeriodCB and RollFieldOrderCB, so those two get no line
    // here; their defaults come from DefaultSettingOf when the controls are set.
    for (const SettingDefault& s : kSettingDefaults) add(QString::fromLatin1(s.name), QString::fromLatin1(s.value));
    // Index 3 is the same preset as the default of DateCB, which keeps the default dates and the
    // default preset in agreement.
    add(QStringLiteral("Date1Edit"), PeriodStartDate(3));
    add(QStringLiteral("Date2Edit"), PeriodEndDate(3));
}

// Sets the whole window from a settings text; an empty text gives the defaults. The order matters:
// the input record first, since its period decides which data is opened, then the page and its
// panels, then the single controls, the own firms, and last the handlers that depend on them all.
void TReportsForm::LoadReportSettings(const QString& text)
{
    if (!D1) return;
    // The destructor lowers the flag on every way out, an exception included. It stays up through
    // RunStateHandlers and UpdateFamilyActions at the end, so their effects also count as
    // restoring.
    struct Restoring {
        bool& flag;
        explicit Restoring(bool& f) : flag(f) { flag = true; }
        ~Restoring() { flag = false; }
    } restoring(d->restoring);

    // 1.
    d->hasOrders = D1->SelectValue(QStringLiteral("SELECT FIRST 1 1 AS HAS_ROW FROM ZAKAZ"), {}, {},
                                   QStringLiteral("HAS_ROW"), QMetaType::Int)
                       .toInt() != 0;
    OpenPeriodFilterList();

    // 2.
    QStringList list = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
    list.sort();
    // Only wholly identical lines merge; two lines with one name and different values both stay.
    // Sorting does no harm because settings are found by name, not by place.
    list.removeDuplicates();
    AddSettingDefaults(list);
    // kept holds the values of settings that have no usable control, so that saving can write them
    // back. It is emptied first, or values from an earlier text would end up in this report.
    d->kept.clear();

    // A value that does not read takes the setting's default, else its kind's.
    const auto intOf = [&](const QString& name, int fallback, int low, int high) {
        // The saved number counts only inside low..high. With a group of two choices the range is
        // -1..1: a saved 9 is refused, and a default of 0 is taken instead.
        QString t;
        int value = fallback;
        if (settingText(list, name, t) && settingInt(t, value) && value >= low && value <= high) return value;
        // The default has to pass the same range. DateCB defaults to 3, but with only three items
        // the highest index is 2, so the result is the fallback -1, no selection.
        int def = fallback;
        if (settingInt(DefaultSettingOf(name, Context()), def) && def >= low && def <= high) return def;
        return fallback;
    };
    const auto boolOf = [&](const QString& name) {
        QString t;
        bool value = false;
        if (settingText(list, name, t) && settingBool(t, value)) return value;
        bool def = false;
        if (settingBool(DefaultSettingOf(name, Context()), def)) return def;
        return false;
    };
    const auto restoreRI = [&] {
        // edit is called only from Browse, so a record already being edited or inserted is written
        // as it stands. The post at the end brings it back for the second call.
        if (d->ri->state() == data::MemDataSet::State::Browse) d->ri->edit();
        for (const char* f : kRIFields) {
            const QString field = QString::fromLatin1(f);
            const QString name = QStringLiteral("RI") + field;
            // The one text field: an absent value or one longer than 50 characters becomes "0".
            if (field == QLatin1String("TovarKind")) {
                QString t;
                if (!settingText(list, name, t) || t.size() > 50) t = QStringLiteral("0");
                d->ri->setValue(field, t);
                continue;
            }
            // The full int range is allowed, so only unreadable text reaches the default. For
            // PeriodId that is PD_KEY_ID of the context; for a field without a default it is 0.
            d->ri->setValue(field, intOf(name, 0, INT_MIN, INT_MAX));
        }
        d->ri->post();
    };

    // 3. The input record, and the own firms it filters.
    restoreRI();
    // Takes the period from the record, so the record has to be restored before this call.
    OpenPeriodData(d->ri->asInteger(QStringLiteral("PeriodId")));
    // The page: its tab alone.
    {
        QString t;
        int page = 0;
        // The page is saved as a position, not a name: a tab inserted before others would make
        // older reports open on a neighbouring page. A negative, too large or unreadable position
        // gives the first page.
        if (settingText(list, QStringLiteral("PCMain"), t) && settingInt(t, page)) {
            if (page < 0) page = 0;
            if (page >= d->pcMain->count()) page = 0;
        } else {
            page = 0;
        }
        ShowSheetAlone(d->pcMain->widget(page)->objectName());
    }
    UpdateFilterPanels();
    // The record is written from the list a second time, so whatever the steps since the first
    // call put into these fields gives way to the saved values.
    restoreRI();
    for (const SettingName& s : kSettingNames) {
        const QString name = QString::fromLatin1(s.name);
        // The page has been set above, before the filter panels were updated.
        if (name == QLatin1String("PCMain")) continue;
        switch (s.kind) {
        case SettingKind::Speed:
        case SettingKind::Check:
            // A button that is missing or cannot be checked has its value remembered in kept, as
            // True or False. SaveReportSettings makes the same test and writes it back.
            if (auto* button = findChild<QAbstractButton*>(name); button && button->isCheckable())
                button->setChecked(boolOf(name));
            else
                d->kept.insert(name, boolOf(name) ? QStringLiteral("True") : QStringLiteral("False"));
            break;
        case SettingKind::Edit: {
            auto* edit = findChild<QLineEdit*>(name);
            if (!edit) break;
            QString t;
            int days = 0;
            QDate date;
            // Dates are saved as a day number, so other text does not read as a date. That, or a
            // year outside 1 to 9999, gives the program's today.
            if (settingText(list, name, t) && settingInt(t, days)) date = TStringsIni::DaysToDate(days);
            if (!date.isValid() || date.year() < 1 || date.year() > 9999) date = core::ProgramToday();
            edit->setText(core::ShortDateText(date));
            break;
        }
        case SettingKind::Combo:
            // The upper bound comes from the items present now, so the combo must be filled before
            // this; -1 clears the selection.
            if (auto* combo = findChild<QComboBox*>(name)) combo->setCurrentIndex(intOf(name, -1, -1, combo->count() - 1));
            break;
        case SettingKind::Radio:
            // Without the group its number of choices is unknown, so a wider range, up to 99, is
            // accepted for the remembered value.
            if (auto* group = findChild<reports::TRadioGroup*>(name))
                group->SetItemIndex(intOf(name, -1, -1, group->Count() - 1));
            else
                d->kept.insert(name, QString::number(intOf(name, -1, -1, 99)));
            break;
        case SettingKind::Pages:
            d->kept.insert(name, QString::number(intOf(name, 0, 0, 99)));
            break;
        }
    }
    // The own firms chosen; firms that are gone choose nothing.
    if (d->myFirmGrid) {
        // When the line is absent t stays empty, and its single empty item is refused as a number.
        // From "12,,x,7" the keys 12 and 7 remain.
        QString t;
        settingText(list, QStringLiteral("DocListGridForm"), t);
        QStringList keys;
        for (const QString& item : t.split(QLatin1Char(','))) {
            int key = 0;
            if (settingInt(item, key)) keys << QString::number(key);
        }
        // Cleared even when no key is left, so a report saved without own firms does not inherit
        // the rows selected before.
        if (d->myFirmGrid->Grid()) d->myFirmGrid->Grid()->clearSelection();
        if (!keys.isEmpty()) d->myFirmGrid->SelectByKeys(QStringLiteral("M_KEY_ID"), keys.join(QLatin1Char(',')));
    }

    // 4. The menu shows the family of the page; the roll configuration.
    if (d->menu) d->menu->SelectKey(ActiveFamily());
    if (d->rollTree) d->rollTree->LocateNode(intOf(QStringLiteral("pRollTypeTree"), 0, INT_MIN, INT_MAX), false);

    // 5.
    RunStateHandlers();
    UpdateFamilyActions();
}

// Brings whatever depends on the date preset, the goods method, the counterparty report and the
// balance options into line with the controls. It runs once, after all of them are set, so no
// handler works on a half-restored window.
void TReportsForm::RunStateHandlers()
{
    DateCBChange();
    TovarReportListMethodRGClick();
    CompanyReportGBClick();
    BalanceStateHandlers();
}

// Gathers the window into lines of name and value, the counterpart of LoadReportSettings. Values
// come from the controls where they exist and from kept otherwise, so a setting the window cannot
// show survives being opened and saved.
QString TReportsForm::SaveReportSettings()
{
    QStringList list;
    TStringsIni ini(&list);
    // Writes nothing for a name that was not remembered; the next load then supplies its default.
    const auto writeKept = [&](const QString& name) {
        if (d->kept.contains(name)) ini.WriteString(name, d->kept.value(name));
    };
    // One walk over the table for a single kind. Calling it kind by kind groups the lines, and
    // within a kind the table's order holds.
    const auto pass = [&](SettingKind kind) {
        for (const SettingName& s : kSettingNames) {
            if (s.kind != kind) continue;
            const QString name = QString::fromLatin1(s.name);
            switch (kind) {
            case SettingKind::Speed:
            case SettingKind::Check:
                if (auto* button = findChild<QAbstractButton*>(name); button && button->isCheckable())
                    ini.WriteBool(name, button->isChecked());
                else
                    writeKept(name);
                break;
            case SettingKind::Edit:
                // An edit or a combo that is missing leaves no line at all: unlike buttons and
                // groups, these kinds are not remembered in kept on loading.
                if (auto* edit = findChild<QLineEdit*>(name)) ini.WriteDate(name, DateOfEdit(edit));
                break;
            case SettingKind::Combo:
                if (auto* combo = findChild<QComboBox*>(name)) ini.WriteInteger(name, combo->currentIndex());
                break;
            case SettingKind::Radio:
                if (auto* group = findChild<reports::TRadioGroup*>(name)) ini.WriteInteger(name, group->ItemIndex());
                else writeKept(name);
                break;
            case SettingKind::Pages:
                if (name == QLatin1String("PCMain")) ini.WriteInteger(name, d->pcMain->currentIndex());
                else writeKept(name);
                break;
            }
        }
    };
    pass(SettingKind::Speed);
    pass(SettingKind::Edit);
    pass(SettingKind::Combo);
    pass(SettingKind::Radio);
    pass(SettingKind::Check);
    for (const char* f : kRIFields)
        ini.WriteString(QStringLiteral("RI") + QString::fromLatin1(f), d->ri->asString(QString::fromLatin1(f)));
    // The keys are joined by commas, the form LoadReportSettings splits again to select the rows.
    ini.WriteString(QStringLiteral("DocListGridForm"), SelectedMyFirmValues(QStringLiteral("M_KEY_ID")));
    pass(SettingKind::Pages);
    ini.WriteString(QStringLiteral("PropertiesForm"), d->menu ? d->menu->GetSelectedKey() : ActiveFamily());
    // This line and the own firms' one are outside kSettingNames, so each is written and read by
    // name in its own place; a change to one side needs the other.
    ini.WriteInteger(QStringLiteral("pRollTypeTree"), d->rollTree ? d->rollTree->SelectedId() : 0);
    // Lines end in CRLF, the last one too. The loader accepts CRLF, LF or CR and skips the empty
    // piece after the final break.
    return list.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// --- saving ----------------------------------------------------------------------------------

bool TReportsForm::SaveReport()
{
    data::MemDataSet* master = Record();
    if (!D1 || !master || !d->session) return false;
    // 1. What the controls hold goes into the row.
    if (!d->session->CommitTypedForSave()) return false;
    // Posted before the checks, so they see what the user typed. A refusal below leaves the edits
    // in the window's row, while the database is untouched, as writing starts only later.
    if (master->state() != data::MemDataSet::State::Browse) master->post();
    // 2.
    if (!D1->CheckActionRight(QStringLiteral("REPORT"), 0, core::akSave, nullptr)) {
        core::messageDlg(QStringLiteral("Користувач \"") + D1->GetCurrentUserName(Context()) +
                             QStringLiteral("\" не має права змінювати цей документ!"),
                         core::MsgKind::Error, core::mbOK);
        return false;
    }
    // 3.
    if (!TD1::CheckRequiredFields(*master, {d->sname, d->typeCombo},
                                  {QStringLiteral("RP_SNAME"), QStringLiteral("RP_TYPE_ID")}))
        return false;
    // 4.
    int key = master->isNull(QStringLiteral("RP_KEY_ID")) ? 0 : master->asInteger(QStringLiteral("RP_KEY_ID"));
    // Taken after the right and the required fields are checked. The text describes the window as
    // it stands at this moment, and replaces the row's former settings entirely.
    const QString text = SaveReportSettings();
    master->edit();
    master->setValue(QStringLiteral("RP_SETTINGS"), text);
    // 5.
    try {
        D1->StartWrite();
        auto aux = D1->NewWriteQuery();
        // The type is read without a null test because the required-field check has already turned
        // away a report without one. The key, 0 for a new report, goes in last, and the same
        // variable is what the list is located by after the commit.
        if (!d->session->WriteMaster(D1->GetCurrentUserName(Context()), master->asInteger(QStringLiteral("RP_TYPE_ID")),
                                     QStringLiteral("INI_TBL_KEY_GEN"), QStringLiteral("RP_TYPE_ID"),
                                     QStringLiteral("RP_USERNAME"), QStringLiteral("RP_KEY_ID"),
                                     QStringLiteral("RP_CHNG_DDATE"), QStringLiteral("REPORT"), {}, QString(),
                                     D1->WriteQuery(), *aux, *master, key)) {
            // A refused write is rolled back here, so no write transaction stays open behind the
            // returned false.
            D1->RollbackWrite();
            return false;
        }
        // Committed before the list is reopened, so that a query reading in another transaction
        // can see the saved row.
        D1->CommitWrite();
    } catch (const db::DbError& e) {
        // 7.
        D1->ReportDbWriteError(e);
        return false;
    } catch (...) {
        // Any failure other than a database error is not reported here: the write is undone and
        // the exception goes on to the caller.
        D1->RollbackWrite();
        throw;
    }
    // 6.
    if (d->listDataSet) D1->ReopenAndLocate(QStringLiteral("RP_KEY_ID"), key, true, d->listDataSet);
    return true;
}

// Goes through the window's own action instead of calling a builder, so a saved report runs the
// same way as one started by hand. The settings have to be loaded first, since the report is built
// from the window's state.
void TReportsForm::RunSavedReport()
{
    TD1::ExecuteAction(d->showReport);
}
