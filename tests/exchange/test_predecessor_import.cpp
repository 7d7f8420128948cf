// The import of the predecessor program's database over a real database: an old-layout
// database made here through the Firebird client (and its gbak backup), copied by the
// import window's button into the current period.
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/controls/DBControls.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "core/startup/VedApplication.h"
#include "directories/Registration.h"
#include "documents/sales/Registration.h"
#include "documents/sales/invoice/SchetForm.h"
#include "exchange/import/ImportForm.h"
#include "exchange/import/PredecessorImport.h"
#include "exchange/manager/ManagerDialogs.h"
#include "framework/Registration.h"
#include "framework/dm2/TD2.h"
#include "framework/pickers/Pickers.h"
#include "framework/pickers/SelectOneForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Services.h"
#include "platform/db/Transaction.h"
#include "platform/settings/CommonFolders.h"
#include "platform/settings/RegistryStore.h"
#include "platform/text/CodePages.h"
#include "support/HomeScope.h"
#include "support/PredecessorDb.h"
#include "support/TempDir.h"
#include "support/TestDb.h"
#include "support/TestOutput.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using exchange::PredecessorImport;
using exchange::TImportForm;

namespace {

const QString kDirectories = QStringLiteral("Довідники (фірми, товари)");
const QString kDocuments = QStringLiteral("Довідники + документи (рахунки, накладні, ...)");
const QString kAsk = QStringLiteral("Виконати імпорт бази даних програми 'Ведарій Zuv 4'?\r\nІмпорт триває 1-10 хв.");
const QStringList kTriggers = {"DOC_TOVAR_SKLAD_AD", "DOC_TOVAR_SKLAD_AI",    "DOC_TOVAR_SKLAD_AU",
                               "DOC_TOVAR_ADD_TASK", "DOC_TOVAR_P_FULL",      "DOG_UPD_PAYMENTS_AI",
                               "SCHET_UPD_PAYMENTS_AI", "TBL_SLAVE_UPD_CHILDS_AD"};

QStringList oldRows()
{
    const QString longName = QString(260, u'Д');
    return {
        "INSERT INTO TOVAR VALUES (1, 'Молоток', 'Молоток слюсарний', 'шт', 120, 'Інструмент', 'M-1', NULL, 1)",
        "INSERT INTO TOVAR VALUES (2, 'Цвях', NULL, 'кг', 40, NULL, NULL, NULL, 1)",
        "INSERT INTO TOVAR VALUES (3, 'Фарба', 'Фарба біла', 'л', 90, '', NULL, NULL, 1)",
        "INSERT INTO TOVAR VALUES (4, '" + longName + "', NULL, 'шт', 1, NULL, NULL, NULL, 1)",
        "INSERT INTO FIRM VALUES (1, 'Альфа', 'ТОВ Альфа', '11111111', 'Клієнти', 'Іван', '111', '050', 'a@x.ua', "
        "'вул. Лісна, 1', 'примітка', NULL)",
        "INSERT INTO FIRM VALUES (2, 'Бета', 'ТОВ Бета', '22222222', NULL, 'Іван', '111', '050', 'a@x.ua', NULL, NULL, "
        "NULL)",
        "INSERT INTO FIRM_BNK VALUES (1, 1, 'старий', 'A1', 'Банк 1', '300001', 'UAH')",
        "INSERT INTO FIRM_BNK VALUES (2, 1, 'новий', 'A2', 'Банк 2', '300002', 'UAH')",
        "INSERT INTO FIRM_BNK VALUES (3, 2, 'єдиний', 'B1', 'Банк 1', '300001', 'UAH')",
        "INSERT INTO FIRM_HIS VALUES (1, 1, '2020-03-01 10:00:00', 'Дзвінок', 'Про договір')",
        "INSERT INTO MY_FIRM VALUES (10, 'Моя фірма', 'ТОВ Моя фірма', '33333333', 20, 0, '26001', '300001', "
        "'Банк 1', 'UAH', '26002', '300001', 'Банк 1', 'USD', '', NULL, NULL, NULL, 4, 7, 9, 8, 5, 3, 6, "
        "'П-_номер_', 'Р-_номер_', 'В-_номер_', 'ПН-_номер_', 'Д-_номер_', 'А-_номер_', 'ВП-_номер_', 1)",
        "INSERT INTO DOG VALUES (100, '2020-01-10 00:00:00', 'Д-1', 1200, 1000, 200, 1, 'Діє', 'перший', 10, 1, "
        "'26001', 'UAH', 2, 1, 3, 0, NULL)",
        "INSERT INTO DOG VALUES (101, '2020-01-11 00:00:00', 'Д-2', 600, 500, 100, 0, NULL, NULL, 10, 2, '99999', "
        "'UAH', 0, NULL, NULL, NULL, NULL)",
        "INSERT INTO DOG_T VALUES (1000, 100, 'Молоток', 'Молоток слюсарний', 'шт', 120, 5, 500, 100, 600, NULL)",
        "INSERT INTO DOG_T VALUES (1001, 100, 'Невідомий', 'Невідомий товар', 'шт', 100, 5, 500, 100, 600, NULL)",
        "INSERT INTO SCHET VALUES (200, '2020-01-12 00:00:00', 'Р-1', 600, 1, 10, 1, 100, '26002', 'USD', 1, 2, NULL)",
        "INSERT INTO SCHET_T VALUES (2000, 200, 'Цвях', NULL, 3, 40, 120)",
        "INSERT INTO NALOG VALUES (300, '2020-01-13 00:00:00', 'ПН-1', 600, 1, 10, 1, 100, 200, '26001', 'UAH')",
        "INSERT INTO NALOG_T VALUES (3000, 300, 'Фарба', 'Фарба біла', 2, 180, NULL)",
        "INSERT INTO FILES_PR VALUES (1, 10, 'Видаткова', 'Видаткова накладна', 'rashod.xls')",
        "INSERT INTO FILES_PR VALUES (2, 10, 'Акт', 'Акт виконаних робіт', 'act.xls')",
        "INSERT INTO RASHOD VALUES (400, '2020-01-14 00:00:00', 'В-1', 'за рахунком', NULL, 720, 600, 120, 0, 20, 0, "
        "'20', NULL, NULL, 1, 10, 1, 1, 100, 200, '26001', 'UAH')",
        "INSERT INTO RASHOD VALUES (401, '2020-01-15 00:00:00', 'В-2', 'роботи', 'умови', 360, 300, 60, 0, 20, 0, "
        "'20', 'акт', 'Підписано', 1, 10, 1, 2, 100, NULL, '26001', 'UAH')",
        "INSERT INTO RASHOD VALUES (402, '2020-01-16 00:00:00', 'В-3', NULL, NULL, 120, 100, 20, 0, 20, 0, '20', "
        "NULL, NULL, 0, 10, 2, NULL, 100, NULL, NULL, NULL)",
        "INSERT INTO RASHOD_T VALUES (4000, 400, 'Молоток', 'Молоток слюсарний', 5, 120, 600)",
        "INSERT INTO RASHOD_T VALUES (4001, 400, 'Цвях', NULL, 3, 40, 120)",
        "INSERT INTO RASHOD_T VALUES (4002, 402, 'Фарба', 'Фарба біла', 1, 90, 90)",
        "INSERT INTO NALOGIN VALUES (500, '2020-01-17 00:00:00', 'ВН-1', 240, 1, 10, 2, '26001', 'UAH')",
        "INSERT INTO PDRAFT VALUES (600, '2020-01-18 00:00:00', 'ПД-1', 300, 1, 10, 2, '26002', 'USD', NULL)",
        "INSERT INTO VYPISKA VALUES (700, '2020-01-19 00:00:00', 'ВП-1', 300, 10, 1, 100, 200, '26001', 'UAH', NULL)",
    };
}

// Makes the old-layout database at path (dialect 1, WIN1251) through the Firebird client.
void MakeOldDatabase(const QString& path)
{
    db::Database old;
    testsupport::CreatePredecessorDatabase(old, path);
    db::Transaction tr(old, db::Transaction::writeParams());
    tr.start();
    for (const QString& row : oldRows()) old.executeImmediate(tr, row);
    tr.commit();
    old.close();
}

class PredecessorImportTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        D1 = td1.get();
        mainForm = std::make_unique<TVEDMainForm>();
        d2 = std::make_unique<TD2>();
        td1->RunWrite([&] {
            testsupport::AddPeriodsAndOwnFirms(*td1);
            // The user who imports: an administrator, whose name the new rows carry.
            td1->Database().executeImmediate(td1->WriteTransaction(),
                                             QStringLiteral("INSERT INTO USERS (U_KEY_ID, U_SNAME, U_LOGIN, U_ADMIN) "
                                                            "VALUES (5, 'Оксана Коваль', 'Оксана', -1)"));
        });
        td1->LoadUserRights(5);
        settings.setValue(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
        settings.setValue(QStringLiteral("M_KEY_ID"), QStringLiteral("101"));
        settings.setValue(QStringLiteral("U_KEY_ID"), QStringLiteral("5"));
        core::setMessageAnswerer([this](const core::MessageRequest& r) {
            shown << r.text;
            shownButtons << r.buttons;
            for (auto it = answers.cbegin(); it != answers.cend(); ++it)
                if (r.text.startsWith(it.key())) return it.value();
            return r.buttons & core::mbYes ? int(core::mrYes) : int(core::mrOk);
        });
        core::setModalRunner([this](QDialog& dialog) {
            auto* form = qobject_cast<TSelectOneForm*>(&dialog);
            if (!form) return int(QDialog::Rejected);
            scopePrompt = form->PromptLabel()->text();
            for (const QRadioButton* b : form->Buttons()) scopes << b->text();
            if (scope.isEmpty()) return int(QDialog::Rejected);
            for (QRadioButton* b : form->Buttons())
                if (b->text() == scope) b->click();
            form->ExecuteBtn()->click();
            return form->result();
        });
        exchange::SetFileChooser([this](const QString& title, const QString&, bool, const QString&) {
            chooserTitle = title;
            return nextFile;
        });
        oldPath = dir.filePath(QStringLiteral("ved.gdb"));
        QFile::remove(oldPath);
        MakeOldDatabase(oldPath);
        nextFile = oldPath;
        form = std::make_unique<TImportForm>();
        form->Setup(QStringLiteral("Імпорт (період): 1"), QStringLiteral("Імпорт (період)"), settings);
    }
    void TearDown() override
    {
        form.reset();
        PredecessorImport::SetStepHook({});
        PredecessorImport::SetProgressHook({});
        exchange::SetFileChooser({});
        core::setModalRunner({});
        core::setMessageAnswerer({});
        d2.reset();
        mainForm.reset();
        D1 = nullptr;
        TVedApplication::ResetTerminated();
        SessionTest::TearDown();
    }

    // The button of the import window, with its exceptions handled as the program does.
    void clickImport() { form->findChild<QPushButton*>(QStringLiteral("ImportVedPro4Btn"))->click(); }

