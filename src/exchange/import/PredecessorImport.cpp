#include "exchange/import/PredecessorImport.h"
#include "core/data/ValueRules.h"

#include "core/data/DocumentYears.h"
#include "core/data/DocTotals.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/Progress.h"
#include "exchange/import/ImportDocService.h"
#include "platform/Error.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Services.h"
#include "platform/db/Transaction.h"
#include "platform/settings/CommonFolders.h"
#include "platform/text/CodePages.h"
#include "platform/text/DosJudgement.h"
#include "platform/text/Lexicon.h"
#include "users/rights/AccessRights.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <tuple>
#include <unistd.h>

namespace exchange {

const char* const PredecessorImport::kRunSection = "Імпорт бази Ведарій Zuv 4";

namespace {

const QString kAct = QStringLiteral("Акт");

// The old column names and their new names (the old name where they are equal).
const QHash<QString, QString>& nameTable()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        auto same = [&t](const QString& prefix, const QStringList& rests) {
            for (const QString& r : rests) t.insert(prefix + r, prefix + r);
        };
        auto pairs = [&t](std::initializer_list<std::pair<const char*, const char*>> list) {
            for (const auto& p : list) t.insert(QString::fromLatin1(p.first), QString::fromLatin1(p.second));
        };
        same(QStringLiteral("D_"), {"KEY_ID", "DDATE", "NUMBER", "TOTAL", "TOTAL_NET", "VAT", "NR", "SUM1", "DATE1",
                                    "PAID1", "SUM2", "DATE2", "PAID2", "KURS", "NOTES", "VAT_VAL", "NR_VAL",
                                    "VAT_RATE", "ACTIVE", "STATUS"});
        pairs({{"D_MY_COMP", "D_MF_ID"}, {"D_PARAM1", "D_P1"}, {"D_PARAM2", "D_P2"}, {"D_PARAM3", "D_P3"},
               {"D_PARAM4", "D_P4"}, {"D_PARAM5", "D_P5"}, {"D_COMP_ID", "D_F_ID"}, {"D_SHABLON", "D_SHABLON_ID"},
               {"D_LAST_SCH", "DN_LAST_NUM"}, {"D_LAST_NLG", "DN_LAST_NUM"}, {"D_LAST_RSH", "DN_LAST_NUM"},
               {"D_LAST_VPS", "DN_LAST_NUM"}});
        same(QStringLiteral("F_"), {"KEY_ID", "SNAME", "B_CODE", "LNAME", "B_ADDR", "B_TEL", "B_DIR", "B_BUCH",
                                    "B_NALOG", "B_SVID_NO", "B_NALOGSYS", "B_USTAV", "B_BUCHDATA", "NOTES"});
        pairs({{"F_GRP", "G_SNAME"}, {"F_CONTACT1", "FC_CONTACT"}, {"F_TEL1", "FC_TEL"}, {"F_MOBILE1", "FC_MOBILE"},
               {"F_EMAIL1", "FC_EMAIL"}, {"F_ADDR1", "F_ADDR_STREET"}, {"F_B_F1", "F_P1"}, {"F_B_F2", "F_P2"},
               {"F_B_F3", "F_P3"}});
        same(QStringLiteral("FB_"), {"KEY_ID", "SNAME", "ACCOUNT", "BANK", "MFO", "CURRENCY"});
        pairs({{"FB_COMP_ID", "FB_F_ID"}});
        same(QStringLiteral("FH_"), {"KEY_ID", "DDATE"});
        pairs({{"FH_SHORT", "FH_SUBJECT"}, {"FH_LONG", "FH_TEXT"}, {"FH_COMP_ID", "FH_F_ID"}});
        same(QStringLiteral("M_"), {"KEY_ID", "SNAME", "LNAME", "CODE", "ADDRESS", "TEL", "DIR", "BUCH", "NALOG",
                                    "SVID_NO", "DOC_DIR", "TPL_DIR", "VAT_VAL", "NR_VAL", "VAT_RATE"});
        for (const char* n : {"1", "2", "3"}) {
            const QString k = QString::fromLatin1(n);
            t.insert(QStringLiteral("M_") + k + QStringLiteral("BANK"), QStringLiteral("MFB_BANK"));
            t.insert(QStringLiteral("M_") + k + QStringLiteral("ACCOUNT"), QStringLiteral("MFB_ACCOUNT"));
            t.insert(QStringLiteral("M_") + k + QStringLiteral("MFO"), QStringLiteral("MFB_MFO"));
            t.insert(QStringLiteral("M_") + k + QStringLiteral("CURRENCY"), QStringLiteral("MFB_CURRENCY"));
        }
        for (const char* kind : {"PDRAFT", "SCHET", "RASHOD", "NALOG", "DOG", "ACT", "VYPISKA"}) {
            t.insert(QStringLiteral("M_ST_") + QString::fromLatin1(kind), QStringLiteral("DN_LAST_NUM"));
            t.insert(QStringLiteral("M_NF_") + QString::fromLatin1(kind), QStringLiteral("DN_FORMAT"));
        }
        const QStringList taxSame = {"KEY_ID", "DDATE", "DDATE_SELL", "NUMBER", "ORDER_TEXT", "TERMS", "TOTAL",
                                     "TOTAL_NET", "VAT", "NR", "K_ORDER_TEXT", "K_DATE", "K_TOTAL", "K_VAT",
                                     "NOTES", "VAT_PAYER", "VAT_VAL", "NR_VAL", "VAT_RATE", "ACTIVE"};
        same(QStringLiteral("N_"), taxSame);
        pairs({{"N_MY_COMP", "N_MF_ID"}, {"N_COMP_ID", "N_F_ID"}, {"N_DOG_KEY", "TS_MASTER_TABLE"},
               {"N_SCHET_KEY", "TS_MASTER_TABLE"}, {"N_K_NALOG_KEY", "TS_MASTER_TABLE"},
               {"N_SHABLON", "N_SHABLON_ID"}});
        same(QStringLiteral("NIN_"), taxSame);
        pairs({{"NIN_MY_COMP", "NIN_MF_ID"}, {"NIN_COMP_ID", "NIN_F_ID"}, {"NIN_DOG_KEY", "TS_MASTER_TABLE"},
               {"NIN_SCHET_KEY", "TS_MASTER_TABLE"}, {"NIN_K_NALOGIN_KEY", "TS_MASTER_TABLE"},
               {"NIN_SHABLON", "NIN_SHABLON_ID"}});
        same(QStringLiteral("P_"), {"KEY_ID", "DDATE", "NUMBER", "TOTAL", "DATE_WRD", "TOTAL_WRD", "USAGE1", "USAGE2",
                                    "USAGE3", "USAGE4", "USAGE5VAT", "USAGEALL", "VAT_VAL", "VAT_IS", "BUDGET",
                                    "IS_PRINTED", "IS_EXPORTED", "MF_LNAME", "MF_CODE", "MF_ACCOUNT", "MF_BANK",
                                    "MF_MFO", "F_LNAME", "F_B_CODE", "F_ACCOUNT", "F_BANK", "F_MFO", "ACTIVE",
                                    "NOTES"});
        pairs({{"P_MY_COMP", "P_MF_ID"}, {"P_COMP_ID", "P_F_ID"}, {"P_ACC_ID", "P_F_ACC_ID"}});
        same(QStringLiteral("R_"), {"KEY_ID", "DDATE", "NUMBER", "ORDER_TEXT", "TOTAL", "TOTAL_NET", "VAT", "NR",
                                    "TERMS", "DOV_NAME", "DOV_DATE", "DOV_NUM", "VAT_VAL", "NR_VAL", "VAT_RATE",
                                    "ACTIVE", "NOTES", "STATUS"});
        pairs({{"R_MY_COMP", "R_MF_ID"}, {"R_COMP_ID", "R_F_ID"}, {"R_DOG_KEY", "TS_MASTER_TABLE"},
               {"R_SCHET_KEY", "TS_MASTER_TABLE"}, {"R_SHABLON", "R_SHABLON_ID"}});
        same(QStringLiteral("S_"), {"KEY_ID", "DDATE", "NUMBER", "DATE_EX", "DOGOVOR", "TOTAL", "TOTAL_NET", "VAT",
                                    "NR", "PAID", "VAT_VAL", "NR_VAL", "VAT_RATE", "ACTIVE", "NOTES"});
        pairs({{"S_MY_COMP", "S_MF_ID"}, {"S_COMP_ID", "S_F_ID"}, {"S_DOG_KEY", "TS_MASTER_TABLE"},
               {"S_LAST_NLG", "DN_LAST_NUM"}, {"S_LAST_RSH", "DN_LAST_NUM"}, {"S_LAST_VPS", "DN_LAST_NUM"},
               {"S_SHABLON", "S_SHABLON_ID"}});
        same(QStringLiteral("TV_"), {"KEY_ID", "SNAME", "LNAME", "UNIT", "PRICE1", "PRICE2", "PRICE3", "PRICE4",
                                     "PRICE5"});
        pairs({{"TV_GRP", "G_SNAME"}, {"TV_USER1", "TV_CODE"}, {"TV_USER2", "TV_RNAME"}, {"TV_FACTOR1", "TV_FACTOR"}});
        same(QStringLiteral("V_"), {"KEY_ID", "DDATE", "NUMBER", "ORDER_TEXT", "TOTAL", "VAT", "NR", "NOTES"});
        pairs({{"V_MY_COMP", "V_MF_ID"}, {"V_COMP_ID", "V_F_ID"}, {"V_DOG_KEY", "TS_MASTER_TABLE"},
               {"V_SCHET_KEY", "TS_MASTER_TABLE"}});
        // goods lines: the same columns under four prefixes
        const QList<std::pair<QString, QString>> lineKinds = {{QStringLiteral("DT_"), QStringLiteral("DT_DOG")},
                                                             {QStringLiteral("NT_"), QStringLiteral("NT_NALOG")},
                                                             {QStringLiteral("RT_"), QStringLiteral("RT_RASHOD")},
                                                             {QStringLiteral("ST_"), QStringLiteral("ST_SCHET")}};
        for (const auto& [prefix, docColumn] : lineKinds) {
            t.insert(prefix + QStringLiteral("KEY_ID"), QStringLiteral("TT_KEY_ID"));
            t.insert(docColumn, QStringLiteral("TT_DOC_ID"));
            t.insert(prefix + QStringLiteral("SNAME"), QStringLiteral("TT_SNAME"));
            t.insert(prefix + QStringLiteral("LNAME"), QStringLiteral("TT_LNAME"));
            t.insert(prefix + QStringLiteral("UNIT"), QStringLiteral("TT_UNIT"));
            t.insert(prefix + QStringLiteral("PRICE"), QStringLiteral("TT_PRICE0"));
            t.insert(prefix + QStringLiteral("USER1"), QStringLiteral("TT_CODE"));
            t.insert(prefix + QStringLiteral("USER2"), QStringLiteral("TT_RNAME"));
            t.insert(prefix + QStringLiteral("NUMBER"), QStringLiteral("TT_NUMBER"));
            t.insert(prefix + QStringLiteral("TOTAL_NET"), QStringLiteral("TT_TOTAL_NET"));
            t.insert(prefix + QStringLiteral("VAT"), QStringLiteral("TT_VAT"));
            t.insert(prefix + QStringLiteral("TOTAL"), QStringLiteral("TT_TOTAL"));
        }
        pairs({{"NT_K_NUMBER", "TT_KOREG_NUMBER"}, {"NT_K_PRICE", "TT_KOREG_PRICE"}, {"NT_K_REASON", "TT_KOREG_REASON"}});
        pairs({{"FILE_KEY_ID", "SH_KEY_ID"}, {"FILE_MY_COMP", "SH_MF_ID"}, {"FILE_KIND", "SH_KIND"},
               {"FILE_NAME", "SH_NAME"}, {"FILE_FILENAME", "SH_FILENAME"}});
        return t;
    }();
    return table;
}

// An act is an old waybill row: besides its key, firms and constants it takes these
// waybill columns under its own names.
const QStringList& actColumns()
{
    static const QStringList columns = {"DDATE",   "NUMBER", "ORDER_TEXT", "TERMS",    "TOTAL",  "TOTAL_NET", "VAT",
                                        "NR",      "VAT_VAL", "NR_VAL",    "VAT_RATE", "NOTES",  "STATUS",    "ACTIVE"};
    return columns;
}

// What a reference of a copied row is to the row: its own source (a contact made of the
// firm, a link made of the invoice: when that row is not in, neither is this one, without a
// word of its own), a reference the row cannot be without, or one it may lack.
enum class Role { Self, Required, Optional };

// The row a reference names, as the reasons say it: "не вказано фірму", "немає фірми з ключем 5",
// a line's "(рахунок «Р-1» від 12.01.2020)".
struct Noun {
    const char* accusative;
    const char* genitive;
    const char* nominative;
};

struct Translation {
    QString newColumn, mapName, oldColumn;
    Role role = Role::Required;
    Noun noun{"запис", "запису", "запис"};
};

// Which rows of the old waybills (or of their lines) a step takes: acts are the waybills of a
// template of the kind "Акт".
enum class Waybills { All, Acts, Others };

struct Step {
    int number = 0;
    QString table, generator, oldSql, mapName, keyColumn;
    // The key-map column when the old table lacks mapName (a database of an older version).
    QString fallbackMap;
    QList<std::pair<QString, QVariant>> constants;
    QList<Translation> translations;
    // What the user is told of a row left out; a step of no kind leaves its rows out silently
    // (they are made of rows told of already).
    QString kind;                  // the rows' kind, plural ("Фірми")
    QString keyField, nameField;   // old columns: the row's key and its name (number)
    QString dateField;             // old column: the document's date, shown with its number
    QString uniqueIn;              // old table in which keyField must be unique; empty: no check
    bool named = false;            // nameField must not be blank (goods, firms, own firms)
    bool document = false;         // a document: its date is required and plausible
    bool link = false;             // a link between documents: the documents came in without it
    QString amountField;           // old column: the document's amount, which it cannot be without
    QString nameSuffix;            // told after the name (the kind of documents a counter numbers)
    Waybills waybills = Waybills::All;
    bool waybillLines = false;     // with waybills: the rows are lines, taken by their document
};

// The row a key-map name leads to.
Noun nounOf(const char* mapName)
{
    static const QHash<QString, Noun> nouns = {
        {QStringLiteral("F_KEY_ID"), {"фірму", "фірми", "фірма"}},
        {QStringLiteral("M_KEY_ID"), {"нашу фірму", "нашої фірми", "наша фірма"}},
        {QStringLiteral("D_KEY_ID"), {"договір", "договору", "договір"}},
        {QStringLiteral("S_KEY_ID"), {"рахунок", "рахунку", "рахунок"}},
        {QStringLiteral("N_KEY_ID"), {"податкову накладну", "податкової накладної", "податкова накладна"}},
        {QStringLiteral("R_KEY_ID"), {"видаткову накладну", "видаткової накладної", "видаткова накладна"}},
        {QStringLiteral("TV_KEY_ID"), {"товар", "товару", "товар"}},
        {QStringLiteral("G_KEY_IDTOVAR"), {"групу", "групи", "група"}},
        {QStringLiteral("G_KEY_IDFIRM"), {"групу", "групи", "група"}},
        {QStringLiteral("V_KEY_ID"), {"виписку", "виписки", "виписка"}}};
    return nouns.value(QString::fromLatin1(mapName), Noun{"запис", "запису", "запис"});
}

