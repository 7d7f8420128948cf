// TD2: whether the own firm is ready for a new document, its accounts and tax values, the
// counterparty's main account and responsible user, user formulas, and the entry points
// of the advanced search and the templates window.
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/Formula.h"
#include "framework/dm2/TD2.h"

#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <cmath>

namespace {

// A missing session becomes a ProgramError here, before a query is made, so the functions below
// can use the returned reference without a null check of their own.
TD1& td2mSession()
{
    if (!D1) throw ProgramError(QStringLiteral("Помилка програми. Немає сесії"));
    return *D1;
}

// The first row's values of the fields; empty texts when there is no row.
QStringList td2mRow(const QString& sql, const QStringList& names, const QVariantList& values,
                    const QStringList& fields)
{
    auto q = td2mSession().NewQuery();
    q->setSql(sql);
    q->prepare();
    // Names and values pair by position. A name with no value at its index gets an invalid
    // QVariant, because QList::value() does not fail outside the range.
    for (int i = 0; i < names.size(); ++i) q->setParam(names[i], values.value(i));
    q->open();
    QStringList out;
    // The result has one entry for each requested field, even without a row. CheckMyFirmFields
    // relies on this: an unknown key gives it empty texts to reject instead of an empty list that
    // its loop would pass over.
    for (const QString& f : fields) out << (q->isEmpty() ? QString() : q->field(f).asString());
    q->close();
    return out;
}

// Text that ParseUserNumber refuses counts as 0, which includes the empty text td2mRow gives for a
// missing row.
double td2mNumber(const QString& text)
{
    double v = 0;
    return framework::ParseUserNumber(text, v) ? v : 0.0;
}

// A function-local static is built on first use, so a runner can be registered from another file's
// static initialiser whatever the order. The setter assigns through the returned reference.
TD2::AdvancedSearchRunner& td2mSearch()
{
    static TD2::AdvancedSearchRunner runner;
    return runner;
}

} // namespace

// Takes the own firm from the settings, or else the one with the lowest key in the current period.
// The fields are checked before the lock, and && stops at the first failure, so the user sees at
// most one message.
bool TD2::CheckMyFirmReady(const core::SettingsList& Settings)
{
    // toInt() gives 0 for missing or non-numeric text, so both cases go to the lookup by period.
    int key = Settings.value(QStringLiteral("M_KEY_ID")).toInt();
    if (key == 0) {
        const QStringList first = td2mRow(
            QStringLiteral("SELECT FIRST 1 M_KEY_ID FROM MY_FIRM WHERE M_PERIOD_ID=:PD ORDER BY M_KEY_ID"),
            {QStringLiteral("PD")}, {Settings.value(QStringLiteral("PD_KEY_ID")).toInt()}, {QStringLiteral("M_KEY_ID")});
        key = first.value(0).toInt();
    }
    // No own firm at all is not ready: the same request to fill in "Наша фірма".
    return CheckMyFirmFields(key) && !IsMyFirmLocked(key);
}

// Needs a non-blank text in each of the four fields and stops at the first one that lacks it, so
// several gaps still give one message. The test is on text, not on value: a VAT value of 0 counts
// as filled in.
bool TD2::CheckMyFirmFields(int MyFirmKey)
{
    const QStringList row =
        td2mRow(QStringLiteral("SELECT M_SNAME, M_LNAME, M_CODE, M_VAT_VAL FROM MY_FIRM WHERE M_KEY_ID=:K"),
                {QStringLiteral("K")}, {MyFirmKey},
                {QStringLiteral("M_SNAME"), QStringLiteral("M_LNAME"), QStringLiteral("M_CODE"), QStringLiteral("M_VAT_VAL")});
    for (const QString& value : row) {
        if (value.trimmed().isEmpty()) {
            core::messageDlg(QStringLiteral("Для початку роботи з програмою заповніть\n\rдовідник \"Наша фірма\" та "
                                            "читайте Довідку !"),
                             core::MsgKind::Information, core::mbOK);
            return false;
        }
    }
    return true;
}

