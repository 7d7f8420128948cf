// Contracts exported by profile and imported back by profile over a real database: a DBF
// table with a memo column (its .dbt travelling with it into the journal) and a "Dos" text
// give back every field they carried.
#include "ExportFixture.h"

#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "exchange/export/ExportDocService.h"
#include "exchange/import/ImportDocService.h"
#include "exchange/journal/IeLogForms.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/dbf/Dbf.h"
#include "platform/text/CodePages.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using exchange::TImportDocService;

namespace {

// Exports a contract, deletes it from the database, imports it from the written files and compares
// the new record with a snapshot taken before the export. The fixture supplies the import half:
// addImportProfile writes the profile rows, runImport runs the service on them, and contract reads
// a record back as a map that can be compared. The order matters in both tests: snapshot, export,
// removal, import, since a contract left in place would make the final comparison prove nothing.
// The memo test then follows the imported table into the journal and saves it out of there again.
QString rU(const char* text) { return QString::fromUtf8(text); }

// The columns a contract carries through the files, as the database gives them.
const char* const kCarried = "D_NUMBER, D_DDATE, D_F_ID, D_TOTAL, D_NOTES, D_P1, D_ACTIVE";

class ExchangeRoundTripTest : public testsupport::ExportFixture {
protected:
    // The base SetUp comes first, because the insert goes through the fixture. Firm 11 is the one
    // addImportProfile writes into IMP_MF_ID, and its account is entered as the main one.
    void SetUp() override
    {
        ExportFixture::SetUp();
        exec(rU("INSERT INTO MY_FIRM_BANK (MFB_KEY_ID, MFB_MF_ID, MFB_MAIN_BANK, MFB_ACCOUNT) VALUES (111, 11, -1, '2600')"));
    }

    // Gives the kCarried columns of the first contract with this number, as text keyed by column
    // name. A number not in DOG gives an empty map, which differs from any snapshot of a real
    // contract.
    QVariantMap contract(const QString& number)
    {
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT %1 FROM DOG WHERE D_NUMBER=:N").arg(QString::fromLatin1(kCarried)));
        q->setParam(rU("N"), number);
        q->open();
        QVariantMap row;
        // A null column goes in as an invalid QVariant and not as an empty string, so a field that
        // left as null must come back as null.
        if (!q->isEmpty())
            for (int i = 0; i < q->fieldCount(); ++i)
                row.insert(q->fieldName(i), q->field(i).isNull() ? QVariant() : QVariant(q->field(i).asString()));
        q->close();
        return row;
    }
    // The query selects the key itself, so what count returns here is D_KEY_ID and not a number of
    // rows. The number is put straight into the SQL text and must hold no apostrophe.
    int keyOf(const QString& number)
    {
        return count(QStringLiteral("SELECT D_KEY_ID FROM DOG WHERE D_NUMBER='%1'").arg(number));
    }
    // The goods rows point to their contract by table name and key, so they are deleted by that
    // pair while the key is still at hand. After this, whatever contract() finds under the number
    // was made by the import.
    void removeContract(int key)
    {
        exec(QStringLiteral("DELETE FROM DOC_TOVAR WHERE TT_DOC_TABLE='DOG' AND TT_DOC_ID=%1").arg(key));
        exec(QStringLiteral("DELETE FROM DOG WHERE D_KEY_ID=%1").arg(key));
    }

