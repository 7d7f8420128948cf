// TD2: mailings (recipients gathered from the lists, turned into queued messages), the
// queued messages written through the mail subsystem's message editor, and the mail
// thread with its busy flag.
#include "framework/dm2/TD2.h"

#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/SqlText.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "core/startup/Progress.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/mail/SmtpMail.h"

#include <QDateTime>
#include <QThread>

namespace {

// Hands out a reference, so SetEmailMessageEditor can assign through it while
// HasEmailMessageEditor and EditEmailMessage read the same object. Until something is set the
// factory is an empty std::function, which converts to false.
TD2::EmailMessageEditorFactory& td2mgEditorFactory()
{
    // Built on the first call, so a factory may be registered even while other global objects are
    // still being constructed.
    static TD2::EmailMessageEditorFactory factory;
    return factory;
}

// The same arrangement for the mail thread: SetMailThreadFactory writes here, and StartMailThread
// checks for an empty factory before it calls it.
TD2::MailThreadFactory& td2mgThreadFactory()
{
    static TD2::MailThreadFactory factory;
    return factory;
}

// Turns a missing session into a ProgramError here, so the callers may use the returned reference
// without a null check of their own.
TD1& td2mgSession()
{
    if (!D1) throw ProgramError(QStringLiteral("Помилка програми. Немає сесії"));
    return *D1;
}

// The keys of the files kept under the master, in file-name order.
QStringList td2mgFileKeys(const QString& masterTable, int masterKey)
{
    // The keys come back as decimal strings, which QueueEmailMessage turns into integers again
    // when it looks each file up. TF_KEY_ID as the second sort field gives files of the same name
    // a fixed order, which matters because GenerateMailing takes the first key of a record's list.
    auto q = td2mgSession().NewQuery();
    q->setSql(QStringLiteral("SELECT TF.TF_KEY_ID FROM TBL_FILES TF  WHERE ((TF_KEY_ID=:TF_KEY_ID) OR  "
                             "((TF_MASTER_TABLE=:TF_MASTER_TABLE) AND  (TF_MASTER_ID=:TF_MASTER_ID)))  ORDER BY "
                             "TF_FILENAME COLLATE WIN1251_UA, TF_KEY_ID"));
    q->setParam(QStringLiteral("TF_MASTER_TABLE"), masterTable);
    q->setParam(QStringLiteral("TF_MASTER_ID"), masterKey);
    q->open();
    QStringList keys;
    for (; !q->eof(); q->next()) keys << QString::number(q->field(0).asInteger());
    q->close();
    return keys;
}

// A field's text for the recipient's description: dates in the short date format.
QString td2mgFieldText(const db::Query& q, int index)
{
    // Null is tested before the type, so a missing date gives an empty text and not a formatted
    // one.
    const db::Field f = q.field(index);
    if (f.isNull()) return QString();
    if (f.type() == db::FieldType::Date || f.type() == db::FieldType::DateTime) return core::ShortDateText(f.asDate());
    return f.asString();
}

// One pending recipient row of a mailing, as the mailing query gives it.
struct Td2MailingRow {
    int listKey = 0;
    // Zero means the letter is still to be queued. AddToMailing resets EL_RESULT to NULL, and
    // GenerateMailing writes -1 once the message is saved.
    int result = 0;
    int firmKey = 0;
    // Together with masterTable it names the record the letter is about. An empty masterTable
    // means the row has no such record, so no file of a record is attached to its letter.
    int masterKey = 0;
    QString masterTable;
    QString firmName;
    QString contact;
    QString email;
    // True only when the stored flag is exactly -1; attachFile is read the same way.
    bool lang2 = false;
    bool attachFile = false;
    // The template's texts before their variables are filled, one set for each language. They are
    // repeated in each row because the mailing query joins the template to every recipient.
    QString subject, text, html, subject2, text2, html2;
};

} // namespace

