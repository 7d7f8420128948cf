#pragma once
// The bank statement import without its window: a bank client's text file cut into
// payment rows by the "Імпорт В: " slots, the document each payment settles found, and
// a statement entry written and linked for every matched payment. The dialog drives it;
// tests drive it over a real database.
//
// What it guarantees beyond the bare cutting: an amount or date that cannot be read stays
// empty and the row says so (it is never taken as 0 or as today); a payment skipped or a
// value that does not fit its slot is told with its line; a UTF-8 file is read as UTF-8;
// reading takes time in proportion to the file and can be cancelled; a row is written
// under the payment's own date; the same file read twice adds nothing; a payment already
// in the statements is never written again, however many files or users bring it;
// payments equal to entries written before are shown and written only when the user
// agrees; rows left without a document are listed, not dropped.
#include "core/settings/SettingsList.h"

#include <QByteArray>
#include <QDate>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace core { class ProgressSink; }
namespace data { class MemDataSet; }
namespace db { class Query; }

namespace purchase {

class StatementImport {
public:
    // The import dataset's columns. The first ones form the column table whose position the
    // settings use to name a slot's target ("Імпорт В: відповідає поле N").
    enum Column {
        ColScratch = 0,   // "-"
        ColCode,          // "Фірма: Код ЄГРПОУ"
        ColAccount,       // "Фірма: Рахунок"
        ColName,          // "Фірма: Назва"
        ColPurpose,       // "Платіжка: Призначення"
        ColAmount,        // "Платіжка: Сума"
        ColUniq,          // "Контроль: Унікальна строка"
        ColNumber,        // "НОМЕР"
        ColDate,          // "Платіжка: Дата"
        ColumnTableSize,  // the targets a slot can name end here
        ColDocNumber = ColumnTableSize,   // "ДОК.: НОМЕР"
        ColDocFirm,       // "ДОК.: ФІРМА"
        ColDocTotal,      // "ДОК.: СУМА"
        ColDocKey,        // "ДОК.: КЛЮЧ"
        ColInvoice,       // "ДОК.: РАХУНОК": the invoice a contract was found through
        ColInvoiceKey,    // "ДОК.: КЛЮЧ РАХУНКУ"
        ColState,         // "Стан": what kept the row from being read, matched or written
        ColumnCount
    };
    static QString ColumnName(int column);

    struct Slot {
        QString left, right;
        int limit = 20;
        int column = ColScratch;
    };

    // Step 0: the slots, the region, the prefixes, the code page and the search method
    // from the settings list (M_KEY_ID among them). A setting that must be a number and is
    // not is refused with its name.
    explicit StatementImport(const core::SettingsList& settings);
    ~StatementImport();

    data::MemDataSet& DataSet() const;
    const Slot& SlotAt(int n) const;   // 1 to 10
    QString CodePage() const { return m_codePage; }

    // Step 1. The file's bytes decoded in the code page ("Імпорт В: кодування", CP1251 when
    // not set), or in UTF-8 when they are UTF-8 text with Cyrillic letters; bytes that are no
    // text in it refuse the whole file, naming the first such line. The same
    // bytes read a second time add nothing (false). Returns true when the file was read;
    // rowsAdded tells how many payments it gave; LastRead() what was skipped or cut. A read
    // cancelled through the progress adds nothing and returns false.
    bool ReadBytes(const QByteArray& bytes, const QString& fileName, int* rowsAdded = nullptr);
    bool ReadFile(const QString& path, int* rowsAdded = nullptr);
    // The text as the bank's program wrote it, line breaks as "\r\n". False when cancelled
    // (nothing added).
    bool ImportStatementText(const QString& text);

