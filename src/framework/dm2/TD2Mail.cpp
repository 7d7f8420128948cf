// Mail handed to the user's mail program.
#include "framework/dm2/TD2.h"

#include "core/data/ConstUnit.h"
#include "core/data/TableDict.h"
#include "core/data/SafeFileName.h"
#include "core/session/Messages.h"
#include "core/session/SqlText.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "platform/data/MemDataSet.h"
#include "platform/mail/MailHandOver.h"
#include "platform/mail/SmtpMail.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

// Builds the letter as Name=value lines and hands it over through MAPI. True means that the
// hand-over returned 0. Otherwise the reason goes to failure when the caller gave one, or to a
// message box.
bool TD2::SendMail(const QString& subject, const QString& body, const QString& addresses,
                   const QString& recipientName, const QStringList& attachments, bool showDialog, QString* failure)
{
    QStringList message{QStringLiteral("Subject=") + subject, QStringLiteral("Body=") + body};
    const QString name = core::MakeSafeFileName(recipientName);
    // The address list is dealt out by semicolons: "a;b;c;d" sends to a, copies b and blind-copies
    // "c;d". All three carry the same recipient name.
    const qsizetype first = addresses.indexOf(QLatin1Char(';'));
    if (first < 0) {
        message << QStringLiteral("TO_Address=") + addresses << QStringLiteral("TO_Name=") + name;
    } else {
        message << QStringLiteral("TO_Address=") + addresses.left(first) << QStringLiteral("TO_Name=") + name;
        const QString rest = addresses.mid(first + 1).trimmed();
        const qsizetype second = rest.indexOf(QLatin1Char(';'));
        if (second < 0) {
            message << QStringLiteral("CC_Address=") + rest << QStringLiteral("CC_Name=") + name;
        } else {
            // Only the first two semicolons divide the list. Whatever follows the second one stays
            // together as the blind copy.
            message << QStringLiteral("CC_Address=") + rest.left(second) << QStringLiteral("CC_Name=") + name
                    << QStringLiteral("BCC_Address=") + rest.mid(second + 1).trimmed()
                    << QStringLiteral("BCC_Name=") + name;
        }
    }
    // The number is the entry's position in the list, counted from 0. Empty entries are skipped
    // and the others keep their numbers.
    for (int i = 0; i < attachments.size(); ++i)
        if (!attachments.at(i).isEmpty()) message << QStringLiteral("Attachment%1=").arg(i) + attachments.at(i);
    QString reason;
    // The addresses are checked first, and one bad address keeps the whole letter from reaching
    // the mail program.
    if (const platform::MailAddressProblem bad = platform::FirstBadMailAddress(addresses); bad.found())
        reason = platform::BadMailAddressText(bad, platform::MailOwnerText(QString(), recipientName)) + u'.';
    else if (platform::SendMailMapi(message, showDialog, &reason) == 0)
        return true;
    // A caller that passes failure gets no message box here and has to tell the user itself.
    // SendDocsByEmail uses this to offer the SMTP server instead.
    if (failure) *failure = reason;
    else core::messageDlg(QStringLiteral("Помилка при формуванні листа!\r\n") + reason, core::MsgKind::Error, core::mbOK);
    return false;
}

// The setting keeps the signature on one line with "///" for a line break, so "A///B" comes out as
// two lines.
QString TD2::DefaultEmailSignature(const core::SettingsList& settings)
{
    QString text = settings.value(QStringLiteral("e-mail: підпис email за умовчанням"));
    return text.replace(QStringLiteral("///"), QStringLiteral("\r\n"));
}

// --- documents and stored messages ------------------------------------------------------------