// What the user is told of each step's rows, and which references are the row's own source.
void describe(QList<Step>& steps)
{
    struct Told {
        int step;
        const char *kind, *key, *name, *date, *uniqueIn;
    };
    static const Told told[] = {
        {1, "Групи товарів", nullptr, "TV_GRP", nullptr, nullptr},
        {2, "Групи фірм", nullptr, "F_GRP", nullptr, nullptr},
        {3, "Товари", "TV_KEY_ID", "TV_SNAME", nullptr, "tovar"},
        {4, "Фірми", "F_KEY_ID", "F_SNAME", nullptr, "firm"},
        {5, "Контактні особи фірм", "F_KEY_ID", "F_CONTACT1", nullptr, nullptr},
        {6, "Банківські рахунки фірм", "FB_KEY_ID", "FB_ACCOUNT", nullptr, "firm_bnk"},
        {7, "Історія контактів фірм", "FH_KEY_ID", "FH_SHORT", nullptr, "firm_his"},
        {10, "Наші фірми", "M_KEY_ID", "M_SNAME", nullptr, "my_firm"},
        {11, "Банківські рахунки наших фірм", "M_KEY_ID", "M_1ACCOUNT", nullptr, nullptr},
        {12, "Банківські рахунки наших фірм", "M_KEY_ID", "M_2ACCOUNT", nullptr, nullptr},
        {13, "Банківські рахунки наших фірм", "M_KEY_ID", "M_3ACCOUNT", nullptr, nullptr},
        {14, "Договори", "D_KEY_ID", "D_NUMBER", "D_DDATE", "dog"},
        {15, "Рядки договорів", "DT_KEY_ID", "DT_SNAME", nullptr, "dog_t"},
        {16, "Рахунки", "S_KEY_ID", "S_NUMBER", "S_DDATE", "schet"},
        {17, "Рядки рахунків", "ST_KEY_ID", "ST_SNAME", nullptr, "schet_t"},
        {18, "Податкові накладні", "N_KEY_ID", "N_NUMBER", "N_DDATE", "nalog"},
        {19, "Рядки податкових накладних", "NT_KEY_ID", "NT_SNAME", nullptr, "nalog_t"},
        {20, "Акти", "R_KEY_ID", "R_NUMBER", "R_DDATE", "rashod"},
        {21, "Рядки актів", "RT_KEY_ID", "RT_SNAME", nullptr, "rashod_t"},
        {22, "Видаткові накладні", "R_KEY_ID", "R_NUMBER", "R_DDATE", "rashod"},
        {23, "Рядки видаткових накладних", "RT_KEY_ID", "RT_SNAME", nullptr, "rashod_t"},
        {24, "Вхідні податкові накладні", "NIN_KEY_ID", "NIN_NUMBER", "NIN_DDATE", "nalogin"},
        {25, "Платіжні доручення", "P_KEY_ID", "P_NUMBER", "P_DDATE", "pdraft"},
        {26, "Банківські виписки", "V_KEY_ID", "V_NUMBER", "V_DDATE", "vypiska"},
        {27, "Рахунки", "S_KEY_ID", "S_NUMBER", "S_DDATE", nullptr},
        {28, "Податкові накладні", "N_KEY_ID", "N_NUMBER", "N_DDATE", nullptr},
        {29, "Податкові накладні", "N_KEY_ID", "N_NUMBER", "N_DDATE", nullptr},
        {30, "Видаткові накладні", "R_KEY_ID", "R_NUMBER", "R_DDATE", nullptr},
        {31, "Видаткові накладні", "R_KEY_ID", "R_NUMBER", "R_DDATE", nullptr},
        {32, "Акти", "R_KEY_ID", "R_NUMBER", "R_DDATE", nullptr},
        {33, "Акти", "R_KEY_ID", "R_NUMBER", "R_DDATE", nullptr},
        {34, "Банківські виписки", "V_KEY_ID", "V_NUMBER", "V_DDATE", nullptr},
        {35, "Банківські виписки", "V_KEY_ID", "V_NUMBER", "V_DDATE", nullptr},
    };
    auto text = [](const char* s) { return s ? QString::fromUtf8(s) : QString(); };
    // The counters: of an own firm, a contract or an invoice, for one kind of documents.
    static const QHash<QString, const char*> numbered = {
        {QStringLiteral("DOG"), "договори"},          {QStringLiteral("SCHET"), "рахунки"},
        {QStringLiteral("NALOG"), "податкові накладні"}, {QStringLiteral("RASHOD"), "видаткові накладні"},
        {QStringLiteral("ACT"), "акти"},              {QStringLiteral("PDRAFT"), "платіжні доручення"},
        {QStringLiteral("VYPISKA"), "банківські виписки"}};
    for (Step& st : steps) {
        if (st.table == QLatin1String("DOC_NUM")) {
            QString master, doc;
            for (const auto& [name, value] : st.constants) {
                if (name == QLatin1String("DN_MASTER_TABLE")) master = value.toString();
                if (name == QLatin1String("DN_DOC_TABLE")) doc = value.toString();
            }
            st.kind = QStringLiteral("Лічильники номерів документів");
            st.keyField = master == QLatin1String("MY_FIRM") ? QStringLiteral("M_KEY_ID")
                          : master == QLatin1String("DOG")   ? QStringLiteral("D_KEY_ID")
                                                             : QStringLiteral("S_KEY_ID");
            st.nameField = master == QLatin1String("MY_FIRM") ? QStringLiteral("M_SNAME")
                           : master == QLatin1String("DOG")   ? QStringLiteral("D_NUMBER")
                                                              : QStringLiteral("S_NUMBER");
            st.nameSuffix = QStringLiteral(" — ") + QString::fromUtf8(numbered.value(doc, ""));
        }
        for (const Told& t : told) {
            if (t.step != st.number) continue;
            st.kind = text(t.kind);
            st.keyField = text(t.key);
            st.nameField = text(t.name);
            st.dateField = text(t.date);
            st.uniqueIn = text(t.uniqueIn);
            st.named = st.number == 3 || st.number == 4 || st.number == 10;
            st.document = st.number >= 14 && st.number <= 26 && !st.dateField.isEmpty();
            st.link = st.table == QLatin1String("TBL_SLAVE");
            // A document's amount: its debts and payments are counted from it.
            if (st.document) st.amountField = st.dateField.left(st.dateField.indexOf(u'_') + 1) + QStringLiteral("TOTAL");
        }
        for (Translation& tr : st.translations) {
            // Made of the row itself: the firm's contact, its group link, the own firm's
            // accounts, a link's slave document, the numbering of a master.
            if (tr.newColumn == QLatin1String("FC_F_ID") || tr.newColumn == QLatin1String("TG_MASTER_ID") ||
                tr.newColumn == QLatin1String("MFB_MF_ID") || tr.newColumn == QLatin1String("TS_SLAVE_ID") ||
                tr.newColumn == QLatin1String("DN_MASTER_ID"))
                tr.role = Role::Self;
            // A payment order names its payee in its own columns: the firm is a convenience.
            if (tr.newColumn == QLatin1String("P_F_ID")) tr.role = Role::Optional;
            if (tr.newColumn == QLatin1String("TT_DOC_ID") && st.number == 21) tr.noun = {"акт", "акта", "акт"};
        }
    }
}


