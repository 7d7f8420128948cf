#pragma once
// "Звіти та реєстр": the editor of one saved report (a row of REPORT) and the place its
// report runs from. On the left the menu of report families and the report's name, type
// and description; in the middle the filters the chosen family uses (own firms, main and
// subordinate document, type, state and responsible user, goods source, period); on the
// right one tab per family with its options and, under it, the print template. A report
// goes to a workbook, to a report template of the program's engine, or to an office
// template through the print dialog. The whole state of the window is the saved report's
// settings text, so a report saved with a relative period reproduces itself on the day
// it runs.
#include "reports/excel/DatasetExport.h"

#include <QDate>
#include <QDialog>
#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QTabWidget;
class QToolButton;
class QWidget;
class TClientDS;
class TDBEdit;
class TDBLookupComboBox;
class TDocListGridForm;
class TGrpListTreeForm;
class TPropertiesForm;
class TRyDBComboTreeView;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace db { class Query; }

namespace reports {
class TCategoryButtons;
class TRadioGroup;
struct ReportHeading;
}

class TReportsForm : public QDialog {
    Q_OBJECT
public:
    explicit TReportsForm(QWidget* parent = nullptr);
    ~TReportsForm() override;

    // --- the saved report ----------------------------------------------------------------
    // Once, right after creation: the window over the REPORT row of reportKey (0: none),
    // listDataSet the caller's list (reopened on the row after a save; may be null),
    // context the caller's settings (kept by reference while the window lives).
    void OpenReport(db::Query* listDataSet, int reportKey, const core::SettingsList& context);
    // The open row becomes a new one (a new report, or a copy of the row it was opened on).
    void InitNewReport();
    // Writes the row (after the write right and the required name and type); true when it
    // was written.
    bool SaveReport();
    void LoadReportSettings(const QString& text);
    QString SaveReportSettings();
    // Adds the default line of every setting that the list lacks.
    void AddSettingDefaults(QStringList& list) const;
    // Runs the report as the window stands, as "ЗВІТ" of the saved reports does: the
    // family's report, or, for a family this version does not build, what the user is told.
    void RunSavedReport();

    // --- the window ------------------------------------------------------------------------
    // The template kind of the active family with its options; empty, after the message,
    // for a tab that has none.
    QString ReportTemplateKey();
    // One column of the own firms selected in the grid, joined by commas, the current one
    // first, none twice.
    QString SelectedMyFirmValues(const QString& fieldName);
    // What the report of the active family states of itself: the period of the window's two
    // dates where the family reads them, and the own firms chosen where it reads those.
    reports::ReportHeading HeadingOfRun();
    // RI.ShablonId while "З шаблону" is checked, else 0.
    int TemplateIdIfUsed() const;
    // Shows a report template of the engine over the report queries, with the window's
    // report variables answered from these texts.
    void RunFastReport(int templateId, const QString& title = QString(), const QString& reportType = QString(),
                       const QString& reportName = QString(), const QString& usersText = QString(),
                       const QString& userName = QString());
    // The menu item and the tab of the family key ("TSFirm") alone.
    void ShowReportFamily(const QString& key);
    void RefreshTemplateList();
    void UpdateFilterPanels();
    void FillMainDocList(const QStringList& tables);
    void MainDocCBChange();
    static void SetControlsEnabled(QWidget* container, bool enabled);
    // The dates of a preset on the program's today, as short dates.
    static QString PeriodStartDate(int index);
    static QString PeriodEndDate(int index);
    void DateCBChange();
    // The name of the family tab shown ("TS0" …).
    QString ActiveFamily() const;
    // The report queries' rows go to the print dialog with the templates of the active
    // kind, the chosen template (or the first) filled and shown.
    void RunThroughPrintDialog(int templateId, const QString& keyField);
    // The report query RQ1 as a workbook; the window's settings are the workbook's.
    QString ExportReportQuery(reports::ExcelExportArgs args);

    // --- counterparty reports ----------------------------------------------------------------
    void CompanyReportGBClick();
    void FirmReportTemplateActionExecute();
    void RunFirmCatalogue(int item, int templateId);
    void OpenFirmListQuery(int item);
    void ExportFirmCatalogue(int item);
    void BuildReconciliationAct(int firmId, int myFirmId, const QDate& dateFrom, const QDate& dateTo, int templateId);
    void BuildCustomerSettlements(const QString& myFirmKeys, int templateId, const QDate& dateFrom,
                                  const QDate& dateTo);