    QString value(const QString& sql)
    {
        auto q = td1->NewQuery();
        q->setSql(sql);
        q->open();
        const QString v = q->isEmpty() ? QStringLiteral("<none>") : q->field(0).asString();
        q->close();
        return v;
    }
    int count(const QString& sql) { return value(sql).toInt(); }
    QStringList column(const QString& sql)
    {
        auto q = td1->NewQuery();
        q->setSql(sql);
        q->open();
        QStringList out;
        for (; !q->eof(); q->next()) {
            QStringList cells;
            for (int i = 0; i < q->fieldCount(); ++i)
                cells << (q->field(i).isNull() ? QStringLiteral("null") : q->field(i).asString());
            out << cells.join(u'|');
        }
        q->close();
        return out;
    }
    // The row count of every table of the database.
    QMap<QString, int> tableCounts()
    {
        QMap<QString, int> out;
        for (const QString& t : column(QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS where "
                                                      "RDB$SYSTEM_FLAG = 0 and RDB$VIEW_BLR is null")))
            out.insert(t, count(QStringLiteral("select count(*) from ") + t));
        return out;
    }
    QStringList inactiveTriggers()
    {
        return column(QStringLiteral("select trim(RDB$TRIGGER_NAME) from RDB$TRIGGERS where RDB$TRIGGER_INACTIVE = 1 "
                                     "and RDB$SYSTEM_FLAG = 0"));
    }
    void refresh()
    {
        td1->ReadTransaction().commit();
        td1->ReadTransaction().start();
    }
    // More rows in an old-layout database (the fixture's, unless named).
    void addOldRows(const QStringList& rows, const QString& path = QString())
    {
        db::Database old;
        db::ConnectParams p;
        p.database = path.isEmpty() ? oldPath : path;
        old.setParams(p);
        old.open();
        db::Transaction tr(old, db::Transaction::writeParams());
        tr.start();
        for (const QString& row : rows) old.executeImmediate(tr, row);
        tr.commit();
        old.close();
    }
    // The folders of private copies the import left in the user's temporary folder.
    static QStringList privateCopies()
    {
        return QDir(platform::UserTempFolder()).entryList({QStringLiteral("predecessor-*")}, QDir::Dirs);
    }

    testsupport::TempDir dir;
    QString oldPath;
    std::unique_ptr<TVEDMainForm> mainForm;
    std::unique_ptr<TD2> d2;
    std::unique_ptr<TImportForm> form;
    core::SettingsList settings;
    QMap<QString, int> answers;
    QStringList shown;
    QList<core::MsgButtons> shownButtons;
    QString nextFile, chooserTitle, scope = kDocuments, scopePrompt;
    QStringList scopes;
};

TEST_F(PredecessorImportTest, DirectoriesRunCopiesGoodsFirmsContactsAndAccountsAndStopsSilently)
{
    scope = kDirectories;
    clickImport();
    refresh();
    EXPECT_EQ(chooserTitle, QStringLiteral("Вибір файлу бази \"Ведарій Zuv\" для імпорту"));
    EXPECT_EQ(scopePrompt, QStringLiteral("Виберіть тип імпорту"));
    EXPECT_EQ(scopes, QStringList({kDirectories, kDocuments}));
    // The confirmation, and the end of the run told with the text that did not fit.
    ASSERT_EQ(shown.size(), 2) << shown.join(u'\n').toStdString();
    EXPECT_EQ(shown.at(0), kAsk);
    EXPECT_EQ(shown.at(1), QStringLiteral("Імпорт довідників виконаний успішно.\r\n\r\nЗадовгі тексти обрізано до "
                                          "розміру поля (таблиця.поле — кількість значень):\r\nTOVAR.TV_SNAME — 1"));
    EXPECT_FALSE(TVedApplication::Terminated());

    // The group "Інструмент": one group of the period's goods and one link from the new goods item.
    EXPECT_EQ(column("select G_MASTER_TABLE, G_PERIOD_ID from GRP where G_SNAME = 'Інструмент'"),
              QStringList({"TOVAR|1"}));
    EXPECT_EQ(column("select tv.TV_SNAME, tg.TG_MASTER_TABLE from TBL_GRP tg join TOVAR tv on tv.TV_KEY_ID = "
                     "tg.TG_MASTER_ID join GRP g on g.G_KEY_ID = tg.TG_GRP_ID where g.G_SNAME = 'Інструмент'"),
              QStringList({"Молоток|TOVAR"}));
    EXPECT_EQ(count("select count(*) from TBL_GRP tg join TOVAR tv on tv.TV_KEY_ID = tg.TG_MASTER_ID and "
                    "tg.TG_MASTER_TABLE = 'TOVAR' where tv.TV_SNAME <> 'Молоток'"),
              0);
    EXPECT_EQ(column("select TV_PERIOD_ID, TV_MF_ID, TV_CURRENCY, TV_CODE, TV_PRICE1 from TOVAR where TV_SNAME = "
                     "'Молоток'"),
              QStringList({"1|0|UAH|M-1|120"}));
    // Two firms of the same contact data: a main contact each.
    EXPECT_EQ(column("select f.F_SNAME, fc.FC_CONTACT, fc.FC_TEL, fc.FC_MAIN_CONTACT from FIRM_CONTACT fc join FIRM f "
                     "on f.F_KEY_ID = fc.FC_F_ID where f.F_SNAME in ('Альфа', 'Бета') order by f.F_SNAME"),
              QStringList({"Альфа|Іван|111|-1", "Бета|Іван|111|-1"}));
    // The newest of a firm's accounts is its main one.
    EXPECT_EQ(column("select fb.FB_ACCOUNT, fb.FB_MAIN_BANK from FIRM_BANK fb join FIRM f on f.F_KEY_ID = fb.FB_F_ID "
                     "where f.F_SNAME = 'Альфа' order by fb.FB_ACCOUNT"),
              QStringList({"A1|0", "A2|-1"}));
    EXPECT_EQ(column("select h.FH_SUBJECT, h.FH_TEXT from FIRM_HIS h join FIRM f on f.F_KEY_ID = h.FH_F_ID where "
                     "f.F_SNAME = 'Альфа'"),
              QStringList({"Дзвінок|Про договір"}));
    EXPECT_EQ(count("select count(*) from DOG"), 0);
    EXPECT_EQ(count("select count(*) from MY_FIRM where M_SNAME = 'Моя фірма'"), 0);
    // The run is recorded outside the settings of the period.
    core::SettingsList periodSettings;
    td1->LoadSettings(1, 101, periodSettings, 0);
    EXPECT_FALSE(periodSettings.entries().join(u'\n').contains(QStringLiteral("ved.gdb")));
}

TEST_F(PredecessorImportTest, DocumentsRunCopiesDocumentsLinesLinksAndNumbering)
{
    QList<int> progress;
    PredecessorImport::SetProgressHook([&](int position) { progress << position; });
    answers.insert(QStringLiteral("Перерахувати склад"), core::mrYes);
    clickImport();
    refresh();

    // The questions and messages, in order; the texts that did not fit are named.
    ASSERT_EQ(shown.size(), 4) << shown.join(u'\n').toStdString();
    EXPECT_EQ(shown.at(0), kAsk);
    EXPECT_TRUE(shown.at(1).startsWith(QStringLiteral("Імпорт виконаний успішно.")));
    EXPECT_TRUE(shown.at(1).contains(QStringLiteral("TOVAR.TV_SNAME — 1"))) << shown.at(1).toStdString();
    EXPECT_EQ(shown.at(2), QStringLiteral("Перерахувати склад товарів? Процедура може тривати до 10 хв. часу"));
    EXPECT_EQ(shown.at(3), QStringLiteral("Перезапустіть програму!"));
    EXPECT_TRUE(TVedApplication::Terminated());
    EXPECT_EQ(progress.size(), 43);
    EXPECT_EQ(progress.value(42), 43);
    EXPECT_EQ(count("select char_length(TV_SNAME) from TOVAR where TV_SNAME starting with 'ДДД'"), 250);

    // Contracts: the active flag, an own account not found.
    EXPECT_EQ(column("select d.D_NUMBER, d.D_ACTIVE, f.F_SNAME, d.D_MF_ACC_ID, d.D_KURS from DOG d left join FIRM f on "
                     "f.F_KEY_ID = d.D_F_ID order by d.D_NUMBER"),
              QStringList({"Д-1|-1|Альфа|" + value("select MFB_KEY_ID from MY_FIRM_BANK where MFB_ACCOUNT = '26001'") +
                               "|1",
                           "Д-2|0|Бета|0|1"}));
    // The own firm: its accounts, its template kind, its period.
    EXPECT_EQ(column("select M_SHABLON_DEF_NAME, M_PERIOD_ID from MY_FIRM where M_SNAME = 'Моя фірма'"),
              QStringList({"10|1"}));
    EXPECT_EQ(column("select b.MFB_ACCOUNT, b.MFB_SNAME, b.MFB_CURRENCY, b.MFB_MAIN_BANK from MY_FIRM_BANK b join "
                     "MY_FIRM m on m.M_KEY_ID = b.MFB_MF_ID where m.M_SNAME = 'Моя фірма' order by 1"),
              QStringList({"26001|26001|UAH|-1", "26002|26002|USD|0"}));
    EXPECT_EQ(value("select S_MF_ACC_ID from SCHET"),
              value("select MFB_KEY_ID from MY_FIRM_BANK where MFB_ACCOUNT = '26002'"));
    EXPECT_EQ(value("select P_MF_ACC_ID from PDRAFT"),
              value("select MFB_KEY_ID from MY_FIRM_BANK where MFB_ACCOUNT = '26002'"));

    // Contract lines find their goods item by short and full name, or get 0.
    EXPECT_EQ(column("select t.TT_SNAME, iif(t.TT_TOVAR_ID = 0, 0, 1), t.TT_NUMBER, t.TT_PRICE0 from DOC_TOVAR t join "
                     "DOG d on d.D_KEY_ID = t.TT_DOC_ID and t.TT_DOC_TABLE = 'DOG' order by t.TT_SNAME"),
              QStringList({"Молоток|1|5|120", "Невідомий|0|5|100"}));
    EXPECT_EQ(value("select TT_TOVAR_ID from DOC_TOVAR where TT_SNAME = 'Молоток' and TT_DOC_TABLE = 'DOG'"),
              value("select TV_KEY_ID from TOVAR where TV_SNAME = 'Молоток'"));

    // Waybills: "В-1" with its two lines, "В-3" of no template with its line, "В-2" an act.
    EXPECT_EQ(column("select r.R_NUMBER, r.R_ACTIVE, (select count(*) from DOC_TOVAR t where t.TT_DOC_TABLE = 'RASHOD' "
                     "and t.TT_DOC_ID = r.R_KEY_ID) from RASHOD r order by r.R_NUMBER"),
              QStringList({"В-1|-1|2", "В-3|0|1"}));
    EXPECT_EQ(column("select A_NUMBER, A_DDATE, A_TOTAL, A_TOTAL_NET, A_VAT, A_ORDER_TEXT, A_TERMS, A_STATUS, "
                     "A_NOTES, A_ACTIVE, A_VAT_RATE from ACT"),
              QStringList({"В-2|" + value("select A_DDATE from ACT") + "|360|300|60|роботи|умови|Підписано|акт|-1|20"}));
    EXPECT_EQ(value("select A_DDATE from ACT").left(10), value("select cast('2020-01-15' as timestamp) from "
                                                                "RDB$DATABASE").left(10));
    EXPECT_EQ(count("select count(*) from DOC_TOVAR where TT_DOC_TABLE = 'ACT'"), 0);
    // No goods line is left without its document.
    EXPECT_EQ(count("select count(*) from DOC_TOVAR where TT_DOC_ID is null or TT_DOC_TABLE is null"), 0);

    // Links between the documents.
    EXPECT_EQ(column("select TS_MASTER_TABLE, TS_SLAVE_TABLE, count(*) from TBL_SLAVE group by 1, 2 order by 1, 2"),
              QStringList({"DOG|ACT|1", "DOG|NALOG|1", "DOG|RASHOD|2", "DOG|SCHET|1", "DOG|VYPISKA|1",
                           "SCHET|NALOG|1", "SCHET|RASHOD|1", "SCHET|VYPISKA|1"}));
    EXPECT_EQ(column("select s.TS_MASTER_ID, s.TS_SLAVE_ID from TBL_SLAVE s where s.TS_SLAVE_TABLE = 'ACT'"),
              QStringList({value("select D_KEY_ID from DOG where D_NUMBER = 'Д-1'") + u'|' +
                           value("select A_KEY_ID from ACT")}));
    EXPECT_EQ(count("select count(*) from TBL_SLAVE s join RASHOD r on r.R_KEY_ID = s.TS_SLAVE_ID and s.TS_SLAVE_TABLE "
                    "= 'RASHOD' join DOG d on d.D_KEY_ID = s.TS_MASTER_ID where r.R_NUMBER = 'В-3' and d.D_NUMBER = "
                    "'Д-1'"),
              1);

    // Numbering: the own firm's counters with its formats, the contract's with the contract format.
    EXPECT_EQ(column("select n.DN_DOC_TABLE, n.DN_LAST_NUM, n.DN_FORMAT from DOC_NUM n join MY_FIRM m on m.M_KEY_ID = "
                     "n.DN_MASTER_ID and n.DN_MASTER_TABLE = 'MY_FIRM' where m.M_SNAME = 'Моя фірма' order by 1"),
              QStringList({"ACT|3|А-_номер_", "DOG|5|Д-_номер_", "NALOG|8|ПН-_номер_", "PDRAFT|4|П-_номер_",
                           "RASHOD|9|В-_номер_", "SCHET|7|Р-_номер_", "VYPISKA|6|ВП-_номер_"}));
    EXPECT_EQ(column("select n.DN_DOC_TABLE, n.DN_LAST_NUM, n.DN_FORMAT from DOC_NUM n join DOG d on d.D_KEY_ID = "
                     "n.DN_MASTER_ID and n.DN_MASTER_TABLE = 'DOG' where d.D_NUMBER = 'Д-1' order by 1"),
              QStringList({"ACT|3|_номер1_-_номер_", "NALOG|1|_номер1_-_номер_", "RASHOD|3|_номер1_-_номер_",
                           "SCHET|2|_номер1_-_номер_"}));
    EXPECT_EQ(column("select n.DN_DOC_TABLE, n.DN_LAST_NUM from DOC_NUM n where n.DN_MASTER_TABLE = 'SCHET' order by 1"),
              QStringList({"ACT|2", "NALOG|1", "RASHOD|2"}));

    // The eight triggers stay active; the recomputation that followed the commit paid the contract.
    EXPECT_EQ(inactiveTriggers(), QStringList());
    EXPECT_EQ(value("select D_TOTAL_DEBT from DOG where D_NUMBER = 'Д-2'"), QStringLiteral("600"));

    // The database after the run, for a look: copied with the connection closed; and the old one.
    td1->CloseConnection();
    testsupport::KeepTestOutput(dbPath, QStringLiteral("predecessor-docs.fdb"));
    testsupport::KeepTestOutput(oldPath, QStringLiteral("predecessor-old.gdb"));
}