QList<Step> buildSteps(int period)
{
    QList<Step> s;
    auto add = [&s](int n, const char* table, const char* gen, const QString& sql, const char* map,
                    const char* key, QList<std::pair<QString, QVariant>> constants = {},
                    QList<Translation> tr = {}) {
        Step st;
        st.number = n;
        st.table = QString::fromLatin1(table);
        st.generator = QString::fromLatin1(gen);
        st.oldSql = sql;
        st.mapName = QString::fromLatin1(map);
        st.keyColumn = QString::fromLatin1(key);
        st.constants = std::move(constants);
        st.translations = std::move(tr);
        s << st;
    };
    auto c = [](const char* name, const QVariant& v) { return std::pair<QString, QVariant>(QString::fromLatin1(name), v); };
    auto t = [](const char* col, const char* map, const char* old) {
        return Translation{QString::fromLatin1(col), QString::fromLatin1(map), QString::fromLatin1(old), Role::Required,
                           nounOf(map)};
    };
    const QString empty = QStringLiteral("''");
    add(1, "GRP", "GRP_KEY_GEN", QStringLiteral("select DISTINCT TV_GRP, TV_GRP as G_KEY_IDTOVAR from tovar"),
        "G_KEY_IDTOVAR", "G_KEY_ID", {c("G_PERIOD_ID", period), c("G_MF_ID", 0), c("G_MASTER_TABLE", "TOVAR")});
    add(2, "GRP", "GRP_KEY_GEN", QStringLiteral("select DISTINCT F_GRP, F_GRP as G_KEY_IDFIRM from firm"),
        "G_KEY_IDFIRM", "G_KEY_ID", {c("G_PERIOD_ID", 0), c("G_MF_ID", 0), c("G_MASTER_TABLE", "FIRM")});
    add(3, "TOVAR", "TOVAR_KEY_GEN", QStringLiteral("select * from tovar"), "TV_KEY_ID", "TV_KEY_ID",
        {c("TV_PERIOD_ID", period), c("TV_IS_DELETED", 0), c("TV_IS_ZAKAZ", 0), c("TV_MF_ID", 0),
         c("TV_CURRENCY", "UAH"), c("TV_ADD_PRICEID", -1)});
    add(4, "FIRM", "FIRM_KEY_GEN", QStringLiteral("select * from firm"), "F_KEY_ID", "F_KEY_ID",
        {c("F_IS_DELETED", 0), c("F_PRICEID", 1)});
    add(5, "FIRM_CONTACT", "FCONTACT_KEY_GEN",
        QStringLiteral("select f.*, f.F_KEY_ID || 'c' as tmpf_CONTACT_ID from firm f"), "tmpf_CONTACT_ID",
        "FC_KEY_ID", {c("FC_MAIN_CONTACT", -1)}, {t("FC_F_ID", "F_KEY_ID", "F_KEY_ID")});
    add(6, "FIRM_BANK", "FBANK_KEY_GEN",
        QStringLiteral("select fb_sname, fb_account, fb_currency, fb_mfo, fb_bank, fb_mfo, fb_key_id, fb_comp_id from "
                       "firm_bnk"),
        "FB_KEY_ID", "FB_KEY_ID", {c("FB_MAIN_BANK", 0), c("FB_CURRENCY", "UAH")},
        {t("FB_F_ID", "F_KEY_ID", "FB_COMP_ID")});
    add(7, "FIRM_HIS", "FHIS_KEY_GEN", QStringLiteral("select * from firm_his"), "FH_KEY_ID", "FH_KEY_ID",
        // the history kind is a number here: the empty text of the old program stays empty (null)
        {c("FH_TYPE", QVariant())}, {t("FH_F_ID", "F_KEY_ID", "FH_COMP_ID")});
    add(8, "TBL_GRP", "TBL_GRP_KEY_GEN",
        QStringLiteral("select * from tovar  where tv_grp <> ") + empty + QStringLiteral(" and tv_grp is not null"),
        "tv_grp", "TG_KEY_ID", {c("TG_MASTER_TABLE", "TOVAR")},
        {t("TG_MASTER_ID", "TV_KEY_ID", "TV_KEY_ID"), t("TG_GRP_ID", "G_KEY_IDTOVAR", "TV_GRP")});
    add(9, "TBL_GRP", "TBL_GRP_KEY_GEN",
        QStringLiteral("select * from Firm  where f_grp <> ") + empty + QStringLiteral(" and f_grp is not null"),
        "f_grp", "TG_KEY_ID", {c("TG_MASTER_TABLE", "FIRM")},
        {t("TG_MASTER_ID", "F_KEY_ID", "F_KEY_ID"), t("TG_GRP_ID", "G_KEY_IDFIRM", "F_GRP")});
    add(10, "MY_FIRM", "MFIRM_KEY_GEN", QStringLiteral("select * from my_firm"), "M_KEY_ID", "M_KEY_ID",
        {c("M_PERIOD_ID", period), c("M_IS_DELETED", 0)});
    for (int n = 1; n <= 3; ++n) {
        const QString k = QString::number(n);
        const QByteArray map = ("M_" + k + "ACCOUNT").toLatin1();
        add(10 + n, "MY_FIRM_BANK", "FBANK_KEY_GEN",
            QStringLiteral("select m_key_id, m_%1account, m_%1mfo, m_%1bank, m_%1currency  from my_firm where "
                           "(M_%1ACCOUNT <> ")
                    .arg(k) +
                empty + QStringLiteral(") and (not (M_%1ACCOUNT is null))").arg(k),
            map.constData(), "MFB_KEY_ID", {c("MFB_MAIN_BANK", n == 1 ? -1 : 0)},
            {t("MFB_MF_ID", "M_KEY_ID", "M_KEY_ID")});
    }
    add(14, "DOG", "DOG_KEY_GEN", QStringLiteral("select * from dog"), "D_KEY_ID", "D_KEY_ID",
        {c("D_IS_OFFER", 0), c("D_IS_TEMPLATE", 0), c("D_IS_DELETED", 0), c("D_SHABLON_ID", 0), c("D_KURS", 1)},
        {t("D_MF_ID", "M_KEY_ID", "D_MY_COMP"), t("D_F_ID", "F_KEY_ID", "D_COMP_ID")});
    add(15, "DOC_TOVAR", "DOC_TOVAR_KEY_GEN", QStringLiteral("select * from dog_t"), "DT_KEY_ID", "TT_KEY_ID",
        {c("TT_DOC_TABLE", "DOG")}, {t("TT_DOC_ID", "D_KEY_ID", "DT_DOG")});
    add(16, "SCHET", "Schet_KEY_GEN", QStringLiteral("select * from Schet"), "S_KEY_ID", "S_KEY_ID",
        {c("S_IS_OFFER", 0), c("S_IS_TEMPLATE", 0), c("S_IS_DELETED", 0), c("S_SHABLON_ID", 0), c("S_KURS", 1)},
        {t("S_MF_ID", "M_KEY_ID", "S_MY_COMP"), t("S_F_ID", "F_KEY_ID", "S_COMP_ID")});
    add(17, "DOC_TOVAR", "DOC_TOVAR_KEY_GEN", QStringLiteral("select * from Schet_t"), "ST_KEY_ID", "TT_KEY_ID",
        {c("TT_DOC_TABLE", "SCHET")}, {t("TT_DOC_ID", "S_KEY_ID", "ST_SCHET")});
    add(18, "NALOG", "Nalog_KEY_GEN", QStringLiteral("select * from Nalog"), "N_KEY_ID", "N_KEY_ID",
        {c("N_IS_TEMPLATE", 0), c("N_IS_DELETED", 0), c("N_SHABLON_ID", 0)},
        {t("N_MF_ID", "M_KEY_ID", "N_MY_COMP"), t("N_F_ID", "F_KEY_ID", "N_COMP_ID")});
    add(19, "DOC_TOVAR", "DOC_TOVAR_KEY_GEN", QStringLiteral("select * from Nalog_t"), "NT_KEY_ID", "TT_KEY_ID",
        {c("TT_DOC_TABLE", "NALOG")}, {t("TT_DOC_ID", "N_KEY_ID", "NT_NALOG")});
    // The old waybills are read once each, and their lines once: which are acts is known from
    // the templates (read once), not from a join, which without an index on the old keys
    // would read every line once for every waybill.
    const auto ofWaybills = [&s](Waybills which, bool lines) {
        s.last().waybills = which;
        s.last().waybillLines = lines;
    };
    add(20, "ACT", "ACT_KEY_GEN", QStringLiteral("select * from rashod"), "R_KEY_ID", "A_KEY_ID",
        {c("A_IS_TEMPLATE", 0), c("A_IS_DELETED", 0), c("A_SHABLON_ID", 0)},
        {t("A_MF_ID", "M_KEY_ID", "R_MY_COMP"), t("A_F_ID", "F_KEY_ID", "R_COMP_ID")});
    ofWaybills(Waybills::Acts, false);
    add(21, "DOC_TOVAR", "DOC_TOVAR_KEY_GEN", QStringLiteral("select * from rashod_t"), "RT_KEY_ID", "TT_KEY_ID",
        {c("TT_DOC_TABLE", "ACT")}, {t("TT_DOC_ID", "R_KEY_ID", "RT_RASHOD")});
    ofWaybills(Waybills::Acts, true);
    add(22, "RASHOD", "Rashod_KEY_GEN", QStringLiteral("select * from rashod"), "R_KEY_ID", "R_KEY_ID",
        {c("R_IS_TEMPLATE", 0), c("R_IS_DELETED", 0), c("R_SHABLON_ID", 0)},
        {t("R_MF_ID", "M_KEY_ID", "R_MY_COMP"), t("R_F_ID", "F_KEY_ID", "R_COMP_ID")});
    ofWaybills(Waybills::Others, false);
    add(23, "DOC_TOVAR", "DOC_TOVAR_KEY_GEN", QStringLiteral("select * from rashod_t"), "RT_KEY_ID", "TT_KEY_ID",
        {c("TT_DOC_TABLE", "RASHOD")}, {t("TT_DOC_ID", "R_KEY_ID", "RT_RASHOD")});
    ofWaybills(Waybills::Others, true);
    add(24, "NALOGIN", "Nalogin_KEY_GEN", QStringLiteral("select * from Nalogin"), "NIN_KEY_ID", "NIN_KEY_ID",
        {c("NIN_IS_TEMPLATE", 0), c("NIN_IS_DELETED", 0), c("NIN_SHABLON_ID", 0)},
        {t("NIN_MF_ID", "M_KEY_ID", "NIN_MY_COMP"), t("NIN_F_ID", "F_KEY_ID", "NIN_COMP_ID")});
    add(25, "PDRAFT", "Pdraft_KEY_GEN", QStringLiteral("select * from Pdraft"), "P_KEY_ID", "P_KEY_ID",
        {c("P_IS_TEMPLATE", 0), c("P_IS_DELETED", 0), c("P_IS_PRINTED", 0), c("P_IS_EXPORTED", 0),
         c("P_SHABLON_ID", 0)},
        {t("P_MF_ID", "M_KEY_ID", "P_MY_COMP"), t("P_F_ID", "F_KEY_ID", "P_COMP_ID")});
    add(26, "VYPISKA", "VYPISKA_KEY_GEN", QStringLiteral("select * from vypiska"), "V_KEY_ID", "V_KEY_ID",
        {c("V_IS_DELETED", 0), c("V_SHABLON_ID", 0), c("V_KURS", 1)},
        {t("V_MF_ID", "M_KEY_ID", "V_MY_COMP"), t("V_F_ID", "F_KEY_ID", "V_COMP_ID")});
    auto link = [&](int n, const QString& sql, const char* map, const char* master, const char* slave,
                    Translation m, Translation sl) {
        add(n, "TBL_SLAVE", "TBL_SLAVE_KEY_GEN", sql, map, "TS_KEY_ID",
            {c("TS_MASTER_TABLE", master), c("TS_SLAVE_TABLE", slave)}, {m, sl});
    };
    link(27, QStringLiteral("select * from schet where s_dog_key <> 0  and s_dog_key is not null"), "s_dog_key", "DOG",
         "SCHET", t("TS_MASTER_ID", "D_KEY_ID", "S_DOG_KEY"), t("TS_SLAVE_ID", "S_KEY_ID", "S_KEY_ID"));
    link(28, QStringLiteral("select * from Nalog where n_dog_key <> 0 and n_dog_key is not null"), "n_dog_key", "DOG",
         "NALOG", t("TS_MASTER_ID", "D_KEY_ID", "N_DOG_KEY"), t("TS_SLAVE_ID", "N_KEY_ID", "N_KEY_ID"));
    link(29, QStringLiteral("select * from Nalog where n_schet_key <> 0  and n_schet_key is not null"), "n_schet_key",
         "SCHET", "NALOG", t("TS_MASTER_ID", "S_KEY_ID", "N_SCHET_KEY"), t("TS_SLAVE_ID", "N_KEY_ID", "N_KEY_ID"));
    const QString onDog = QStringLiteral("select * from rashod where r_dog_key <> 0  and r_dog_key is not null");
    const QString onSchet = QStringLiteral("select * from rashod where r_schet_key <> 0  and r_schet_key is not null");
    link(30, onDog, "r_dog_key", "DOG", "RASHOD", t("TS_MASTER_ID", "D_KEY_ID", "R_DOG_KEY"),
         t("TS_SLAVE_ID", "R_KEY_ID", "R_KEY_ID"));
    ofWaybills(Waybills::Others, false);
    link(31, onSchet, "r_schet_key", "SCHET", "RASHOD", t("TS_MASTER_ID", "S_KEY_ID", "R_SCHET_KEY"),
         t("TS_SLAVE_ID", "R_KEY_ID", "R_KEY_ID"));
    ofWaybills(Waybills::Others, false);
    link(32, onDog, "r_dog_key", "DOG", "ACT", t("TS_MASTER_ID", "D_KEY_ID", "R_DOG_KEY"),
         t("TS_SLAVE_ID", "R_KEY_ID", "R_KEY_ID"));
    ofWaybills(Waybills::Acts, false);
    link(33, onSchet, "r_schet_key", "SCHET", "ACT", t("TS_MASTER_ID", "S_KEY_ID", "R_SCHET_KEY"),
         t("TS_SLAVE_ID", "R_KEY_ID", "R_KEY_ID"));
    ofWaybills(Waybills::Acts, false);
    link(34, QStringLiteral("select * from Vypiska where v_dog_key <> 0  and v_dog_key is not null"), "v_dog_key",
         "DOG", "VYPISKA", t("TS_MASTER_ID", "D_KEY_ID", "V_DOG_KEY"), t("TS_SLAVE_ID", "V_KEY_ID", "V_KEY_ID"));
    link(35, QStringLiteral("select * from Vypiska where v_schet_key <> 0  and v_schet_key is not null"),
         "v_schet_key", "SCHET", "VYPISKA", t("TS_MASTER_ID", "S_KEY_ID", "V_SCHET_KEY"),
         t("TS_SLAVE_ID", "V_KEY_ID", "V_KEY_ID"));
    // Each kind continues its own counter: the acts of an own firm theirs (M_ST_ACT), not the
    // waybills', or a new act would take a number far past the old acts'; a database that
    // kept no counter of acts numbered them with the waybills.
    const QList<std::pair<const char*, const char*>> ownKinds = {
        {"M_ST_DOG", "DOG"},    {"M_ST_SCHET", "SCHET"},   {"M_ST_NALOG", "NALOG"},    {"M_ST_RASHOD", "RASHOD"},
        {"M_ST_ACT", "ACT"},    {"M_ST_PDRAFT", "PDRAFT"}, {"M_ST_VYPISKA", "VYPISKA"}};
    int n = 36;
    for (const auto& [map, doc] : ownKinds) {
        add(n++, "DOC_NUM", "DOC_NUM_KEY_GEN", QStringLiteral("select * from my_firm"), map, "DN_KEY_ID",
            {c("DN_MASTER_TABLE", "MY_FIRM"), c("DN_DOC_TABLE", doc)}, {t("DN_MASTER_ID", "M_KEY_ID", "M_KEY_ID")});
        if (qstrcmp(doc, "ACT") == 0) s.last().fallbackMap = QStringLiteral("M_ST_RASHOD");
    }
    const QString format = QStringLiteral("_номер1_-_номер_");
    const QList<std::pair<const char*, const char*>> dogKinds = {
        {"D_LAST_SCH", "SCHET"}, {"D_LAST_NLG", "NALOG"}, {"D_LAST_RSH", "RASHOD"}, {"D_LAST_RSH", "ACT"},
        {"D_LAST_VPS", "VYPISKA"}};
    for (const auto& [map, doc] : dogKinds) {
        const QString col = QString::fromLatin1(map);
        add(n++, "DOC_NUM", "DOC_NUM_KEY_GEN",
            QStringLiteral("select * from dog where %1 <> 0 and %1 is not null").arg(col), map, "DN_KEY_ID",
            {c("DN_MASTER_TABLE", "DOG"), c("DN_DOC_TABLE", doc), c("DN_FORMAT", format)},
            {t("DN_MASTER_ID", "D_KEY_ID", "D_KEY_ID")});
    }
    const QList<std::pair<const char*, const char*>> schetKinds = {
        {"S_LAST_NLG", "NALOG"}, {"S_LAST_RSH", "RASHOD"}, {"S_LAST_RSH", "ACT"}, {"S_LAST_VPS", "VYPISKA"}};
    for (const auto& [map, doc] : schetKinds) {
        const QString col = QString::fromLatin1(map);
        add(n++, "DOC_NUM", "DOC_NUM_KEY_GEN",
            QStringLiteral("select * from schet where %1 <> 0 and %1 is not null").arg(col), map, "DN_KEY_ID",
            {c("DN_MASTER_TABLE", "SCHET"), c("DN_DOC_TABLE", doc), c("DN_FORMAT", format)},
            {t("DN_MASTER_ID", "S_KEY_ID", "S_KEY_ID")});
    }
    describe(s);
    return s;
}

// The old prefix of a document's own bank account and currency columns.
QString oldAccountPrefix(const QString& table)
{
    static const QHash<QString, QString> prefixes = {
        {QStringLiteral("DOG"), QStringLiteral("D_")},       {QStringLiteral("SCHET"), QStringLiteral("S_")},
        {QStringLiteral("NALOG"), QStringLiteral("N_")},     {QStringLiteral("RASHOD"), QStringLiteral("R_")},
        {QStringLiteral("ACT"), QStringLiteral("R_")},       {QStringLiteral("NALOGIN"), QStringLiteral("NIN_")},
        {QStringLiteral("VYPISKA"), QStringLiteral("V_")}};
    return prefixes.value(table);
}

QString mapKey(const QString& name, const QString& old) { return name + QChar(0x1f) + old; }

// A row's name as the list of rows left out tells it: blanks made one, a control character
// (which keeps the row out) by its name, so that the user sees what the old row holds.
QString shownName(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (std::none_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return ImportIsControlChar(c.unicode()); }))
        return text.simplified();
    return ImportShownText(trimmed, 80);
}

QString valueText(const db::Field& f) { return f.isNull() ? QString() : f.asString(); }

bool isNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

// The rates (percent) an old goods line's amounts were worked out at, and whether they are the
// line's own: its document's when they give its amounts (to the kopeck, as the editor works them
// out), else a VAT rate of the country's (20, 7, 14 or 0 %) that does, else the rates its amounts
// make. An old line's VAT is not always its document's: a document of lines at 20 %, 7 % and 0 %
// keeps each line's amounts only when each keeps its rate.
struct LineRates {
    double vat = 0, nr = 0;
    bool own = false;
};
LineRates lineRatesOf(const core::GoodsLineValues& line, bool correction, double total, const QVariant& net,
                      const QVariant& vat, double docVat, double docNr, const core::TaxRounding& rounding)
{
    const auto same = [](double a, double b) { return std::fabs(a - b) < 0.005; };
    const auto gives = [&](double v, double n) {
        const core::TaxAmounts a = core::CalcGoodsLine(line, v / 100, n / 100, correction, rounding);
        return same(a.gross, total) && (isNullValue(net) || same(a.net, net.toDouble())) &&
               (isNullValue(vat) || same(a.vat, vat.toDouble()));
    };
    if (gives(docVat, docNr)) return {docVat, docNr, false};
    for (const double v : {20.0, 7.0, 14.0, 0.0})
        for (const double n : {docNr, 0.0})
            if (gives(v, n)) return {v, n, true};
    const double base = correction ? line.number * line.koregPrice + line.koregNumber * line.price
                                   : line.price * line.number;
    if (base == 0) return {docVat, docNr, false};
    const double v = isNullValue(vat) ? (total / base - 1) * 100 : vat.toDouble() / base * 100;
    const double n = isNullValue(vat) ? 0 : std::max(0.0, (total - base - vat.toDouble()) / base * 100);
    return {core::RoundToDigits(v, 2), core::RoundToDigits(n, 2), true};
}

PredecessorImport::ProgressHook& progressHook()
{
    static PredecessorImport::ProgressHook hook;
    return hook;
}

PredecessorImport::StepHook& stepHook()
{
    static PredecessorImport::StepHook hook;
    return hook;
}

} // namespace

namespace {

// Engine error codes the opening of the old file tells apart.
constexpr long kBadDbFormat = 335544323;  // the file is no database at all
constexpr long kWrongOds = 335544379;     // a database of an on-disk structure this engine does not read


// The file that marks a folder of private copies as a run's of this program.
constexpr const char* kRunMarker = "vedarii-predecessor-run.lock";

// "запис", "записи" or "записів" after n.
QString recordsWord(int n)
{
    const int last = n % 10, lastTwo = n % 100;
    if (last == 1 && lastTwo != 11) return QStringLiteral("запис");
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) return QStringLiteral("записи");
    return QStringLiteral("записів");
}

bool isBackupFile(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == QLatin1String("gbk") || ext == QLatin1String("fbk");
}