    // --- registers: payment orders, tax invoices, rolls -------------------------------------
    void PDraftReportTemplateActionExecute();
    bool RunPDraftReport(int kind, int state, bool allUsers, const QDate& dateFrom, const QDate& dateTo,
                         const QString& myFirmKeys, int templateId);
    void NalogReportTemplateActionExecute();
    void RunNalogReport(int item, bool additional, const QDate& dateFrom, const QDate& dateTo,
                        const QString& myFirmKeys, int templateId);
    void BuildIssuedNalogRegister(const QString& keys, bool additional, const QDate& dateFrom, const QDate& dateTo,
                                  int templateId);
    void BuildReceivedNalogRegister(const QString& keys, bool additional, const QDate& dateFrom, const QDate& dateTo,
                                    int templateId);
    void BuildNalogAppendix5Detailed(const QString& keys, int templateId, const QDate& dateFrom, const QDate& dateTo);
    // The file J0215101 of each taxpayer among the own firms (its figures under its name and
    // code); the files written, none when none was.
    QStringList WriteNalogRegisterJ0215101(const QString& keys, int templateId, const QDate& dateFrom,
                                           const QDate& dateTo);
    // The two register text files of each taxpayer, named after it; the written files, none
    // when nothing was written.
    QStringList WriteNalogRegisterTextFiles(const QString& keys, int templateId, const QDate& dateFrom,
                                            const QDate& dateTo);
    void RollReportTemplateActionExecute();
    void EditRollConfigActionExecute();
    void BuildRollReport(const QString& myFirmKeys, int shablonId, const QString& sortCaption,
                         const QString& periodCaption, const QDate& dateTo, const QDate& dateFrom);
    reports::TRadioGroup* OptionGroup(const QString& name) const;
    // The roll type chosen: the input record's, else the node the tree stands on.
    int CurrentRollType() const;
    QCheckBox* ReestrNalogAdditCB() const;
    QComboBox* RollFieldPeriodCB() const;
    // --- goods, document × goods and forms reports ----------------------------------------
    void TovarReportTemplateActionExecute();
    void TovarReportListMethodRGClick();
    // The category "Склад" of the presets: the goods tab set for the report of that caption.
    void ApplyStockPreset(const QString& caption);
    // The goods lines' statement of one kind of document on dataSet; open 1: opened and put
    // out (a workbook, or the template), 0: only prepared (the cross report's goods).
    // perDocument: the statement is read once for each row of the cross report, with the
    // main document's key in extraCondition, or documentLink, a table aliased TSL whose
    // TS_SLAVE_ID is the document's key, conditioned there: the statement goes from it to the
    // document and on to the lines by their indexes.
    void BuildTovarReport(db::Query& dataSet, int open, int shablonId, const QString& extraCondition,
                          const QString& myFirmKeys, int catGrpId, int grpId, int masterUser, int docState,
                          int docType, int offerInclude, const QDate& dateTo, const QDate& dateFrom,
                          const QString& kindCode, int source, int method, const QString& table,
                          bool perDocument = false, const QString& documentLink = QString());
    // The report queries through a template: the report engine's, or an office one through
    // the print dialog with keyField as the rows' key (empty: none).
    void RunReportTemplate(int shablonId, const QString& keyField);
    void DocReportTemplateActionExecute();
    void BuildDocTovarCrossReport(const QString& mainTable, const QString& slaveTable, const QString& myFirmKeys,
                                  int masterUser, int docState, int docType, const QDate& dateFrom,
                                  const QDate& dateTo, int crossField, int goodsSource, int shablonId);
    // The cross report's goods of one master row prepared on goods: the goods table's lines
    // (mainTable's own, or with PROEKT as mainTable slaveTable's of the project) of the own
    // firms, totalled per goods, the row's key as the statement's parameter. The goods table.
    QString PrepareCrossGoods(db::Query& goods, const QString& mainTable, const QString& slaveTable,
                              const QString& myFirmKeys, int goodsSource);
    void FormaReportTemplateActionExecute();
    void BuildFormaReport(int docType, int docState, int shablonId, int sortIndex, int masterUser);
    // --- balance, expense, stand and VIP reports ------------------------------------------
    // The balance tabs' "Звіт" (main table DOG, SCHET or RASHOD).
    void SlaveReportTemplateActionExecute(const QString& mainTable);
    void RunSlaveBalanceReport(const QString& mainTable, const QString& slaveTable, bool throughOthers, int reportType,
                               int offerMode, int rateOption, const QDate& dateFrom, const QDate& dateTo,
                               const QString& myFirmKeys, const QString& extraColumn, const QString& extraCaption,
                               int level, int typeFilter, int stateFilter, int userFilter, int templateId);
    void SlaveTypeRGClick(const QString& sheet);
    // The kinds of subordinate documents a balance compares with.
    static bool IsBalanceSlaveTable(const QString& table);
    // "=RC[a-c]*RC[b-c]": the product of columns a and b in the formula's column c.
    static QString ProductFormulaR1C1(int weightColumn, int valueColumn, int column);
    // Of the group columns, the first alwaysKept and those with a value in RQ1's first row.
    void NonEmptyGroupColumns(const QStringList& fields, const QStringList& captions, int alwaysKept,
                              QStringList& groupFields, QStringList& groupCaptions);
    void OplataReportTemplateActionExecute();
    void OplataReportRGClick();
    void CheckedExpenseColumns(int reportType, const QStringList& checked, QStringList& fields, QStringList& captions);
    void RunExpenseReport(int reportType, const QStringList& checked, const QDate& dateFrom, const QDate& dateTo,
                          const QString& myFirmNames, const QString& myFirmKeys, int categoryGroup, int level,
                          int templateId);
    void StandReportTemplateActionExecute();
    void StandsReport(const QString& myFirmKeys, int standIndex, const QString& contractTable, int templateId);
    static QString OfferOrderQuantitySql(const QString& column, const QString& name);
    static QString ContractOrderQuantitySql(const QString& column, const QString& name);
    static QString StandAreaSql(int standIndex, const QString& name);
    void VipReportTemplateActionExecute();
    void VipReport(const QString& mainTable, const QString& myFirmKeys, int templateId);