TEST_F(PredecessorImportTest, CancellingTheScopeImportsNothing)
{
    const QMap<QString, int> before = tableCounts();
    scope.clear();
    clickImport();
    refresh();
    EXPECT_EQ(tableCounts(), before);
    EXPECT_EQ(shown, QStringList({kAsk}));
    // The old database is closed again: it can be removed at once.
    EXPECT_TRUE(QFile::remove(oldPath));
}

TEST_F(PredecessorImportTest, AFailureInTheDocumentStepsLeavesEveryTableAsItWasAndTheTriggersActive)
{
    const QMap<QString, int> before = tableCounts();
    PredecessorImport::SetStepHook([](int step) {
        if (step == 20) throw VedError(QStringLiteral("Збій на кроці 20"));
    });
    clickImport();
    refresh();
    EXPECT_EQ(tableCounts(), before);
    EXPECT_EQ(inactiveTriggers(), QStringList());
    EXPECT_TRUE(shown.join(u'\n').contains(QStringLiteral("Збій на кроці 20"))) << shown.join(u'\n').toStdString();
    EXPECT_FALSE(TVedApplication::Terminated());
}

TEST_F(PredecessorImportTest, ASecondRunOfTheSameFileAsksBeforeItCopies)
{
    scope = kDirectories;
    clickImport();
    refresh();
    const QMap<QString, int> once = tableCounts();
    shown.clear();
    answers.insert(QStringLiteral("Базу «ved.gdb» вже імпортовано"), core::mrNo);
    clickImport();
    refresh();
    ASSERT_EQ(shown.size(), 2) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown.at(1).contains(QStringLiteral("будуть подвоєні"))) << shown.at(1).toStdString();
    EXPECT_EQ(tableCounts(), once);

    // Asked again and confirmed, it copies the goods once more.
    answers.insert(QStringLiteral("Базу «ved.gdb» вже імпортовано"), core::mrYes);
    clickImport();
    refresh();
    EXPECT_EQ(count("select count(*) from TOVAR where TV_SNAME = 'Молоток'"), 2);
}

TEST_F(PredecessorImportTest, AGbakBackupOfTheOldDatabaseGivesTheSameRows)
{
    clickImport();
    refresh();
    const QStringList direct = column("select D_NUMBER, D_ACTIVE, D_TOTAL from DOG order by 1") +
                               column("select R_NUMBER, R_TOTAL from RASHOD order by 1") +
                               column("select TT_DOC_TABLE, TT_SNAME, TT_NUMBER from DOC_TOVAR order by 1, 2");

    // A fresh database for the backup's run.
    TearDown();
    SetUp();
    const QString backup = dir.filePath(QStringLiteral("ved.gbk"));
    {
        db::ServiceManager services(db::ServiceParams{});
        services.attach();
        services.backup(oldPath, backup);
    }
    nextFile = backup;
    clickImport();
    refresh();
    EXPECT_EQ(column("select D_NUMBER, D_ACTIVE, D_TOTAL from DOG order by 1") +
                  column("select R_NUMBER, R_TOTAL from RASHOD order by 1") +
                  column("select TT_DOC_TABLE, TT_SNAME, TT_NUMBER from DOC_TOVAR order by 1, 2"),
              direct)
        << shown.join(u'\n').toStdString();
    EXPECT_FALSE(direct.isEmpty());

    // The same backup under the database's own name: taken as a backup, and the user told so.
    TearDown();
    SetUp();
    shown.clear();
    const QString named = dir.filePath(QStringLiteral("backup.gdb"));
    ASSERT_TRUE(QFile::copy(backup, named));
    nextFile = named;
    clickImport();
    refresh();
    EXPECT_TRUE(shown.value(1).contains(QStringLiteral("резервна копія gbak"))) << shown.join(u'\n').toStdString();
    EXPECT_EQ(column("select D_NUMBER, D_ACTIVE, D_TOTAL from DOG order by 1") +
                  column("select R_NUMBER, R_TOTAL from RASHOD order by 1") +
                  column("select TT_DOC_TABLE, TT_SNAME, TT_NUMBER from DOC_TOVAR order by 1, 2"),
              direct);
}

TEST_F(PredecessorImportTest, AFileThatIsNoPredecessorsDatabaseIsRefusedWithItsCauseAndNothingIsWritten)
{
    const QMap<QString, int> before = tableCounts();
    const auto writeText = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("це не база даних\n");
    };
    // A database of an on-disk structure this engine does not read: the header's structure
    // version (bytes 18-19) of the old layout's file set to another.
    const auto writeOldStructure = [this](const QByteArray& version) {
        return [this, version](const QString& path) {
            ASSERT_TRUE(QFile::copy(oldPath, path));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.seek(18);
            f.write(version);
        };
    };
    const struct {
        const char* name;
        std::function<void(const QString&)> make;
        QString says;
        bool advisesGbak;
    } cases[] = {
        {"text.gdb", writeText, QStringLiteral("не є базою даних програми \"Ведарій Zuv 4\""), false},
        {"text.gbk", writeText, QStringLiteral("Резервну копію «text.gbk» не вдалося відновити"), false},
        {"folder.gdb", [](const QString& path) { QDir().mkpath(path); }, QStringLiteral("це не файл"), false},
        // This program's own database.
        {"vedarii.gdb", [](const QString& path) { ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), path)); },
         QStringLiteral("не є базою даних програми \"Ведарій Zuv 4\", нічого не імпортовано: у ньому немає таблиць "
                        "FIRM_BNK"),
         false},
        {"old-structure.gdb", writeOldStructure(QByteArray("\x0a\x00", 2)),
         QStringLiteral("база даних старої версії InterBase або Firebird"), true},
        // Of Firebird 4 (its structure 13, flagged as Firebird's), which no backup of the old gbak can help.
        {"newer-structure.gdb", writeOldStructure(QByteArray("\x0d\x80", 2)),
         QStringLiteral("база даних новішої версії Firebird (структура ODS 13), ніж та, яку відкриває ця програма "
                        "(Firebird 3, ODS 12)"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        c.make(path);
        nextFile = path;
        shown.clear();
        shownButtons.clear();
        clickImport();
        refresh();
        ASSERT_EQ(shown.size(), 2) << shown.join(u'\n').toStdString();
        EXPECT_TRUE(shown.at(1).contains(QString::fromLatin1(c.name))) << shown.at(1).toStdString();
        EXPECT_TRUE(shown.at(1).contains(QStringLiteral("нічого не імпортовано"))) << shown.at(1).toStdString();
        EXPECT_TRUE(shown.at(1).contains(c.says)) << shown.at(1).toStdString();
        // The engine's own words are no cause the user can act on, and the file is no old version.
        EXPECT_FALSE(shown.at(1).contains(QStringLiteral("Dynamic SQL Error"))) << shown.at(1).toStdString();
        EXPECT_EQ(shown.at(1).contains(QStringLiteral("gbak -b")), c.advisesGbak) << shown.at(1).toStdString();
        EXPECT_EQ(shownButtons.at(1), core::MsgButtons(core::mbOK));
        EXPECT_EQ(tableCounts(), before);
    }
}

// The child process of the test below: runs the documents import of the parent's files and
// stops for good in the acts' step, where the parent kills it.
TEST_F(PredecessorImportTest, ChildRunThatIsKilled)
{
    const QString target = qEnvironmentVariable("VEDARII_PREDECESSOR_CHILD_DB");
    if (target.isEmpty()) GTEST_SKIP() << "run by KillingTheRunLeavesEveryTableAsItWas";
    const QString flag = qEnvironmentVariable("VEDARII_PREDECESSOR_CHILD_FLAG");
    // The parent's temporary folder, as a program started again on the computer has it.
    platform::SetTempRoot(qEnvironmentVariable("VEDARII_PREDECESSOR_CHILD_TEMP"));
    td1->CloseConnection();
    db::ConnectParams p;
    p.database = target;
    td1->OpenConnection(p);
    PredecessorImport::SetStepHook([flag](int step) {
        if (step != 20) return;
        QFile f(flag);
        f.open(QIODevice::WriteOnly);
        f.close();
        for (;;) QThread::sleep(1);
    });
    form->ImportPredecessorData(qEnvironmentVariable("VEDARII_PREDECESSOR_CHILD_OLD"));
    ADD_FAILURE() << "the run went past its stop";
}

