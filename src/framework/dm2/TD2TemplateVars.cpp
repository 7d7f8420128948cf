// TD2: template variables in e-mail subjects and bodies, stand labels and export texts,
// filled from a dataset's current record or from the whole record of one document.
#include "framework/dm2/TD2.h"

#include "core/data/ReportVariables.h"
#include "platform/Error.h"
#include "platform/db/Query.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace {

// Holds the one formatter that all template filling in the process shares. The static is created
// on the first call, so it exists whenever the setter runs, and the reference lets the setter
// replace it in place.
TD2::TemplateFieldText& td2tvFormatter()
{
    static TD2::TemplateFieldText formatter;
    return formatter;
}

// Column → variable of the report-variable dictionary; the first row of a column wins.
const QHash<QString, QString>& td2tvVariables()
{
    // Built on the first call and kept, so later changes to the dictionary would not be seen. When
    // two rows name the same column, only the first row's variable is filled from it. Lookups are
    // case-sensitive: a dataset's field name must be spelt as in the dictionary.
    static const QHash<QString, QString> byColumn = [] {
        QHash<QString, QString> map;
        for (const core::ReportVariableRow& row : core::reportVariableRows()) {
            const QString column = QString::fromUtf8(row.column);
            if (!map.contains(column)) map.insert(column, QString::fromUtf8(row.variable));
        }
        return map;
    }();
    return byColumn;
}

// Ties a document table to its statement and to the parameter that takes the document's key.
// keyParam is written without the colon and must occur in sql. It must not be F_KEY_ID in a row of
// this table, because FillDocTemplateTexts takes that name as the sign to bind the counterparty's
// key instead.
struct Td2DocKind {
    const char* table;
    const char* keyParam;
    const char* sql;
};