// The flag counts as set when its text is -1. Null, 0 and a firm that isn't found all mean not
// locked. The user is told here, so a caller that gets true needs no message of its own.
bool TD2::IsMyFirmLocked(int MyFirmKey)
{
    const QStringList row = td2mRow(QStringLiteral("SELECT M_SNAME, M_LOCKED FROM MY_FIRM WHERE M_KEY_ID=:K"),
                                    {QStringLiteral("K")}, {MyFirmKey}, {QStringLiteral("M_SNAME"), QStringLiteral("M_LOCKED")});
    if (row.value(1).trimmed() != QLatin1String("-1")) return false;
    core::messageDlg(QStringLiteral("Для '") + row.value(0) + QStringLiteral("' заборонено створювати нові документи!"),
                     core::MsgKind::Information, core::mbOK);
    return true;
}

// The CASE sorts accounts marked as main to the front, and the key breaks ties. With accounts 4
// (not main), 7 and 9 (both main) the result is 7; with no main account it is 4, so one unmarked
// account is enough.
int TD2::GetMyFirmMainBank(int MyFirmKey)
{
    const QStringList row = td2mRow(
        QStringLiteral("SELECT FIRST 1 MFB_KEY_ID FROM MY_FIRM_BANK WHERE MFB_MF_ID=:K "
                       "ORDER BY CASE WHEN MFB_MAIN_BANK=-1 THEN 0 ELSE 1 END, MFB_KEY_ID"),
        {QStringLiteral("K")}, {MyFirmKey}, {QStringLiteral("MFB_KEY_ID")});
    // No row reads as key 0. The user is then asked to enter the bank details, and the caller gets
    // 0 and must not use it as an account key.
    const int key = row.value(0).toInt();
    if (key != 0) return key;
    const QStringList name = td2mRow(QStringLiteral("SELECT M_SNAME FROM MY_FIRM WHERE M_KEY_ID=:K"), {QStringLiteral("K")},
                                     {MyFirmKey}, {QStringLiteral("M_SNAME")});
    core::messageDlg(QStringLiteral("Введіть дані про банк для '") + name.value(0) + QLatin1Char('\''),
                     core::MsgKind::Information, core::mbOK);
    return 0;
}

// Stricter than GetMyFirmMainBank: an account not marked as main is not taken instead, and no
// message is shown. The result is 0 when the counterparty has no main account.
int TD2::GetFirmMainBank(int FirmKey)
{
    return td2mRow(QStringLiteral("SELECT FIRST 1 FB_KEY_ID FROM FIRM_BANK WHERE FB_F_ID=:K AND FB_MAIN_BANK=-1 "
                                  "ORDER BY FB_KEY_ID"),
                   {QStringLiteral("K")}, {FirmKey}, {QStringLiteral("FB_KEY_ID")})
        .value(0)
        .toInt();
}

// The value passes through text, so 0 can mean a real zero, an empty field or an unknown firm. A
// caller that must tell these apart has to check the firm first.
double TD2::MyFirmVatVal(int MyFirmKey)
{
    return td2mNumber(td2mRow(QStringLiteral("SELECT M_VAT_VAL FROM MY_FIRM WHERE M_KEY_ID=:K"), {QStringLiteral("K")},
                              {MyFirmKey}, {QStringLiteral("M_VAT_VAL")})
                          .value(0));
}

double TD2::MyFirmNrVal(int MyFirmKey)
{
    return td2mNumber(td2mRow(QStringLiteral("SELECT M_NR_VAL FROM MY_FIRM WHERE M_KEY_ID=:K"), {QStringLiteral("K")},
                              {MyFirmKey}, {QStringLiteral("M_NR_VAL")})
                          .value(0));
}

// The rate is handed over as stored text, with no conversion to a number. Rate is overwritten in
// each case and ends up empty when the firm isn't found.
void TD2::MyFirmVatRate(int MyFirmKey, QString& Rate)
{
    Rate = td2mRow(QStringLiteral("SELECT M_VAT_RATE FROM MY_FIRM WHERE M_KEY_ID=:K"), {QStringLiteral("K")}, {MyFirmKey},
                   {QStringLiteral("M_VAT_RATE")})
               .value(0);
}