TEST_F(PredecessorImportTest, KillingTheRunLeavesEveryTableAsItWasAndTheTriggersActive)
{
    const QMap<QString, int> before = tableCounts();
    // A folder of that name this program did not make (no mark of a run): never removed.
    const QString foreign = platform::UserTempFolder() + QStringLiteral("/predecessor-чуже");
    ASSERT_TRUE(QDir().mkpath(foreign));
    ASSERT_TRUE(QFile(foreign + QStringLiteral("/ved.gdb")).open(QIODevice::WriteOnly));
    const QStringList copiesBefore = privateCopies();
    const QString flag = dir.filePath(QStringLiteral("stopped"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEDARII_PREDECESSOR_CHILD_DB"), dbPath);
    env.insert(QStringLiteral("VEDARII_PREDECESSOR_CHILD_OLD"), oldPath);
    env.insert(QStringLiteral("VEDARII_PREDECESSOR_CHILD_FLAG"), flag);
    env.insert(QStringLiteral("VEDARII_PREDECESSOR_CHILD_TEMP"), platform::TempRoot());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PredecessorImportTest.ChildRunThatIsKilled")});
    ASSERT_TRUE(child.waitForStarted());
    // The child has copied the directories and the first documents when it reaches the acts.
    for (int i = 0; i < 1200 && !QFile::exists(flag) && child.state() == QProcess::Running; ++i) QThread::msleep(100);
    ASSERT_TRUE(QFile::exists(flag)) << "the child did not reach the acts' step";
    // The copy of a run that lives is not taken from it by a start meanwhile.
    const QStringList copiesDuring = privateCopies();
    ASSERT_EQ(copiesDuring.size(), copiesBefore.size() + 1) << copiesDuring.join(u' ').toStdString();
    EXPECT_EQ(PredecessorImport::RemoveEndedRunsCopies(), 0);
    EXPECT_EQ(privateCopies(), copiesDuring);
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(60000));
    refresh();
    EXPECT_EQ(tableCounts(), before);
    EXPECT_EQ(inactiveTriggers(), QStringList());

    // The killed run left its copy of the user's database; the next start removes it, and
    // only it, and tells that nothing else of the run is left.
    EXPECT_EQ(privateCopies(), copiesDuring);
    shown.clear();
    PredecessorImport::TellOfEndedRuns();
    EXPECT_EQ(privateCopies(), copiesBefore);
    ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
    EXPECT_EQ(shown.at(0), QStringLiteral("Імпорт бази програми \"Ведарій Zuv 4\" минулого разу не завершився (програму "
                                          "було закрито під час імпорту). Від нього нічого не залишилось: у базі не "
                                          "записано нічого з його даних, а його тимчасову копію старої бази видалено. "
                                          "Імпорт можна виконати знову."));
    // A start after that has nothing to tell.
    PredecessorImport::TellOfEndedRuns();
    EXPECT_EQ(shown.size(), 1);
    EXPECT_TRUE(QFile::exists(foreign + QStringLiteral("/ved.gdb")));
    QDir(foreign).removeRecursively();
}

TEST_F(PredecessorImportTest, AnotherUsersGoodsLineHasItsStockCountedWhileARunCopies)
{
    // A goods item of the period with a waybill of its own, made before the run.
    td1->RunWrite([&] {
        td1->Database().executeImmediate(
            td1->WriteTransaction(),
            QStringLiteral("insert into TOVAR (TV_KEY_ID, TV_SNAME, TV_PERIOD_ID, TV_MF_ID, TV_IS_DELETED) values "
                           "(900001, 'Свій товар', 1, 0, 0)"));
        td1->Database().executeImmediate(
            td1->WriteTransaction(),
            QStringLiteral("insert into RASHOD (R_KEY_ID, R_NUMBER, R_DDATE, R_MF_ID, R_ACTIVE, R_IS_DELETED, "
                           "R_IS_TEMPLATE) values (900002, 'Свій', current_timestamp, 101, -1, 0, 0)"));
    });
    QString stock;
    PredecessorImport::SetStepHook([&](int step) {
        if (step != 20) return;
        db::Database other;
        db::ConnectParams p;
        p.database = dbPath;
        other.setParams(p);
        other.open();
        {
            db::Transaction tr(other, db::Transaction::writeParams());
            tr.start();
            other.executeImmediate(tr, QStringLiteral("insert into DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, "
                                                      "TT_TOVAR_ID, TT_SNAME, TT_NUMBER) values (900003, 'RASHOD', "
                                                      "900002, 900001, 'Свій товар', 4)"));
            tr.commit();
        }
        db::Transaction read(other, db::Transaction::readParams());
        read.start();
        db::Query q(other, read);
        q.setSql(QStringLiteral("select TV_SKLAD_NUMBER from TOVAR where TV_KEY_ID = 900001"));
        q.open();
        stock = q.field(0).isNull() ? QStringLiteral("null") : q.field(0).asString();
        q.close();
        read.commit();
        other.close();
    });
    clickImport();
    refresh();
    EXPECT_EQ(stock, QStringLiteral("-4"));
    EXPECT_EQ(count("select count(*) from DOG"), 2);
}

// The tables a run writes.
const QStringList kWrittenTables = {"GRP",  "TOVAR",  "FIRM",   "FIRM_CONTACT", "FIRM_BANK", "FIRM_HIS", "TBL_GRP",
                                    "MY_FIRM", "MY_FIRM_BANK", "DOG", "DOC_TOVAR", "SCHET", "NALOG", "ACT", "RASHOD",
                                    "NALOGIN", "PDRAFT", "VYPISKA", "TBL_SLAVE", "DOC_NUM"};

TEST_F(PredecessorImportTest, PaidDocumentsComeInPaidAndNoColumnIsLeftWithoutItsDefault)
{
    // An invoice of 4 464,37 with 600,00 paid by a statement; the old statements know no active flag.
    addOldRows({"INSERT INTO SCHET VALUES (210, '2020-02-03 00:00:00', 'Р-7', 4464.37, 1, 10, 2, NULL, '26001', 'UAH', "
                "NULL, NULL, NULL)",
                "INSERT INTO VYPISKA VALUES (710, '2020-02-10 00:00:00', 'ВП-7', 600.00, 10, 2, NULL, 210, '26001', "
                "'UAH', NULL)"});
    // Every column of the tables written that has a default: how many rows hold null there, and
    // every column of the editor's name: how many rows another name.
    QStringList defaulted, editors;
    for (const QString& row :
         column("select trim(rf.RDB$RELATION_NAME), trim(rf.RDB$FIELD_NAME), iif(coalesce(rf.RDB$DEFAULT_SOURCE, "
                "f.RDB$DEFAULT_SOURCE) is null, 0, 1) from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME "
                "= rf.RDB$FIELD_SOURCE order by 1, 2")) {
        const QStringList cells = row.split(u'|');
        if (!kWrittenTables.contains(cells.at(0))) continue;
        if (cells.at(2) == QLatin1String("1")) defaulted << cells.at(0) + u'.' + cells.at(1);
        if (cells.at(1).endsWith(QLatin1String("_USERNAME"))) editors << cells.at(0) + u'.' + cells.at(1);
    }
    ASSERT_TRUE(defaulted.contains(QStringLiteral("VYPISKA.V_ACTIVE")));
    ASSERT_TRUE(editors.contains(QStringLiteral("FIRM.F_USERNAME")) && editors.contains(QStringLiteral("SCHET.S_USERNAME")))
        << editors.join(u' ').toStdString();
    const auto nulls = [&] {
        QMap<QString, int> out;
        for (const QString& c : defaulted)
            out.insert(c, count(QStringLiteral("select count(*) from %1 where %2 is null").arg(c.section(u'.', 0, 0),
                                                                                               c.section(u'.', 1))));
        return out;
    };
    const auto others = [&] {
        QMap<QString, int> out;
        for (const QString& c : editors)
            out.insert(c, count(QStringLiteral("select count(*) from %1 where %2 is distinct from 'Оксана Коваль'")
                                    .arg(c.section(u'.', 0, 0), c.section(u'.', 1))));
        return out;
    };
    const QMap<QString, int> nullsBefore = nulls(), othersBefore = others();
    const QMap<QString, int> before = tableCounts();
    // Not even the recomputation offered after the run is needed for the payments.
    answers.insert(QStringLiteral("Перерахувати склад"), core::mrNo);
    clickImport();
    refresh();
    ASSERT_TRUE(shown.value(1).startsWith(QStringLiteral("Імпорт виконаний успішно."))) << shown.join(u'\n').toStdString();

    // The invoice owes what is not paid, to the kopeck; so do the contract and the first invoice.
    EXPECT_EQ(column("select S_NUMBER, cast(S_TOTAL_PAID as numeric(18, 2)), cast(S_TOTAL_DEBT as numeric(18, 2)), "
                     "S_PAID from SCHET order by 1"),
              QStringList({"Р-1|300|300|0", "Р-7|600|3864.37|0"}));
    EXPECT_EQ(column("select D_NUMBER, cast(D_TOTAL_PAID as numeric(18, 2)), cast(D_TOTAL_DEBT as numeric(18, 2)) "
                     "from DOG order by 1"),
              QStringList({"Д-1|300|900", "Д-2|0|600"}));
    EXPECT_EQ(column("select V_NUMBER, V_ACTIVE, V_IS_DELETED from VYPISKA order by 1"),
              QStringList({"ВП-1|-1|0", "ВП-7|-1|0"}));

    // Each table written got rows, none of them with a column of a default left null, each with
    // the importing user's name.
    const QMap<QString, int> after = tableCounts();
    for (const QString& table : kWrittenTables) EXPECT_GT(after.value(table), before.value(table)) << table.toStdString();
    EXPECT_EQ(nulls(), nullsBefore);
    EXPECT_EQ(others(), othersBefore);
    testsupport::KeepTestOutput(oldPath, QStringLiteral("predecessor-paid-old.gdb"));
}

TEST_F(PredecessorImportTest, DamagedRowsAreLeftOutAndNamedAfterTheRunAndTheRestComesIn)
{
    const testsupport::HomeScope home({QStringLiteral("Desktop")});
    addOldRows({
        // Two firms of one key: which of them the account and the contract of key 3 mean cannot be told.
        "INSERT INTO FIRM VALUES (3, 'Гамма', NULL, '33300033', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
        "INSERT INTO FIRM VALUES (3, 'Дельта', NULL, '44400044', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
        "INSERT INTO FIRM_BNK VALUES (4, 3, 'гамма', 'G1', 'Банк 1', '300001', 'UAH')",
        "INSERT INTO DOG VALUES (102, '2020-02-01 00:00:00', 'Д-3', 100, 100, 0, 1, NULL, NULL, 10, 3, NULL, NULL, "
        "NULL, NULL, NULL, NULL, NULL)",
        // Nameless firm and goods, an account of a firm that is not there.
        "INSERT INTO FIRM VALUES (4, NULL, 'Без назви', '55500055', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
        "INSERT INTO FIRM VALUES (6, '   ', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
        "INSERT INTO TOVAR VALUES (5, '', 'Товар без назви', 'шт', 1, NULL, NULL, NULL, 1)",
        "INSERT INTO FIRM_BNK VALUES (5, 77, 'нічий', 'X1', 'Банк 1', '300001', 'UAH')",
        // Two invoices of one key with their lines, a line of no invoice, a line of no waybill.
        "INSERT INTO SCHET VALUES (220, '2020-02-05 00:00:00', 'Р-20', 1170.49, 1, 10, 1, NULL, NULL, NULL, NULL, "
        "NULL, NULL)",
        "INSERT INTO SCHET VALUES (220, '2020-02-06 00:00:00', 'Р-21', 1834.27, 1, 10, 2, NULL, NULL, NULL, NULL, "
        "NULL, NULL)",
        "INSERT INTO SCHET_T VALUES (2200, 220, 'Молоток', 'Молоток слюсарний', 1, 1170.49, 1170.49)",
        "INSERT INTO SCHET_T VALUES (2201, 220, 'Цвях', NULL, 10, 100.00, 1000.00)",
        "INSERT INTO SCHET_T VALUES (2999, 999, 'Фарба', 'Фарба біла', 1, 90, 90)",
        "INSERT INTO RASHOD_T VALUES (4999, 888, 'Цвях', NULL, 1, 40, 40)",
        // Dates of the old program's empty date and of a slip, an invoice of no counterparty.
        "INSERT INTO SCHET VALUES (230, '1899-12-30 00:00:00', 'Р-30', 10, 1, 10, 1, NULL, NULL, NULL, NULL, NULL, "
        "NULL)",
        "INSERT INTO SCHET VALUES (231, '2999-01-01 00:00:00', 'Р-31', 10, 1, 10, 1, NULL, NULL, NULL, NULL, NULL, "
        "NULL)",
        "INSERT INTO SCHET VALUES (232, '2020-02-07 00:00:00', 'Р-32', 10, 1, 10, NULL, NULL, NULL, NULL, NULL, NULL, "
        "NULL)",
        // An invoice under a contract that is not there, a payment of an invoice that is not copied:
        // the documents come in without the link.
        "INSERT INTO SCHET VALUES (233, '2020-02-08 00:00:00', 'Р-33', 10, 1, 10, 1, 555, NULL, NULL, NULL, NULL, NULL)",
        "INSERT INTO VYPISKA VALUES (720, '2020-02-09 00:00:00', 'ВП-20', 500, 10, 1, NULL, 220, NULL, NULL, NULL)",
    });
    clickImport();
    refresh();
    ASSERT_GE(shown.size(), 2);
    const QString told = shown.at(1);
    EXPECT_TRUE(told.startsWith(QStringLiteral("Імпорт виконано, окрім записів, названих нижче."))) << told.toStdString();
    const QString report = told.mid(told.indexOf(QStringLiteral("Не імпортовано")));
    EXPECT_EQ(report.split(QStringLiteral("\r\n")),
              QStringList({
                  "Не імпортовано 17 записів старої бази, їх можна ввести вручну:",
                  "Товари — 1:",
                  "    ключ 5 (без назви): немає назви",
                  "Фірми — 4:",
                  "    ключ 3 «Гамма»: ключ повторюється: у старій базі з ним 2 записи",
                  "    ключ 3 «Дельта»: ключ повторюється: у старій базі з ним 2 записи",
                  "    ключ 4 (без назви): немає назви",
                  "    ключ 6 (без назви): немає назви",
                  "Банківські рахунки фірм — 2:",
                  "    ключ 4 «G1»: фірму з ключем 3 не імпортовано",
                  "    ключ 5 «X1»: немає фірми з ключем 77",
                  "Договори — 1:",
                  "    ключ 102 «Д-3» від 01.02.2020: фірму з ключем 3 не імпортовано",
                  "Рахунки — 5:",
                  "    ключ 220 «Р-20» від 05.02.2020: ключ повторюється: у старій базі з ним 2 записи",
                  "    ключ 220 «Р-21» від 06.02.2020: ключ повторюється: у старій базі з ним 2 записи",
                  "    ключ 230 «Р-30» від 30.12.1899: дата документа 30.12.1899 поза 1991–2099 роками",
                  "    ключ 231 «Р-31» від 01.01.2999: дата документа 01.01.2999 поза 1991–2099 роками",
                  "    ключ 232 «Р-32» від 07.02.2020: не вказано фірму",
                  "Рядки рахунків — 3:",
                  "    ключ 2200 «Молоток»: рахунок з ключем 220 не імпортовано",
                  "    ключ 2201 «Цвях»: рахунок з ключем 220 не імпортовано",
                  "    ключ 2999 «Фарба»: немає рахунку з ключем 999",
                  "Рядки видаткових накладних — 1:",
                  "    ключ 4999 «Цвях»: немає видаткової накладної з ключем 888",
                  // The documents that came in without a link are no rows to enter again: the
                  // statement paying the invoice of a repeated key came in, without its link.
                  "",
                  "Імпортовано не повністю 2 записи старої бази — вводити їх знову не треба, доповніть їх вручну:",
                  "Рахунки — 1:",
                  "    ключ 233 «Р-33» від 08.02.2020: немає договору з ключем 555 — зв'язок з ним не записано",
                  "Банківські виписки — 1:",
                  "    ключ 720 «ВП-20» від 09.02.2020: рахунок з ключем 220 не імпортовано — зв'язок з ним не записано",
              }))
        << report.toStdString();
    EXPECT_EQ(shownButtons.value(1), core::MsgButtons(core::mbOK));

    // Nothing of them is written; the rest came in whole.
    EXPECT_EQ(count("select count(*) from FIRM where F_SNAME in ('Гамма', 'Дельта') or F_LNAME = 'Без назви' or "
                    "F_B_CODE in ('33300033', '44400044', '55500055') or trim(coalesce(F_SNAME, '')) = ''"),
              0);
    EXPECT_EQ(count("select count(*) from TOVAR where trim(coalesce(TV_SNAME, '')) = ''"), 0);
    EXPECT_EQ(count("select count(*) from FIRM_BANK where FB_ACCOUNT in ('G1', 'X1')"), 0);
    EXPECT_EQ(count("select count(*) from SCHET where S_NUMBER in ('Р-20', 'Р-21', 'Р-30', 'Р-31', 'Р-32')"), 0);
    EXPECT_EQ(count("select count(*) from DOG where D_NUMBER = 'Д-3'"), 0);
    EXPECT_EQ(count("select count(*) from DOC_TOVAR t where t.TT_DOC_ID is null or not exists (select 1 from SCHET s "
                    "where s.S_KEY_ID = t.TT_DOC_ID) and t.TT_DOC_TABLE = 'SCHET'"),
              0);
    EXPECT_EQ(column("select F_SNAME from FIRM where F_SNAME in ('Альфа', 'Бета') order by 1"),
              QStringList({"Альфа", "Бета"}));
    EXPECT_EQ(column("select s.S_NUMBER, count(t.TT_KEY_ID), sum(t.TT_TOTAL) from SCHET s join DOC_TOVAR t on "
                     "t.TT_DOC_ID = s.S_KEY_ID and t.TT_DOC_TABLE = 'SCHET' group by 1"),
              QStringList({"Р-1|1|120"}));
    EXPECT_EQ(count("select count(*) from DOG"), 2);
    EXPECT_EQ(column("select V_NUMBER, (select count(*) from TBL_SLAVE where TS_SLAVE_TABLE = 'VYPISKA' and "
                     "TS_SLAVE_ID = V_KEY_ID) from VYPISKA order by 1"),
              QStringList({"ВП-1|2", "ВП-20|0"}));
    EXPECT_EQ(column("select S_NUMBER, (select count(*) from TBL_SLAVE where TS_SLAVE_TABLE = 'SCHET' and "
                     "TS_SLAVE_ID = S_KEY_ID) from SCHET order by 1"),
              QStringList({"Р-1|1", "Р-33|0"}));
    EXPECT_TRUE(TVedApplication::Terminated());
}

TEST_F(PredecessorImportTest, RowsOfNoAmountOrOfAControlCharacterAreLeftOutNamedOnceAndTheListIsKeptInAFile)
{
    // The user's home, where the list of the rows left out is kept (on the desktop).
    const testsupport::HomeScope home({QStringLiteral("Desktop")});
    const QString c1 = QString(QChar(1)), c2 = QString(QChar(2));
    const QString memo = QStringLiteral("перший рядок\r\n\tдругий рядок");
    const QString history = QStringLiteral("Текст\tз табуляцією\r\nі рядками");
    addOldRows({
        // Control characters in a firm's name, in a contact, in a memo (besides its tabs and
        // line ends, which a memo keeps), in an invoice's number.
        "INSERT INTO FIRM VALUES (8, 'Контр" + c1 + "оль\tфірма\nрядок2', NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
        "NULL, NULL, NULL)",
        "INSERT INTO FIRM VALUES (9, 'Епсилон', NULL, NULL, NULL, 'Ім" + c1 + "я', '222', NULL, NULL, NULL, NULL, NULL)",
        "INSERT INTO FIRM VALUES (10, 'Зета', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '" + memo + "', NULL)",
        "INSERT INTO FIRM_HIS VALUES (2, 10, '2020-03-02 10:00:00', 'Лист', '" + history + "')",
        "INSERT INTO FIRM VALUES (11, 'Ета', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'a" + c2 + "b', NULL)",
        "INSERT INTO SCHET VALUES (241, '2020-02-11 00:00:00', 'Р-9106" + c1 + "', 100, 1, 10, 1, NULL, NULL, NULL, "
        "NULL, NULL, NULL)",
        // Documents of no amount, with a line.
        "INSERT INTO SCHET VALUES (240, '2020-02-10 00:00:00', 'Р-40', NULL, 1, 10, 1, NULL, NULL, NULL, NULL, NULL, "
        "NULL)",
        "INSERT INTO SCHET_T VALUES (2400, 240, 'Цвях', NULL, 10, 40, 400)",
        "INSERT INTO VYPISKA VALUES (730, '2020-02-12 00:00:00', 'ВП-30', NULL, 10, 1, NULL, 200, NULL, NULL, NULL)",
        "INSERT INTO RASHOD VALUES (410, '2020-02-13 00:00:00', 'В-10', NULL, NULL, NULL, NULL, NULL, 0, 20, 0, '20', "
        "NULL, NULL, 1, 10, 1, 1, NULL, NULL, NULL, NULL)",
        "INSERT INTO RASHOD VALUES (411, '2020-02-14 00:00:00', 'В-11', NULL, NULL, NULL, NULL, NULL, 0, 20, 0, '20', "
        "NULL, NULL, 1, 10, 1, 2, NULL, NULL, NULL, NULL)",
        // A statement of no firm whose invoice is not there either: told once, by the first reason; a
        // tax invoice whose contract and invoice are not there comes in, told once without both.
        "INSERT INTO VYPISKA VALUES (731, '2020-02-15 00:00:00', 'ВП-31', 50, 10, 77, 100, 1187, NULL, NULL, NULL)",
        "INSERT INTO NALOG VALUES (310, '2020-02-16 00:00:00', 'ПН-10', 10, 1, 10, 1, 555, 999, NULL, NULL)",
    });
    clickImport();
    refresh();
    ASSERT_GE(shown.size(), 2);
    const QString told = shown.at(1);
    const QString control = QStringLiteral("(символ з кодом 1)");
    const QString refusedText = QStringLiteral("містить керуючий символ з кодом %1, якого текст поля не може містити");
    const QString firm8 = QStringLiteral("Контр") + control + QStringLiteral("оль(табуляція)фірма(кінець рядка)рядок2");
    const QStringList expected = {
        "Не імпортовано 10 записів старої бази, їх можна ввести вручну:",
        "Фірми — 2:",
        "    ключ 8 «" + firm8 + "»: значення «" + firm8 + "» (поле F_SNAME) " + refusedText.arg(1),
        "    ключ 11 «Ета»: значення «a(символ з кодом 2)b» (поле F_NOTES) " + refusedText.arg(2),
        "Контактні особи фірм — 1:",
        "    ключ 9 «Ім" + control + "я»: значення «Ім" + control + "я» (поле F_CONTACT1) " + refusedText.arg(1),
        "Рахунки — 2:",
        "    ключ 241 «Р-9106" + control + "» від 11.02.2020: значення «Р-9106" + control + "» (поле S_NUMBER) " +
            refusedText.arg(1),
        "    ключ 240 «Р-40» від 10.02.2020: немає суми документа",
        "Рядки рахунків — 1:",
        "    ключ 2400 «Цвях»: рахунок з ключем 240 не імпортовано",
        "Акти — 1:",
        "    ключ 411 «В-11» від 14.02.2020: немає суми документа",
        "Видаткові накладні — 1:",
        "    ключ 410 «В-10» від 13.02.2020: немає суми документа",
        "Банківські виписки — 2:",
        "    ключ 730 «ВП-30» від 12.02.2020: немає суми документа",
        "    ключ 731 «ВП-31» від 15.02.2020: немає фірми з ключем 77",
        "",
        "Імпортовано не повністю 1 запис старої бази — вводити їх знову не треба, доповніть їх вручну:",
        "Податкові накладні — 1:",
        "    ключ 310 «ПН-10» від 16.02.2020: немає договору з ключем 555 — зв'язок з ним не записано; немає рахунку з "
        "ключем 999 — зв'язок з ним не записано",
    };
    const QString report = told.mid(told.indexOf(QStringLiteral("Не імпортовано")));
    EXPECT_EQ(report.split(QStringLiteral("\r\n")), expected) << report.toStdString();

    // None of them is written, nor a control character anywhere; the memos keep their lines and tabs.
    EXPECT_EQ(count("select count(*) from FIRM where F_SNAME starting with 'Контр' or F_SNAME = 'Ета'"), 0);
    EXPECT_EQ(column("select fc.FC_CONTACT from FIRM_CONTACT fc join FIRM f on f.F_KEY_ID = fc.FC_F_ID where "
                     "f.F_SNAME = 'Епсилон'"),
              QStringList());
    EXPECT_EQ(count("select count(*) from FIRM where F_SNAME = 'Епсилон'"), 1);
    EXPECT_EQ(count("select count(*) from SCHET where S_NUMBER starting with 'Р-9106' or S_NUMBER = 'Р-40' or "
                    "S_TOTAL is null"),
              0);
    EXPECT_EQ(count("select count(*) from VYPISKA where V_NUMBER in ('ВП-30', 'ВП-31') or V_TOTAL is null"), 0);
    EXPECT_EQ(count("select count(*) from RASHOD where R_TOTAL is null"), 0);
    EXPECT_EQ(count("select count(*) from ACT where A_TOTAL is null"), 0);
    EXPECT_EQ(value("select F_NOTES from FIRM where F_SNAME = 'Зета'"), memo);
    EXPECT_EQ(value("select h.FH_TEXT from FIRM_HIS h join FIRM f on f.F_KEY_ID = h.FH_F_ID where f.F_SNAME = 'Зета'"),
              history);
    EXPECT_EQ(column("select n.N_NUMBER, (select count(*) from TBL_SLAVE s where s.TS_SLAVE_TABLE = 'NALOG' and "
                     "s.TS_SLAVE_ID = n.N_KEY_ID) from NALOG n where n.N_NUMBER = 'ПН-10'"),
              QStringList({"ПН-10|0"}));

    // The list is kept on the user's desktop, the file named in the message, for the user to
    // enter the rows after the program has ended.
    const QStringList kept = QDir(home.filePath(QStringLiteral("Desktop"))).entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
    const QString file = home.filePath(QStringLiteral("Desktop/") + kept.first());
    EXPECT_TRUE(kept.first().startsWith(QStringLiteral("Імпорт ved.gdb "))) << kept.first().toStdString();
    EXPECT_TRUE(kept.first().endsWith(QStringLiteral(" — пропущені записи.txt"))) << kept.first().toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("Їх список збережено у файлі «%1».").arg(file))) << told.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.value(0), QStringLiteral("Імпорт бази програми \"Ведарій Zuv 4\" з файлу «%1», ").arg(oldPath) +
                                  lines.value(0).section(QStringLiteral(", "), -2, -2) +
                                  QStringLiteral(", користувач Оксана Коваль."));
    const QString inFile = QString::fromUtf8(bytes.mid(3));
    EXPECT_TRUE(inFile.contains(QStringLiteral("TOVAR.TV_SNAME — 1"))) << inFile.toStdString();
    EXPECT_EQ(inFile.mid(inFile.indexOf(QStringLiteral("Не імпортовано"))).split(QStringLiteral("\r\n")),
              expected + QStringList({QString()}));
    testsupport::KeepTestOutput(file, QStringLiteral("predecessor-left-out.txt"));
}