// The record of each kind: the document with its counterparty, own firm, account, period,
// print template and goods lines (the first row is used); the counterparty alone otherwise.
const Td2DocKind kTd2DocKinds[] = {
    {"DOG", "D_KEY_ID",
     "SELECT D.*, DT.*, F.*, MF.*, MFB.*, PD.*, SH.*, Z.*  FROM DOG D  LEFT JOIN FIRM_VIEW F ON (D_F_ID=F_KEY_ID)  "
     "LEFT JOIN MY_FIRM MF ON (M_KEY_ID=D_MF_ID)  LEFT JOIN MY_FIRM_BANK MFB ON (MFB_KEY_ID=D_MF_ACC_ID)  LEFT JOIN "
     "PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID)  LEFT JOIN DOC_TOVAR DT ON ((TT_DOC_ID=D_KEY_ID) AND (TT_DOC_TABLE='DOG'))  "
     "LEFT JOIN ZAKAZ Z ON ((Z_MASTER_ID=TT_KEY_ID) AND (Z_MASTER_TABLE='DOC_TOVAR'))  LEFT JOIN SHABLON SH ON "
     "(D_SHABLON_ID=SH_KEY_ID)  WHERE D_KEY_ID=:D_KEY_ID ORDER BY TT_SNAME COLLATE WIN1251_UA"},
    {"SCHET", "S_KEY_ID",
     "SELECT S.*, ST.*, F.*, MF.*, MFB.*, PD.*, SH.*, Z.*  FROM SCHET S  LEFT JOIN FIRM_VIEW F ON (S_F_ID=F_KEY_ID)  "
     "LEFT JOIN MY_FIRM MF ON (M_KEY_ID=S_MF_ID)  LEFT JOIN MY_FIRM_BANK MFB ON (MFB_KEY_ID=S_MF_ACC_ID)  LEFT JOIN "
     "PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID)  LEFT JOIN DOC_TOVAR ST ON ((TT_DOC_ID=S_KEY_ID) AND "
     "(TT_DOC_TABLE='SCHET'))  LEFT JOIN ZAKAZ Z ON ((Z_MASTER_ID=TT_KEY_ID) AND (Z_MASTER_TABLE='DOC_TOVAR'))  LEFT "
     "JOIN SHABLON SH ON (S_SHABLON_ID=SH_KEY_ID)  WHERE S_KEY_ID=:S_KEY_ID ORDER BY TT_SNAME COLLATE WIN1251_UA"},
    {"ACT", "A_KEY_ID",
     "SELECT A.*, AAT.*, F.*, MF.*, MFB.*, PD.*, SH.*, Z.*  FROM ACT A  LEFT JOIN FIRM_VIEW F ON (A_F_ID=F_KEY_ID)  "
     "LEFT JOIN MY_FIRM MF ON (M_KEY_ID=A_MF_ID)  LEFT JOIN MY_FIRM_BANK MFB ON (MFB_KEY_ID=A_MF_ACC_ID)  LEFT JOIN "
     "PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID)  LEFT JOIN DOC_TOVAR AAT ON ((TT_DOC_ID=A_KEY_ID) AND "
     "(TT_DOC_TABLE='ACT'))  LEFT JOIN ZAKAZ Z ON ((Z_MASTER_ID=TT_KEY_ID) AND (Z_MASTER_TABLE='DOC_TOVAR'))  LEFT "
     "JOIN SHABLON SH ON (A_SHABLON_ID=SH_KEY_ID)  WHERE A_KEY_ID=:A_KEY_ID ORDER BY TT_SNAME COLLATE WIN1251_UA"},
    {"RASHOD", "R_KEY_ID",
     "SELECT R.*, RT.*, F.*, MF.*, MFB.*, PD.*, SH.*, Z.*  FROM RASHOD R  LEFT JOIN FIRM_VIEW F ON (R_F_ID=F_KEY_ID)  "
     "LEFT JOIN MY_FIRM MF ON (M_KEY_ID=R_MF_ID)  LEFT JOIN MY_FIRM_BANK MFB ON (MFB_KEY_ID=R_MF_ACC_ID)  LEFT JOIN "
     "PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID)  LEFT JOIN DOC_TOVAR RT ON ((TT_DOC_ID=R_KEY_ID) AND "
     "(TT_DOC_TABLE='RASHOD'))  LEFT JOIN ZAKAZ Z ON ((Z_MASTER_ID=TT_KEY_ID) AND (Z_MASTER_TABLE='DOC_TOVAR'))  LEFT "
     "JOIN SHABLON SH ON (R_SHABLON_ID=SH_KEY_ID)  WHERE R_KEY_ID=:R_KEY_ID ORDER BY TT_SNAME COLLATE WIN1251_UA"},
    {"FORMA", "FR_KEY_ID",
     "SELECT FR.*, FRT.*, F.*, MF.*, MFB.*, PD.*, SH.*, D.*, S.*  FROM FORMA FR  LEFT JOIN FIRM_VIEW F ON "
     "(FR_F_ID=F_KEY_ID)  LEFT JOIN MY_FIRM MF ON (M_KEY_ID=FR_MF_ID)  LEFT JOIN MY_FIRM_BANK MFB ON "
     "(MFB_KEY_ID=FR_MF_ACC_ID)  LEFT JOIN PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID)  LEFT JOIN TBL_SLAVE TSD ON "
     "(TSD.TS_SLAVE_ID=FR.FR_KEY_ID AND TSD.TS_MASTER_TABLE='DOG' AND TSD.TS_SLAVE_TABLE='FORMA')  LEFT JOIN DOG D ON "
     "(D.D_KEY_ID = TSD.TS_MASTER_ID)  LEFT JOIN TBL_SLAVE TSS ON (TSS.TS_SLAVE_ID=FR.FR_KEY_ID AND "
     "TSS.TS_MASTER_TABLE='SCHET' AND TSS.TS_SLAVE_TABLE='FORMA')  LEFT JOIN SCHET S ON (S.S_KEY_ID = "
     "TSS.TS_MASTER_ID)  LEFT JOIN TBL_SLAVE TSPD ON (TSPD.TS_SLAVE_ID=D.D_KEY_ID AND TSPD.TS_MASTER_TABLE='PROEKT' AND "
     "TSPD.TS_SLAVE_TABLE='DOG')  LEFT JOIN TBL_SLAVE TSPS ON (TSPS.TS_SLAVE_ID=S.S_KEY_ID AND "
     "TSPS.TS_MASTER_TABLE='PROEKT' AND TSPS.TS_SLAVE_TABLE='SCHET')  LEFT JOIN PROEKT PK ON (PK.PK_KEY_ID = "
     "TSPD.TS_MASTER_ID OR PK.PK_KEY_ID = TSPS.TS_MASTER_ID)  LEFT JOIN DOC_TOVAR FRT ON ((TT_DOC_ID=FR_KEY_ID) AND "
     "(TT_DOC_TABLE='FORMA'))  LEFT JOIN SHABLON SH ON (FR_SHABLON_ID=SH_KEY_ID)  WHERE FR_KEY_ID=:FR_KEY_ID ORDER BY "
     "TT_SNAME COLLATE WIN1251_UA"},
    {"PROEKT", "PK_KEY_ID",
     "SELECT D.*, F.*, MF.*, MFB.*, PD.*, SH.*  FROM PROEKT D  LEFT JOIN FIRM_VIEW F ON (PK_F_ID=F_KEY_ID)  LEFT JOIN "
     "MY_FIRM MF ON (M_KEY_ID=PK_MF_ID)  LEFT JOIN MY_FIRM_BANK MFB ON (MFB_KEY_ID=PK_MF_ACC_ID)  LEFT JOIN PERIOD PD ON "
     "(M_PERIOD_ID=PD_KEY_ID)  LEFT JOIN SHABLON SH ON (PK_SHABLON_ID=SH_KEY_ID)  WHERE PK_KEY_ID=:PK_KEY_ID ORDER BY "
     "PK_KEY_ID"},
    {"OFFER", "OF_KEY_ID",
     "SELECT O.*, D.*, S.*, OT.*, F.*, MF.*, MFB.*, PD.*, SH.*, Z.*  FROM OFFER O  LEFT JOIN FIRM_VIEW F ON "
     "(OF_F_ID=F_KEY_ID)  LEFT JOIN MY_FIRM MF ON (M_KEY_ID=OF_MF_ID)  LEFT JOIN MY_FIRM_BANK MFB ON "
     "(MFB_KEY_ID=OF_MF_ACC_ID)  LEFT JOIN PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID)  LEFT JOIN DOG D ON (D_KEY_ID IN "
     "(SELECT TS_SLAVE_ID FROM TBL_SLAVE TS WHERE TS.TS_MASTER_ID=O.OF_KEY_ID AND TS.TS_MASTER_TABLE='OFFER' AND "
     "TS.TS_SLAVE_TABLE='DOG' AND D.D_IS_DELETED=0))  LEFT JOIN SCHET S ON (S_KEY_ID IN (SELECT TS_SLAVE_ID FROM "
     "TBL_SLAVE TS WHERE TS.TS_MASTER_ID=O.OF_KEY_ID AND TS.TS_MASTER_TABLE='OFFER' AND TS.TS_SLAVE_TABLE='SCHET' AND "
     "S.S_IS_DELETED=0))  LEFT JOIN DOC_TOVAR OT ON ((TT_DOC_ID=D_KEY_ID) AND (TT_DOC_TABLE='DOG')) or  "
     "((TT_DOC_ID=S_KEY_ID) AND (TT_DOC_TABLE='SCHET')) LEFT JOIN ZAKAZ Z ON ((Z_MASTER_ID=TT_KEY_ID) AND "
     "(Z_MASTER_TABLE='DOC_TOVAR'))  LEFT JOIN SHABLON SH ON (OF_SHABLON_ID=SH_KEY_ID)  WHERE OF_KEY_ID=:OF_KEY_ID "
     "ORDER BY TT_SNAME COLLATE WIN1251_UA"},
    {"PDRAFT", "P_KEY_ID",
     "SELECT P.*, MF.*, MFB.*, PD.*, F.*, U.*, SH.*, TP1.TP_SNAME AS P_TYPETP_SNAME, TP2.TP_SNAME AS P_STATETP_SNAME, "
     "(SELECT COUNT(TS.TS_KEY_ID) FROM TBL_SLAVE TS WHERE (TS.TS_MASTER_TABLE='PDRAFT' AND TS.TS_MASTER_ID= P.P_KEY_ID "
     "AND TS.TS_SLAVE_TABLE='OPLATA' AND EXISTS (SELECT OP2.OP_KEY_ID FROM OPLATA OP2 WHERE OP2.OP_IS_DELETED=0 AND "
     "OP2.OP_KEY_ID=TS.TS_SLAVE_ID)))  AS P_OPLATA_N FROM PDRAFT P  INNER JOIN MY_FIRM MF ON (P.P_MF_ID=MF.M_KEY_ID)  "
     "INNER JOIN MY_FIRM_BANK MFB ON (P.P_MF_ACC_ID=MFB.MFB_KEY_ID)  INNER JOIN PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID)  "
     "INNER JOIN FIRM_VIEW F ON (P.P_F_ID=F.F_KEY_ID)  LEFT JOIN USERS U ON (U.U_KEY_ID=P.P_MASTER_USER)  LEFT JOIN "
     "TYPES TP1 ON (TP1.TP_KEY_ID=P.P_TYPE)  LEFT JOIN TYPES TP2 ON (TP2.TP_KEY_ID=P.P_STATE)  LEFT JOIN SHABLON SH ON "
     "(SH.SH_KEY_ID=P.P_SHABLON_ID)  WHERE ( (P.P_KEY_ID=:P_KEY_ID) )  ORDER BY P_DDATE DESC , P_KEY_ID DESC "},
    {"STAND", "SC_KEY_ID",
     "SELECT SC.*, ST.*, SL.*, HCH.*, F.*, MF.*, PD.*, PK.*, U.U_SNAME, TP1.TP_SNAME AS SC_TYPETP_SNAME, TP2.TP_SNAME AS "
     "SC_STATETP_SNAME FROM STAND SC  LEFT JOIN FIRM_VIEW F ON (F.F_KEY_ID=SC.SC_F_ID)  INNER JOIN MY_FIRM MF ON "
     "(MF.M_KEY_ID=SC.SC_MF_ID)  INNER JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID)  LEFT JOIN USERS U ON "
     "(U.U_KEY_ID=SC.SC_MASTER_USER)  LEFT JOIN STAND_LAYOUT SL ON (SL.SL_KEY_ID=SC.SC_LAYOUT_ID)  LEFT JOIN "
     "STAND_TEMPLATE ST ON (ST.ST_KEY_ID=SC.SC_TEMPLATE_ID)  LEFT JOIN STAND_HATCH HCH ON "
     "(HCH.HCH_KEY_ID=SC.SC_HATCH_ID)  LEFT JOIN TYPES TP1 ON (TP1.TP_KEY_ID=SC.SC_TYPE)  LEFT JOIN TYPES TP2 ON "
     "(TP2.TP_KEY_ID=SC.SC_STATE)  LEFT JOIN TBL_SLAVE TSP ON (TSP.TS_SLAVE_ID=SC.SC_KEY_ID AND "
     "TSP.TS_MASTER_TABLE='PROEKT' AND TSP.TS_SLAVE_TABLE='STAND' AND SC.SC_IS_DELETED=0)  LEFT JOIN PROEKT PK ON "
     "(PK.PK_KEY_ID = TSP.TS_MASTER_ID)  WHERE ( (SC.SC_KEY_ID=:SC_KEY_ID) OR ((((SC.SC_MF_ID=:M_KEY_ID) AND "
     "(SC.SC_DDATE>=:SC_DDATE)) OR ((MF.M_PERIOD_ID=:M_PERIOD_ID) AND (SC.SC_DDATE>=:SC_DDATE))  OR (SC.SC_KEY_ID IN "
     "(SELECT TS_SLAVE_ID FROM TBL_SLAVE TS WHERE TS.TS_MASTER_ID=:PK_KEY_ID AND TS.TS_MASTER_TABLE='PROEKT' AND "
     "TS.TS_SLAVE_TABLE='STAND'))  OR (SC.SC_F_ID=:F_KEY_ID))  AND ((SC.SC_TYPE=:SC_TYPE) OR (:FILTER_FSC_TYPE = -1))  "
     "AND ((SC.SC_STATE=:SC_STATE) OR (:FILTER_FSC_STATE = -1))  AND ((SC.SC_MASTER_USER=:SC_MASTER_USER) OR "
     "(:FILTER_FSC_MASTER_USER = -1))  AND (SC.SC_IS_DELETED=0)) )  ORDER BY SC_SNAME COLLATE WIN1251_UA, SC_KEY_ID DESC "},
};

