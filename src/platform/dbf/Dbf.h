#pragma once
// dBASE tables of levels III, IV and VII with their memo files (.dbt), written and read by
// ourselves: the header, the field descriptors, the records and the memo blocks, with the
// language-driver byte of CP1251 or CP866. Text is held in the table's code page.
#include "platform/text/CodePages.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

namespace platform::dbf {

enum class Level { III = 3, IV = 4, VII = 7 };

// One column: C characters, N integer, F floating number, D date, L logical, M memo.
struct FieldDef {
    QString name;
    char type = 'C';
    int length = 0;
    int decimals = 0;
};

// The widths a column gets when the layout gives none (C takes its own size, 1..254).
FieldDef StandardField(const QString& name, char type, int characterSize = 0);

// The first byte of a table's header for the level, with and without memo columns.
unsigned char VersionByte(Level level, bool hasMemo);
// The language-driver byte of the code page (0xC9 for CP1251, 0x65 for CP866).
unsigned char LanguageDriver(CodePage page);

// A new table, replacing any file of that name (and its memo file). Values of a record are
// given in column order: C and M a QString, N a qint64, F a double, D a QDate, L a bool;
// a null QVariant leaves the column blank. A text that does not fit a C column, or that
// the code page cannot hold, is refused with a VedError naming the column.
class DbfWriter {
public:
    DbfWriter(const QString& path, Level level, const QList<FieldDef>& fields, CodePage page);
    ~DbfWriter();
    DbfWriter(const DbfWriter&) = delete;
    DbfWriter& operator=(const DbfWriter&) = delete;

    const QList<FieldDef>& fields() const;
    void appendRecord(const QVariantList& values);
    // Writes the record count and closes both files; the destructor does it too.
    void close();
    // The memo file's path: the table's with ".dbt" in place of its extension.
    static QString memoPath(const QString& path);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// A table read whole: its level, code page, columns and records (values as DbfWriter takes
// them; a deleted record is skipped). Texts are read in the code page the language-driver
// byte names (0x65 and 0x26 CP866, 0xC9 CP1251); a table without such a byte (0, as DOS
// programs leave it, or a page we do not hold) is read in the caller's code page. A table of a
// DOS page is read in CP1125 where its texts read clearly better so (no language driver names
// the Ukrainian DOS page, and its programs marked their tables CP866 or nothing). A file
// that is not a table of these levels, or whose header, records or memo blocks do not hold
// together, is refused with a VedError that names the file and the dBASE format: by
// shownName when one is given (a copy read in place of the user's file), a missing memo
// file by the name it has beside that file.
// Texts that are UTF-8 (valid UTF-8 with characters beyond ASCII in every text that has
// such characters, as programs write tables today) are noted in utf8; with
// Utf8Texts::AsUtf8 they are also read as UTF-8, else in the table's code page like any
// other (the bytes come back whole through EncodeText).
enum class Utf8Texts { InPage, AsUtf8 };
struct DbfTable {
    Level level = Level::IV;
    unsigned char version = 0;
    unsigned char languageDriver = 0;
    CodePage page = CodePage::Ansi;
    bool pageMarked = false;   // the page came from the language-driver byte
    bool utf8 = false;         // the texts are UTF-8, whatever the header names
    QList<FieldDef> fields;
    QList<QVariantList> records;
};
DbfTable ReadDbf(const QString& path, CodePage unmarked = CodePage::Ansi, const QString& shownName = QString(),
                 Utf8Texts utf8Texts = Utf8Texts::InPage);
// The code page a language-driver byte names; false for one that names none we hold.
bool PageOfLanguageDriver(unsigned char driver, CodePage& page);

} // namespace platform::dbf