// The tables of the predecessor's database the run reads, with the columns its queries and
// references name.
const QList<std::pair<QString, QStringList>>& oldLayout()
{
    static const QList<std::pair<QString, QStringList>> layout = {
        {QStringLiteral("TOVAR"), {"TV_KEY_ID", "TV_SNAME", "TV_GRP"}},
        {QStringLiteral("FIRM"), {"F_KEY_ID", "F_SNAME", "F_GRP"}},
        {QStringLiteral("FIRM_BNK"), {"FB_KEY_ID", "FB_COMP_ID", "FB_SNAME", "FB_ACCOUNT", "FB_BANK", "FB_MFO", "FB_CURRENCY"}},
        {QStringLiteral("FIRM_HIS"), {"FH_KEY_ID", "FH_COMP_ID"}},
        {QStringLiteral("MY_FIRM"),
         {"M_KEY_ID", "M_SNAME", "M_1ACCOUNT", "M_1MFO", "M_1BANK", "M_1CURRENCY", "M_2ACCOUNT", "M_2MFO", "M_2BANK",
          "M_2CURRENCY", "M_3ACCOUNT", "M_3MFO", "M_3BANK", "M_3CURRENCY"}},
        {QStringLiteral("DOG"), {"D_KEY_ID", "D_TOTAL", "D_MY_COMP", "D_COMP_ID", "D_LAST_SCH", "D_LAST_NLG", "D_LAST_RSH", "D_LAST_VPS"}},
        {QStringLiteral("DOG_T"), {"DT_KEY_ID", "DT_DOG"}},
        {QStringLiteral("SCHET"), {"S_KEY_ID", "S_TOTAL", "S_MY_COMP", "S_COMP_ID", "S_DOG_KEY", "S_LAST_NLG", "S_LAST_RSH", "S_LAST_VPS"}},
        {QStringLiteral("SCHET_T"), {"ST_KEY_ID", "ST_SCHET"}},
        {QStringLiteral("NALOG"), {"N_KEY_ID", "N_TOTAL", "N_MY_COMP", "N_COMP_ID", "N_DOG_KEY", "N_SCHET_KEY"}},
        {QStringLiteral("NALOG_T"), {"NT_KEY_ID", "NT_NALOG"}},
        {QStringLiteral("FILES_PR"), {"FILE_KEY_ID", "FILE_KIND"}},
        {QStringLiteral("RASHOD"), {"R_KEY_ID", "R_TOTAL", "R_MY_COMP", "R_COMP_ID", "R_SHABLON", "R_DOG_KEY", "R_SCHET_KEY"}},
        {QStringLiteral("RASHOD_T"), {"RT_KEY_ID", "RT_RASHOD"}},
        {QStringLiteral("NALOGIN"), {"NIN_KEY_ID", "NIN_TOTAL", "NIN_MY_COMP", "NIN_COMP_ID"}},
        {QStringLiteral("PDRAFT"), {"P_KEY_ID", "P_TOTAL", "P_MY_COMP", "P_COMP_ID"}},
        {QStringLiteral("VYPISKA"), {"V_KEY_ID", "V_TOTAL", "V_MY_COMP", "V_COMP_ID", "V_DOG_KEY", "V_SCHET_KEY"}},
    };
    return layout;
}

// The tables a run writes whose rights the user's group must hold (the rows of the firms'
// contacts and accounts, the own firms' accounts, the group and document links are part of
// the rows they belong to).
QStringList writtenTables(bool withDocuments)
{
    QStringList tables = {QStringLiteral("GRP"), QStringLiteral("TOVAR"), QStringLiteral("FIRM"),
                          QStringLiteral("FIRM_HIS")};
    if (withDocuments)
        tables << QStringLiteral("MY_FIRM") << QStringLiteral("DOG") << QStringLiteral("SCHET")
               << QStringLiteral("NALOG") << QStringLiteral("ACT") << QStringLiteral("RASHOD")
               << QStringLiteral("NALOGIN") << QStringLiteral("PDRAFT") << QStringLiteral("VYPISKA")
               << QStringLiteral("DOC_TOVAR") << QStringLiteral("DOC_NUM");
    return tables;
}

// Copies the file for reading: the user's file is opened for reading alone. Empty when the
// copy is whole, else why it is not.
QString copyForReading(const QString& from, const QString& to)
{
    const QFileInfo info(from);
    if (!info.exists()) return QStringLiteral("файлу немає");
    if (!info.isFile()) return QStringLiteral("це не файл");
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return info.isReadable() ? QStringLiteral("файл не відкривається для читання (%1)").arg(in.errorString())
                                 : QStringLiteral("немає права читати цей файл");
    const QString folder = QDir::toNativeSeparators(QFileInfo(to).absolutePath());
    const QStorageInfo space(QFileInfo(to).absolutePath());
    constexpr qint64 mb = 1024 * 1024;
    if (space.isValid() && space.bytesAvailable() >= 0 && space.bytesAvailable() < in.size() + mb)
        return QStringLiteral("у тимчасовому каталозі %1 замало місця для його копії: потрібно %2 МБ, вільно %3 МБ")
            .arg(folder)
            .arg((in.size() + mb - 1) / mb)
            .arg(space.bytesAvailable() / mb);
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QStringLiteral("не вдалося створити його копію в тимчасовому каталозі %1 (%2)").arg(folder, out.errorString());
    QByteArray buffer(4 * int(mb), Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) return QStringLiteral("помилка читання файлу (%1)").arg(in.errorString());
        if (n == 0) break;
        if (out.write(buffer.constData(), n) != n)
            return QStringLiteral("не вдалося записати його копію в тимчасовий каталог %1 (%2)").arg(folder, out.errorString());
    }
    const bool flushed = out.flush();
    out.close();
    if (!flushed || out.error() != QFileDevice::NoError)
        return QStringLiteral("не вдалося записати його копію в тимчасовий каталог %1 (%2)").arg(folder, out.errorString());
    // The engine opens a database for writing: the copy is the user's to write, whatever the file's own mode.
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return {};
}

// The on-disk structure a database's header page names (bytes 18-19): its major version, and
// whether it is Firebird's (its flag 0x8000) or InterBase's.
struct OnDiskStructure {
    int major = 0;
    bool firebird = false;
};
OnDiskStructure onDiskStructureOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray head = f.read(20);
    if (head.size() < 20) return {};
    const int version = quint8(head.at(18)) | (quint8(head.at(19)) << 8);
    return {version & 0x7fff, (version & 0x8000) != 0};
}

// Whether the file begins as a database of InterBase or Firebird does: a header page (type 1)
// of one of their page sizes.
bool looksLikeDatabase(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(20);
    if (head.size() < 20 || head.at(0) != 1) return false;
    const int pageSize = quint8(head.at(16)) | (quint8(head.at(17)) << 8);
    return pageSize == 1024 || pageSize == 2048 || pageSize == 4096 || pageSize == 8192 || pageSize == 16384 ||
           pageSize == 32768;
}

// What the old database holds that tells it apart: its own firms, firms and goods by key and
// name, each kind in key order, as "M|key|name" lines.
QStringList holdingsOf(db::Database& oldDb, db::Transaction& tr)
{
    QStringList out;
    const std::pair<const char*, const char*> kinds[] = {{"M", "select M_KEY_ID, M_SNAME from my_firm order by 1"},
                                                         {"F", "select F_KEY_ID, F_SNAME from firm order by 1"},
                                                         {"T", "select TV_KEY_ID, TV_SNAME from tovar order by 1"}};
    for (const auto& [kind, sql] : kinds) {
        db::Query q(oldDb, tr);
        q.setSql(QString::fromLatin1(sql));
        for (q.open(); !q.eof(); q.next())
            out << QString::fromLatin1(kind) + u'|' + valueText(q.field(0)) + u'|' + valueText(q.field(1)).trimmed();
        q.close();
    }
    return out;
}

// The part of the holdings a run keeps to know the database again: the first rows of each
// kind, the ones least likely to change since.
QString holdingsSample(const QStringList& holdings)
{
    constexpr int perKind = 100;
    QStringList sample;
    QHash<QChar, int> taken;
    for (const QString& line : holdings)
        if (taken[line.at(0)]++ < perKind) sample << line;
    return sample.join(u'\n');
}

// The texts of the old database's tables the run reads, as their bytes, for the judgement of
// the code page they were written in (a database of no character set keeps what its program
// wrote, CP866 of DOS programs too): each with its column (a group) and its row (a unit), as the
// file readers judge a table's cells. Texts of ASCII alone read alike in every page.
struct OldTexts {
    QList<QByteArray> pieces;
    QList<int> groups, units;
    QList<QString> places;  // of each unit: "таблиця FIRM, запис з ключем 5"
    QStringList columns;    // of each group
    QString placeOf(int piece) const
    {
        return places.at(units.at(piece)) + QStringLiteral(", поле ") + columns.at(groups.at(piece));
    }
};

OldTexts oldTextsOf(db::Database& oldDb)
{
    OldTexts t;
    db::Transaction tr(oldDb, db::Transaction::readParams());
    tr.start();
    QHash<QString, int> group;
    for (const auto& [table, cols] : oldLayout()) {
        db::Query q(oldDb, tr);
        q.setSql(QStringLiteral("select * from ") + table);
        q.open();
        QList<int> texts;
        for (int i = 0; i < q.fieldCount(); ++i)
            if (q.field(i).type() == db::FieldType::String || q.field(i).type() == db::FieldType::TextBlob) texts << i;
        const int keyField = q.fieldIndex(cols.first());
        for (; !q.eof(); q.next()) {
            int unit = -1;
            for (const int i : std::as_const(texts)) {
                const db::Field f = q.field(i);
                if (f.isNull()) continue;
                QByteArray bytes = f.asBytes();
                while (bytes.endsWith(' ')) bytes.chop(1);
                if (platform::Utf8ShapeOf(bytes) == platform::Utf8Shape::Ascii) continue;
                if (unit < 0) {
                    unit = int(t.places.size());
                    t.places << QStringLiteral("таблиця %1, запис з ключем %2")
                                    .arg(table, keyField >= 0 && !q.field(keyField).isNull() ? q.field(keyField).asString()
                                                                                             : QStringLiteral("—"));
                }
                const QString column = table + u'.' + q.fieldName(i);
                auto g = group.constFind(column);
                if (g == group.cend()) {
                    g = group.insert(column, int(t.columns.size()));
                    t.columns << q.fieldName(i);
                }
                t.pieces << bytes;
                t.groups << g.value();
                t.units << unit;
            }
        }
        q.close();
    }
    tr.commit();
    return t;
}

} // namespace

struct PredecessorImport::Private {
    struct LeftOut {
        QString key, name, reason;
        bool keyed = true;  // the kind's rows have keys ("ключ 5 …"); groups are known by name
    };
    // Rows told of after the run, by kind in the order met.
    struct Told {
        QStringList kinds;
        QHash<QString, QList<LeftOut>> rows;  // kind → its rows
        int count() const
        {
            int n = 0;
            for (const auto& r : rows) n += int(r.size());
            return n;
        }
        // Under the heading, each kind with its count and its rows.
        QStringList lines() const
        {
            QStringList out;
            for (const QString& kind : kinds) {
                const QList<LeftOut>& list = rows.value(kind);
                out << QStringLiteral("%1 — %2:").arg(kind).arg(list.size());
                for (const LeftOut& r : list)
                    out << (r.keyed ? QStringLiteral("    ключ %1 %2: %3")
                                          .arg(r.key.isEmpty() ? QStringLiteral("—") : r.key, r.name, r.reason)
                                    : QStringLiteral("    %1: %2").arg(r.name, r.reason));
            }
            return out;
        }
    };
    // What a copied document is to its lines: its name as the lists tell it, its rates and
    // whether it corrects another (a tax invoice's adjustment).
    struct DocFacts {
        QString name;
        double vat = 0, nr = 0;
        bool correction = false;
    };
    // What an old waybill is, by its template: acts are those of a template of the kind "Акт".
    struct WaybillKind {
        bool act = false, other = false;
    };

    core::SettingsList settings;
    int period = 0;
    QString userName;
    QHash<QString, int> keyMap;
    QMap<QString, int> cut;
    // Values no editor keeps in their column, brought as empty: how many, and the first.
    struct Cleared {
        int count = 0;
        QString example;
    };
    QMap<QString, Cleared> cleared;
    int position = 0;
    QHash<QString, int> goods;     // short + full name → goods key of the period
    QHash<QString, int> accounts;  // own firm, account, currency → own firm's account key
    Told leftOut;   // rows not written
    Told incomplete;  // rows written without something the old database holds (a link, a line's price)
    QSet<QString> leftOutKeys;                 // key-map name and old key of every row left out
    QHash<QString, DocFacts> docs;             // key-map name and old key → the copied document
    QHash<QString, QHash<QString, int>> repeated;  // "table.key" → key → its rows, of keys held by more than one
    QHash<QString, int> told;      // kind, key and name of a row told of → the step that told it
    int stepNumber = 0;            // the step being copied
    // The old templates' kinds (FILE_KEY_ID → acts, others) and the old waybills' by key,
    // read once a run.
    bool waybillsRead = false;
    QHash<QString, WaybillKind> templates;
    QHash<QString, WaybillKind> waybillKinds;
    QElapsedTimer painted;         // the window was last painted
    QHash<QString, std::pair<int, int>> touched;   // DOG, SCHET → the lowest and highest new key
    // The private copy of the old file (or its restored backup); gone after the database is closed.
    std::unique_ptr<QTemporaryDir> work;
    int workLock = -1;  // the marker of the folder, locked while the run lives

    // Marks the work folder as a run's of this program and locks the marker; empty, or why not.
    QString holdWork()
    {
        releaseWork();
        const QByteArray marker = QFile::encodeName(work->filePath(QLatin1String(kRunMarker)));
        const int fd = ::open(marker.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return why;
        }
        // For people who look: which process made it.
        const QByteArray text = "Ведарій: імпорт бази попередньої програми, процес " + QByteArray::number(qint64(::getpid())) + '\n';
        if (::write(fd, text.constData(), size_t(text.size())) < 0) {
            // the lock is the mark; the text only tells of it
        }
        workLock = fd;
        return {};
    }
    void releaseWork()
    {
        if (workLock < 0) return;
        ::close(workLock);
        workLock = -1;
    }
    std::unique_ptr<db::Database> old;
    QString textPage;  // the code page the old texts were read in, when not CP1251

    // The old database's texts judged as the file readers judge a file's: read in the page they
    // were written in, or refused (a database that mixes pages) before anything is written.
    void judgeTextPage(const std::function<void(const QString&)>& refuse);

    void advance()
    {
        ++position;
        core::ProgressStep();
        if (progressHook()) progressHook()(position);
        paint(true);
    }
    // The run is in the main thread: the window is painted here, a few times a second.
    void paint(bool now)
    {
        if (!now && painted.isValid() && painted.elapsed() < 100) return;
        painted.start();
        core::ProgressPaint();
    }
    void readWaybills(db::Database& oldDb, db::Transaction& oldTr);
    WaybillKind templateKind(const db::Field& shablon) const;
    void loadGoods(TD1& td1);
    void loadAccounts(TD1& td1);
    void copy(TD1& td1, db::Database& oldDb, db::Transaction& oldTr, const Step& step);
    void exec(TD1& td1, const QString& sql);
    const QHash<QString, int>& repeatedKeys(db::Database& oldDb, db::Transaction& oldTr, const Step& step);
    void leaveOut(const QString& kind, const QString& key, const QString& name, const QString& reason,
                  bool keyed = true);
    // A row written without something of its own, told with what it lacks.
    void tellIncomplete(const QString& kind, const QString& key, const QString& name, const QString& reason);
    void leaveOutOrphanLines(db::Database& oldDb, db::Transaction& oldTr);
    void touchPayments(TD1& td1);
    void reset()
    {
        position = 0;
        keyMap.clear();
        cut.clear();
        cleared.clear();
        leftOut = {};
        incomplete = {};
        leftOutKeys.clear();
        docs.clear();
        repeated.clear();
        touched.clear();
        told.clear();
        waybillsRead = false;
        templates.clear();
        waybillKinds.clear();
    }
};