// The counterparty's record: only F_KEY_ID is bound, so exactly that counterparty is read.
const char* const kTd2FirmSql =
    "SELECT F.*, U.*, (SELECT FIRMTOTAL FROM GET_FIRM_TOTAL(F.F_KEY_ID)) as FIRMTOTAL FROM FIRM_VIEW F  LEFT JOIN USERS "
    "U ON U.U_KEY_ID=F.F_MASTER_USER WHERE ( (F.F_KEY_ID=:F_KEY_ID)  OR ((F.F_KEY_ID IN (SELECT TG.TG_MASTER_ID FROM "
    "TBL_GRP TG  WHERE (TG.TG_GRP_ID IN ( SELECT S_ID FROM GET_GRPS(:M_ID)))  AND (TG.TG_MASTER_TABLE='FIRM'))  OR "
    "(:FILTER_FM_ID = -1))  AND ((F.F_TYPE=:F_TYPE) OR (:FILTER_FF_TYPE = -1)) AND ((F.F_MASTER_USER=:F_MASTER_USER) OR "
    "(:FILTER_FF_MASTER_USER = -1)) AND (F.F_IS_DELETED=:F_IS_DELETED) ) )  ORDER BY F_SNAME COLLATE WIN1251_UA";

} // namespace

// Replaces the formatter that turns a field into text. It has to be set before a text is filled
// from a record, or FillTemplateVariables throws.
void TD2::SetTemplateFieldText(TemplateFieldText formatter) { td2tvFormatter() = std::move(formatter); }
// Lets a caller find out beforehand whether filling would throw for want of a formatter.
bool TD2::HasTemplateFieldText() { return static_cast<bool>(td2tvFormatter()); }