    // An import profile of contracts from the export folder: DBF (type 1) or text, its
    // columns (DBF name or text end, then the target field; an empty one names none, and the
    // value is passed over).
    int addImportProfile(int type, const QString& mask, const QString& codePage,
                         const QList<std::pair<QString, QString>>& columns)
    {
        // Keys run on from one call to the next, so the rounds of a test each get a profile of
        // their own.
        const int key = m_nextImport++;
        // The two numbers are filled in first; the last arg call then replaces %3, %4 and %5 in
        // one pass, so a percent sign in the folder path is not taken for a marker. The mask is
        // stored inside double quotes, and the line end as the two real characters 13 and 10.
        exec(QStringLiteral("INSERT INTO IMP_CONF (IMP_KEY_ID, IMP_SNAME, IMP_PERIOD_ID, IMP_MF_ID, IMP_TYPE, IMP_MASTER_DOC, "
                            "IMP_M_NEW, IMP_M_UPDATE_FULL, IMP_M_UPDATE_MAIN, IMP_F_SUM_SEP, IMP_F_SUM_MULT, IMP_F_CODEPAGE, "
                            "IMP_F_DATE_FORMAT, IMP_F_DATE_SEP, IMP_F_BOOL_TRUE, IMP_F_BOOL_FALSE, IMP_TEXT_END_CHAR, "
                            "IMP_TEXT_HEADER, IMP_TEXT_FOOTER, IMP_R_READ_FILE, IMP_R_READ_FTP, IMP_R_READ_EMAIL, IMP_R_PATH, "
                            "IMP_R_FILENAME) VALUES (%1, 'Назад %1', 1, 11, %2, 'DOG', -1, -1, 0, ',', 1, '%3', 'dd/mm/yyyy', "
                            "'.', '-1', '0', ASCII_CHAR(13) || ASCII_CHAR(10), 'ПОЧАТОК', 'КОНЕЦЬ', -1, 0, 0, '%4/', "
                            "'\"%5\"')")
                 .arg(key)
                 .arg(type)
                 .arg(codePage, folder(), mask));
        int index = 0;
        for (const auto& [from, field] : columns) {
            const QString row = index == 0 ? rU("0") : rU("NULL");
            // The target is stored between underscores as a quoted SQL text: D_NUMBER becomes
            // '_D_NUMBER_'. An empty target becomes an unquoted NULL.
            const QString stored = field.isEmpty() ? rU("NULL") : rU("'_") + field + rU("_'");
            // Column keys are the profile key times 100 plus the index, so column 3 of profile 2
            // is 203. They stay unique while a profile has at most 100 columns.
            if (type != 0)
                exec(QStringLiteral("INSERT INTO IMP_DBF (IMPD_KEY_ID, IMPD_MASTER_ID, IMPD_INDEX, IMPD_NAME, IMPD_TYPE, "
                                    "IMPD_SIZE, IMPD_SOURCE_ID, IMPD_ROW_TABLE_ID, IMPD_TEXT) VALUES (%1, %2, %3, '%4', 'C', "
                                    "100, 0, %5, %6)")
                         .arg(key * 100 + index)
                         .arg(key)
                         .arg(index)
                         .arg(from, row, stored));
            else
                exec(QStringLiteral("INSERT INTO IMP_TEXT (IMPT_KEY_ID, IMPT_MASTER_ID, IMPT_INDEX, IMPT_TYPE, IMPT_END_CHAR, "
                                    "IMPT_SOURCE_ID, IMPT_ROW_TABLE_ID, IMPT_TEXT) VALUES (%1, %2, %3, 0, %4, 0, %5, %6)")
                         .arg(key * 100 + index)
                         .arg(key)
                         .arg(index)
                         .arg(u'\'' + from + u'\'', row, stored));
            ++index;
        }
        return key;
    }
    // Each call uses a new service, which needs its connection and work folder set before Import.
    // Warnings are returned together with errors, so a caller that expects an empty text also
    // catches an import that succeeded with a warning.
    bool runImport(int profile, QString& errors)
    {
        TImportDocService s;
        s.SetConnection(td1->Database(), td1->ReadTransaction(), td1->WriteTransaction());
        s.WorkFolder = m_dir.path() + rU("/work");
        const bool ok = s.Import(profile);
        errors = s.ErrorMessage + s.WarningMessage;
        return ok;
    }
    bool inFolder(const QString& name) const { return QFile::exists(QDir(folder()).filePath(name)); }