void PredecessorImport::Private::exec(TD1& td1, const QString& sql)
{
    auto q = td1.NewWriteQuery();
    q->setSql(sql);
    q->exec();
    q->close();
}

void PredecessorImport::Private::loadGoods(TD1& td1)
{
    goods.clear();
    auto q = td1.NewWriteQuery();
    q->setSql(QStringLiteral("select TV_KEY_ID, TV_SNAME, TV_LNAME from TOVAR where TV_PERIOD_ID = :P and TV_MF_ID = 0 "
                             "order by TV_KEY_ID desc"));
    q->setParam(QStringLiteral("P"), period);
    q->open();
    for (; !q->eof(); q->next())
        goods.insert(mapKey(valueText(q->field(1)), valueText(q->field(2))), q->field(0).asInteger());
    q->close();
}

void PredecessorImport::Private::loadAccounts(TD1& td1)
{
    accounts.clear();
    auto q = td1.NewWriteQuery();
    q->setSql(QStringLiteral("select MFB_KEY_ID, MFB_MF_ID, MFB_ACCOUNT, MFB_CURRENCY from MY_FIRM_BANK "
                             "order by MFB_KEY_ID desc"));
    q->open();
    for (; !q->eof(); q->next())
        accounts.insert(mapKey(valueText(q->field(1)), mapKey(valueText(q->field(2)), valueText(q->field(3)))),
                        q->field(0).asInteger());
    q->close();
}

const QHash<QString, int>& PredecessorImport::Private::repeatedKeys(db::Database& oldDb, db::Transaction& oldTr,
                                                                     const Step& step)
{
    const QString id = step.uniqueIn + u'.' + step.keyField;
    auto it = repeated.find(id);
    if (it != repeated.end()) return it.value();
    QHash<QString, int>& keys = repeated[id];
    db::Query q(oldDb, oldTr);
    q.setSql(QStringLiteral("select %1, count(*) from %2 where %1 is not null group by %1 having count(*) > 1")
                 .arg(step.keyField, step.uniqueIn));
    for (q.open(); !q.eof(); q.next()) keys.insert(valueText(q.field(0)), q.field(1).asInteger());
    q.close();
    return keys;
}

void PredecessorImport::Private::leaveOut(const QString& kind, const QString& key, const QString& name,
                                          const QString& reason, bool keyed)
{
    if (kind.isEmpty()) return;
    // A row is told once, by its first reason: the link steps read the documents again, and a
    // tax invoice or statement may miss both its contract and its invoice. Within one step two
    // rows alike are two rows of the old table.
    const QString id = kind + QChar(0x1f) + key + QChar(0x1f) + name;
    if (const auto it = told.constFind(id); it != told.cend() && it.value() != stepNumber) return;
    told.insert(id, stepNumber);
    if (!leftOut.rows.contains(kind)) leftOut.kinds << kind;
    leftOut.rows[kind].append({key, name, reason, keyed});
}

void PredecessorImport::Private::tellIncomplete(const QString& kind, const QString& key, const QString& name,
                                               const QString& reason)
{
    if (kind.isEmpty()) return;
    // A statement that lacks both its contract and its invoice is told once, with both.
    QList<LeftOut>& rows = incomplete.rows[kind];
    for (LeftOut& r : rows)
        if (r.key == key && r.name == name) {
            if (!r.reason.contains(reason)) r.reason += QStringLiteral("; ") + reason;
            return;
        }
    if (rows.isEmpty()) incomplete.kinds << kind;
    rows.append({key, name, reason, true});
}

void PredecessorImport::Private::readWaybills(db::Database& oldDb, db::Transaction& oldTr)
{
    if (waybillsRead) return;
    waybillsRead = true;
    templates.clear();
    waybillKinds.clear();
    db::Query q(oldDb, oldTr);
    q.setSql(QStringLiteral("select FILE_KEY_ID, FILE_KIND from files_pr where FILE_KEY_ID is not null"));
    for (q.open(); !q.eof(); q.next()) {
        WaybillKind& k = templates[valueText(q.field(0)).trimmed()];
        // As the database compares texts: trailing blanks do not count.
        QString kind = valueText(q.field(1));
        while (kind.endsWith(u' ')) kind.chop(1);
        if (!q.field(1).isNull() && kind == kAct)
            k.act = true;
        else
            k.other = true;
    }
    q.close();
    q.setSql(QStringLiteral("select R_KEY_ID, R_SHABLON from rashod where R_KEY_ID is not null"));
    for (q.open(); !q.eof(); q.next()) {
        const WaybillKind k = templateKind(q.field(1));
        WaybillKind& w = waybillKinds[valueText(q.field(0)).trimmed()];
        w.act = w.act || k.act;
        w.other = w.other || k.other;
    }
    q.close();
}

// A waybill of no template, or of one the old database does not hold, is a waybill; one of
// two templates under one key is what each of them makes it.
PredecessorImport::Private::WaybillKind PredecessorImport::Private::templateKind(const db::Field& shablon) const
{
    const auto it = shablon.isNull() ? templates.cend() : templates.constFind(valueText(shablon).trimmed());
    if (it == templates.cend()) return WaybillKind{false, true};
    return it.value();
}

// Lines of waybills and acts are read through their documents: a line of a document the old
// database does not hold is found here, to be told of.
void PredecessorImport::Private::leaveOutOrphanLines(db::Database& oldDb, db::Transaction& oldTr)
{
    readWaybills(oldDb, oldTr);
    struct Orphan {
        QString key, name, reason;
    };
    QList<Orphan> orphans;
    db::Query q(oldDb, oldTr);
    q.setSql(QStringLiteral("select RT_KEY_ID, RT_SNAME, RT_RASHOD from rashod_t"));
    for (q.open(); !q.eof(); q.next()) {
        const QString doc = valueText(q.field(2)).trimmed();
        if (!doc.isEmpty() && waybillKinds.contains(doc)) continue;
        const QString name = shownName(valueText(q.field(1)));
        orphans.append({valueText(q.field(0)), name.isEmpty() ? QStringLiteral("(без назви)") : u'«' + name + u'»',
                        doc.isEmpty() ? QStringLiteral("не вказано видаткову накладну")
                                      : QStringLiteral("немає видаткової накладної з ключем %1").arg(doc)});
    }
    q.close();
    // In the order of their keys.
    std::stable_sort(orphans.begin(), orphans.end(), [](const Orphan& a, const Orphan& b) {
        bool na = false, nb = false;
        const qint64 ka = a.key.toLongLong(&na), kb = b.key.toLongLong(&nb);
        if (na && nb) return ka < kb;
        if (na != nb) return na;
        return a.key < b.key;
    });
    for (const Orphan& o : orphans) leaveOut(QStringLiteral("Рядки видаткових накладних"), o.key, o.name, o.reason);
}

// The payment columns of the copied contracts and invoices, which their triggers leave to
// the end of the run, counted from the statements now linked to them.
void PredecessorImport::Private::touchPayments(TD1& td1)
{
    exec(td1, QStringLiteral("select RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_IMPORT', NULL) from RDB$DATABASE"));
    const std::pair<const char*, const char*> tables[] = {{"DOG", "D_"}, {"SCHET", "S_"}};
    for (const auto& [table, prefix] : tables) {
        const auto it = touched.constFind(QString::fromLatin1(table));
        if (it == touched.cend()) continue;
        auto q = td1.NewWriteQuery();
        q->setSql(QStringLiteral("update %1 set %2TOTAL = %2TOTAL where %2KEY_ID between :A and :B")
                      .arg(QString::fromLatin1(table), QString::fromLatin1(prefix)));
        q->setParam(QStringLiteral("A"), it->first);
        q->setParam(QStringLiteral("B"), it->second);
        q->exec();
        q->close();
    }
    exec(td1, QStringLiteral("select RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_IMPORT', '1') from RDB$DATABASE"));
}