void TD2::SetEmailMessageEditor(EmailMessageEditorFactory factory) { td2mgEditorFactory() = std::move(factory); }
bool TD2::HasEmailMessageEditor() { return static_cast<bool>(td2mgEditorFactory()); }
void TD2::SetMailThreadFactory(MailThreadFactory factory) { td2mgThreadFactory() = std::move(factory); }
bool TD2::HasMailThreadFactory() { return static_cast<bool>(td2mgThreadFactory()); }

// Puts the chosen records on the list of a mailing the user picks. All the writes, from dropping
// rows of another type to setting the mailing's new type, are made in one transaction. The result
// is true only after the commit; empty keys, a cancelled choice, a refused question or a reported
// database error give false.
bool TD2::AddToMailing(const QString& description, const QString& table, const QString& keyField, const QString& keys,
                       const QString& firmField, const QString& numberField, const QString& dateField,
                       const core::SettingsList& settings)
{
    if (keys.trimmed().isEmpty()) return false;
    // Checked before the user is asked anything: nothing but these records may be touched.
    const QString keyList = core::RequireIntegerList(keys);
    // Table and field names cannot be bound as parameters and are joined into the SELECT below as
    // text, so they must pass as plain identifiers first, as the key list must pass as integers.
    core::RequireSqlIdentifier(table);
    core::RequireSqlIdentifier(keyField);
    TD1& session = td2mgSession();
    const int tpl = PickMailingTemplate(settings);
    if (tpl == 0) return false;
    // The stored type is trimmed because it is compared with the table name as a string, and
    // trailing blanks would make equal names differ.
    const QString type = session.LookupField(QStringLiteral("EMAIL_TPL"), {QStringLiteral("ET_KEY_ID")}, {tpl},
                                             QStringLiteral("ET_TYPE"), false).trimmed();
    // A mailing with no type yet takes the type of these records without a question. For example,
    // stored type A and table B ask the user, while an empty type or B with table B does not.
    const bool changesType = !type.isEmpty() && type != table;
    if (changesType &&
        core::messageDlg(QStringLiteral("Вибрано розсилку, що має інший тип документу: ") + core::TableCaption(type) +
                             QStringLiteral(".\r\nФірми, що не відповідають новому типу будуть стерті зі списку. "
                                            "Продовжити?"),
                         core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
        return false;

    // The records are read in full before the write transaction starts. Fetching them all also
    // makes fetchedCount the true total for the progress bar.
    auto records = session.NewQuery();
    records->setSql(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + keyField +
                    QStringLiteral(" IN (") + keyList + QLatin1Char(')'));
    records->open();
    records->fetchAll();
    const int keyIndex = records->fieldIndex(keyField);
    // An index of -1 marks a field the caller did not name; the loop tests for it before reading.
    const int firmIndex = firmField.isEmpty() ? -1 : records->fieldIndex(firmField);
    const int numberIndex = numberField.isEmpty() ? -1 : records->fieldIndex(numberField);
    const int dateIndex = dateField.isEmpty() ? -1 : records->fieldIndex(dateField);
    core::ProgressStart(records->fetchedCount());
    // Stays false through a database error, which is reported in its handler and not thrown
    // further from there.
    bool written = false;
    try {
        session.StartWrite();
        db::Query& w = session.WriteQuery();
        // The question said that every row not of the new type goes: the rows added in the
        // mailings window, which name no table, are of no type and go too. Without the
        // question (a mailing of no type or of this one) they stay.
        w.setSql(changesType ? QStringLiteral("delete from EMAIL_LIST where EL_EMAIL_TPL_ID=:EL_EMAIL_TPL_ID and "
                                              "(EL_MASTER_TABLE IS NULL OR EL_MASTER_TABLE<>:EL_MASTER_TABLE)")
                             : QStringLiteral("delete from EMAIL_LIST where EL_EMAIL_TPL_ID=:EL_EMAIL_TPL_ID and "
                                              "EL_MASTER_TABLE<>:EL_MASTER_TABLE"));
        // Both statements take the same two parameters. In SQL a comparison with NULL is never
        // true, so only the variant with the IS NULL test removes rows that have no table.
        w.setParam(QStringLiteral("EL_EMAIL_TPL_ID"), tpl);
        w.setParam(QStringLiteral("EL_MASTER_TABLE"), table);
        w.exec();
        // The search runs on a write query, so it sees the list as this transaction has left it,
        // after the delete above and with the rows added so far.
        auto find = session.NewWriteQuery();
        find->setSql(QStringLiteral("SELECT EL_KEY_ID FROM EMAIL_LIST WHERE EL_EMAIL_TPL_ID=:T AND EL_MASTER_ID=:K AND "
                                    "EL_MASTER_TABLE=:M"));
        QString docDesc;
        for (records->first(); !records->eof(); records->next()) {
            // Both the number and the date field must be known, otherwise the description stays
            // empty for every record. With number 15 the text starts "№ 15 від " and ends with the
            // short date.
            if (numberIndex >= 0 && dateIndex >= 0)
                docDesc = QStringLiteral("№ ") + td2mgFieldText(*records, numberIndex) + QStringLiteral(" від ") +
                          td2mgFieldText(*records, dateIndex);
            const int recordKey = keyIndex >= 0 ? records->field(keyIndex).asInteger() : 0;
            find->setParam(QStringLiteral("T"), tpl);
            find->setParam(QStringLiteral("K"), recordKey);
            find->setParam(QStringLiteral("M"), table);
            find->open();
            const int existing = find->isEmpty() ? 0 : find->field(0).asInteger();
            find->close();
            // A record already on the list gets no second row. Clearing its result makes it
            // pending again, so a letter queued before will be queued once more; its firm and
            // descriptions stay as they were.
            if (existing != 0) {
                w.setSql(QStringLiteral("UPDATE EMAIL_LIST SET EL_RESULT=NULL WHERE EL_KEY_ID=:EL_KEY_ID"));
                w.setParam(QStringLiteral("EL_KEY_ID"), existing);
            } else {
                w.setSql(QStringLiteral("INSERT INTO EMAIL_LIST (EL_EMAIL_TPL_ID, EL_F_ID, EL_MASTER_TABLE, "
                                        "EL_MASTER_ID, EL_DESC, EL_DOC_DESC) VALUES (:EL_EMAIL_TPL_ID, :EL_F_ID, "
                                        ":EL_MASTER_TABLE, :EL_MASTER_ID, :EL_DESC, :EL_DOC_DESC)"));
                w.setParam(QStringLiteral("EL_EMAIL_TPL_ID"), tpl);
                // A record without a firm is still listed, with a NULL firm. GenerateMailing then
                // finds no firm to join and no address, and passes the row over.
                if (firmIndex >= 0 && !records->field(firmIndex).isNull())
                    w.setParam(QStringLiteral("EL_F_ID"), records->field(firmIndex).asInteger());
                else
                    w.setParamNull(QStringLiteral("EL_F_ID"));
                w.setParam(QStringLiteral("EL_MASTER_TABLE"), table);
                w.setParam(QStringLiteral("EL_MASTER_ID"), recordKey);
                w.setParam(QStringLiteral("EL_DESC"), description);
                w.setParam(QStringLiteral("EL_DOC_DESC"), docDesc);
            }
            w.exec();
            core::ProgressStep();
        }
        // Done in the same transaction, so the mailing's type and the rows on its list change
        // together or not at all.
        w.setSql(QStringLiteral("UPDATE EMAIL_TPL SET ET_TYPE=:ET_TYPE WHERE ET_KEY_ID=:ET_KEY_ID"));
        w.setParam(QStringLiteral("ET_TYPE"), table);
        w.setParam(QStringLiteral("ET_KEY_ID"), tpl);
        w.exec();
        session.CommitWrite();
        written = true;
    } catch (const db::DbError& e) {
        // The mailing stays as it was; the user learns why.
        session.ReportDbWriteError(e);
    } catch (...) {
        // Errors other than database ones undo the transaction here and travel on to the caller,
        // with the progress bar closed first.
        session.RollbackWrite();
        core::ProgressStop();
        throw;
    }
    core::ProgressStop();
    records->close();
    return written;
}

// Prepares a message in the editor the caller owns. With modal set the user finishes it, and the
// dialog's result is returned; otherwise true means only that the fields are filled, and the
// caller must still call SaveMessage, as QueueEmailMessage does.
bool TD2::EditEmailMessage(db::Query* dataSet, int firmKey, int actType, bool modal, const QStringList& names,
                           const QStringList& values, std::unique_ptr<EmailMessageEditor>& form,
                           const core::SettingsList& settings)
{
    if (!CheckMyFirmReady(settings)) return false;
    // The editor is created and opened once and then kept in the caller's pointer. On later calls
    // dataSet is not used again; only InitNewMessage and the field values are applied anew.
    if (!form) {
        const EmailMessageEditorFactory factory = td2mgEditorFactory();
        if (!factory) throw ProgramError(QStringLiteral("Помилка програми. Редактор повідомлень не підключений"));
        form = factory();
        form->OpenMessage(dataSet, 0, settings);
    }
    form->InitNewMessage(firmKey, actType);
    // The named fields are the message's; its files are not given rows of their own.
    SetDataSetValues(form->Message(), names, values);
    if (modal) return form->ShowModal();
    return true;
}

// Writes one message without showing the editor: fills its fields through EditEmailMessage,
// replaces its files with copies of the stored ones, then saves. The caller keeps form between
// calls, so a whole mailing runs through one editor.
bool TD2::QueueEmailMessage(int firmKey, int periodKey, int userKey, const QString& subject, const QString& text,
                            const QString& html, const QStringList& attachments,
                            std::unique_ptr<EmailMessageEditor>& form, const core::SettingsList& settings)
{
    TD1& session = td2mgSession();
    // Values are handed to the editor as strings, so the current time is formatted here, day first
    // and with seconds.
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    // The main contact, else the first: the one whose address the counterparty shows
    // (FIRM_VIEW), so a recipient chosen for that address gets a message to it.
    const QString contact =
        session.SelectValue(QStringLiteral("SELECT FIRST 1 FC_KEY_ID FROM FIRM_CONTACT WHERE FC_F_ID=:F ORDER BY "
                                           "COALESCE(FC_MAIN_CONTACT, 0), FC_KEY_ID"),
                            {QStringLiteral("F")}, {firmKey}, QStringLiteral("FC_KEY_ID"), QMetaType::QString)
            .toString();
    // The two lists are matched by position: eight field names, then eight values in the same
    // order. A field added to one must be added at the same place in the other.
    if (!EditEmailMessage(nullptr, firmKey, -502, false,
                          {QStringLiteral("ACT_PERIOD_ID"), QStringLiteral("ACT_MASTER_USER"), QStringLiteral("ACT_F_ID"),
                           QStringLiteral("ACT_F_CONTACT_ID"), QStringLiteral("ACT_DDATE"),
                           QStringLiteral("ACT_ACTION_SUBJECT"), QStringLiteral("ACT_ACTION_TEXT"),
                           QStringLiteral("ACT_ACTION_TEXT_HTML")},
                          {QString::number(periodKey), QString::number(userKey), QString::number(firmKey), contact, now,
                           subject, text, html},
                          form, settings))
        return false;
    data::MemDataSet* files = form->Files();
    if (files) {
        // The editor is reused for every message of a mailing: the files of the message
        // saved before are not this one's.
        while (!files->isEmpty()) {
            files->first();
            files->remove();
        }
        auto stored = session.NewQuery();
        stored->setSql(QStringLiteral("SELECT * FROM TBL_FILES WHERE TF_KEY_ID=:TF_KEY_ID"));
        // One query is opened and closed for each key. A key whose file no longer exists adds
        // nothing, and the message goes on without it.
        for (const QString& key : attachments) {
            stored->setParam(QStringLiteral("TF_KEY_ID"), key.toInt());
            stored->open();
            if (!stored->isEmpty()) {
                files->append();
                // A copy of its own: the file is stored anew with the message.
                TD1::CopyRecordFields(*stored, *files,
                                      {QStringLiteral("TF_KEY_ID"), QStringLiteral("TF_MASTER_TABLE"),
                                       QStringLiteral("TF_MASTER_ID")},
                                      {QVariant(), QVariant(), QVariant()});
                // The contents are set explicitly as bytes, and before post, while the appended
                // row is still being edited.
                files->setValue(QStringLiteral("TF_FILE"), stored->field(QStringLiteral("TF_FILE")).asBytes());
                files->post();
            }
            stored->close();
        }
        // Drawings go as the settings ask (a document or a PDF), not as drawing files.
        ConvertDrawingAttachments(QStringLiteral("TF_FILENAME"), QStringLiteral("TF_FILE"), files, settings);
    }
    return form->SaveMessage();
}

// Queues a message for each pending row of the mailing and returns how many were saved. A letter
// with a bad address, unfilled variables or a value its message cannot hold is left pending and,
// if notQueued is given, explained there. A failed save ends the loop, and more serious errors are
// thrown on.
int TD2::GenerateMailing(int templateKey, const core::SettingsList& settings, QStringList* notQueued)
{
    TD1& session = td2mgSession();
    std::unique_ptr<EmailMessageEditor> form;
    // Both sets of template files are looked up once, before the loop, since they are the same for
    // every recipient; the row's language picks one of them.
    const QStringList filesA = td2mgFileKeys(QStringLiteral("EMAIL_TPL"), templateKey);
    const QStringList filesB = td2mgFileKeys(QStringLiteral("EMAIL_TPL_LANG2"), templateKey);

    // The whole list is copied to memory and the query closed before any message is written,
    // because the loop updates EMAIL_LIST, the table this query reads.
    QList<Td2MailingRow> rows;
    {
        auto q = session.NewQuery();
        // The left joins keep list rows whose firm is missing; these come out with an empty
        // address.
        q->setSql(QStringLiteral(
            "SELECT EL.*, U.*, F.*, ET.* FROM EMAIL_LIST EL  LEFT JOIN FIRM_VIEW F ON (EL.EL_F_ID=F.F_KEY_ID)  LEFT JOIN "
            "USERS U ON U.U_KEY_ID=F.F_MASTER_USER LEFT JOIN EMAIL_TPL ET ON (ET.ET_KEY_ID=EL.EL_EMAIL_TPL_ID)  WHERE "
            "((EL.EL_KEY_ID=:EL_KEY_ID)  OR (EL.EL_EMAIL_TPL_ID=:EL_EMAIL_TPL_ID) )  ORDER BY F_SNAME COLLATE WIN1251_UA"));
        q->setParam(QStringLiteral("EL_EMAIL_TPL_ID"), templateKey);
        q->open();
        for (; !q->eof(); q->next()) {
            Td2MailingRow r;
            r.listKey = q->field(QStringLiteral("EL_KEY_ID")).asInteger();
            r.result = q->field(QStringLiteral("EL_RESULT")).asInteger();
            r.firmKey = q->field(QStringLiteral("F_KEY_ID")).asInteger();
            r.masterKey = q->field(QStringLiteral("EL_MASTER_ID")).asInteger();
            r.masterTable = q->field(QStringLiteral("EL_MASTER_TABLE")).asString().trimmed();
            r.firmName = q->field(QStringLiteral("F_SNAME")).asString().trimmed();
            r.email = q->field(QStringLiteral("FC_EMAIL")).asString().trimmed();
            r.contact = q->field(QStringLiteral("FC_CONTACT")).asString().trimmed();
            // The language belongs to the recipient's contact, while the attach flag below belongs
            // to the template and so is the same for all its rows.
            r.lang2 = q->field(QStringLiteral("FC_LANG2")).asInteger() == -1;
            r.attachFile = q->field(QStringLiteral("ET_ATTACHFILE")).asInteger() == -1;
            r.subject = q->field(QStringLiteral("ET_SUBJECT")).asString();
            r.text = q->field(QStringLiteral("ET_TEXT")).asString();
            r.html = q->field(QStringLiteral("ET_TEXT_HTML")).asString();
            r.subject2 = q->field(QStringLiteral("ET_SUBJECT2")).asString();
            r.text2 = q->field(QStringLiteral("ET_TEXT2")).asString();
            r.html2 = q->field(QStringLiteral("ET_TEXT_HTML2")).asString();
            rows << r;
        }
        q->close();
    }

    // One query lent to every FillDocTemplateTexts call; it is closed after each, so the next
    // letter can use it again.
    auto record = session.NewQuery();
    int queued = 0;
    core::ProgressStart(int(rows.size()));
    try {
        for (const Td2MailingRow& r : rows) {
            // Rows already served are skipped, so running the mailing again continues with what is
            // left. Rows with no address are passed over silently, without an entry in notQueued.
            if (r.result == 0 && !r.email.isEmpty()) {
                QStringList files;
                // The second language needs both the contact's flag and a second text. The choice
                // then covers subject, text, HTML and files together, so with text2 empty the
                // whole letter goes in the first language.
                const bool second = r.lang2 && !r.text2.isEmpty();
                if (r.attachFile && !r.masterTable.isEmpty()) {
                    const QStringList own = td2mgFileKeys(r.masterTable, r.masterKey);
                    // Only the record's first file by name is attached, and it stands before the
                    // template's files. With own files 7 and 9 and template file 3 the list is 7,
                    // 3.
                    if (!own.isEmpty()) files << own.first();
                }
                files << (second ? filesB : filesA);
                QStringList texts;
                FillDocTemplateTexts(second ? QStringList{r.subject2, r.text2, r.html2}
                                            : QStringList{r.subject, r.text, r.html},
                                     texts, r.masterTable, r.masterKey, r.firmKey, *record);
                record->close();
                // A letter is named by its subject and its recipient: the user finds its row.
                QString subject = texts.value(0).simplified();
                // Keeps the name at no more than 80 characters: a subject of 95 becomes its first
                // 79 and an ellipsis, while one of exactly 80 stays whole. Only this name is cut;
                // the message gets the full subject.
                if (subject.size() > 80) subject = subject.left(79) + QChar(0x2026);
                const QString letter = QStringLiteral("Лист «") + subject + QStringLiteral("» для «") + r.firmName +
                                       QStringLiteral("» (") + r.email + QStringLiteral(")");
                // Adds the reason to the caller's list, or does nothing when the caller passed
                // none. The row's EL_RESULT is not touched, so the letter stays pending.
                const auto skip = [&](const QString& why) {
                    if (notQueued) *notQueued << letter + QStringLiteral(": ") + why;
                };
                // An address that is none would go to nobody, or to another person once mended
                // by guess: the letter waits for the contact's e-mail to be put right.
                if (const platform::MailAddressProblem bad = platform::FirstBadMailAddress(r.email); bad.found()) {
                    QString why = platform::BadMailAddressText(bad, platform::MailOwnerText(r.contact, QString())) +
                                  QStringLiteral("; виправте e-mail контакту фірми");
                    // The reason follows the letter's name and a colon, so it begins with a small
                    // letter. It cannot be empty here, as a fixed ending has just been added.
                    why[0] = why[0].toLower();
                    skip(why);
                    core::ProgressStep();
                    continue;
                }
                // A variable its record has no value for would reach the recipient as typed.
                const QStringList unfilled = UnfilledTemplateVariables(texts.join(QLatin1Char('\n')));
                if (!unfilled.isEmpty()) {
                    skip((unfilled.size() == 1 ? QStringLiteral("не заповнена змінна ")
                                               : QStringLiteral("не заповнені змінні ")) +
                         unfilled.join(QStringLiteral(", ")) +
                         (r.masterTable.isEmpty()
                              ? QStringLiteral(" (рядок розсилки не має документа з такими даними)")
                              : QStringLiteral(" (у записі «") + core::TableCaption(r.masterTable) +
                                    QStringLiteral("» немає таких даних)")));
                    core::ProgressStep();
                    continue;
                }
                // A message that could not be saved leaves its row pending and ends the
                // mailing here (the editor has said why); the rows before it stay served. A
                // value of this letter its message cannot hold (a subject too long once
                // filled) leaves this letter out only.
                bool saved = false;
                // Handlers are tried in order, so the three that rethrow must stay above the
                // VedError one. Moved below it, they could be taken for a fault of a single
                // letter, and the mailing would go on.
                try {
                    saved = QueueEmailMessage(r.firmKey, settings.value(QStringLiteral("PD_KEY_ID")).toInt(),
                                              settings.value(QStringLiteral("U_KEY_ID")).toInt(), texts.value(0),
                                              texts.value(1), texts.value(2), files, form, settings);
                } catch (const AbortError&) {
                    throw;
                } catch (const ProgramError&) {
                    throw;
                } catch (const db::DbError&) {
                    throw;
                } catch (const VedError& e) {
                    // The editor drops the half-set letter: the next one starts clean.
                    if (form && form->Message() && form->Message()->state() != data::MemDataSet::State::Browse)
                        form->Message()->cancel();
                    QString why = e.text();
                    // Unlike the address reason above, this text comes from the error alone and
                    // may be empty, so its first character is touched only after a check.
                    if (!why.isEmpty()) why[0] = why[0].toLower();
                    skip(why);
                    core::ProgressStep();
                    continue;
                }
                // Leaves the loop but not the method: the progress bar is still closed, and the
                // count of letters queued so far is returned.
                if (!saved) break;
                ++queued;
                // The row is marked only after its message is saved, so a letter that failed is
                // still pending at the next run.
                session.UpdateRecord(QStringLiteral("EMAIL_LIST"), {QStringLiteral("EL_KEY_ID")}, {r.listKey},
                                     {QStringLiteral("EL_RESULT")}, {-1}, true, false);
            }
            core::ProgressStep();
        }
    } catch (...) {
        core::ProgressStop();
        throw;
    }
    core::ProgressStop();
    return queued;
}

// Starts a mail thread and returns at once; true means it was started, not that the mail has gone.
// A missing factory is told to the user, while a thread already running or a factory that gives
// none returns false without a message.
bool TD2::StartMailThread(int mode, int periodKey, int masterUserKey, const core::SettingsList& settings,
                          int messageKey)
{
    const MailThreadFactory factory = td2mgThreadFactory();
    if (!factory) {
        core::messageDlg(QStringLiteral("Відправка пошти з програми ще не підключена."), core::MsgKind::Error,
                         core::mbOK);
        return false;
    }
    // One mailing at a time: the flag belongs to the thread that runs.
    if (m_mailThread) return false;
    QThread* thread = factory(mode, periodKey, masterUserKey, settings, messageKey);
    // Tested before the busy flag is set: with no thread there would be no finished signal to
    // clear it.
    if (!thread) return false;
    m_mailBusy = true;
    m_mailThread = thread;
    // Both run in the main thread once the mail thread has ended.
    connect(thread, &QThread::finished, this, [this, thread] {
        if (m_mailThread == thread) MailThreadDone();
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return true;
}

// Clears the flag and the pointer together, after which StartMailThread accepts a new mailing. It
// does not stop or delete the thread; deletion is left to the deleteLater connection.
void TD2::MailThreadDone()
{
    m_mailBusy = false;
    m_mailThread = nullptr;
}