    // --- what tests and the saved-report list reach ------------------------------------
    data::MemDataSet& RI() const;
    TClientDS* Session() const;
    data::MemDataSet* Record() const;
    const core::SettingsList& WindowSettings() const;
    TPropertiesForm* Menu() const;
    TDocListGridForm* MyFirmGrid() const;
    TGrpListTreeForm* RollTypeTree() const;
    reports::TCategoryButtons* PresetPanel() const;
    QTabWidget* PCMain() const;
    QComboBox* DateCB() const;
    QLineEdit* Date1Edit() const;
    QLineEdit* Date2Edit() const;
    QCheckBox* UseShablonCB() const;
    reports::TRadioGroup* CompanyReportGB() const;
    TDBLookupComboBox* PeriodCB() const;
    TDBLookupComboBox* ShablonCB() const;
    TDBLookupComboBox* FirmsLookupCB() const;
    TDBEdit* SNameReportDBEdit() const;
    TDBEdit* LNameReportDBEdit() const;
    TRyDBComboTreeView* TypeReportCombo() const;
    QComboBox* MainDocCB() const;
    QComboBox* SlaveDocCB() const;
    QComboBox* RollFieldOrderCB() const;
    db::Query* TemplateQuery() const;
    db::Query* MyFirmQuery() const;
    // The family actions by tab ("TSFirm" gives FirmReportTemplateAction).
    QAction* FamilyAction(const QString& sheet) const;
    QAction* ShowReportAction() const;
    QAction* SaveReportAction() const;
    QAction* CancelReportAction() const;
    QAction* PresetAction(const QString& caption) const;
    // The hint of a family that is not there yet.
    static QString NotConnectedHint();
    bool HasOrders() const;

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void BuildLayout();
    void BuildActions();
    void BuildFamilyPages();
    void BuildPresetPanel();
    void BuildStockPages();
    void BuildReportMenu();
    // The option controls of the register families and what their presets set.
    void BuildRegisterPages();
    void ConnectRegisterActions();
    std::function<void()> RegisterPresetRunner(const QString& caption);
    void BuildBalancePages();
    void BuildExpensePage();
    void BuildStandPage();
    void BalanceStateHandlers();
    // The quick-report preset of a balance tab, or nothing for another caption.
    std::function<void()> BalancePreset(const QString& caption);
    void BuildSlaveBalanceSheet(int layout, const QString& mainTable, const QString& slaveTable, int rateOption,
                                const QString& title, const QString& fileName, const QString& extra,
                                const QString& extraCaption, int level, int rows, const QDate& dateFrom,
                                const QDate& dateTo);
    void ApplyMenuColors();
    void MenuKeySelected(const QString& key);
    void ShowSheetAlone(const QString& key);
    void OpenPeriodFilterList();
    void OpenPeriodData(int value);
    void LoadReportTypeTrees();
    void SetupRollTypeTree(int period);
    void OpenDocTypeQueries(const QString& table);
    void FirmListAfterScroll(db::Query& rq1);
    void ReloadFirmLookup();
    void RunStateHandlers();
    void RunReported(const std::function<void()>& work);
    // Runs a family's build: its failures told as the builders' convention tells them, and
    // what the report states of itself (its period and own firms) held while it is built.
    void RunBuilder(const std::function<void()>& build);
    void UpdateFamilyActions();
    void DateEditLeft(QLineEdit* edit);
    void EditDateChangeClick(QLineEdit* edit);
    void RIChanged(const QString& field);
    void ReportGetValue(const QString& name, QVariant& value);
    // The report engine's variables of this run (the user, when none is given, the current
    // one), answered by the window however the run is printed.
    void SetReportTexts(const QString& title, const QString& reportType, const QString& reportName,
                        const QString& usersText, const QString& userName);
    void RestoreEngineHandler();
    void FormClose();
    QDate DateOfEdit(QLineEdit* edit) const;
    const core::SettingsList& Context() const;
    // The session's firm lookup, or the window's own while the session has none open.
    db::Query* FirmLookupQuery() const;
    // A row-change handler of RQ1 lives while its report runs and never past the window.
    void InstallScrollHandler(std::function<void(db::Query&)> handler);
    void RemoveScrollHandler();
    int OptionIndex(const QString& name) const;

    struct Private;
    std::unique_ptr<Private> d;
};