// Default stands in for a formula with nothing left after the blanks are removed, not for one that
// fails to evaluate. For example, "a + b" is evaluated as "a+b", while a formula of two spaces and
// a line break gives Default.
double TD2::EvalFormula(const QStringList& Names, const QList<double>& Values, const QString& Formula, double Default)
{
    QString text = Formula;
    // Blanks go before the names are looked for: a name with a blank never matches.
    text.remove(QLatin1Char(' '));
    text.remove(QLatin1Char('\t'));
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    // trimmed() also catches other white space, such as a lone no-break space, which the four
    // removals above leave in place.
    if (text.trimmed().isEmpty()) return Default;
    return framework::EvaluateFormula(text, Names, Values);
}

// Writes the counterparty's responsible user into the field, or the user from the settings when
// there is no firm, no row or no user set for it.
void TD2::SetResponsibleUser(int FirmKey, const core::SettingsList& Settings, data::MemDataSet* DataSet,
                             const QString& FieldName)
{
    if (!DataSet) return;
    int user = 0;
    if (FirmKey != 0)
        user = td2mRow(QStringLiteral("SELECT F_MASTER_USER FROM FIRM WHERE F_KEY_ID=:K"), {QStringLiteral("K")}, {FirmKey},
                       {QStringLiteral("F_MASTER_USER")})
                   .value(0)
                   .toInt();
    if (user == 0) user = Settings.value(QStringLiteral("U_KEY_ID")).toInt();
    // A data set already being edited or inserted keeps its state, so changes under way go on. The
    // record is not posted here; that stays with the caller.
    if (DataSet->state() == data::MemDataSet::State::Browse) DataSet->edit();
    DataSet->setValue(FieldName, user);
}

// Lets the user choose a counterparty in the advanced search and writes its key into Target. False
// means that nothing was written: no target, no right to open the table, no choice made, or a
// read-only field.
bool TD2::PickFirm(db::Query* Source, data::MemDataSet* Target, const QString& FieldName,
                   const core::SettingsList& Settings)
{
    if (!Target || !MayOpenTable(QStringLiteral("FIRM"))) return false;
    // Owns the query made below when the caller gives none. The raw pointer source refers to it,
    // so it has to live until the search has returned.
    std::unique_ptr<db::Query> own;
    db::Query* source = Source;
    if (!source) {
        own = td2mSession().NewQuery();
        td2mSession().OpenQuerySqlVar(
            *own,
            QStringLiteral("SELECT F.*, U.*, (SELECT FIRMTOTAL FROM GET_FIRM_TOTAL(F.F_KEY_ID)) as FIRMTOTAL FROM "
                           "FIRM_VIEW F  LEFT JOIN USERS U ON U.U_KEY_ID=F.F_MASTER_USER WHERE ( (F.F_KEY_ID=:F_KEY_ID)  "
                           "OR ((F.F_KEY_ID IN (SELECT TG.TG_MASTER_ID FROM TBL_GRP TG  WHERE (TG.TG_GRP_ID IN ( SELECT "
                           "S_ID FROM GET_GRPS(:M_ID)))  AND (TG.TG_MASTER_TABLE='FIRM'))  OR (:FILTER_FM_ID = -1))  AND "
                           "((F.F_TYPE=:F_TYPE) OR (:FILTER_FF_TYPE = -1)) AND ((F.F_MASTER_USER=:F_MASTER_USER) OR "
                           "(:FILTER_FF_MASTER_USER = -1)) AND (F.F_IS_DELETED=:F_IS_DELETED) ) )  ORDER BY F_SNAME COLLATE WIN1251_UA"),
            true, {},
            [](db::Query& q) {
                // A switch of -1 makes its "OR (:FILTER_... = -1)" branch true, which turns off
                // the filters by group, type and responsible user. The condition on F_IS_DELETED
                // stays in force with 0.
                for (const char* sw : {"FILTER_FM_ID", "FILTER_FF_TYPE", "FILTER_FF_MASTER_USER"})
                    q.setParam(QString::fromLatin1(sw), -1);
            },
            0, QString(), {0}, {QStringLiteral("F_IS_DELETED")});
        source = own.get();
    }
    if (!ShowAdvancedSearch(QStringLiteral("FIRM"), source, nullptr, Settings)) return false;
    const int field = Target->fieldIndex(FieldName);
    // Tested before the state change below, so a refused choice leaves Target in the state it had.
    // An unknown field name gives a negative index and skips the test, since there is no
    // definition to read.
    if (field >= 0 && Target->fieldDefs().at(field).readOnly) {
        core::messageDlg(QStringLiteral("Зміна фірми заборонена. Спочатку розблокуйте поле фірми!"), core::MsgKind::Error,
                         core::mbOK);
        return false;
    }
    using State = data::MemDataSet::State;
    if (Target->state() != State::Edit && Target->state() != State::Insert) Target->edit();
    // The search reports the chosen key through the session, not through its return value. Code
    // added between the search and this line must not change the session's selected key.
    Target->setValue(FieldName, td2mSession().SelectedKey());
    return true;
}