    int m_nextImport = 1;
};

// The program's own DBF export of a contract whose notes need the memo file comes back whole
// by profile, whether the mask takes the memo file too or the table brings it along, and
// whether its memo column is read or not.
TEST_F(ExchangeRoundTripTest, ADbfTableWithItsMemoFileGivesBackItsContract)
{
    QString notes;
    // Stops at the first length of 600 or more: nine phrases of 27 characters and thirteen of 28
    // make 607. That is beyond the 254 characters of a dBase character column. The text ends in a
    // space, so the comparison also covers trailing blanks.
    for (int i = 1; notes.size() < 600; ++i) notes += QStringLiteral("Умова %1 договору поставки. ").arg(i);
    // D_P1 is emptied to see that a null written into a character column is read back as null.
    exec(QStringLiteral("UPDATE DOG SET D_NOTES='%1', D_P1=NULL WHERE D_KEY_ID=45").arg(notes));
    const QVariantMap original = contract(rU("45"));
    // Makes sure the database itself holds the whole text, so a later difference can only come
    // from the files.
    ASSERT_EQ(original.value(rU("D_NOTES")).toString(), notes);

    // Name, type, size and source of each column. NOTE is the fifth, which the check on the saved
    // table relies on by its index 4.
    const QList<DbfColumn> exported = {{"NUM", "C", 10, "_D_NUMBER_"}, {"DDATE", "D", 0, "_D_DDATE_"},
                                       {"FIRM", "N", 0, "_D_F_ID_"},    {"TOTAL", "F", 0, "_D_TOTAL_"},
                                       {"NOTE", "M", 0, "_D_NOTES_"},   {"P1", "C", 20, "_D_P1_"},
                                       {"ACT", "L", 0, "_D_ACTIVE_"}};
    const int exportProfile = addDbfProfile(rU("DBaseIV"), rU("win4.dbf"), exported, 0, rU("Договір"));

    struct Case {
        const char* what;
        const char* mask;
        bool readNotes;
    };
    // The round that leaves the notes unread must stay last: it gives back a contract without
    // notes, and the next round would export that one while still expecting the original text.
    const Case cases[] = {
        {"the mask takes both files", "win4.*", true},
        {"the table brings its memo file", "win4.dbf", true},
        {"the memo column not read", "win4.dbf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The contract of the number, as the last round gave it back.
        const int key = keyOf(rU("45"));
        auto s = service();
        ASSERT_TRUE(s->Export(exportProfile, QString::number(key))) << s->ErrorMessage.toStdString();
        ASSERT_TRUE(inFolder(rU("win4.dbf")));
        ASSERT_TRUE(inFolder(rU("win4.dbt")));
        // The copies are kept before the import, which takes both files out of the folder.
        testsupport::KeepTestOutput(QDir(folder()).filePath(rU("win4.dbf")), rU("exchange/memo_roundtrip.dbf"));
        testsupport::KeepTestOutput(QDir(folder()).filePath(rU("win4.dbt")), rU("exchange/memo_roundtrip.dbt"));
        removeContract(key);
        // The export is journaled in the same table, and so were the imports of earlier rounds.
        // Emptying it leaves this round's import as the single entry expected below.
        exec(rU("DELETE FROM IE_LOG_FILE"));

        // The columns read back into the fields they came from.
        QList<std::pair<QString, QString>> columns;
        for (const DbfColumn& e : exported) {
            const QString field = QString::fromLatin1(e.text);
            // Strips the outer underscores, "_D_NUMBER_" to "D_NUMBER", because addImportProfile
            // adds them itself. In the last round NOTE gets no column in the profile at all.
            if (c.readNotes || QLatin1String(e.name) != QLatin1String("NOTE"))
                columns.append({QString::fromLatin1(e.name), field.mid(1, field.size() - 2)});
        }
        const int profile = addImportProfile(1, QString::fromLatin1(c.mask), rU("Win"), columns);
        QString errors;
        ASSERT_TRUE(runImport(profile, errors)) << errors.toStdString();
        EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
        QVariantMap expected = original;
        // The contract is a new record, so a field the profile does not read stays null.
        if (!c.readNotes) expected[rU("D_NOTES")] = QVariant();
        EXPECT_EQ(contract(rU("45")), expected);
        // Both files were taken and both are gone from the folder.
        EXPECT_FALSE(inFolder(rU("win4.dbf")));
        EXPECT_FALSE(inFolder(rU("win4.dbt")));

        // The journal keeps the memo file with its table: one entry, and "На диск" writes both.
        auto entries = td1->NewQuery();
        // The list is asked for imports (IMP_CONF) of period 1, the period addImportProfile gives
        // its profiles.
        entries->setSql(exchange::TListSvcIeLogForm::ListSql(true));
        entries->setParam(rU("IELF_CONF_TABLE"), rU("IMP_CONF"));
        entries->setParam(rU("PD_KEY_ID"), 1);
        entries->setParam(rU("FILTER_FIELF_CONF_ID"), -1);
        entries->setParamNull(rU("IELF_KEY_ID"));
        entries->setParamNull(rU("IELF_CONF_ID"));
        entries->open();
        entries->fetchAll();
        ASSERT_EQ(entries->fetchedCount(), 1);
        const int entry = entries->fieldAt(0, entries->fieldIndex(rU("IELF_KEY_ID"))).asInteger();
        EXPECT_EQ(entries->fieldAt(0, entries->fieldIndex(rU("TF_FILENAME"))).asString(), rU("win4.dbf"));
        entries->close();
        // The memo file hangs on the same journal entry as the table, as a second stored file.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TBL_FILES WHERE TF_MASTER_TABLE='IE_LOG_FILE' AND "
                                       "TF_MASTER_ID=%1 AND TF_FILENAME='win4.dbt'")
                            .arg(entry)),
                  1);
        core::SettingsList settings;
        settings.setValue(rU("PD_KEY_ID"), rU("1"));
        testsupport::TempDir out;
        exchange::TSvcIeLogForm view;
        view.OpenEntry(exchange::TListSvcIeLogForm::ListSql(true), entry, settings);
        // The chooser is static and its lambda holds a reference to the local folder "out", so it
        // is taken off right after the save, before that folder goes out of scope.
        exchange::TSvcIeLogForm::SetSaveChooser([&](const QString&, const QString&, const QString&) {
            return out.filePath(rU("saved.dbf"));
        });
        view.SaveFileAction->trigger();
        exchange::TSvcIeLogForm::SetSaveChooser({});
        const platform::dbf::DbfTable saved = platform::dbf::ReadDbf(out.filePath(rU("saved.dbf")));
        ASSERT_EQ(saved.records.size(), 1);
        // Only the .dbf name was chosen, so the notes can be read only if the memo file was
        // written beside it. This holds in the last round too: the journal keeps the files as they
        // came, whatever columns were read.
        EXPECT_EQ(saved.records[0][4].toString(), notes);
    }
}