// An old invoice at 20 % holds lines at 20 %, 7 % and 0 %: each line keeps the rate its sums were
// worked out at (a rate of its own where it is not its invoice's), so that the invoice opens in
// its editor with the sums it was stored with, and a save changes neither them nor its debt.
TEST_F(PredecessorImportTest, AnInvoiceOfLinesAtSeveralRatesOpensAndSavesWithItsOwnSums)
{
    // The invoices of the old database as they were kept with their rate.
    addOldRows({"ALTER TABLE SCHET ADD S_VAT_VAL DOUBLE PRECISION", "ALTER TABLE SCHET ADD S_VAT_RATE VARCHAR(20)",
                "ALTER TABLE SCHET ADD S_DATE_EX TIMESTAMP"});
    addOldRows({
        "INSERT INTO SCHET (S_KEY_ID, S_DDATE, S_NUMBER, S_TOTAL, S_ACTIVE, S_MY_COMP, S_COMP_ID, S_VAT_VAL, "
        "S_VAT_RATE, S_DATE_EX) VALUES (250, '2020-02-20 00:00:00', 'Р-1022', 1386.47, 1, 10, 1, 20, '20', "
        "'2020-02-25 00:00:00')",
        "INSERT INTO SCHET_T VALUES (2500, 250, 'Молоток', 'Молоток слюсарний', 10, 100, 1200)",
        "INSERT INTO SCHET_T VALUES (2501, 250, 'Цвях', NULL, 3, 33.33, 106.99)",
        "INSERT INTO SCHET_T VALUES (2502, 250, 'Фарба', 'Фарба біла', 2, 39.74, 79.48)",
        "INSERT INTO VYPISKA VALUES (750, '2020-02-21 00:00:00', 'ВП-50', 1000, 10, 1, NULL, 250, NULL, NULL, NULL)",
    });
    clickImport();
    refresh();
    ASSERT_TRUE(shown.value(1).startsWith(QStringLiteral("Імпорт виконаний успішно."))) << shown.join(u'\n').toStdString();
    const int key = count("select S_KEY_ID from SCHET where S_NUMBER = 'Р-1022'");
    ASSERT_GT(key, 0);
    const QString lines = QStringLiteral("select TT_SNAME, TT_LOCAL_TAXES, coalesce(TT_VAT_VAL, -1), "
                                         "coalesce(TT_VAT_RATE, '-'), cast(TT_TOTAL as numeric(18, 2)) from DOC_TOVAR "
                                         "where TT_DOC_TABLE = 'SCHET' and TT_DOC_ID = %1 order by TT_KEY_ID")
                              .arg(key);
    const QStringList stored = {"Молоток|0|-1|-|1200", "Цвях|-1|7|+|106.99", "Фарба|-1|0|01|79.48"};
    EXPECT_EQ(column(lines), stored);
    const QString sums = QStringLiteral("select cast(S_TOTAL as numeric(18, 2)), cast(S_TOTAL_PAID as numeric(18, 2)), "
                                        "cast(S_TOTAL_DEBT as numeric(18, 2)) from SCHET where S_KEY_ID = %1")
                             .arg(key);
    ASSERT_EQ(column(sums), QStringList{"1386.47|1000|386.47"});

    // A print template of the imported own firm, which the user picks: an imported document has none.
    const int ownFirm = count("select S_MF_ID from SCHET where S_NUMBER = 'Р-1022'");
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("SHABLON"),
                          {QStringLiteral("SH_KEY_ID"), QStringLiteral("SH_MF_ID"), QStringLiteral("SH_PERIOD_ID"),
                           QStringLiteral("SH_KIND"), QStringLiteral("SH_NAME"), QStringLiteral("SH_FILENAME"),
                           QStringLiteral("SH_IS_DEF"), QStringLiteral("SH_IS_DELETED")},
                          {9001, ownFirm, 1, QStringLiteral("Рахунки"), QStringLiteral("Рахунок"),
                           QStringLiteral("schet.ods"), 0, 0},
                          false);
    });
    refresh();
    // Opened in its editor, as the list opens it, then saved.
    framework::RegisterPickers();
    framework::RegisterFrameworkWindows();
    directories::RegisterDirectories();
    sales::RegisterSalesDocuments();
    {
        sales::TSchetForm editor;
        editor.OpenDocument(nullptr, key, settings);
        editor.show();
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(editor.Header()->asFloat(QStringLiteral("S_TOTAL")), 1386.47);
        const auto* total = editor.findChild<QLineEdit*>(QStringLiteral("TotalDBE"));
        ASSERT_NE(total, nullptr);
        EXPECT_EQ(QString(total->text()).remove(u' ').remove(QChar(0xa0)).replace(u',', u'.'), QStringLiteral("1386.47"))
            << total->text().toStdString();
        auto* templates = editor.findChild<TDBLookupComboBox*>(QStringLiteral("ShablonDBLookupComboBox"));
        ASSERT_NE(templates, nullptr);
        templates->setCurrentIndex(templates->findData(9001));
        EXPECT_DOUBLE_EQ(editor.Header()->asFloat(QStringLiteral("S_TOTAL")), 1386.47);
        editor.SaveBtnClick();
        EXPECT_EQ(editor.result(), int(QDialog::Accepted)) << shown.join(u'\n').toStdString();
    }
    refresh();
    EXPECT_EQ(column(sums), QStringList{"1386.47|1000|386.47"});
    EXPECT_EQ(column(lines), stored);    testsupport::KeepTestOutput(oldPath, QStringLiteral("predecessor-mixed-rates-old.gdb"));
}