// Replaces the earlier runner. An empty function clears it, after which HasAdvancedSearch gives
// false.
void TD2::SetAdvancedSearch(AdvancedSearchRunner runner) { td2mSearch() = std::move(runner); }
bool TD2::HasAdvancedSearch() { return static_cast<bool>(td2mSearch()); }

bool TD2::ShowAdvancedSearch(const QString& Table, db::Query* DataSet, QWidget* ListPanel,
                             const core::SettingsList& Settings)
{
    // Called through a copy, so the callable stays alive even if SetAdvancedSearch replaces it
    // during the search. Without a runner the answer is false, which callers can't tell from a
    // search that itself returned false.
    const AdvancedSearchRunner runner = td2mSearch();
    return runner ? runner(Table, DataSet, ListPanel, Settings) : false;
}


// --- the type and document-kind lists ---------------------------------------------------------

namespace {

TD2::TypeCategoryEditor& td2mTypeEditor()
{
    static TD2::TypeCategoryEditor editor;
    return editor;
}

TD2::DocKindsEditor& td2mDocKindsEditor()
{
    static TD2::DocKindsEditor editor;
    return editor;
}

} // namespace

void TD2::SetTypeCategoryEditor(TypeCategoryEditor editor) { td2mTypeEditor() = std::move(editor); }
bool TD2::HasTypeCategoryEditor() { return static_cast<bool>(td2mTypeEditor()); }
void TD2::SetDocKindsEditor(DocKindsEditor editor) { td2mDocKindsEditor() = std::move(editor); }

// Runs the registered editor for one category, then refreshes what depends on it. With no editor
// registered nothing is refreshed either, and Refill isn't called.
void TD2::EditTypeCategory(const QString& Category, const QString& Caption, const QString& ReferenceTable, int Period,
                           const QString& ReferenceColumn, const std::function<void()>& Refill,
                           const core::SettingsList& Settings)
{
    const TypeCategoryEditor editor = td2mTypeEditor();
    if (!editor) return;
    TypeCategoryRequest request;
    request.category = Category;
    request.caption = Caption;
    request.referenceTable = ReferenceTable;
    request.referenceColumn = ReferenceColumn;
    request.period = Period;
    editor(request, Settings);
    // Trees cached for pickers, and the type combos of the windows open, show what was just
    // changed.
    if (D1) {
        // Cached trees go after the editor has returned and before the combos are refilled, so a
        // refill that reads the cache can't find the old tree. Category and period, as text, have
        // to match in both calls.
        D1->DropPickTreeCache(Category, QString::number(Period));
        D1->RefillTypeComboTrees(Category, QString::number(Period));
    }
    if (Refill) Refill();
}

void TD2::EditDocKinds(int Group, const QString& Caption, db::Query* DataSet, const QString& ReferenceTable,
                       const QString& ReferenceColumn, const core::SettingsList& Settings)
{
    const DocKindsEditor editor = td2mDocKindsEditor();
    if (!editor) return;
    editor(Group, Caption, ReferenceTable, ReferenceColumn, Settings);
    if (DataSet && D1 && DataSet->isOpen()) {
        // The current key is read before the reopening, which loses the position. An empty list
        // gives 0, and a list that isn't open is left closed.
        const int key = DataSet->isEmpty() ? 0 : DataSet->field(QStringLiteral("DK_KEY_ID")).asInteger();
        D1->ReopenAndLocate(QStringLiteral("DK_KEY_ID"), key, true, DataSet);
    }
}

void TD2::EditTovar(db::Query* DataSet, const QString& Key, const core::SettingsList& Settings)
{
    framework::OpenEditor(QStringLiteral("TTovarForm"), DataSet, Key.toInt(), Settings);
}
