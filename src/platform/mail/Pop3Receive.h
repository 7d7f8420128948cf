#pragma once
// POP3 receiving: the messages of one mailbox read (LIST, UIDL, RETR, DELE on one
// connection through libcurl; APOP when the greeting carries a time stamp, else USER and
// PASS), decoded with GMime and written into a caller's datasets, one row per message and
// one per attached file, under field names the caller chooses (an empty name stores
// nothing). The network and the decoding run in the receiver's thread; the datasets and
// the hooks are touched in the main thread only.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

namespace data { class MemDataSet; }

namespace platform {

class TEmailPop3;

// The field names of the message dataset and of the attachment dataset.
struct Pop3Fields {
    QString priority, date, organization, fromName, fromAddress, toName, toAddress, subject, text, html, size,
        messageId, uid;
    QString attachmentName, attachmentData;
};

// The nine hooks, each optional.
struct Pop3Hooks {
    // total count, message number (from 1), unique id, size: false skips the message.
    std::function<bool(int, int, const QString&, int)> onAcceptMessage;
    std::function<void(TEmailPop3*)> onBeforeMessage, onAfterMessageAppend, onBeforeAttachment,
        onAfterAttachmentAppend, onBeforeMessagePost, onAfterMessagePost, onBeforeAttachmentPost,
        onAfterAttachmentPost;
};

// One leaf part of a decoded message, depth first.
struct DecodedPart {
    QString type, subtype;     // lower case
    QString disposition;       // lower case; empty when none
    QString fileName;
    QString contentId;         // without "<" and ">"
    bool isText = false;       // text/* and message/*
    QString text;              // the decoded text of a text part, CRLF line ends
    QByteArray bytes;          // the decoded content of another part, and of a file
    // A file: a part the message marks as an attachment, or one with a file name, whatever its
    // type (mail programs attach a .txt or .csv file as text/plain). Its bytes are the file's as
    // sent, in its own code page; it is no body text.
    bool isFile = false;
};

// A message as decoding left it; failure names what could not be read (the message is
// still stored with what could).
struct DecodedMessage {
    int priority = 0;          // -1 low, 1 high, 0 otherwise
    QDateTime date;
    QString organization, fromName, fromAddress, toName, toAddress, subject, messageId;
    QStringList extraHeaders;  // "Name: value" of the headers that are no standard ones
    QList<DecodedPart> parts;
    QString failure;
    bool readable = false;     // false: nothing could be read, nothing is stored
};

// Decodes one retrieved message; never throws, whatever the bytes.
DecodedMessage DecodeMailMessage(const QByteArray& raw);

// A message retrieved that could not be read or stored: its place, what its head says and why.
struct Pop3Unreadable {
    int number = 0;
    QString uid, subject, fromAddress, reason;
    // "Лист 2 (uid) «subject» від a@b: reason".
    QString Text() const;
};

class TEmailPop3 : public QThread {
    Q_OBJECT
public:
    TEmailPop3(int maxCount, bool deleteAfterReading, data::MemDataSet* messages, data::MemDataSet* attachments,
               const QString& userName, const QString& password, const QString& host, const QString& port,
               const Pop3Fields& fields, QStringList* headerLines, const Pop3Hooks& hooks, QObject* parent = nullptr);
    ~TEmailPop3() override;

    // Writes one decoded message (main thread); false, with the reason in failure, when
    // the datasets refused it (its rows are cancelled).
    bool StoreMessage(const DecodedMessage& message, QString* failure = nullptr);

    // The state of the message in hand.
    int TotalCount() const { return m_total; }
    int MessageNumber() const { return m_number; }
    QString UniqueId() const { return m_uid; }
    int MessageSize() const { return m_size; }
    // Empty after a run that read the mailbox; else what failed, with the server's answer.
    QString Failure() const { return m_failure; }
    // The messages that were retrieved but could not be read or stored; none of them is
    // stored or deleted.
    QList<Pop3Unreadable> UnreadableMessages() const { return m_unreadable; }
    // Those messages told only there, not in Failure(): a damaged message then leaves the
    // rest of the mailbox to be read.
    void SetUnreadableApart(bool apart) { m_unreadableApart = apart; }

protected:
    void run() override;

private:
    void ProcessMailbox(void* curl);
    void StoreHeaders(const DecodedMessage& message);
    void StorePart(const DecodedPart& part);
    void StoreAttachment(const DecodedPart& part);
    void SetField(data::MemDataSet* dataSet, const QString& field, const QVariant& value);
    void AddFailure(const QString& text);

    int m_maxCount;
    bool m_delete;
    data::MemDataSet* m_messages;
    data::MemDataSet* m_attachments;
    QString m_user, m_password, m_host, m_port;
    Pop3Fields m_fields;
    QStringList* m_headerLines;
    Pop3Hooks m_hooks;
    int m_total = 0;
    int m_number = 0;
    QString m_uid;
    int m_size = 0;
    QString m_failure;
    QList<Pop3Unreadable> m_unreadable;
    bool m_unreadableApart = false;
};

// Reads the mailbox (maxCount 0: every message, n: the last n; deleteAfterReading: each
// stored message is deleted on the server) and returns when the receiver has ended,
// letting the main thread run the storing meanwhile. Empty when the mailbox was read;
// else the failure with the server's answer (messages stored before it stay stored,
// nothing is deleted after it). With unreadable, the messages that could not be read go
// there rather than into the failure.
QString RunPop3Receive(int maxCount, bool deleteAfterReading, data::MemDataSet* messages,
                       data::MemDataSet* attachments, const QString& host, const QString& port,
                       const QString& userName, const QString& password, const Pop3Fields& fields,
                       QStringList* headerLines = nullptr, const Pop3Hooks& hooks = {},
                       QList<Pop3Unreadable>* unreadable = nullptr);

} // namespace platform