namespace {

// Tables whose documents keep files of their own that go with their e-mail.
bool td2mlKeepsFiles(const QString& table)
{
    // Matched exactly, case included. A table that is not listed adds no files of its own in
    // CollectDocFileKeys, though files of order lines are looked up apart from this list.
    static const QStringList tables{"DOG",   "SCHET", "NALOG", "RASHOD", "VYPISKA", "AVANS",
                                    "KASIN", "KASOUT", "FORMA", "OFFER", "STAND",   "CAD_STAND"};
    return tables.contains(table);
}

// The helpers and methods below reach the session through here, so a missing one ends in a
// ProgramError instead of a null dereference.
TD1& td2mlSession()
{
    if (!D1) throw ProgramError(QStringLiteral("Помилка програми. Немає сесії"));
    return *D1;
}

// The TF_KEY_ID of the files kept under the master, in file-name order.
QStringList td2mlFileKeys(const QString& masterTable, int masterKey)
{
    auto q = td2mlSession().NewQuery();
    // Files with equal names are ordered by key, which keeps the order of attachments the same
    // from one letter to the next.
    q->setSql(QStringLiteral("SELECT TF_KEY_ID FROM TBL_FILES WHERE TF_MASTER_TABLE=:TF_MASTER_TABLE AND "
                             "TF_MASTER_ID=:TF_MASTER_ID ORDER BY TF_FILENAME COLLATE WIN1251_UA, TF_KEY_ID"));
    q->setParam(QStringLiteral("TF_MASTER_TABLE"), masterTable);
    q->setParam(QStringLiteral("TF_MASTER_ID"), masterKey);
    q->open();
    QStringList keys;
    for (; !q->eof(); q->next()) keys << QString::number(q->field(0).asInteger());
    q->close();
    return keys;
}

// A path in folder for name that no file of this extraction took and no locked file holds.
QString td2mlFreePath(const QString& folder, const QString& name, const QSet<QString>& taken)
{
    // The parts are simply joined, so folder must already end with a slash. ExtractFiles sees to
    // that.
    const QString path = folder + name;
    // A file left from earlier under this name is deleted and its name used again. Only a name
    // taken in this run, or a file that cannot be removed, leads on to a numbered name.
    if (!taken.contains(path) && (!QFileInfo::exists(path) || QFile::remove(path))) return path;
    const QString suffix = QFileInfo(name).suffix();
    QElapsedTimer ticks;
    ticks.start();
    // Counts up from a clock reading until a name is free. "scan.pdf" becomes "scan.pdf", the
    // number, then ".pdf" again, so the file keeps its type.
    for (qint64 n = ticks.msecsSinceReference();; ++n) {
        const QString candidate =
            folder + name + QString::number(n) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        // Here an existing file is passed over, not removed.
        if (!taken.contains(candidate) && !QFileInfo::exists(candidate)) return candidate;
    }
}

// The e-mail templates the picker offers for documents of table in the settings' period.
int td2mlTemplateCount(const QString& table, const core::SettingsList& settings)
{
    // Flags are stored as -1 for yes and 0 for no. A count of zero makes SendDocsByEmail ask about
    // a letter without a template instead of opening the picker.
    return td2mlSession()
        .SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM EMAIL_TPL WHERE ET_IS_TEMPLATE=-1 AND ET_PERIOD_ID=:P AND "
                                    "ET_TYPE=:T AND ET_IS_DELETED=0"),
                     {QStringLiteral("P"), QStringLiteral("T")},
                     {settings.value(QStringLiteral("PD_KEY_ID")).toInt(), table}, QStringLiteral("N"), QMetaType::Int)
        .toInt();
}

// A subject naming the document ("Рахунки: № 15 від 05.03.2025"), for a letter that would
// otherwise go without one: a queued message needs a subject.
QString td2mlDocumentSubject(const QString& table, int key)
{
    QString out = core::TableCaption(table);
    const QString number = core::TableNumberColumn(table), date = core::TableDateColumn(table),
                  keyColumn = core::TableKeyColumn(table);
    // Without a number column or a key column there is nothing to look up, and the caption alone
    // is the subject.
    if (number.isEmpty() || keyColumn.isEmpty()) return out;
    auto q = td2mlSession().NewQuery();
    // The date column is optional: with columns X and Y the query reads "SELECT X AS N, Y AS D",
    // without a date just "SELECT X AS N". Field D may therefore be read only when date is not
    // empty.
    q->setSql(QStringLiteral("SELECT %1 AS N%2 FROM %3 WHERE %4=:K")
                  .arg(number, date.isEmpty() ? QString() : QStringLiteral(", ") + date + QStringLiteral(" AS D"), table,
                       keyColumn));
    q->setParam(QStringLiteral("K"), key);
    q->open();
    if (!q->isEmpty()) {
        out += QStringLiteral(": № ") + q->field(QStringLiteral("N")).asString().trimmed();
        if (!date.isEmpty()) {
            const QDate day = q->field(QStringLiteral("D")).asDateTime().date();
            // An empty date in the record gives an invalid day, and the subject then ends after
            // the number.
            if (day.isValid()) out += QStringLiteral(" від ") + core::ShortDateText(day);
        }
    }
    q->close();
    return out;
}