// Goods lines without their price, quantity or sum come in, each told with its document, for
// the user to complete them: their documents' sums are not those of their lines.
TEST_F(PredecessorImportTest, GoodsLinesWithoutTheirPriceQuantityOrSumComeInToldWithTheirDocument)
{
    addOldRows({
        "INSERT INTO SCHET VALUES (251, '2020-02-22 00:00:00', 'Р-1023', 480, 1, 10, 1, NULL, NULL, NULL, NULL, NULL, "
        "NULL)",
        "INSERT INTO SCHET_T VALUES (2510, 251, 'Молоток', NULL, 1, NULL, 120)",
        "INSERT INTO SCHET_T VALUES (2511, 251, 'Цвях', NULL, NULL, 40, 120)",
        "INSERT INTO SCHET_T VALUES (2512, 251, 'Фарба', NULL, 1, 120, NULL)",
        "INSERT INTO SCHET_T VALUES (2513, 251, 'Пензель', NULL, NULL, NULL, NULL)",
        "INSERT INTO DOG_T VALUES (1002, 100, 'Лопата', NULL, 'шт', NULL, 2, 200, 0, 200, NULL)",
    });
    clickImport();
    refresh();
    ASSERT_GE(shown.size(), 2);
    const QString told = shown.at(1);
    EXPECT_TRUE(told.startsWith(QStringLiteral("Імпорт виконано; записи, названі нижче, імпортовано не повністю.")))
        << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("Не імпортовано"))) << told.toStdString();
    EXPECT_EQ(told.mid(told.indexOf(QStringLiteral("Імпортовано не повністю"))).split(QStringLiteral("\r\n")),
              QStringList({
                  "Імпортовано не повністю 5 записів старої бази — вводити їх знову не треба, доповніть їх вручну:",
                  "Рядки договорів — 1:",
                  "    ключ 1002 «Лопата» (договір «Д-1» від 10.01.2020): немає ціни",
                  "Рядки рахунків — 4:",
                  "    ключ 2510 «Молоток» (рахунок «Р-1023» від 22.02.2020): немає ціни",
                  "    ключ 2511 «Цвях» (рахунок «Р-1023» від 22.02.2020): немає кількості",
                  "    ключ 2512 «Фарба» (рахунок «Р-1023» від 22.02.2020): немає суми рядка",
                  "    ключ 2513 «Пензель» (рахунок «Р-1023» від 22.02.2020): немає ціни, кількості і суми рядка",
              }))
        << told.toStdString();
    EXPECT_EQ(column("select t.TT_SNAME from DOC_TOVAR t join SCHET s on s.S_KEY_ID = t.TT_DOC_ID and t.TT_DOC_TABLE "
                     "= 'SCHET' where s.S_NUMBER = 'Р-1023' order by t.TT_KEY_ID"),
              QStringList({"Молоток", "Цвях", "Фарба", "Пензель"}));
}