    // What the last read told: every payment it skipped and every value that did not fit
    // its slot, each as "рядок N: …" in the order of the file (the first kListedNotes of
    // each; the counts are whole).
    struct ReadReport {
        int added = 0;
        bool canceled = false;
        int skippedCount = 0;
        QStringList skipped;
        int cutCount = 0;
        QStringList cut;
        QString codePage;       // the code page the file was read in
        bool codePageDiffers = false;   // read in UTF-8 although the setting names another
    };
    static constexpr int kListedNotes = 1000;
    const ReadReport& LastRead() const;
    // Where reading and writing tell their progress and learn of a cancel; none: silent.
    void SetProgress(core::ProgressSink* progress);

    // Step 2: the document of every row. Returns the rows that match no document, as
    // lines for the user.
    QStringList FindStatementDocuments();

    // Step 3. confirmRepeat is asked once with the payments that equal entries already
    // written (same date, amount, payer and text) when no unique-string slot tells them
    // apart; false leaves them out. Each entry's write looks again, under a lock on its
    // document, for an entry of the same payment (the same unique string, or without one
    // the same date, amount, payer and text) written meanwhile: by this step for another
    // row of the same payment, or by another user; such a payment is not written again.
    // The report tells what was written and what was not.
    struct PostReport {
        int written = 0;
        int failed = 0;                // a database error, shown at the time
        int canceled = 0;              // rows left unwritten when the user stopped the step
        QStringList notMatched;        // no document, or an amount or date unread
        QStringList known;             // an entry with this unique string is already there
        QStringList equal;             // an entry with this date, amount, payer and text is there
        QStringList repeatedSkipped;   // equal to an entry written before, the user said no
    };
    PostReport PostStatementPayments(const std::function<bool(const QStringList& repeats)>& confirmRepeat);

    // One statement entry in its own write. equalAllowed: how many entries equal to this
    // payment may already be there (those the user agreed to write again over); with a
    // unique string none may. Known and Equal: the payment is there, nothing written; Gone:
    // the document was deleted meanwhile.
    enum class EntryWrite { Written, Known, Equal, Gone, Failed };
    EntryWrite WriteStatementEntry(int row, const QString& table, int docKey, int invoiceKey, int equalAllowed = 0);

    // The amount of a text: the sign kept, blanks, apostrophes and a currency word or sign
    // around it allowed, thousands separated by blanks or by the separator that is not the
    // last one; no value when it is not a number.
    static std::optional<double> ParseStatementAmount(const QString& text);
    // A payment date: dd.MM.yyyy, dd.MM.yy, dd/MM/yyyy or yyyy-MM-dd, with or without a time.
    static QDate ParseStatementDate(const QString& text);
    QString ExtractNumberFromPurpose(const QString& purpose) const;

    // The row described for the user: date, amount, payer, purpose.
    QString RowText(int row) const;

private:
    struct Reading;
    struct ReadRow;
    void ParseStatementText(Reading& reading, qsizetype begin, qsizetype end);
    void AddStatementRecord(const ReadRow& row);
    struct Match {
        int key = 0;
        QString number, firm;
        double total = 0;
        int count = 0;   // documents found: 0 none, 1 one, more: no unique match
    };
    Match MatchStatementDocument(const QString& number, const QString& code, const QString& account,
                                 const QString& table, const QString& prefix) const;
    Match FindContractOfInvoice(int invoiceKey) const;
    QVariant Cell(int row, int column) const;
    void SetCell(int row, int column, const QVariant& value);
    // The row's document key; 0 when none or when the text is no whole number.
    int DocKey(int row) const;
    // Entries equal to this payment (date, amount, payer, text) in the database, read by
    // the query given (the write's, inside a write).
    int EqualEntryCount(db::Query& query, int row, int firmKey) const;

    core::SettingsList m_settings;
    Slot m_slots[10];
    QString m_regionLeft, m_regionRight;
    int m_regionLimit = 500;
    int m_requiredColumn = 0;
    int m_method = 1;
    int m_myFirm = 0;
    QStringList m_prefixes;
    QString m_codePage;
    QSet<QByteArray> m_readFiles;
    ReadReport m_lastRead;
    core::ProgressSink* m_progress = nullptr;
    std::unique_ptr<data::MemDataSet> m_data;
};

} // namespace purchase