// "Розсилка через SMTP" chosen in the settings, with the server and port it needs.
bool td2mlSmtpChosen(const core::SettingsList& settings)
{
    // An empty or non-numeric setting also converts to 0, which is the value for SMTP. This flag
    // tells a real "0" from that.
    bool number = false;
    const int method = settings.value(QStringLiteral("E-mail: метод розсилки")).trimmed().toInt(&number);
    return number && method == 0 && !settings.value(QStringLiteral("E-mail: SMTP сервер")).trimmed().isEmpty() &&
           !settings.value(QStringLiteral("E-mail: порт")).trimmed().isEmpty();
}

} // namespace

// Appends keys to list in the order of the letter: the document's own files, then those of its
// order lines, then those of linked documents. Without includeLinked only the first group is
// added. A file may come up more than once, as nothing here removes repeats.
void TD2::CollectDocFileKeys(QStringList& list, const QString& table, int key, bool includeLinked)
{
    if (td2mlKeepsFiles(table)) list << td2mlFileKeys(table, key);
    if (!includeLinked) return;
    // Files of order lines are kept under a master name of their own, the table name with ZAKAZ
    // added: those of DOG 15 lie under DOGZAKAZ with key 15.
    const auto orderLines = [&list](const QString& t, int k) {
        if (t == QLatin1String("DOG") || t == QLatin1String("SCHET")) list << td2mlFileKeys(t + QStringLiteral("ZAKAZ"), k);
    };
    orderLines(table, key);
    auto slaves = td2mlSession().NewQuery();
    slaves->setSql(QStringLiteral("SELECT * FROM GET_SLAVE(:T, :K, '')"));
    slaves->setParam(QStringLiteral("T"), table);
    slaves->setParam(QStringLiteral("K"), key);
    slaves->open();
    // The linked documents are read into a list and the query is closed before the file queries
    // for them begin.
    QList<QPair<QString, int>> found;
    // The table name is trimmed because it is compared exactly further on; trailing spaces would
    // make a known table look unknown.
    for (; !slaves->eof(); slaves->next())
        found << qMakePair(slaves->field(QStringLiteral("SLAVE_TABLE")).asString().trimmed(),
                           slaves->field(QStringLiteral("SLAVE_ID")).asInteger());
    slaves->close();
    // Exactly the rows GET_SLAVE returned are handled; the loop does not ask for the links of a
    // linked document.
    for (const auto& [slaveTable, slaveKey] : found) {
        if (td2mlKeepsFiles(slaveTable)) list << td2mlFileKeys(slaveTable, slaveKey);
        orderLines(slaveTable, slaveKey);
    }
}