void PredecessorImport::Private::copy(TD1& td1, db::Database& oldDb, db::Transaction& oldTr, const Step& step)
{
    if (stepHook()) stepHook()(step.number);
    stepNumber = step.number;
    if (step.waybills != Waybills::All) readWaybills(oldDb, oldTr);
    // The new table's columns.
    auto columns = td1.NewWriteQuery();
    columns->setSql(QStringLiteral("SELECT * FROM ") + step.table + QStringLiteral(" WHERE ") + step.keyColumn +
                    QStringLiteral("=0"));
    columns->open();
    const int count = columns->fieldCount();
    QStringList names;
    QVector<db::FieldType> types(count);
    QVector<int> sizes(count);
    QHash<QString, int> columnIndex;
    for (int i = 0; i < count; ++i) {
        names << columns->fieldName(i);
        types[i] = columns->field(i).type();
        sizes[i] = columns->field(i).size();
        columnIndex.insert(names.last(), i);
    }
    columns->close();

    static const QHash<QString, int> none;
    const QHash<QString, int>& repeats = step.uniqueIn.isEmpty() ? none : repeatedKeys(oldDb, oldTr, step);

    db::Query old(oldDb, oldTr);
    old.setSql(step.oldSql);
    old.open();
    if (old.isEmpty()) {
        old.close();
        return;
    }

    // Which new column each old column fills (later old columns overwrite earlier ones), and
    // the old column each new one is filled from.
    const int oldCount = old.fieldCount();
    QVector<int> target(oldCount, -1);
    QVector<bool> filled(count, false);
    QVector<int> sourceOf(count, -1);
    const bool act = step.table == QLatin1String("ACT");
    for (int o = 0; o < oldCount; ++o) {
        const QString oldName = old.fieldName(o);
        QString newName = nameTable().value(oldName);
        if (act && oldName.startsWith(QLatin1String("R_")) && actColumns().contains(oldName.mid(2)))
            newName = QStringLiteral("A_") + oldName.mid(2);
        const int c = newName.isEmpty() ? -1 : columnIndex.value(newName, -1);
        if (c >= 0 && types[c] == old.field(o).type()) {
            target[o] = c;
            filled[c] = true;
            sourceOf[c] = o;
        }
    }
    int mapField = old.fieldIndex(step.mapName);
    if (mapField < 0 && !step.fallbackMap.isEmpty()) mapField = old.fieldIndex(step.fallbackMap);
    const int keyColumn = columnIndex.value(step.keyColumn, -1);
    if (keyColumn >= 0) filled[keyColumn] = true;
    QVector<std::pair<int, QVariant>> constants;
    for (const auto& [name, value] : step.constants)
        if (columnIndex.contains(name)) {
            constants.append({columnIndex.value(name), value});
            filled[columnIndex.value(name)] = true;
        }
    struct Tr {
        int column, oldField;
        const Translation* rule;
    };
    QVector<Tr> translations;
    for (const Translation& t : step.translations)
        if (columnIndex.contains(t.newColumn)) {
            translations.append({columnIndex.value(t.newColumn), old.fieldIndex(t.oldColumn), &t});
            filled[columnIndex.value(t.newColumn)] = true;
        }
    // A row made of another (a contact of its firm, a link of its document) is not there when
    // that one is not: this is found first, so that the row is not told of for another reason.
    std::stable_partition(translations.begin(), translations.end(),
                          [](const Tr& t) { return t.rule->role == Role::Self; });

    // Numbering rows continue the counter of their own kind and, for own firms, its format.
    const bool numbering = step.table == QLatin1String("DOC_NUM");
    int lastNum = -1, format = -1, formatField = -1;
    if (numbering) {
        lastNum = columnIndex.value(QStringLiteral("DN_LAST_NUM"), -1);
        format = columnIndex.value(QStringLiteral("DN_FORMAT"), -1);
        for (const auto& [name, value] : step.constants)
            if (name == QLatin1String("DN_DOC_TABLE") && step.mapName.startsWith(QLatin1String("M_ST_")))
                formatField = old.fieldIndex(QStringLiteral("M_NF_") + value.toString());
        if (lastNum >= 0) {
            filled[lastNum] = true;
            sourceOf[lastNum] = mapField;
        }
        if (format >= 0) filled[format] = true;
        if (format >= 0 && formatField >= 0) sourceOf[format] = formatField;
    }
    // The dependent values.
    const bool lines = step.table == QLatin1String("DOC_TOVAR");
    const int goodsColumn = columnIndex.value(QStringLiteral("TT_TOVAR_ID"), -1);
    const int snameColumn = columnIndex.value(QStringLiteral("TT_SNAME"), -1);
    const int lnameColumn = columnIndex.value(QStringLiteral("TT_LNAME"), -1);
    if (lines) {
        loadGoods(td1);
        if (goodsColumn >= 0 && snameColumn >= 0 && lnameColumn >= 0) filled[goodsColumn] = true;
    }
    // A goods line is told with its document, cannot be without its price, quantity and sum,
    // and keeps the rate its sums were worked out at.
    const Tr* lineDoc = nullptr;
    for (const Tr& t : translations)
        if (lines && t.rule->newColumn == QLatin1String("TT_DOC_ID")) lineDoc = &t;
    const QString oldLinePrefix = step.keyField.left(step.keyField.indexOf(u'_') + 1);
    struct LineAmount {
        int column;
        QString oldColumn;
        const char* missing;   // what the reason says is not there
        const char* copied;    // what was not copied, when the old column is of another kind
    };
    QList<LineAmount> lineAmounts;
    const int priceColumn = lines ? columnIndex.value(QStringLiteral("TT_PRICE0"), -1) : -1;
    const int numberColumn = lines ? columnIndex.value(QStringLiteral("TT_NUMBER"), -1) : -1;
    const int lineTotalColumn = lines ? columnIndex.value(QStringLiteral("TT_TOTAL"), -1) : -1;
    if (lines)
        for (const auto& [c, old, missing, copied] :
             {std::tuple{priceColumn, "PRICE", "ціни", "ціну"}, std::tuple{numberColumn, "NUMBER", "кількості", "кількість"},
              std::tuple{lineTotalColumn, "TOTAL", "суми рядка", "суму рядка"}})
            if (c >= 0) lineAmounts.append({c, oldLinePrefix + QString::fromLatin1(old), missing, copied});
    const int lineNetColumn = lines ? columnIndex.value(QStringLiteral("TT_TOTAL_NET"), -1) : -1;
    const int lineVatColumn = lines ? columnIndex.value(QStringLiteral("TT_VAT"), -1) : -1;
    const int koregPriceColumn = lines ? columnIndex.value(QStringLiteral("TT_KOREG_PRICE"), -1) : -1;
    const int koregNumberColumn = lines ? columnIndex.value(QStringLiteral("TT_KOREG_NUMBER"), -1) : -1;
    const int ownRatesColumn = lines ? columnIndex.value(QStringLiteral("TT_LOCAL_TAXES"), -1) : -1;
    const int ownVatColumn = lines ? columnIndex.value(QStringLiteral("TT_VAT_VAL"), -1) : -1;
    const int ownNrColumn = lines ? columnIndex.value(QStringLiteral("TT_NR_VAL"), -1) : -1;
    const int ownCodeColumn = lines ? columnIndex.value(QStringLiteral("TT_VAT_RATE"), -1) : -1;
    const bool ratesKept = lineDoc && priceColumn >= 0 && numberColumn >= 0 && lineTotalColumn >= 0 &&
                           ownRatesColumn >= 0 && ownVatColumn >= 0 && ownNrColumn >= 0 && ownCodeColumn >= 0;
    if (ratesKept)
        for (const int c : {ownRatesColumn, ownVatColumn, ownNrColumn, ownCodeColumn}) filled[c] = true;
    const core::TaxRounding lineRounding = core::GoodsLineRounding(settings);
    int accColumn = -1, mfColumn = -1, accField = -1, currField = -1;
    QString newPrefix;
    for (const QString& n : names)
        if (n.endsWith(QLatin1String("_MF_ACC_ID"))) {
            accColumn = columnIndex.value(n);
            newPrefix = n.left(n.size() - int(qstrlen("MF_ACC_ID")));
            mfColumn = columnIndex.value(newPrefix + QStringLiteral("MF_ID"), -1);
        }
    if (accColumn >= 0) {
        if (step.table == QLatin1String("PDRAFT")) {
            accField = old.fieldIndex(QStringLiteral("P_MF_ACCOUNT"));
            currField = old.fieldIndex(QStringLiteral("P_MF_CURRENCY"));
        } else {
            const QString p = oldAccountPrefix(step.table);
            accField = p.isEmpty() ? -1 : old.fieldIndex(p + QStringLiteral("MF_ACC"));
            currField = p.isEmpty() ? -1 : old.fieldIndex(p + QStringLiteral("MF_CURR"));
        }
        loadAccounts(td1);
        filled[accColumn] = true;
    }
    int activeColumn = -1;
    for (const char* a : {"D_ACTIVE", "S_ACTIVE", "N_ACTIVE", "R_ACTIVE", "P_ACTIVE", "NIN_ACTIVE", "V_ACTIVE", "A_ACTIVE"})
        if (columnIndex.contains(QString::fromLatin1(a))) activeColumn = columnIndex.value(QString::fromLatin1(a));
    const int mfbSname = columnIndex.value(QStringLiteral("MFB_SNAME"), -1);
    const int mfbAccount = columnIndex.value(QStringLiteral("MFB_ACCOUNT"), -1);
    if (mfbSname >= 0 && mfbAccount >= 0 && filled[mfbAccount]) filled[mfbSname] = true;
    const int defName = columnIndex.value(QStringLiteral("M_SHABLON_DEF_NAME"), -1);
    const int vatVal = columnIndex.value(QStringLiteral("M_VAT_VAL"), -1);
    const int nrVal = columnIndex.value(QStringLiteral("M_NR_VAL"), -1);
    if (defName >= 0 && vatVal >= 0 && nrVal >= 0) filled[defName] = true;
    // The rows carry the name of who brought them, as the editors' rows do.
    const QString prefix = step.keyColumn.left(step.keyColumn.indexOf(QLatin1String("KEY_ID")));
    const int userColumn = columnIndex.value(prefix + QStringLiteral("USERNAME"), -1);
    if (userColumn >= 0) filled[userColumn] = true;
    // What is told of a row left out, and what it must hold.
    const int keyField = step.keyField.isEmpty() ? -1 : old.fieldIndex(step.keyField);
    const int nameField = step.nameField.isEmpty() ? -1 : old.fieldIndex(step.nameField);
    const int dateField = step.dateField.isEmpty() ? -1 : old.fieldIndex(step.dateField);
    const int nameColumn = step.named ? columnIndex.value(step.nameField, -1) : -1;
    const int dateColumn = step.document ? columnIndex.value(prefix + QStringLiteral("DDATE"), -1) : -1;
    const int amountField = step.amountField.isEmpty() ? -1 : old.fieldIndex(step.amountField);
    const int amountColumn = step.amountField.isEmpty() ? -1 : columnIndex.value(prefix + QStringLiteral("TOTAL"), -1);
    const QString nameless = step.dateField.isEmpty() ? QStringLiteral("(без назви)") : QStringLiteral("(без номера)");
    // Which old waybills (or lines of them) the step takes.
    const int waybillField =
        step.waybills == Waybills::All ? -1 : old.fieldIndex(step.waybillLines ? QStringLiteral("RT_RASHOD")
                                                                                 : QStringLiteral("R_SHABLON"));

    // What a document's lines need of it.
    static const QSet<QString> documentsOfLines = {QStringLiteral("DOG"), QStringLiteral("SCHET"), QStringLiteral("NALOG"),
                                                   QStringLiteral("ACT"), QStringLiteral("RASHOD")};
    const bool hasLines = step.document && documentsOfLines.contains(step.table);
    const int docVatColumn = hasLines ? columnIndex.value(prefix + QStringLiteral("VAT_VAL"), -1) : -1;
    const int docNrColumn = hasLines ? columnIndex.value(prefix + QStringLiteral("NR_VAL"), -1) : -1;
    // A tax invoice that adjusts another works its lines out from the adjusted price and quantity.
    const int adjustmentColumn = hasLines ? columnIndex.value(prefix + QStringLiteral("K_ORDER_TEXT"), -1) : -1;

    // Every column the copy does not fill keeps the new table's default.
    QStringList written;
    for (int c = 0; c < count; ++c)
        if (filled[c]) written << names.at(c);
    auto insert = td1.NewWriteQuery();
    insert->setSql(QStringLiteral("INSERT INTO ") + step.table + QStringLiteral("(") + written.join(QStringLiteral(", ")) +
                   QStringLiteral(") VALUES (:") + written.join(QStringLiteral(", :")) + QStringLiteral(")"));
    insert->prepare();
    QVector<int> params(count, -1);
    for (int c = 0; c < count; ++c)
        if (filled[c]) params[c] = insert->paramIndex(names.at(c));
    auto gen = td1.NewWriteQuery();
    gen->setSql(QStringLiteral("SELECT GEN_ID(") + step.generator + QStringLiteral(", 1) AS MAX_KEY_ID FROM RDB$DATABASE"));
    gen->prepare();

    QSet<QString> seen;
    QVector<QVariant> row(count);
    QStringList cutHere;
    QList<QPair<QString, QString>> clearedHere;   // column and the value not brought, with why
    int rowsRead = 0;
    for (; !old.eof(); old.next()) {
        if ((++rowsRead & 0xff) == 0) paint(false);
        if (waybillField >= 0) {
            WaybillKind k;
            if (step.waybillLines) {
                const QString doc = valueText(old.field(waybillField)).trimmed();
                if (doc.isEmpty()) continue;  // a line of no waybill is told of with the waybills' lines
                k = waybillKinds.value(doc);
            } else {
                k = templateKind(old.field(waybillField));
            }
            if (!(step.waybills == Waybills::Acts ? k.act : k.other)) continue;
        }
        const QString key = keyField >= 0 ? valueText(old.field(keyField)) : QString();
        // The document of a line, as it came in.
        const DocFacts* doc = nullptr;
        if (lineDoc && lineDoc->oldField >= 0) {
            const auto it = docs.constFind(mapKey(lineDoc->rule->mapName, valueText(old.field(lineDoc->oldField)).trimmed()));
            if (it != docs.cend()) doc = &it.value();
        }
        const auto rowName = [&] {
            QString name = nameField >= 0 ? shownName(valueText(old.field(nameField))) : QString();
            name = name.isEmpty() ? nameless : u'«' + name + u'»';
            if (dateField >= 0 && !old.field(dateField).isNull()) {
                const QDate date = old.field(dateField).asDateTime().date();
                if (date.isValid()) name += QStringLiteral(" від ") + date.toString(QStringLiteral("dd.MM.yyyy"));
            }
            if (doc) name += QStringLiteral(" (%1 %2)").arg(QString::fromUtf8(lineDoc->rule->noun.nominative), doc->name);
            return name + step.nameSuffix;
        };
        const auto skip = [&](const QString& reason) {
            leaveOut(step.kind, key, rowName(), reason, keyField >= 0);
            // Rows that name this one are told that it was not imported, not that it is not there.
            if (mapField >= 0 && !step.link)
                leftOutKeys.insert(mapKey(step.mapName, valueText(old.field(mapField)).trimmed()));
        };
        // A link not written leaves its documents in, without it.
        const auto drop = [&](const QString& reason) {
            if (step.link)
                tellIncomplete(step.kind, key, rowName(), reason + QStringLiteral(" — зв'язок з ним не записано"));
            else
                skip(reason);
        };
        if (!step.uniqueIn.isEmpty()) {
            if (keyField < 0 || old.field(keyField).isNull()) {
                skip(QStringLiteral("немає ключа"));
                continue;
            }
            // A key of two rows: which of them the other rows mean cannot be told.
            if (const int n = repeats.value(key); n > 1) {
                skip(QStringLiteral("ключ повторюється: у старій базі з ним %1 %2").arg(n).arg(recordsWord(n)));
                continue;
            }
            // The same row given twice by a join of the old query.
            if (seen.contains(key)) continue;
            seen.insert(key);
        }
        row.fill(QVariant());
        for (int o = 0; o < oldCount; ++o)
            if (target[o] >= 0) row[target[o]] = old.field(o).asVariant();
        for (const auto& [c, v] : constants) row[c] = v;
        QString refused;
        bool silent = false;
        for (const Tr& t : translations) {
            const db::Field f = t.oldField >= 0 ? old.field(t.oldField) : db::Field();
            const QString value = f.isValid() && !f.isNull() ? f.asString().trimmed() : QString();
            const auto it = value.isEmpty() ? keyMap.cend() : keyMap.constFind(mapKey(t.rule->mapName, value));
            if (it != keyMap.cend()) {
                row[t.column] = it.value();
                continue;
            }
            row[t.column] = QVariant();
            if (t.rule->role == Role::Optional) continue;
            if (t.rule->role == Role::Self) {
                silent = true;
                break;
            }
            // 0 is how the old program says "none".
            if (value.isEmpty() || value == QLatin1String("0"))
                refused = QStringLiteral("не вказано %1").arg(QString::fromUtf8(t.rule->noun.accusative));
            else if (leftOutKeys.contains(mapKey(t.rule->mapName, value)))
                refused = QStringLiteral("%1 з ключем %2 не імпортовано").arg(QString::fromUtf8(t.rule->noun.accusative), value);
            else
                refused = QStringLiteral("немає %1 з ключем %2").arg(QString::fromUtf8(t.rule->noun.genitive), value);
            break;
        }
        if (silent) continue;
        if (refused.isEmpty() && nameColumn >= 0 &&
            (isNullValue(row[nameColumn]) || row[nameColumn].toString().trimmed().isEmpty()))
            refused = QStringLiteral("немає назви");
        if (refused.isEmpty() && dateColumn >= 0) {
            const QDate date = isNullValue(row[dateColumn]) ? QDate() : row[dateColumn].toDateTime().date();
            if (!date.isValid())
                refused = QStringLiteral("немає дати документа");
            else if (!core::IsDocumentYear(date))
                refused = QStringLiteral("дата документа ") + date.toString(QStringLiteral("dd.MM.yyyy")) +
                          QLatin1Char(' ') + core::OutsideDocumentYearsText();
        }
        if (refused.isEmpty() && amountColumn >= 0 && isNullValue(row[amountColumn]))
            refused = amountField >= 0 && !old.field(amountField).isNull()
                          ? QStringLiteral("суму документа не скопійовано: у старій базі поле %1 іншого типу")
                                .arg(step.amountField)
                          : QStringLiteral("немає суми документа");
        // A line without its price, quantity or sum comes in (the rest of it is the user's), and
        // is told: its document's sums are no longer those of its lines.
        QString lacks;
        if (refused.isEmpty() && !lineAmounts.isEmpty()) {
            QStringList missing, notCopied;
            for (const LineAmount& a : lineAmounts) {
                if (!isNullValue(row[a.column])) continue;
                const int o = old.fieldIndex(a.oldColumn);
                if (o < 0) continue;  // a database of an older version, which kept none
                if (!old.field(o).isNull())
                    notCopied << QStringLiteral("%1 не скопійовано: у старій базі поле %2 іншого типу")
                                     .arg(QString::fromUtf8(a.copied), a.oldColumn);
                else
                    missing << QString::fromUtf8(a.missing);
            }
            if (!missing.isEmpty()) {
                const QString last = missing.takeLast();
                notCopied.prepend(QStringLiteral("немає ") + (missing.isEmpty() ? last
                                                                                 : missing.join(QStringLiteral(", ")) +
                                                                                       QStringLiteral(" і ") + last));
            }
            lacks = notCopied.join(QStringLiteral("; "));
        }
        if (numbering) {
            if (lastNum >= 0) row[lastNum] = mapField >= 0 ? old.field(mapField).asVariant() : QVariant();
            if (format >= 0 && formatField >= 0) row[format] = old.field(formatField).asVariant();
            // A counter of no format numbers as a new counter does, with the number alone:
            // of none, every new document would get an empty number.
            if (format >= 0 && (isNullValue(row[format]) || row[format].toString().trimmed().isEmpty()))
                row[format] = QStringLiteral("_номер_");
        }
        // No control character comes in: a memo keeps its tabs and line ends, nothing else
        // keeps any (a name cut at a line break, boxes on the screen and the printout).
        for (int c = 0; c < count && refused.isEmpty(); ++c) {
            if (row[c].typeId() != QMetaType::QString) continue;
            const QString text = row[c].toString();
            const bool memo = types[c] == db::FieldType::TextBlob;
            const auto bad = std::find_if(text.cbegin(), text.cend(), [memo](QChar ch) {
                const char16_t u = ch.unicode();
                return ImportIsControlChar(u) && !(memo && (u == u'\t' || u == u'\r' || u == u'\n'));
            });
            if (bad == text.cend()) continue;
            refused = QStringLiteral("значення «%1» (поле %2) містить керуючий символ з кодом %3, якого текст поля не "
                                     "може містити")
                          .arg(ImportShownText(text, 60), sourceOf[c] >= 0 ? old.fieldName(sourceOf[c]) : names.at(c))
                          .arg(int(bad->unicode()));
        }
        // A code of digits with a letter: kept by no editor, so not brought either; the row
        // comes without it and the report names it.
        clearedHere.clear();
        for (int c = 0; c < count && refused.isEmpty(); ++c) {
            // An old document's rate is what its sums were made with: it comes as it was.
            const core::ValueRule rule = core::ValueRuleOf(names.at(c));
            if (isNullValue(row[c]) || rule == core::ValueRule::AboveZero) continue;
            const QString breach = core::ValueRuleBreach(rule, row[c]);
            if (breach.isEmpty()) continue;
            clearedHere.append({step.table + u'.' + names.at(c),
                                QStringLiteral("«%1»: %2").arg(ImportShownText(row[c].toString(), 60), breach)});
            row[c] = QVariant();
        }
        if (!refused.isEmpty()) {
            drop(refused);
            continue;
        }
        if (ratesKept) {
            // Its own rates where its document's do not give its sums.
            core::GoodsLineValues line;
            line.price = row[priceColumn].toDouble();
            line.number = row[numberColumn].toDouble();
            const bool correction = doc && doc->correction;
            if (correction) {
                line.koregPrice = koregPriceColumn >= 0 ? row[koregPriceColumn].toDouble() : 0;
                line.koregNumber = koregNumberColumn >= 0 ? row[koregNumberColumn].toDouble() : 0;
            }
            const LineRates rates = lineRatesOf(line, correction, row[lineTotalColumn].toDouble(),
                                                lineNetColumn >= 0 ? row[lineNetColumn] : QVariant(),
                                                lineVatColumn >= 0 ? row[lineVatColumn] : QVariant(),
                                                doc ? doc->vat : 0, doc ? doc->nr : 0, lineRounding);
            row[ownRatesColumn] = rates.own ? -1 : 0;
            row[ownVatColumn] = rates.own ? QVariant(rates.vat) : QVariant();
            row[ownNrColumn] = rates.own ? QVariant(rates.nr) : QVariant();
            // "+" is a rate of VAT, "01" the rate 0 of a sale in the country.
            row[ownCodeColumn] = !rates.own ? QVariant() : rates.vat > 0 ? QVariant(QStringLiteral("+"))
                                                                        : QVariant(QStringLiteral("01"));
        }
        gen->open();
        const int newKey = gen->field(0).asInteger();
        gen->close();
        if (keyColumn >= 0) row[keyColumn] = newKey;
        if (userColumn >= 0) row[userColumn] = userName;
        cutHere.clear();
        for (int c = 0; c < count; ++c) {
            if (sizes[c] > 0 && row[c].typeId() == QMetaType::QString) {
                const QString text = row[c].toString();
                if (text.size() > sizes[c]) {
                    row[c] = text.left(sizes[c]);
                    cutHere << step.table + u'.' + names.at(c);
                }
            }
            if (c == goodsColumn && snameColumn >= 0 && lnameColumn >= 0)
                row[c] = goods.value(mapKey(row[snameColumn].toString(), row[lnameColumn].toString()), 0);
            else if (c == accColumn) {
                const QString account = accField >= 0 ? valueText(old.field(accField)) : QString();
                const QString currency = currField >= 0 ? valueText(old.field(currField)) : QString();
                const QString mf = mfColumn >= 0 && !row[mfColumn].isNull() ? row[mfColumn].toString() : QString();
                row[c] = accField >= 0 && !mf.isEmpty() ? accounts.value(mapKey(mf, mapKey(account, currency)), 0) : 0;
            } else if (c == activeColumn) {
                if (!row[c].isNull() && row[c].toInt() == 1) row[c] = -1;
            } else if (c == mfbSname && mfbAccount >= 0)
                row[c] = row[mfbAccount];
            else if (c == defName && vatVal >= 0 && nrVal >= 0)
                row[c] = QString(row[vatVal].toDouble() > 0 ? u'1' : u'0') + (row[nrVal].toDouble() > 0 ? u'1' : u'0');
        }
        try {
            for (int c = 0; c < count; ++c)
                if (params[c] >= 0) insert->setParam(params[c], row[c]);
            insert->exec();
        } catch (const db::DbError& e) {
            // A value the new table refuses leaves this row out; a database gone or busy ends the run.
            if (e.isConnectionLost() || e.isLockConflict() || e.isOutcomeUnknown()) throw;
            drop(QStringLiteral("база даних не прийняла запис: ") + e.text().simplified());
            continue;
        }
        for (const QString& c : cutHere) cut[c] += 1;
        for (const auto& [column, why] : std::as_const(clearedHere)) {
            Cleared& c = cleared[column];
            if (c.count++ == 0) c.example = why;
        }
        if (!lacks.isEmpty()) tellIncomplete(step.kind, key, rowName(), lacks);
        if (mapField >= 0) keyMap.insert(mapKey(step.mapName, valueText(old.field(mapField)).trimmed()), newKey);
        if (hasLines && mapField >= 0) {
            DocFacts facts;
            facts.name = rowName();
            facts.vat = docVatColumn >= 0 ? row[docVatColumn].toDouble() : 0;
            facts.nr = docNrColumn >= 0 ? row[docNrColumn].toDouble() : 0;
            facts.correction = adjustmentColumn >= 0 && !row[adjustmentColumn].toString().trimmed().isEmpty();
            docs.insert(mapKey(step.mapName, valueText(old.field(mapField)).trimmed()), facts);
        }
        if (step.table == QLatin1String("DOG") || step.table == QLatin1String("SCHET")) {
            auto it = touched.find(step.table);
            if (it == touched.end())
                touched.insert(step.table, {newKey, newKey});
            else
                *it = {std::min(it->first, newKey), std::max(it->second, newKey)};
        }
    }
    insert->unprepare();
    old.close();
}