// Puts field values of the current record in place of the _variable_ marks in text. It goes
// through the dataset's columns, not through the text: each column that has a dictionary variable
// splits the pieces around its occurrences. A variable whose column is not in the dataset stays as
// written. maxLength, lineBreak, tabText and digits are handed to the formatter unchanged.
void TD2::FillTemplateVariables(const QString& text, const db::Query& dataSet, int maxLength, const QString& lineBreak,
                                const QString& tabText, int digits, QString& result)
{
    // Nothing shorter than "_x_" plus two can hold a variable worth filling.
    // A record that is not there fills nothing.
    if (text.size() <= 5 || !dataSet.isOpen() || dataSet.isEmpty()) {
        result = text;
        return;
    }
    // A copy is used, so setting another formatter during the run does not affect this one. The
    // check stands after the early return, so short texts and empty records pass without a
    // formatter.
    const TemplateFieldText formatter = td2tvFormatter();
    if (!formatter)
        throw ProgramError(QStringLiteral("Помилка програми. Не задано перетворення полів для шаблонів"));
    // The text as written is kept apart from the values put into it: a later column's
    // variable is looked for in the written pieces only, so a value that holds a variable's
    // name (or ends the way one begins) comes out as typed.
    struct Piece {
        QString text;
        bool value;
    };
    std::vector<Piece> pieces{{text, false}};
    const QHash<QString, QString>& variables = td2tvVariables();
    for (int i = 0; i < dataSet.fieldCount(); ++i) {
        const QString column = dataSet.fieldName(i);
        const auto found = variables.constFind(column);
        if (found == variables.constEnd()) continue;
        // The underscores on both sides belong to the mark: NAME is not found in _NAMES_, and the
        // underscores disappear with the name when the value goes in.
        const QString occurrence = QLatin1Char('_') + found.value() + QLatin1Char('_');
        const auto written = [&](const Piece& p) { return !p.value && p.text.contains(occurrence); };
        // The formatter runs only for columns the text mentions, and once per column however many
        // times the variable occurs.
        if (std::none_of(pieces.begin(), pieces.end(), written)) continue;
        QString value;
        formatter(dataSet, column, maxLength, lineBreak, tabText, digits, value);
        std::vector<Piece> next;
        for (const Piece& p : pieces) {
            if (!written(p)) {
                next.push_back(p);
                continue;
            }
            qsizetype at = 0;
            // at is the end of the last hit and hit the start of the next. In "Hi _NAME_!" hit is
            // 3, so "Hi " is kept, the value follows, at becomes 9 and the rest "!" is added after
            // the loop. Text right at a hit adds no empty piece. An underscore serves one mark
            // only, so two variables side by side need two underscores between them.
            for (qsizetype hit; (hit = p.text.indexOf(occurrence, at)) >= 0; at = hit + occurrence.size()) {
                if (hit > at) next.push_back({p.text.mid(at, hit - at), false});
                next.push_back({value, true});
            }
            if (at < p.text.size()) next.push_back({p.text.mid(at), false});
        }
        pieces = std::move(next);
    }
    QString filled;
    for (const Piece& p : pieces) filled += p.text;
    // Set only at the end from a local string, so result may be the same object as text, and it
    // keeps its old content if the formatter throws.
    result = filled;
}