// Saves stored files to disk in the order of keys. Paths written go to fileNames, names of files
// without content to missing, and either pointer may be null. A blank key list returns before the
// folder is made, while one that is not a list of integers is refused.
void TD2::ExtractFiles(QStringList* fileNames, const QString& keys, const QString& folder, QStringList* missing)
{
    if (keys.trimmed().isEmpty()) return;
    const QString keyList = core::RequireIntegerList(keys);
    // An empty folder means the program's temporary one. The slash added next is needed because
    // file names are joined straight onto this text.
    QString target = folder.isEmpty() ? core::GetSpecialFolder(core::sfProgramTemp) : folder;
    if (!target.endsWith(QLatin1Char('/'))) target += QLatin1Char('/');
    QDir().mkpath(target);
    auto q = td2mlSession().NewQuery();
    q->setSql(QStringLiteral("SELECT TF.* FROM TBL_FILES TF  WHERE TF.TF_KEY_ID IN (") + keyList + QLatin1Char(')'));
    q->open();
    // The rows in the order of the keys: the template's files first, then the document's.
    QHash<int, int> rowOfKey;
    // IN returns rows in no promised order, so each key is mapped to its row number and the loop
    // below jumps to it with setRecNo.
    for (int row = 0; !q->eof(); q->next(), ++row) rowOfKey.insert(q->field(QStringLiteral("TF_KEY_ID")).asInteger(), row);
    // Remembers what this run wrote. Without it a second file stored under the same name would
    // delete the first one, whose path is already in fileNames.
    QSet<QString> taken;
    for (const QString& keyText : keyList.split(QLatin1Char(','))) {
        const int key = keyText.trimmed().toInt();
        // A key with no row in the table is skipped silently; missing names only rows that exist
        // but have no content.
        if (!rowOfKey.contains(key)) continue;
        q->setRecNo(rowOfKey.value(key));
        // Only the last part of a stored name: a file never lands outside the folder.
        QString name = QFileInfo(q->field(QStringLiteral("TF_FILENAME")).asString().trimmed()).fileName();
        // A file stored without a name is saved under its key.
        if (name.isEmpty()) name = QString::number(key);
        const db::Field content = q->field(QStringLiteral("TF_FILE"));
        if (IsBlobEmpty(content) || content.asBytes().isEmpty()) {
            // Told to the caller rather than ending the extraction: the files after it still go.
            if (missing) *missing << name;
            continue;
        }
        const QString path = td2mlFreePath(target, name, taken);
        SaveBlobToFile(content, path);
        taken.insert(path);
        if (fileNames) *fileNames << path;
    }
    q->close();
}