PredecessorImport::PredecessorImport(const core::SettingsList& settings) : d(std::make_unique<Private>())
{
    d->settings = settings;
    d->period = settings.intValue(QStringLiteral("PD_KEY_ID"), 0);
}

PredecessorImport::~PredecessorImport() { Close(); }

void PredecessorImport::SetProgressHook(ProgressHook hook) { progressHook() = std::move(hook); }
void PredecessorImport::SetStepHook(StepHook hook) { stepHook() = std::move(hook); }

void PredecessorImport::CheckRights(bool withDocuments)
{
    QStringList refused;
    for (const QString& table : writtenTables(withDocuments)) {
        if (D1->CheckActionRight(table, 0, core::akNew | core::akSave)) continue;
        QString caption = table;
        for (const users::AccessObject& object : users::AccessObjects())
            if (object.code == table) caption = object.caption.section(QStringLiteral(": "), 1);
        refused << caption;
    }
    if (refused.isEmpty()) return;
    core::messageDlg((refused.size() == 1 ? QStringLiteral("У Вас недостатньо прав додавати записи до таблиці ")
                                          : QStringLiteral("У Вас недостатньо прав додавати записи до таблиць ")) +
                         refused.join(QStringLiteral(", ")) +
                         QStringLiteral(".\r\nІмпорт бази програми \"Ведарій Zuv 4\" не виконано, нічого не записано."),
                     core::MsgKind::Error, core::mbOK);
    throw AbortError();
}

void PredecessorImport::Open(const QString& path)
{
    Close();
    const QString name = QFileInfo(path).fileName();
    const auto refuse = [](const QString& text) {
        core::messageDlg(text, core::MsgKind::Error, core::mbOK);
        throw AbortError();
    };
    const QString nothing = QStringLiteral(", нічого не імпортовано");
    QString folder;
    try {
        folder = platform::UserTempFolder();
    } catch (const VedError& e) {
        refuse(QStringLiteral("Файл «%1» не прочитано%2: %3").arg(name, nothing, e.text()));
    }
    d->work = std::make_unique<QTemporaryDir>(folder + QStringLiteral("/predecessor-XXXXXX"));
    if (!d->work->isValid())
        refuse(QStringLiteral("Файл «%1» не прочитано%2: не вдалося створити тимчасовий каталог у %3 (%4).")
                   .arg(name, nothing, QDir::toNativeSeparators(folder), d->work->errorString()));
    // Marked as this program's and held while the run lives: the copy of a run that was killed
    // is known by a marker no process holds, and removed at the next start.
    if (const QString why = d->holdWork(); !why.isEmpty()) {
        d->work.reset();
        refuse(QStringLiteral("Файл «%1» не прочитано%2: не вдалося створити тимчасовий каталог у %3 (%4).")
                   .arg(name, nothing, QDir::toNativeSeparators(folder), why));
    }
    const QString login = d->settings.value(QStringLiteral("Сервер Interbase: логін"));
    const QString password = d->settings.value(QStringLiteral("Сервер Interbase: пароль"));
    const QString restored = d->work->filePath(QStringLiteral("restored.fdb"));
    const auto restore = [&](const QString& backup) {
        db::ServiceParams sp;
        if (!login.isEmpty()) sp.user = login;
        sp.password = password;
        db::ServiceManager services(sp);
        services.attach();
        services.restore(backup, restored, 8192, 2048);
        services.detach();
    };
    const auto openAt = [&](const QString& file) {
        db::ConnectParams params;
        if (!login.isEmpty()) params.user = login;
        params.password = password;
        params.charset = QStringLiteral("WIN1251");
        params.database = file;
        d->old = std::make_unique<db::Database>();
        d->old->setParams(params);
        try {
            d->old->open();
        } catch (...) {
            d->old.reset();
            throw;
        }
    };
    if (isBackupFile(path)) {
        if (!QFileInfo(path).isReadable())
            refuse(QStringLiteral("Файл «%1» не прочитано%2: немає права читати цей файл.").arg(name, nothing));
        try {
            restore(path);
        } catch (const std::exception& e) {
            refuse(QStringLiteral("Резервну копію «%1» не вдалося відновити%2:\r\n%3")
                       .arg(name, nothing, QString::fromUtf8(e.what())));
        }
        try {
            openAt(restored);
        } catch (const std::exception& e) {
            refuse(QStringLiteral("Відновлену копію «%1» не вдалося відкрити%2:\r\n%3")
                       .arg(name, nothing, QString::fromUtf8(e.what())));
        }
    } else {
        // The user's file is only read: the engine works on a copy of it, so that a file that
        // is read-only, or open in another program, is read as well, and stays as it was.
        const QString copy = d->work->filePath(QStringLiteral("predecessor.gdb"));
        if (const QString why = copyForReading(path, copy); !why.isEmpty())
            refuse(QStringLiteral("Файл «%1» не прочитано%2: %3.").arg(name, nothing, why));
        try {
            openAt(copy);
        } catch (const db::DbError& e) {
            // Firebird 3 reads its own structure (12) alone: 13 and later are of Firebird 4 and newer.
            if (const OnDiskStructure ods = onDiskStructureOf(copy); e.hasCode(kWrongOds) && ods.firebird && ods.major > 12)
                refuse(QStringLiteral("Файл «%1» — база даних новішої версії Firebird (структура ODS %2), ніж та, яку "
                                      "відкриває ця програма (Firebird 3, ODS 12)%3. Новіша версія Firebird перетворює "
                                      "базу, відкриваючи її, і старіші її вже не читають, ані її резервної копії: "
                                      "виберіть для імпорту копію файлу, зроблену до того, або резервну копію (.gbk), "
                                      "зроблену програмою \"Ведарій Zuv 4\".")
                           .arg(name)
                           .arg(ods.major)
                           .arg(nothing));
            if (e.hasCode(kWrongOds))
                refuse(QStringLiteral("Файл «%1» — база даних старої версії InterBase або Firebird, яку ця програма "
                                      "відкрити не може%2. Зробіть її резервну копію програмою gbak попередньої програми "
                                      "(gbak -b -user SYSDBA -password masterkey ved.gdb ved.gbk) і виберіть для імпорту "
                                      "файл резервної копії (.gbk).")
                           .arg(name, nothing));
            // Maybe a gbak backup under a database's name.
            try {
                restore(copy);
            } catch (const std::exception&) {
                if (e.hasCode(kBadDbFormat) || !looksLikeDatabase(copy))
                    refuse(QStringLiteral("Файл «%1» не є базою даних програми \"Ведарій Zuv 4\" (ані її резервною копією "
                                          "gbak)%2.")
                               .arg(name, nothing));
                // The engine names the copy it read: the user knows his own file.
                refuse(QStringLiteral("Файл «%1» не вдалося відкрити як базу даних%2:\r\n%3")
                           .arg(name, nothing, QString(e.text()).replace(copy, QDir::toNativeSeparators(path))));
            }
            core::messageDlg(QStringLiteral("Файл «%1» — не база даних, а резервна копія gbak: її відновлено у тимчасову "
                                            "базу, з якої і виконується імпорт.")
                                 .arg(name),
                             core::MsgKind::Information, core::mbOK);
            try {
                openAt(restored);
            } catch (const std::exception& e2) {
                refuse(QStringLiteral("Відновлену копію «%1» не вдалося відкрити%2:\r\n%3")
                           .arg(name, nothing, QString::fromUtf8(e2.what())));
            }
        }
    }
    // A database of another program, this one's own among them, is known by its tables.
    QSet<QString> tables, columns;
    {
        db::Transaction tr(*d->old, db::Transaction::readParams());
        tr.start();
        db::Query q(*d->old, tr);
        q.setSql(QStringLiteral("select trim(RDB$RELATION_NAME), trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS"));
        for (q.open(); !q.eof(); q.next()) {
            tables.insert(q.field(0).asString());
            columns.insert(q.field(0).asString() + u'.' + q.field(1).asString());
        }
        q.close();
        tr.commit();
    }
    QStringList missingTables, missingColumns;
    for (const auto& [table, cols] : oldLayout()) {
        if (!tables.contains(table)) {
            missingTables << table;
            continue;
        }
        for (const QString& c : cols)
            if (!columns.contains(table + u'.' + c)) missingColumns << table + u'.' + c;
    }
    if (!missingTables.isEmpty() || !missingColumns.isEmpty()) {
        const auto some = [](const QStringList& list) {
            return list.size() <= 5 ? list.join(QStringLiteral(", "))
                                    : list.mid(0, 5).join(QStringLiteral(", ")) + QStringLiteral(" …");
        };
        const QString what = !missingTables.isEmpty()
                                 ? (missingTables.size() == 1 ? QStringLiteral("таблиці ") : QStringLiteral("таблиць ")) +
                                       some(missingTables)
                                 : (missingColumns.size() == 1 ? QStringLiteral("поля ") : QStringLiteral("полів ")) +
                                       some(missingColumns);
        Close();
        refuse(QStringLiteral("Файл «%1» не є базою даних програми \"Ведарій Zuv 4\"%2: у ньому немає %3, які має її база.")
                   .arg(name, nothing, what));
    }
    d->judgeTextPage([&](const QString& why) {
        Close();
        refuse(QStringLiteral("Файл «%1» не прочитано%2: %3").arg(name, nothing, why));
    });
}