// Lists the marks of dictionary variables still standing in a text, each once, in the order of
// their first occurrence. It takes the variables of all dictionary rows, also those that
// td2tvVariables drops because their column came earlier. It sees plain text only, so in a filled
// text it also reports a mark that came in with a value.
QStringList TD2::UnfilledTemplateVariables(const QString& text)
{
    static const QStringList variables = [] {
        QStringList names;
        for (const core::ReportVariableRow& row : core::reportVariableRows()) {
            const QString name = QString::fromUtf8(row.variable);
            // An empty name would be searched for as two underscores and report each text that has
            // them. Several rows may share a variable, so repeats are dropped to keep it from
            // being listed twice.
            if (!name.isEmpty() && !names.contains(name)) names << name;
        }
        return names;
    }();
    QList<std::pair<qsizetype, QString>> found;
    // Each mark begins with an underscore, so a text without one needs no search through the
    // dictionary.
    if (!text.contains(QLatin1Char('_'))) return {};
    for (const QString& name : variables) {
        const QString occurrence = QLatin1Char('_') + name + QLatin1Char('_');
        const qsizetype at = text.indexOf(occurrence);
        if (at >= 0) found.append({at, occurrence});
    }
    // Hits were collected in dictionary order. Pairs compare by position first: in "_SUMA_ _DATE_"
    // the positions are 0 and 7, so _SUMA_ comes first wherever the dictionary has it. At equal
    // positions the text decides, so _DATE_ goes before _DATE_END_.
    std::sort(found.begin(), found.end());
    QStringList out;
    for (const auto& f : found) out << f.second;
    return out;
}