// Stores the letter as a message and starts the sending. An empty failure means that SMTP is the
// chosen way and nothing is asked; otherwise it says why the mail program failed, and the user
// must agree to this way first. True means the message is stored, not that it has already left.
bool TD2::SendDocsBySmtp(const QString& failure, const QString& subject, const QString& body, const QString& email,
                         int firmKey, const QStringList& fileKeys, const core::SettingsList& settings)
{
    const QString host = settings.value(QStringLiteral("E-mail: SMTP сервер")).trimmed();
    // All three are needed: a server, a sender thread and the message editor. If one is absent, an
    // earlier failure is shown in preference to the hint about settings.
    if (host.isEmpty() || !HasMailThreadFactory() || !HasEmailMessageEditor()) {
        core::messageDlg(failure.isEmpty()
                             ? QStringLiteral("Помилка при формуванні листа!\r\nВідправка через SMTP-сервер недоступна: "
                                              "вкажіть сервер у настройках періоду (сторінка «E-mail»).")
                             : QStringLiteral("Помилка при формуванні листа!\r\n") + failure,
                         core::MsgKind::Error, core::mbOK);
        return false;
    }
    if (!failure.isEmpty()) {
        // Why in a sentence, then the question, then what the desktop said, if anything.
        const qsizetype cut = failure.indexOf(QStringLiteral("\r\n"));
        const QString why = cut < 0 ? failure : failure.left(cut);
        // Skips the two characters of the line break: "A\r\nB" gives "A" as why and "B" as said.
        const QString said = cut < 0 ? QString() : failure.mid(cut + 2);
        if (core::messageDlg(QStringLiteral("Помилка при формуванні листа!\r\n") + why +
                                 QStringLiteral("\r\n\r\nВідправити лист через SMTP-сервер «") + host +
                                 QStringLiteral("» з настройок періоду? Його буде збережено серед повідомлень і "
                                                "відправлено зараз.") +
                                 (said.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + said),
                             core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
            return false;
    }
    TD1& session = td2mlSession();
    // Only files with content go: the sending would stop at an empty one.
    QStringList keys;
    // An entry may itself be a comma list, as the template's files are. Joining everything and
    // splitting it again below flattens it: "7,8" and "12" become 7, 8 and 12.
    const QString list = fileKeys.join(QLatin1Char(',')).trimmed();
    if (!list.isEmpty()) {
        auto q = session.NewQuery();
        q->setSql(QStringLiteral("SELECT TF_KEY_ID FROM TBL_FILES WHERE TF_KEY_ID IN (") + core::RequireIntegerList(list) +
                  QStringLiteral(") AND OCTET_LENGTH(TF_FILE) > 0"));
        q->open();
        // Keys that have content, kept as text to match the pieces of the list. The loop after the
        // query walks the list itself, so the letter's order holds and a file reached twice is
        // attached once.
        QSet<QString> withContent;
        for (; !q->eof(); q->next()) withContent.insert(QString::number(q->field(0).asInteger()));
        q->close();
        // In the letter's order.
        for (const QString& key : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (withContent.contains(key.trimmed()) && !keys.contains(key.trimmed())) keys << key.trimmed();
    }
    // Passed to QueueEmailMessage to be filled in; the key of the stored message is read from it
    // afterwards.
    std::unique_ptr<EmailMessageEditor> form;
    const int period = settings.value(QStringLiteral("PD_KEY_ID")).toInt();
    const int user = settings.value(QStringLiteral("U_KEY_ID")).toInt();
    if (!QueueEmailMessage(firmKey, period, user, subject, body, QString(), keys, form, settings)) return false;
    const int message = form ? form->SavedMessageKey() : 0;
    // No form or no positive key means that no message was stored, so there is nothing to address
    // or send.
    if (message <= 0) return false;
    // The letter goes where it was addressed: the contact the document's mail chose.
    session.RunWrite([&] {
        // This has to be written before StartMailThread below, so that the sending finds the
        // chosen address in the message.
        session.ExecSqlParams(QStringLiteral("UPDATE ACTION_F SET ACT_ACTION_F_ADDR=:A WHERE ACT_KEY_ID=:K"),
                              {QStringLiteral("A"), QStringLiteral("K")}, {email, message}, false);
    });
    // A refused start is only reported. The message is already stored, so the result stays true
    // and the caller does not treat the letter as lost.
    if (!StartMailThread(2, period, user, settings, message)) {
        core::messageDlg(QStringLiteral("Пошта вже відправляється. Лист збережено серед повідомлень, він піде з "
                                        "наступною відправкою."),
                         core::MsgKind::Information, core::mbOK);
    }
    return true;
}

// Nothing missing passes without a question. Otherwise the files are listed by name and only a
// clear yes lets the letter go on.
bool TD2::ConfirmMissingAttachments(const QStringList& missing)
{
    if (missing.isEmpty()) return true;
    QStringList quoted;
    for (const QString& name : missing) quoted << QLatin1Char('"') + name + QLatin1Char('"');
    return core::messageDlg(QStringLiteral("Ці файли збережені без вмісту і не будуть додані до листа:\r\n") +
                                quoted.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nВідправити лист без них?"),
                            core::MsgKind::Confirmation, core::mbYesNo) == core::mrYes;
}

// Sends one stored ACTION_F record, with its files, to the e-mail of its contact. badAddress is
// filled only when an address is refused; on other failures it is left alone, so the caller must
// look at the result as well.
bool TD2::SendActionEmail(int actKey, bool showDialog, QString* badAddress)
{
    auto q = td2mlSession().NewQuery();
    q->setSql(QStringLiteral(
        "SELECT AA.*, F.*, FC.*, U.*, (SELECT COUNT(TF_KEY_ID) FROM TBL_FILES TFX WHERE TFX.TF_MASTER_TABLE='ACTION_F' "
        "and TFX.TF_MASTER_ID=AA.ACT_KEY_ID) AS ACT_FILES_N, TP2.TP_SNAME AS ACT_TYPETP_SNAME, TP2.TP_IMAGE AS "
        "ACT_TYPETP_IMAGE  FROM ACTION_F AA  LEFT JOIN FIRM F ON (F.F_KEY_ID=AA.ACT_F_ID)  LEFT JOIN FIRM_CONTACT FC ON "
        "(FC.FC_KEY_ID=AA.ACT_F_CONTACT_ID)  LEFT JOIN USERS U ON (U.U_KEY_ID=AA.ACT_MASTER_USER)  LEFT JOIN PERIOD PD "
        "ON (PD.PD_KEY_ID=AA.ACT_PERIOD_ID)  LEFT JOIN TYPES TP2 ON (TP2.TP_VALUE_INTEGER=AA.ACT_TYPE)  WHERE  "
        "(ACT_KEY_ID=:ACT_KEY_ID)  OR (((ACT_DDATE>=:ACT_DDATE)  OR (ACT_F_ID=:F_KEY_ID)  OR (ACT_KEY_ID IN (SELECT "
        "TS_SLAVE_ID FROM TBL_SLAVE TS WHERE TS.TS_MASTER_TABLE='PROEKT' AND TS.TS_MASTER_ID=:PK_KEY_ID AND "
        "TS.TS_SLAVE_TABLE='ACTION_F')) ) AND ((ACT_TYPE=:ACT_TYPE) OR (:FILTER_FACT_TYPE = -1)) AND "
        "((ACT_PERIOD_ID=:ACT_PERIOD_ID) OR (:FILTER_FACT_PERIOD_ID = -1)) AND ((ACT_MASTER_USER=:ACT_MASTER_USER) OR "
        "(:FILTER_FACT_MASTER_USER = -1)) )  ORDER BY ACT_DDATE DESC , ACT_KEY_ID DESC "));
    // The record is picked by its key; the filter parameters in the second half of the condition
    // are given no values here.
    q->setParam(QStringLiteral("ACT_KEY_ID"), actKey);
    q->open();
    // A record that is gone ends the call without any message.
    if (q->isEmpty()) return false;
    const QString subject = q->field(QStringLiteral("ACT_ACTION_SUBJECT")).asString();
    const QString body = q->field(QStringLiteral("ACT_ACTION_TEXT")).asString();
    const QString name = q->field(QStringLiteral("F_SNAME")).asString();
    const QString addresses = q->field(QStringLiteral("FC_EMAIL")).asString();
    const QString contact = q->field(QStringLiteral("FC_CONTACT")).asString();
    q->close();
    // SendMail checks the addresses too, but knows only the recipient's name. The check here can
    // name the contact person and stops before any file is written to disk.
    if (const platform::MailAddressProblem bad = platform::FirstBadMailAddress(addresses); bad.found()) {
        const QString why = platform::BadMailAddressText(bad, platform::MailOwnerText(contact, name)) +
                            QStringLiteral(": лист не передано поштовій програмі, виправте e-mail контакту.");
        if (badAddress) *badAddress = why;
        else core::messageDlg(why, core::MsgKind::Error, core::mbOK);
        return false;
    }
    QStringList paths, missing;
    // The empty folder argument sends the files to the program's temporary folder.
    ExtractFiles(&paths, td2mlFileKeys(QStringLiteral("ACTION_F"), actKey).join(QLatin1Char(',')), QString(), &missing);
    if (!ConfirmMissingAttachments(missing)) return false;
    // No failure pointer is passed, so SendMail shows its own error.
    return SendMail(subject, body, addresses, name, paths, showDialog);
}

// Picks the addressee, then a template, then the files, fills in the texts and sends by SMTP or
// through the mail program. Each refusal or cancel on the way returns false before anything is
// sent. The template is remembered only after the letter has been handed over or stored.
bool TD2::SendDocsByEmail(const QString& table, int key, int firmKey, bool includeLinked,
                          const core::SettingsList& settings)
{
    TD1& session = td2mlSession();
    auto q = session.NewQuery();
    // The contact rows of the counterparty: the first decides the language, the main one
    // (else the first) receives the message.
    q->setSql(QStringLiteral("SELECT FC_CONTACT, FC_EMAIL, FC_LANG2, FC_MAIN_CONTACT FROM FIRM_CONTACT WHERE "
                             "FC_F_ID=:F ORDER BY FC_KEY_ID"));
    q->setParam(QStringLiteral("F"), firmKey);
    q->open();
    bool secondLanguage = false;
    QString contact, email;
    bool haveMain = false;
    // The first row sets language, name and address. The main contact may replace name and address
    // but never the language: if the first row asks for the second language and the main contact
    // is another row, the letter still uses the second language.
    for (bool first = true; !q->eof(); q->next(), first = false) {
        if (first) {
            secondLanguage = q->field(QStringLiteral("FC_LANG2")).asInteger() == -1;
            contact = q->field(QStringLiteral("FC_CONTACT")).asString();
            email = q->field(QStringLiteral("FC_EMAIL")).asString();
        }
        if (!haveMain && q->field(QStringLiteral("FC_MAIN_CONTACT")).asInteger() == -1) {
            // Set even when the main contact has no address, so a second row marked as main is not
            // considered and the first contact keeps the letter.
            haveMain = true;
            // Name and address change together, so the letter never greets one person at the
            // address of another.
            if (!q->field(QStringLiteral("FC_EMAIL")).asString().trimmed().isEmpty()) {
                contact = q->field(QStringLiteral("FC_CONTACT")).asString();
                email = q->field(QStringLiteral("FC_EMAIL")).asString();
            }
        }
    }
    q->close();
    const QString recipientName = session.LookupField(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID")}, {firmKey},
                                                      QStringLiteral("F_SNAME"), false);
    // Nobody to write to: said before any choice is asked for.
    if (email.trimmed().isEmpty()) {
        core::messageDlg(QStringLiteral("Лист не складено: у фірми «") + recipientName +
                             QStringLiteral("» немає адреси e-mail. Вкажіть e-mail її основного контакту."),
                         core::MsgKind::Error, core::mbOK);
        return false;
    }
    // Nor to an address that is none: it is never made into another one.
    if (const platform::MailAddressProblem bad = platform::FirstBadMailAddress(email); bad.found()) {
        core::messageDlg(QStringLiteral("Лист не складено: ") +
                             platform::BadMailAddressText(bad, platform::MailOwnerText(contact, recipientName)) +
                             QStringLiteral(". Виправте e-mail контакту."),
                         core::MsgKind::Error, core::mbOK);
        return false;
    }

    // The table name is part of the key, so each kind of document remembers its own last template.
    const QString lastKey = QStringLiteral("Останній: шаблон повідомлення email") + table;
    TDBMemIniFile* ini = session.ProfileIni();
    // Without a profile there is no last template, and the picker is given 0.
    const int last = ini ? ini->ReadInteger(QStringLiteral("Останні значення"), lastKey, 0) : 0;
    // No template of this kind of document: an empty list to choose from would stop the
    // user; the question says why and offers the letter without one.
    int tpl = 0;
    if (td2mlTemplateCount(table, settings) == 0) {
        if (core::messageDlg(QStringLiteral("Немає шаблонів e-mail для документів «") + core::TableCaption(table) +
                                 QStringLiteral("» (їх додають у настройках періоду: «ПЕРІОД ЩОДЕННИК» → «Списки "
                                                "розсилки», таблиця «Шаблони для розсилок по e-mail»). Скласти лист без шаблону, з темою й підписом за "
                                                "умовчанням?"),
                             core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
            return false;
    } else {
        // A result of 0 means no template, and the letter then follows the same path as when none
        // exist.
        tpl = SelectEmailTemplate(last, table, settings);
    }

    QString subject, body, templateFiles;
    if (tpl != 0) {
        q->setSql(QStringLiteral("SELECT ET_SUBJECT, ET_TEXT, ET_SUBJECT2, ET_TEXT2, ET_ATTACHFILE FROM EMAIL_TPL "
                                 "WHERE ET_KEY_ID=:K"));
        q->setParam(QStringLiteral("K"), tpl);
        q->open();
        if (!q->isEmpty()) {
            // The template decides about linked documents in both directions: its flag replaces
            // the includeLinked the caller passed, even when that was true.
            includeLinked = q->field(QStringLiteral("ET_ATTACHFILE")).asInteger() == -1;
            // Subject, text and files all follow the same language flag. An empty second-language
            // text is not replaced by the first-language one.
            subject = q->field(secondLanguage ? QStringLiteral("ET_SUBJECT2") : QStringLiteral("ET_SUBJECT")).asString();
            body = q->field(secondLanguage ? QStringLiteral("ET_TEXT2") : QStringLiteral("ET_TEXT")).asString();
        }
        q->close();
        // Kept as one comma-separated text apart from fileKeys, so that the check for document
        // files below does not count them.
        templateFiles = td2mlFileKeys(secondLanguage ? QStringLiteral("EMAIL_TPL_LANG2") : QStringLiteral("EMAIL_TPL"), tpl)
                            .join(QLatin1Char(','));
    } else if (!includeLinked) {
        // Asked only when neither a template nor the caller has already settled it. Cancel gives
        // up the whole letter, while no sends just the document's own files.
        const int answer = core::messageDlg(QStringLiteral("Додавати всі підлеглі та пов’язані документи?"),
                                            core::MsgKind::Confirmation, core::mbYesNoCancel);
        if (answer == core::mrCancel) return false;
        includeLinked = answer == core::mrYes;
    }

    QStringList fileKeys;
    // Only the document's files are in the list at this point. A template with attachments of its
    // own therefore does not hide that the document has none.
    CollectDocFileKeys(fileKeys, table, key, includeLinked);
    // A letter about a document that goes without it is asked about, not sent unsaid.
    if (fileKeys.isEmpty() &&
        core::messageDlg(QStringLiteral("До листа не додано жодного файлу документа: у «") +
                             td2mlDocumentSubject(table, key) +
                             QStringLiteral("» немає збережених файлів.\r\nВідправити лист без документа?"),
                         core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
        return false;
    if (tpl != 0) {
        body += QStringLiteral("\r\n\r\n") + DefaultEmailSignature(settings);
        // Added after that check, and at the front, so the template's files come first in the
        // letter.
        if (!templateFiles.isEmpty()) fileKeys.prepend(templateFiles);
    } else {
        subject = settings.value(QStringLiteral("e-mail: тема email за умовчанням"));
        // Without a template the body is the contact's name, an empty line and the signature.
        body = contact + QStringLiteral("\r\n\r\n") + DefaultEmailSignature(settings);
    }
    QStringList filled;
    // The filled texts are read back by position, 0 for the subject and 1 for the body. The query
    // is lent for the filling and closed right after it.
    FillDocTemplateTexts({subject, body}, filled, table, key, firmKey, *q);
    q->close();

    QStringList paths, missing;
    // Done for SMTP as well, although that way sends by key and not by path: the extraction is
    // what finds the files without content, so the user gets the same question either way.
    ExtractFiles(&paths, fileKeys.join(QLatin1Char(',')), QString(), &missing);
    if (!ConfirmMissingAttachments(missing)) return false;
    // Only the SMTP way gets this substitute for a blank subject. The mail program receives the
    // subject as filled in, blank or not.
    const QString smtpSubject =
        filled.value(0).trimmed().isEmpty() ? td2mlDocumentSubject(table, key) : filled.value(0);
    if (td2mlSmtpChosen(settings)) {
        // The way the settings chose is the one taken: the desktop's mail program is not tried.
        if (!SendDocsBySmtp(QString(), smtpSubject, filled.value(1), email, firmKey, fileKeys, settings)) return false;
    } else {
        // Passing failure keeps SendMail silent. Its reason goes into the question of
        // SendDocsBySmtp, which runs only when the mail program failed, so false here means that
        // neither way took the letter.
        QString failure;
        if (!SendMail(filled.value(0), filled.value(1), email, recipientName, paths, true, &failure) &&
            !SendDocsBySmtp(failure, smtpSubject, filled.value(1), email, firmKey, fileKeys, settings))
            return false;
    }
    // A letter without a template stores 0, so the picker does not start from an older choice next
    // time.
    if (ini) {
        ini->WriteInteger(QStringLiteral("Останні значення"), lastKey, tpl);
        ini->UpdateFile();
    }
    return true;
}