// The program's own "Dos" text of a contract "Ш-46" ("Ш" is the byte CP1251 lacks) comes back
// by a "Dos" profile, its counterparty found by name.
TEST_F(ExchangeRoundTripTest, ADosTextGivesBackItsContract)
{
    exec(rU("INSERT INTO FIRM (F_KEY_ID, F_SNAME) VALUES (3, 'ФОП Шевченко')"));
    addContract(46, rU("Ш-46"), 3, QString(), false);
    const QVariantMap original = contract(rU("Ш-46"));
    const int exportProfile = addTextProfile(rU("dos.txt"));
    setProfile(exportProfile, rU("EXP_F_CODEPAGE"), rU("'Dos'"));
    // The footer has to be the one addImportProfile writes into IMP_TEXT_FOOTER.
    setProfile(exportProfile, rU("EXP_TEXT_FOOTER"), rU("'КОНЕЦЬ'"));
    // The row of index 1 goes first, because the update that follows has no index condition and
    // would give it the contract's layout as well.
    exec(QStringLiteral("DELETE FROM EXP_TEXT WHERE EXPT_MASTER_ID=%1 AND EXPT_INDEX=1").arg(exportProfile));
    exec(QStringLiteral("UPDATE EXP_TEXT SET EXPT_TEXT='Д;_D_NUMBER_;_D_DDATE_;_D_TOTAL_;_F_SNAME_' WHERE EXPT_MASTER_ID=%1")
             .arg(exportProfile));
    auto s = service();
    ASSERT_TRUE(s->Export(exportProfile, rU("46"))) << s->ErrorMessage.toStdString();
    QFile file(QDir(folder()).filePath(rU("dos.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // 0x98 is "Ш" in the DOS Cyrillic page. Finding it in the file shows that the letter really
    // was written in that page before the import is asked to read it.
    EXPECT_TRUE(bytes.contains(char(0x98)));
    testsupport::KeepTestOutput(file.fileName(), rU("exchange/dos_roundtrip.txt"));
    removeContract(46);

    // One column for each part of the exported line. The first has no target and passes over the
    // leading "Д"; the last ends at the line break and gives the name instead of the key of the
    // counterparty.
    const int profile = addImportProfile(0, rU("dos.txt"), rU("Dos"),
                                         {{rU(";"), QString()}, {rU(";"), rU("D_NUMBER")}, {rU(";"), rU("D_DDATE")},
                                          {rU(";"), rU("D_TOTAL")}, {rU("CR LF"), rU("F_SNAME")}});
    QString errors;
    ASSERT_TRUE(runImport(profile, errors)) << errors.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    // The whole map is compared, so the columns the text does not carry must also come out of the
    // import as they were.
    EXPECT_EQ(contract(rU("Ш-46")), original);
    EXPECT_EQ(original.value(rU("D_F_ID")).toString(), rU("3"));
    // The import used the existing counterparty and did not add a second one of the same name.
    EXPECT_EQ(count(rU("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ФОП Шевченко'")), 1);
    EXPECT_FALSE(inFolder(rU("dos.txt")));
}

} // namespace