// Chooses the statement by the exact, case-sensitive table name and tells through keyParam which
// parameter takes the key. keyParam may be null when only the SQL is wanted. A name not in the
// table, an empty one included, falls through to the counterparty's statement and is no error.
QString TD2::DocTemplateSql(const QString& table, QString* keyParam)
{
    for (const Td2DocKind& kind : kTd2DocKinds) {
        if (table == QLatin1String(kind.table)) {
            if (keyParam) *keyParam = QString::fromLatin1(kind.keyParam);
            return QString::fromLatin1(kind.sql);
        }
    }
    if (keyParam) *keyParam = QStringLiteral("F_KEY_ID");
    return QString::fromLatin1(kTd2FirmSql);
}

// Reads one record through the caller's query and fills all texts from it, so a subject and a body
// cost one read. results gets one entry per text in the same order. If no record is found, the
// texts come back as written and the answer is still true; failures show as exceptions. The query
// stays open on the record, and passing the same one again saves preparing when the kind is
// unchanged.
bool TD2::FillDocTemplateTexts(const QStringList& texts, QStringList& results, const QString& table, int docKey,
                               int firmKey, db::Query& query)
{
    // The query can still be open from an earlier call, so it is closed before its SQL or
    // parameters change.
    query.close();
    QString keyParam;
    const QString sql = DocTemplateSql(table, &keyParam);
    // The statement is set and prepared only when the kind changes.
    if (query.sql() != sql) {
        query.setSql(sql);
        query.prepare();
    }
    // The STAND and counterparty statements have further filter parameters that are not set here.
    // A value left from an earlier use of the query could let other rows in beside the wanted one.
    query.clearParams();
    // Just one of the two keys is used. Table ACT with docKey 12 and firmKey 5 binds A_KEY_ID to
    // 12; a table outside the list binds F_KEY_ID to 5 and ignores docKey.
    query.setParam(keyParam, keyParam == QLatin1String("F_KEY_ID") ? firmKey : docKey);
    query.open();
    // Cleared only once the record is open, so a failing open leaves the old results. texts and
    // results must be different lists, or this would empty the source as well.
    results.clear();
    for (const QString& text : texts) {
        QString filled;
        FillTemplateVariables(text, query, kAutoDigits, QStringLiteral("\r\n"), QStringLiteral("\t"), kAutoDigits,
                              filled);
        results << filled;
    }
    return true;
}