void PredecessorImport::Private::judgeTextPage(const std::function<void(const QString&)>& refuse)
{
    textPage.clear();
    const OldTexts t = oldTextsOf(*old);
    const QList<QByteArrayView> pieces(t.pieces.cbegin(), t.pieces.cend());
    const platform::ForeignText found =
        platform::FindForeignText(pieces, platform::CodePage::Ansi, t.groups, platform::CodePage::Oem, t.units);
    if (found.piece <= 0) return;  // CP1251, as the engine gives them
    const auto mixed = [&](int at, const QString& page, const QString& rest) {
        refuse(QStringLiteral("тексти бази записано в різних кодуваннях: %1 — текст у кодуванні %2, а решта бази — в "
                              "кодуванні %3, і за будь-якого прочитання літери однієї з частин прочиталися б іншими "
                              "літерами.")
                   .arg(t.placeOf(at), page, rest));
    };
    platform::CodePage page = platform::CodePage::Ansi;
    if (found.page == QLatin1String("UTF-8")) {
        if (!found.utf8) mixed(found.piece - 1, found.page, QStringLiteral("CP1251"));
        textPage = found.page;
        old->setTextDecoder([](const char* data, qsizetype size) { return QString::fromUtf8(data, size); });
        return;
    }
    // Text of DOS: which of its two pages, as the DOS files' readers tell them; a text of another
    // page among it is named, or, where most of the database is of CP1251, the first of DOS.
    const platform::ForeignText dos =
        platform::FindForeignText(pieces, platform::CodePage::Oem, t.groups, platform::CodePage::Oem, t.units);
    const QString readIn = QLatin1String(platform::CodePageName(dos.readIn));
    if (dos.piece > 0) {
        // The page most of the texts are in, each read alone, is the rest of the database.
        int firstDos = -1, ofDos = 0;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const platform::ForeignText alone = platform::FindForeignText({pieces.at(i)}, platform::CodePage::Ansi);
            if (alone.piece <= 0 || alone.page == QLatin1String("UTF-8")) continue;
            ++ofDos;
            if (firstDos < 0) firstDos = int(i);
        }
        if (ofDos * 2 <= pieces.size() && firstDos >= 0) mixed(firstDos, found.page, QStringLiteral("CP1251"));
        if (dos.even)
            refuse(QStringLiteral("тексти бази записано в різних кодуваннях DOS: %1 — текст у кодуванні %2, а %3 — в "
                                  "кодуванні %4, і жодного з них у ній не більше, ніж іншого: літери однієї з частин "
                                  "прочиталися б іншими літерами.")
                       .arg(t.placeOf(dos.own - 1), readIn, t.placeOf(dos.piece - 1), dos.page));
        mixed(dos.piece - 1, dos.page, readIn);
    }
    if (dos.dictionariesNeeded)
        refuse(t.placeOf(dos.untold - 1) + QStringLiteral(": ") + platform::UntoldDosPageReason(pieces.at(dos.untold - 1)) +
               u' ' + platform::InstallDictionariesAdvice() + QStringLiteral(" і виберіть базу знову."));
    page = dos.readIn;
    if (dos.undecided > 0) {
        const int at = dos.undecided - 1;
        switch (core::messageDlg(t.placeOf(at) + QStringLiteral(": ") + platform::UndecidedDosPageReason(pieces.at(at)) +
                                     QStringLiteral(".\nПрочитати тексти бази в кодуванні CP1125? «Ні» — прочитати їх у "
                                                    "кодуванні CP866, «Скасувати» — не імпортувати базу."),
                                 core::MsgKind::Confirmation, core::mbYesNoCancel, 0, core::mbCancel)) {
        case core::mrYes: page = platform::CodePage::OemUkrainian; break;
        case core::mrNo: page = platform::CodePage::Oem; break;
        default: throw AbortError();
        }
    } else if (!dos.doubtful.isEmpty()) {
        const int at = dos.doubtful.first();
        switch (core::messageDlg(t.placeOf(at) + QStringLiteral(": ") + platform::DoubtfulDosPageReason(pieces.at(at)) +
                                     QStringLiteral(".\nЦей текст теж записано в кодуванні CP866? «Так» — прочитати базу "
                                                    "в кодуванні CP866, «Ні» — база змішує кодування DOS і не буде "
                                                    "імпортована, «Скасувати» — не імпортувати базу."),
                                 core::MsgKind::Confirmation, core::mbYesNoCancel, 0, core::mbCancel)) {
        case core::mrYes: break;
        case core::mrNo: mixed(at, QStringLiteral("CP1125"), QStringLiteral("CP866")); break;
        default: throw AbortError();
        }
    }
    textPage = QLatin1String(platform::CodePageName(page));
    // Read once in its page; CP866's "∙" is CP1251's "·", as Windows' OEM-to-ANSI conversion gives it.
    old->setTextDecoder([page](const char* data, qsizetype size) {
        const QString text = platform::DecodeTextMarkingLacked(QByteArrayView(data, size), page);
        return page == platform::CodePage::Oem ? platform::DosSignsAsWindows(text) : text;
    });
}

QString PredecessorImport::TextPage() const { return d->textPage; }

db::Database& PredecessorImport::OldDatabase()
{
    if (!d->old) throw ProgramError(QStringLiteral("Базу попередньої програми не відкрито"));
    return *d->old;
}

void PredecessorImport::Close()
{
    if (d->old) {
        try {
            d->old->close();
        } catch (const std::exception&) {
            // only read: nothing of it is lost
        }
        d->old.reset();
    }
    d->work.reset();
    d->releaseWork();
}

int PredecessorImport::RemoveEndedRunsCopies()
{
    QString folder;
    try {
        folder = platform::UserTempFolder();
    } catch (const VedError&) {
        return 0;  // no folder of the user's: nothing of his runs there either
    }
    int removed = 0;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("predecessor-*")},
                                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden)) {
        const QString path = dir.filePath(name);
        // Unmarked: not known as a run's of this program, and left alone.
        const int fd = ::open(QFile::encodeName(path + u'/' + QLatin1String(kRunMarker)).constData(),
                              O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && QDir(path).removeRecursively()) ++removed;
        ::close(fd);
    }
    return removed;
}

void PredecessorImport::TellOfEndedRuns()
{
    if (RemoveEndedRunsCopies() == 0) return;
    core::messageDlg(QStringLiteral("Імпорт бази програми \"Ведарій Zuv 4\" минулого разу не завершився (програму було "
                                    "закрито під час імпорту). Від нього нічого не залишилось: у базі не записано "
                                    "нічого з його даних, а його тимчасову копію старої бази видалено. Імпорт можна "
                                    "виконати знову."),
                     core::MsgKind::Information, core::mbOK);
}

void PredecessorImport::CopyStep(db::Database& oldDatabase, int step)
{
    TD1& td1 = *D1;
    const QList<Step> steps = buildSteps(d->period);
    if (step < 1 || step > steps.size()) throw ProgramError(QStringLiteral("Немає кроку імпорту %1").arg(step));
    db::Transaction oldTr(oldDatabase, db::Transaction::readParams());
    oldTr.start();
    td1.StartWrite();
    try {
        d->exec(td1, QStringLiteral("select RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_IMPORT', '1') from RDB$DATABASE"));
        d->copy(td1, oldDatabase, oldTr, steps.at(step - 1));
        td1.CommitWrite();
    } catch (...) {
        td1.RollbackWrite();
        oldTr.rollback();
        throw;
    }
    oldTr.commit();
}

QString PredecessorImport::OldToNewName(const QString& oldColumn) { return nameTable().value(oldColumn); }

QStringList PredecessorImport::ClearedValues() const
{
    QStringList out;
    for (auto it = d->cleared.cbegin(); it != d->cleared.cend(); ++it)
        out << QStringLiteral("%1 — %2 (перше: %3)").arg(it.key()).arg(it.value().count).arg(it.value().example);
    return out;
}

QStringList PredecessorImport::CutValues() const
{
    QStringList out;
    for (auto it = d->cut.cbegin(); it != d->cut.cend(); ++it)
        out << QStringLiteral("%1 — %2").arg(it.key()).arg(it.value());
    return out;
}

int PredecessorImport::LeftOutCount() const { return d->leftOut.count(); }

QString PredecessorImport::LeftOutText() const
{
    const int total = LeftOutCount();
    if (total == 0) return {};
    return (QStringList{QStringLiteral("Не імпортовано %1 %2 старої бази, їх можна ввести вручну:")
                            .arg(total)
                            .arg(recordsWord(total))} +
            d->leftOut.lines())
        .join(QStringLiteral("\r\n"));
}

int PredecessorImport::IncompleteCount() const { return d->incomplete.count(); }

QString PredecessorImport::IncompleteText() const
{
    const int total = IncompleteCount();
    if (total == 0) return {};
    return (QStringList{QStringLiteral("Імпортовано не повністю %1 %2 старої бази — вводити їх знову не треба, "
                                       "доповніть їх вручну:")
                            .arg(total)
                            .arg(recordsWord(total))} +
            d->incomplete.lines())
        .join(QStringLiteral("\r\n"));
}

QString PredecessorImport::SaveReport(const QString& folder, const QString& sourcePath, const QString& text) const
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString base = QStringLiteral("Імпорт %1 %2 — пропущені записи")
                             .arg(QFileInfo(sourcePath).fileName(), now.toString(QStringLiteral("yyyy-MM-dd hh-mm")));
    const QDir dir(folder);
    const auto failed = [&](const QString& why) {
        throw VedError(QStringLiteral("Список не вдалося записати у файл у папці «%1»: %2")
                           .arg(QDir::toNativeSeparators(folder), why));
    };
    if (!dir.exists()) failed(QStringLiteral("папки немає"));
    const QByteArray body = QByteArray("\xEF\xBB\xBF") +
                            (QStringLiteral("Імпорт бази програми \"Ведарій Zuv 4\" з файлу «%1», %2, користувач %3.")
                                 .arg(QDir::toNativeSeparators(sourcePath), now.toString(QStringLiteral("dd.MM.yyyy hh:mm")),
                                      d->userName) +
                             QStringLiteral("\r\n\r\n") + QString(text)
                                                                  .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                                                  .replace(u'\n', QStringLiteral("\r\n")) +
                             QStringLiteral("\r\n"))
                                .toUtf8();
    for (int n = 1; n < 100; ++n) {
        const QString path =
            dir.filePath(n == 1 ? base + QStringLiteral(".txt") : QStringLiteral("%1 (%2).txt").arg(base).arg(n));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(path)) continue;
            failed(file.errorString());
        }
        if (file.write(body) != body.size() || !file.flush()) {
            const QString why = file.errorString();
            file.close();
            file.remove();
            failed(why);
        }
        file.close();
        return path;
    }
    failed(QStringLiteral("файли з такою назвою вже є"));
    return {};
}

PredecessorImport::EarlierRun PredecessorImport::FindEarlierRun(const QString& sourceName)
{
    QSet<QString> holdings;
    {
        db::Transaction tr(OldDatabase(), db::Transaction::readParams());
        tr.start();
        const QStringList lines = holdingsOf(OldDatabase(), tr);
        holdings = QSet<QString>(lines.cbegin(), lines.cend());
        tr.commit();
    }
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("select INI_NAME, INI_VAL_DDATE, INI_VAL_STRING from INI_TBL where INI_SECTION = :S "
                             "order by INI_VAL_DDATE desc, INI_KEY_ID desc"));
    q->setParam(QStringLiteral("S"), QString::fromUtf8(kRunSection));
    EarlierRun found;
    for (q->open(); !q->eof(); q->next()) {
        bool same = q->field(0).asString() == sourceName.right(250);
        if (!same && !q->field(2).isNull()) {
            // The same database under another name: most of what that run kept of it is here.
            const QStringList kept = q->field(2).asString().split(u'\n', Qt::SkipEmptyParts);
            int met = 0;
            for (const QString& line : kept) met += holdings.contains(line) ? 1 : 0;
            same = !kept.isEmpty() && met * 2 >= kept.size();
        }
        if (same) {
            found.when = q->field(1).asDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
            found.path = q->field(0).asString();
            break;
        }
    }
    q->close();
    return found;
}

void PredecessorImport::Run(bool withDocuments, const QString& sourceName)
{
    Run(OldDatabase(), withDocuments, sourceName);
}

void PredecessorImport::Run(db::Database& oldDatabase, bool withDocuments, const QString& sourceName)
{
    CheckRights(withDocuments);
    TD1& td1 = *D1;
    d->userName = td1.GetCurrentUserName(d->settings);
    db::Transaction oldTr(oldDatabase, db::Transaction::readParams());
    oldTr.start();
    d->reset();
    core::ProgressStart(44, 0);
    d->advance();
    const QList<Step> steps = buildSteps(d->period);
    td1.StartWrite();
    try {
        const QString kept = holdingsSample(holdingsOf(oldDatabase, oldTr));
        // The goods-line, payment and link triggers leave their work to the end of the run
        // in this transaction only; every other user's writes keep them.
        d->exec(td1, QStringLiteral("select RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_IMPORT', '1') from RDB$DATABASE"));
        for (const Step& step : steps) {
            const int n = step.number;
            if (n > 9 && !withDocuments) break;
            d->copy(td1, oldDatabase, oldTr, step);
            if (n == 6)
                d->exec(td1, QStringLiteral("update FIRM_BANK fb set fb.FB_MAIN_BANK=-1 where fb.FB_KEY_ID = (select "
                                            "max(fb1.FB_KEY_ID) from FIRM_BANK fb1 where  fb1.FB_F_ID=fb.FB_F_ID)"));
            if (n == 10)
                // the database's own rules on default print templates act for the new own firms
                d->exec(td1, QStringLiteral("update SHABLON set SH_IS_DEF=SH_IS_DEF, SH_DEF_NAME=SH_DEF_NAME, "
                                            "SH_DEF_CODE=SH_DEF_CODE, SH_PERIOD_ID=SH_PERIOD_ID, SH_MF_ID=SH_MF_ID, "
                                            "SH_KIND=SH_KIND, SH_NAME=SH_NAME, SH_FILENAME=SH_FILENAME where "
                                            "SH_IS_DEF=-1"));
            if (n == 23) d->leaveOutOrphanLines(oldDatabase, oldTr);
            if (n <= 9 || n == 13 || n == 15 || n == 17 || n == 19 || n == 21 || n == 23 || (n >= 24 && n <= 50))
                d->advance();
        }
        // Paid documents come in paid: the statements are linked to them by now.
        d->touchPayments(td1);
        auto record = td1.NewWriteQuery();
        // Of no period: the settings of a period are every row of that period.
        record->setSql(QStringLiteral("insert into INI_TBL (INI_SECTION, INI_NAME, INI_VAL_DDATE, INI_VAL_INTEGER, "
                                      "INI_VAL_STRING, INI_USERNAME) values (:S, :N, :T, :D, :K, :U)"));
        record->setParam(QStringLiteral("S"), QString::fromUtf8(kRunSection));
        record->setParam(QStringLiteral("N"), sourceName.right(250));
        record->setParam(QStringLiteral("T"), QDateTime::currentDateTime());
        record->setParam(QStringLiteral("D"), withDocuments ? 1 : 0);
        record->setParam(QStringLiteral("K"), kept);
        record->setParam(QStringLiteral("U"), d->userName.left(100));
        record->exec();
        record->close();
        td1.CommitWrite();
    } catch (...) {
        td1.RollbackWrite();
        oldTr.rollback();
        core::ProgressStop();
        throw;
    }
    oldTr.commit();
    core::ProgressStop();
}

} // namespace exchange