// An old database of no character set keeps its texts as its program wrote them, in CP866 of a
// DOS program too: its texts are judged as the file readers judge a file's, and read in their
// page (CP866's "Ш", which CP1251 lacks, among them), or, where the database mixes pages,
// refused before anything is written, naming the place and the pages.
TEST_F(PredecessorImportTest, ADatabaseOfNoCharacterSetIsReadInThePageOfItsTextsOrRefusedBeforeWriting)
{
    struct Row {
        const char* sql;
        QVariantList values;
    };
    const QList<Row> rows = {
        {"INSERT INTO MY_FIRM (M_KEY_ID, M_SNAME, M_LNAME) VALUES (:A, :B, :C)", {10, "Наша контора", "ТОВ Наша контора"}},
        {"INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_LNAME) VALUES (:A, :B, :C)", {1, "Альфа-20", "ТОВ Альфа-20"}},
        {"INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_LNAME) VALUES (:A, :B, :C)", {2, "ШКОЛА №5", "Школа №5"}},
        {"INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_UNIT) VALUES (:A, :B, :C)", {1, "Молоток", "шт"}},
        {"INSERT INTO FILES_PR (FILE_KEY_ID, FILE_MY_COMP, FILE_KIND, FILE_NAME) VALUES (:A, :B, :C, :D)",
         {1, 10, "Акт", "Акт приймання"}},
        {"INSERT INTO RASHOD (R_KEY_ID, R_DDATE, R_NUMBER, R_TOTAL, R_ACTIVE, R_MY_COMP, R_COMP_ID, R_SHABLON) VALUES "
         "(:A, :B, :C, :D, :E, :F, :G, :H)",
         {400, QDateTime(QDate(2020, 1, 14), QTime(0, 0)), "А-1", 100, 1, 10, 1, 1}},
        {"INSERT INTO RASHOD_T (RT_KEY_ID, RT_RASHOD, RT_SNAME, RT_NUMBER, RT_PRICE, RT_TOTAL) VALUES (:A, :B, :C, :D, "
         ":E, :F)",
         {4000, 400, "Монтаж", 1, 100, 100}},
    };
    // The old database of no character set, each text given as bytes of a page: the rows' page,
    // or for the second firm its own.
    const auto makeOld = [&](const QString& path, platform::CodePage page, platform::CodePage secondFirm) {
        QFile::remove(path);
        db::Database old;
        testsupport::CreatePredecessorDatabase(old, path, QStringLiteral("NONE"));
        db::Transaction tr(old, db::Transaction::writeParams());
        tr.start();
        for (const Row& r : rows) {
            db::Query q(old, tr);
            q.setSql(QString::fromLatin1(r.sql));
            const bool second = r.values.first() == 2 && QString::fromLatin1(r.sql).contains(QLatin1String("FIRM ("));
            for (int i = 0; i < r.values.size(); ++i) {
                const QVariant& v = r.values.at(i);
                q.setParam(QString(QChar(u'A' + i)), v.typeId() == QMetaType::QString
                                                         ? QVariant(platform::EncodeText(v.toString(), second ? secondFirm : page))
                                                         : v);
            }
            q.exec();
        }
        tr.commit();
        old.close();
    };
    using platform::CodePage;
    const struct {
        const char* name;
        CodePage page, secondFirm;
        QString says;  // in the message after the run, or of the refusal
        bool refused;
    } cases[] = {
        {"dos.gdb", CodePage::Oem, CodePage::Oem, QStringLiteral("Тексти бази записано в кодуванні CP866, у ньому їх і прочитано."),
         false},
        {"windows.gdb", CodePage::Ansi, CodePage::Ansi, QStringLiteral("Імпорт виконаний успішно."), false},
        {"mixed.gdb", CodePage::Oem, CodePage::Ansi,
         QStringLiteral("Файл «mixed.gdb» не прочитано, нічого не імпортовано: тексти бази записано в різних кодуваннях: "
                        "таблиця FIRM, запис з ключем 2, поле F_SNAME — текст у кодуванні CP1251, а решта бази — в "
                        "кодуванні CP866"),
         true},
        {"mostly-windows.gdb", CodePage::Ansi, CodePage::Oem,
         QStringLiteral("Файл «mostly-windows.gdb» не прочитано, нічого не імпортовано: тексти бази записано в різних "
                        "кодуваннях: таблиця FIRM, запис з ключем 2, поле F_SNAME — текст у кодуванні CP866, а решта "
                        "бази — в кодуванні CP1251"),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        makeOld(path, c.page, c.secondFirm);
        const QMap<QString, int> before = tableCounts();
        nextFile = path;
        shown.clear();
        clickImport();
        refresh();
        ASSERT_GE(shown.size(), 2) << shown.join(u'\n').toStdString();
        // (The second database holds what the first did, read alike: its run is asked about first.)
        EXPECT_TRUE(shown.join(u'\n').contains(c.says)) << shown.join(u'\n').toStdString();
        if (c.refused) {
            EXPECT_EQ(tableCounts(), before);
            continue;
        }
        EXPECT_EQ(column("select F_SNAME, F_LNAME from FIRM where F_KEY_ID > (select max(F_KEY_ID) - 2 from FIRM) order "
                         "by F_KEY_ID"),
                  QStringList({"Альфа-20|ТОВ Альфа-20", "ШКОЛА №5|Школа №5"}));
        EXPECT_EQ(value("select max(M_LNAME) from MY_FIRM where M_SNAME = 'Наша контора'"), QStringLiteral("ТОВ Наша контора"));
        // The act is known by its template's kind, read in the page too.
        EXPECT_EQ(column("select A_NUMBER from ACT order by A_KEY_ID desc rows 1"), QStringList{"А-1"});
        EXPECT_EQ(column("select t.TT_SNAME from DOC_TOVAR t where t.TT_DOC_TABLE = 'ACT' order by t.TT_KEY_ID desc rows 1"),
                  QStringList{"Монтаж"});
        TVedApplication::ResetTerminated();
    }
}

TEST_F(PredecessorImportTest, EachKindsCounterContinuesItsOwnOldCounter)
{
    const auto nextNumbers = [&] {
        const int ownFirm = count("select max(M_KEY_ID) from MY_FIRM where M_SNAME = 'Моя фірма'");
        QStringList out;
        for (const char* table : {"DOG", "SCHET", "NALOG", "RASHOD", "ACT", "PDRAFT", "VYPISKA"}) {
            QString number;
            d2->NextDocNumber(QStringLiteral("MY_FIRM"), ownFirm, QString::fromLatin1(table), QString(), QString(), number);
            out << QString::fromLatin1(table) + u'|' + number;
        }
        return out;
    };
    // The old own firm's counters: contracts 5, invoices 7, tax invoices 8, waybills 9, acts
    // 3, payment orders 4, statements 6.
    clickImport();
    refresh();
    ASSERT_EQ(count("select count(*) from MY_FIRM where M_SNAME = 'Моя фірма'"), 1) << shown.join(u'\n').toStdString();
    EXPECT_EQ(nextNumbers(), QStringList({"DOG|Д-6", "SCHET|Р-8", "NALOG|ПН-9", "RASHOD|В-10", "ACT|А-4",
                                          "PDRAFT|П-5", "VYPISKA|ВП-7"}));

    // A database that kept no counter of its acts numbered them with its waybills; a counter
    // of no format numbers with the number alone.
    addOldRows({"ALTER TABLE MY_FIRM DROP M_ST_ACT", "UPDATE MY_FIRM SET M_NF_DOG = NULL, M_NF_PDRAFT = ''"});
    TVedApplication::ResetTerminated();
    clickImport();
    refresh();
    ASSERT_EQ(count("select count(*) from MY_FIRM where M_SNAME = 'Моя фірма'"), 2) << shown.join(u'\n').toStdString();
    EXPECT_EQ(nextNumbers(), QStringList({"DOG|6", "SCHET|Р-8", "NALOG|ПН-9", "RASHOD|В-10", "ACT|А-10", "PDRAFT|5",
                                          "VYPISKA|ВП-7"}));
}

TEST_F(PredecessorImportTest, AnOldDatabaseOfNoIndexIsReadAsManyTimesPerRowWhateverItsSize)
{
    // The copy serves the window's events while it runs, not only when it ends.
    bool served = false, servedBetweenSteps = false;
    PredecessorImport::SetStepHook([&](int step) {
        if (step == 16) QTimer::singleShot(0, [&] { served = true; });
        if (step == 17) servedBetweenSteps = served;
    });
    // Rows of the old database read in one run, per firm: a join of two old tables of no
    // index reads one of them for every row of the other.
    const auto readsPerFirm = [&](int firms) {
        SCOPED_TRACE(firms);
        const QString path = dir.filePath(QStringLiteral("ved-%1.gdb").arg(firms));
        testsupport::MakePredecessorDatabaseOfFirms(path, firms);
        const QMap<QString, int> before = tableCounts();
        PredecessorImport run(settings);
        run.Open(path);
        run.Run(true, path);
        double reads = 0;
        {
            db::Transaction tr(run.OldDatabase(), db::Transaction::readParams());
            tr.start();
            db::Query q(run.OldDatabase(), tr);
            q.setSql(QStringLiteral("select r.MON$RECORD_SEQ_READS + r.MON$RECORD_IDX_READS from MON$ATTACHMENTS a join "
                                    "MON$RECORD_STATS r on r.MON$STAT_ID = a.MON$STAT_ID where a.MON$ATTACHMENT_ID = "
                                    "CURRENT_CONNECTION"));
            q.open();
            reads = q.field(0).asFloat();
            q.close();
            tr.commit();
        }
        run.Close();
        // Every row came in, and the debts with it: paid, part-paid (500,37 of 1 070,00) and
        // overpaid (1 100,01 of 1 000,00).
        EXPECT_EQ(run.LeftOutCount(), 0) << run.LeftOutText().toStdString();
        refresh();
        const QMap<QString, int> after = tableCounts();
        const QMap<QString, int> per = {{"FIRM", 1}, {"SCHET", 3}, {"VYPISKA", 3}, {"DOC_TOVAR", 14}, {"ACT", 1},
                                        {"RASHOD", 1}, {"NALOG", 1}, {"DOG", 1}};
        for (auto it = per.cbegin(); it != per.cend(); ++it)
            EXPECT_EQ(after.value(it.key()) - before.value(it.key()), it.value() * firms) << it.key().toStdString();
        const QString debt = value(QStringLiteral("select sum(S_TOTAL_DEBT) from SCHET where S_KEY_ID > %1")
                                       .arg(count("select coalesce(max(S_KEY_ID), 0) from SCHET") - 3 * firms));
        EXPECT_EQ(QString::number(debt.toDouble(), 'f', 2), QString::number(469.62 * firms, 'f', 2)) << debt.toStdString();
        return reads / firms;
    };
    const double small = readsPerFirm(50), large = readsPerFirm(200);
    EXPECT_TRUE(servedBetweenSteps);
    EXPECT_GT(small, 0);
    EXPECT_LT(large, small * 1.25) << "per firm: " << small << " rows read at 50 firms, " << large << " at 200";
}

TEST_F(PredecessorImportTest, AReadOnlyFileOpenInAnotherProgramIsReadFromAPrivateCopyAndLeftAsItWas)
{
    // Read-only, from a day long past, held by another program.
    ASSERT_TRUE(QFile::setPermissions(oldPath, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QByteArray file = QFile::encodeName(oldPath);
    const utimbuf past{1577872800, 1577872800};  // 01.01.2020
    ASSERT_EQ(::utime(file.constData(), &past), 0);
    const auto md5 = [this] {
        QFile f(oldPath);
        if (!f.open(QIODevice::ReadOnly)) return QByteArray();
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex();
    };
    const auto modified = [&] {
        struct stat st {};
        ::stat(file.constData(), &st);
        return std::pair<qint64, qint64>(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    };
    const QByteArray sumBefore = md5();
    const auto timeBefore = modified();
    const int holder = ::open(file.constData(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    // Any opening for writing, change or change of its state is seen.
    const int watch = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, file.constData(), IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB), 0);

    // While the run reads, the copy lies in the user's own temporary folder, readable by him alone.
    QStringList copiesDuring;
    QFileDevice::Permissions folderMode;
    PredecessorImport::SetStepHook([&](int step) {
        if (step != 3) return;
        copiesDuring = privateCopies();
        folderMode = QFile::permissions(platform::UserTempFolder());
    });
    const QStringList copiesBefore = privateCopies();
    clickImport();
    refresh();
    EXPECT_TRUE(shown.value(1).startsWith(QStringLiteral("Імпорт виконаний успішно."))) << shown.join(u'\n').toStdString();
    EXPECT_EQ(count("select count(*) from DOG"), 2);
    EXPECT_EQ(copiesDuring.size(), copiesBefore.size() + 1);
    EXPECT_EQ(folderMode & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                            QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_EQ(privateCopies(), copiesBefore);

    char events[4096];
    EXPECT_LE(::read(watch, events, sizeof events), 0) << "the user's file was opened for writing or changed";
    ::close(watch);
    ::flock(holder, LOCK_UN);
    ::close(holder);
    EXPECT_EQ(md5(), sumBefore);
    EXPECT_EQ(modified(), timeBefore);
}

TEST_F(PredecessorImportTest, TheSameDatabaseUnderAnotherPathIsAskedAboutAndAnotherOneIsNot)
{
    scope = kDirectories;
    clickImport();
    refresh();
    const QMap<QString, int> once = tableCounts();
    // A copy elsewhere, one worked on since (a firm more), and the database's gbak backup.
    const QString elsewhere = dir.filePath(QStringLiteral("інша тека"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString copy = elsewhere + QStringLiteral("/ved-копія.gdb");
    const QString later = elsewhere + QStringLiteral("/ved-пізніше.gdb");
    const QString backup = elsewhere + QStringLiteral("/ved-архів.gbk");
    ASSERT_TRUE(QFile::copy(oldPath, copy));
    ASSERT_TRUE(QFile::copy(oldPath, later));
    addOldRows({"INSERT INTO FIRM VALUES (7, 'Омега', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"}, later);
    {
        db::ServiceManager services(db::ServiceParams{});
        services.attach();
        services.backup(oldPath, backup);
    }
    for (const QString& path : {copy, later, backup}) {
        SCOPED_TRACE(path.toStdString());
        const QString name = QFileInfo(path).fileName();
        answers.insert(QStringLiteral("Базу «%1» вже імпортовано").arg(name), core::mrNo);
        nextFile = path;
        shown.clear();
        clickImport();
        refresh();
        const QString asked = shown.filter(QStringLiteral("вже імпортовано")).value(0);
        EXPECT_TRUE(asked.startsWith(QStringLiteral("Базу «%1» вже імпортовано").arg(name))) << shown.join(u'\n').toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral(" з файлу «%1»").arg(QDir::toNativeSeparators(oldPath))))
            << asked.toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral("будуть подвоєні"))) << asked.toStdString();
        EXPECT_EQ(tableCounts(), once);
    }

    // A database of other firms and goods is copied without a question.
    const QString other = elsewhere + QStringLiteral("/інша.gdb");
    MakeOldDatabase(other);
    addOldRows({"UPDATE FIRM SET F_SNAME = F_SNAME || ' інша'", "UPDATE TOVAR SET TV_SNAME = 'Інший ' || TV_KEY_ID",
                "UPDATE MY_FIRM SET M_SNAME = 'Інша фірма'"},
               other);
    nextFile = other;
    shown.clear();
    clickImport();
    refresh();
    EXPECT_EQ(shown, QStringList({kAsk, QStringLiteral("Імпорт довідників виконаний успішно.")}));
    EXPECT_EQ(count("select count(*) from FIRM where F_SNAME = 'Альфа інша'"), 1);
}

TEST_F(PredecessorImportTest, AUserWhoMayNotAddToATableIsRefusedBeforeAnythingIsReadOrWritten)
{
    // The group of user 6 may do everything on the tables the import writes but add firms and contracts.
    const QStringList codes = {"GRP",     "TOVAR", "FIRM",    "FIRM_HIS", "MY_FIRM", "DOG",       "SCHET",  "NALOG",
                               "ACT",     "RASHOD", "NALOGIN", "PDRAFT",  "VYPISKA", "DOC_TOVAR", "DOC_NUM"};
    td1->RunWrite([&] {
        auto exec = [&](const QString& sql) { td1->Database().executeImmediate(td1->WriteTransaction(), sql); };
        exec(QStringLiteral("INSERT INTO USERS (U_KEY_ID, U_SNAME, U_LOGIN, U_ADMIN, U_PERIOD_ALL, U_MY_FIRM_ALL) VALUES "
                            "(6, 'Марко', 'Марко', 0, -1, -1)"));
        exec(QStringLiteral("INSERT INTO GRP (G_KEY_ID, G_SNAME, G_MASTER_TABLE, G_PERIOD_ID) VALUES (902, 'Без "
                            "додавання', 'USERS', 0)"));
        QString columns, values;
        for (const QString& rightColumn : core::RightColumns()) {
            QString rights;
            for (const QString& code : codes) {
                const bool denied = rightColumn == QLatin1String("U_INSERT_ACCESS") &&
                                    (code == QLatin1String("FIRM") || code == QLatin1String("DOG"));
                rights += core::RightToken(code, !denied);
            }
            columns += QStringLiteral(", ") + rightColumn;
            values += QStringLiteral(", '") + QString(rights).replace(u'\'', QStringLiteral("''")) + u'\'';
        }
        exec(QStringLiteral("INSERT INTO USERS (U_KEY_ID, U_GRP_ID%1) VALUES (903, 902%2)").arg(columns, values));
        exec(QStringLiteral("INSERT INTO TBL_GRP (TG_MASTER_TABLE, TG_MASTER_ID, TG_GRP_ID) VALUES ('USERS', 6, 902)"));
    });
    td1->LoadUserRights(6);
    settings.setValue(QStringLiteral("U_KEY_ID"), QStringLiteral("6"));
    form = std::make_unique<TImportForm>();
    form->Setup(QStringLiteral("Імпорт (період): 1"), QStringLiteral("Імпорт (період)"), settings);

    const QMap<QString, int> before = tableCounts();
    const QStringList copiesBefore = privateCopies();
    const struct {
        QString scope, refused;
    } cases[] = {
        {kDocuments, QStringLiteral("до таблиць Фірми, Договори.")},
        {kDirectories, QStringLiteral("до таблиці Фірми.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scope.toStdString());
        scope = c.scope;
        bool copied = false;
        PredecessorImport::SetStepHook([&](int) { copied = true; });
        shown.clear();
        shownButtons.clear();
        clickImport();
        refresh();
        EXPECT_EQ(shown, QStringList({kAsk, QStringLiteral("У Вас недостатньо прав додавати записи ") + c.refused +
                                                QStringLiteral("\r\nІмпорт бази програми \"Ведарій Zuv 4\" не "
                                                               "виконано, нічого не записано.")}));
        EXPECT_EQ(shownButtons.value(1), core::MsgButtons(core::mbOK));
        EXPECT_FALSE(copied);
        EXPECT_EQ(privateCopies(), copiesBefore);
        EXPECT_EQ(tableCounts(), before);
    }
}

// The start-up offer: a computer of its own with the predecessor's setup folder in its
// machine-wide settings.
class PredecessorOfferTest : public PredecessorImportTest {
protected:
    void SetUp() override
    {
        computer = std::make_unique<testsupport::ProgramEnvironment>();
        PredecessorImportTest::SetUp();
        setupFolder = dir.filePath(QStringLiteral("DEV_Avo"));
        QDir().mkpath(setupFolder + QStringLiteral("/database"));
        QFile::copy(oldPath, setupFolder + QStringLiteral("/database/ved.gdb"));
        {
            QSettings raw(platform::RegistryStore::FileName(), QSettings::IniFormat);
            raw.setValue(QStringLiteral("HKEY_LOCAL_MACHINE/SOFTWARE/Norvo/DEV_Avo/Setup Directory"), setupFolder);
        }
        exchange::RegisterImportWizard();
    }
    void TearDown() override
    {
        exchange::UnregisterImportWizard();
        PredecessorImportTest::TearDown();
        computer.reset();
    }
    bool offerOn() const
    {
        return platform::RegistryStore().ReadBool(QStringLiteral("Software\\Norvo\\DIR_Uriv"),
                                                  QStringLiteral("Останній: пропонувати імпорт ved4"), true);
    }
    // The offer as the start timer makes it; an exception goes on as it does there.
    void offer()
    {
        shown.clear();
        try {
            td1->OfferOldDatabaseImport(1, 101, 0);
        } catch (...) {
            HandleApplicationException(nullptr, std::current_exception());
        }
        refresh();
    }

    std::unique_ptr<testsupport::ProgramEnvironment> computer;
    QString setupFolder;
};

const QString kFound =
    QStringLiteral("Знайдено базу попередньої програми \"Ведарій Zuv\".  Імпортувати її до нової бази?");

TEST_F(PredecessorOfferTest, NoPointsToTheMenuAndTheOfferIsNotMadeAgain)
{
    answers.insert(kFound, core::mrNo);
    offer();
    EXPECT_EQ(shown, QStringList({kFound, QStringLiteral("Пізніше Ви зможете імпортувати базу через меню "
                                                         "'НАСТРОЙКИ\\Імпорт'")}));
    EXPECT_FALSE(offerOn());
    offer();
    EXPECT_EQ(shown, QStringList());
}

TEST_F(PredecessorOfferTest, AFailedImportOrTheDirectoriesAloneKeepTheOffer)
{
    nextFile = setupFolder + QStringLiteral("/database/ved.gdb");
    PredecessorImport::SetStepHook([](int step) {
        if (step == 20) throw VedError(QStringLiteral("Збій на кроці 20"));
    });
    offer();
    EXPECT_EQ(shown.value(0), kFound);
    EXPECT_EQ(shown.value(1), kAsk);
    EXPECT_TRUE(offerOn());
    EXPECT_EQ(count("select count(*) from DOG"), 0);

    PredecessorImport::SetStepHook({});
    scope = kDirectories;
    offer();
    EXPECT_TRUE(offerOn());
    EXPECT_EQ(count("select count(*) from TOVAR where TV_SNAME = 'Молоток'"), 1);
}

TEST_F(PredecessorOfferTest, ADocumentsImportEndsTheOfferAndTheProgram)
{
    nextFile = setupFolder + QStringLiteral("/database/ved.gdb");
    offer();
    EXPECT_EQ(shown.value(0), kFound);
    EXPECT_EQ(shown.value(1), kAsk);
    EXPECT_EQ(shown.last(), QStringLiteral("Перезапустіть програму!"));
    EXPECT_FALSE(offerOn());
    EXPECT_TRUE(TVedApplication::Terminated());
    EXPECT_EQ(count("select count(*) from DOG"), 2);
}

TEST_F(PredecessorOfferTest, NoOfferWithoutTheSetupFolderItsDatabaseOrTheSetting)
{
    QFile::remove(setupFolder + QStringLiteral("/database/ved.gdb"));
    offer();
    EXPECT_EQ(shown, QStringList());
    EXPECT_TRUE(offerOn());
}

} // namespace
