// Arrays, dataset presets, key lists, blob transfers and text insertion of the shared
// data module.
#include "framework/dm2/TD2.h"

#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAbstractItemView>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QTextCursor>
#include <QThread>
#include <cstdio>

namespace {

// Both states count as open for writing, so td2EnsureEditing leaves a row that is already being
// edited or inserted as it is, with the values set so far.
bool td2IsEditing(const data::MemDataSet* dataSet)
{
    using State = data::MemDataSet::State;
    return dataSet->state() == State::Edit || dataSet->state() == State::Insert;
}

// Edit mode for the current row; an empty dataset gets a new row.
void td2EnsureEditing(data::MemDataSet* dataSet)
{
    // Returning here lets a caller run this before each write without a second append() or edit()
    // on the same row.
    if (td2IsEditing(dataSet)) return;
    if (dataSet->isEmpty()) dataSet->append();
    else dataSet->edit();
}

// Shared end of both LoadBlobField methods. The row stays in edit mode, because nothing here posts
// it; that is left to the caller, as ConvertDrawingAttachments does.
void td2StoreBytes(data::MemDataSet* dataSet, const QString& fieldName, const QByteArray& bytes)
{
    if (!dataSet) throw ProgramError(QStringLiteral("TD2: no dataset for field ") + fieldName);
    dataSet->fieldDef(fieldName); // an unknown field fails before the dataset is touched
    td2EnsureEditing(dataSet);
    dataSet->setValue(fieldName, bytes);
}

// A QByteArray value comes back byte for byte; any other type goes through its text as UTF-8, so
// the integer 12 gives the two bytes "12". Callers test isNull first.
QByteArray td2FieldBytes(const data::MemDataSet* dataSet, const QString& fieldName)
{
    const QVariant value = dataSet->value(fieldName);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
}

// Moves the written file onto the target's name in one step, replacing a file there.
bool td2MoveOnto(const QString& from, const QString& to)
{
    // A rename works only within one file system, which is why td2WriteFile makes its temporary
    // file in the target's own folder.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The bytes are written beside the target and then take its name, so the old file stays
// whole until the new one is complete. A target that cannot be replaced, even on a
// second try, stops the save with the message and leaves the old file as it was.
void td2WriteFile(const QString& fileName, const QByteArray& bytes)
{
    const QFileInfo target(fileName);
    // The name gets a leading dot and a random ending in place of the X's: "/docs/act.pdf" is
    // first written as something like "/docs/.act.pdf.k3Xq9a".
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    // A short write or a failed flush counts as failure, so a full disk is noticed while the old
    // file is still untouched. The destructor of temp removes the partial file.
    if (!temp.open() || temp.write(bytes) != bytes.size() || !temp.flush())
        throw VedError(QStringLiteral("Неможливо створити файл ") + fileName);
    // The new file is readable as any file the program writes, or as the one it replaces.
    const QFileDevice::Permissions permissions =
        target.exists() && target.isFile()
            ? target.permissions()
            : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // QTemporaryFile creates its file for the owner alone. The rights are widened before the
    // rename, so the file never appears under its final name with the narrower ones.
    temp.setPermissions(permissions);
    // Closing ends the writing but keeps the file and its name; only the destructor removes it.
    temp.close();
    bool moved = td2MoveOnto(temp.fileName(), fileName);
    if (!moved) {
        // The pause gives another program 100 ms to let go of the target. It blocks the calling
        // thread.
        QThread::msleep(100);
        moved = td2MoveOnto(temp.fileName(), fileName);
    }
    if (!moved) {
        core::messageDlg(QStringLiteral("Файл з такою назвою існує і він зайнятий іншою програмою. "
                                        "Неможливо зберегти файл."),
                         core::MsgKind::Error, core::mbOK);
        // The user has already been told, so this is an AbortError and not a VedError:
        // ConvertDrawingAttachments passes it on and stops, while a VedError there skips just the
        // one drawing.
        throw AbortError();
    }
    // The data now lives under the target's name, so the destructor has nothing to clear. On the
    // earlier exits auto-removal is still on and takes the temporary file away.
    temp.setAutoRemove(false);
}

QByteArray td2ReadFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) throw VedError(QStringLiteral("Неможливо відкрити файл ") + fileName);
    return file.readAll();
}

// Nothing stored (no row, a null or empty blob): the caller learns it before any file is touched.
[[noreturn]] void td2NoFile() { throw VedError(QStringLiteral("Файл відсутній!")); }

// A missing list or no current item gives an empty string, which both insert methods take as
// nothing to insert.
QString td2CurrentItemText(QAbstractItemView* list)
{
    if (!list) return QString();
    const QModelIndex index = list->currentIndex();
    return index.isValid() ? index.data().toString() : QString();
}

} // namespace

// --- arrays ---------------------------------------------------------------------------

void TD2::MakeOpenArray(const QStringList& source, TOpenArray& dest) { dest = source; }
void TD2::MakeIntArr(const QList<int>& source, TIntArr& dest) { dest = source; }
void TD2::ClearOpenArray(TOpenArray& dest) { dest.clear(); }

// --- dataset values -------------------------------------------------------------------

void TD2::SetDataSetValues(data::MemDataSet* dataSet, const QStringList& names, const QStringList& values)
{
    // A missing or closed dataset is passed over silently, so SetClientDSValues may be given a
    // list that contains some.
    if (!dataSet || !dataSet->isActive()) return;
    // Names and values are paired by position. The check comes before edit mode, so a wrong call
    // leaves the row as it was.
    if (names.size() != values.size())
        throw ProgramError(QStringLiteral("TD2::SetDataSetValues: %1 names, %2 values").arg(names.size()).arg(values.size()));
    td2EnsureEditing(dataSet);
    // Fields the dataset lacks are skipped, so one list can serve different datasets: with names A
    // and B, a dataset that has only B gets just values[1]. The row is not posted here.
    for (int i = 0; i < names.size(); ++i)
        if (dataSet->hasField(names[i])) dataSet->setValue(names[i], values[i]);
}

void TD2::SetClientDSValues(const QList<data::MemDataSet*>& dataSets, const QStringList& names,
                            const QStringList& values)
{
    for (data::MemDataSet* dataSet : dataSets) SetDataSetValues(dataSet, names, values);
}

// Keys are split at commas and white space and compared as text: "3, 5" removes the rows whose
// field reads "3" or "5", but "03" does not match "3". The current row is not restored afterwards.
void TD2::DeleteRowsByKeys(const QString& keys, const QString& fieldName, data::MemDataSet* dataSet)
{
    if (!dataSet || !dataSet->isActive()) return;
    const QStringList parts = keys.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    const QSet<QString> keySet(parts.begin(), parts.end());
    if (keySet.isEmpty()) return;
    int row = 0;
    // The number advances only when the row stays, because after a removal the next row takes its
    // place. With rows 1, 2, 3 and keys "1,2", row 0 is removed twice and then 3 is passed.
    // recordCount() is read anew each round.
    while (row < dataSet->recordCount()) {
        dataSet->setRecNo(row);
        if (keySet.contains(dataSet->asString(fieldName))) dataSet->remove();
        else ++row;
    }
}

// --- blob fields -----------------------------------------------------------------------

void TD2::LoadBlobFieldFromFile(data::MemDataSet* dataSet, const QString& fieldName, const QString& fileName)
{
    // The file is read in full first, so one that cannot be opened leaves the dataset out of edit
    // mode.
    const QByteArray bytes = td2ReadFile(fileName);
    td2StoreBytes(dataSet, fieldName, bytes);
}

void TD2::LoadBlobFieldFromStream(data::MemDataSet* dataSet, const QString& fieldName, QIODevice& stream)
{
    // readAll() starts at the stream's current position, so the caller must place the stream at
    // the start of the data.
    td2StoreBytes(dataSet, fieldName, stream.readAll());
}

void TD2::SaveBlobFieldToFile(data::MemDataSet* dataSet, const QString& fieldName, const QString& fileName)
{
    // No dataset, a null field and a zero-length value all become empty bytes and end in the same
    // exception, before an existing file could be replaced by an empty one.
    const QByteArray bytes = dataSet && !dataSet->isNull(fieldName) ? td2FieldBytes(dataSet, fieldName) : QByteArray();
    if (bytes.isEmpty()) td2NoFile();
    td2WriteFile(fileName, bytes);
}

void TD2::SaveBlobFieldToFile(db::Query& dataSet, const QString& fieldName, const QString& fileName)
{
    SaveBlobToFile(dataSet.field(fieldName), fileName);
}

void TD2::SaveBlobFieldToStream(data::MemDataSet* dataSet, const QString& fieldName, QIODevice& stream)
{
    // Unlike saving to a file, nothing stored is no error here: the stream simply gets no bytes.
    if (!dataSet || dataSet->isNull(fieldName)) return;
    stream.write(td2FieldBytes(dataSet, fieldName));
}

void TD2::SaveBlobFieldToStream(db::Query& dataSet, const QString& fieldName, QIODevice& stream)
{
    SaveBlobToStream(dataSet.field(fieldName), stream);
}

void TD2::SaveBlobToFile(const db::Field& field, const QString& fileName)
{
    const QByteArray bytes = field.isValid() && !field.isNull() ? field.asBytes() : QByteArray();
    if (bytes.isEmpty()) td2NoFile();
    td2WriteFile(fileName, bytes);
}

void TD2::SaveBlobToStream(const db::Field& field, QIODevice& stream)
{
    if (field.isValid() && !field.isNull()) stream.write(field.asBytes());
}

// Only a missing or null field counts as empty; a field that is not null gives false whatever its
// length.
bool TD2::IsBlobEmpty(const db::Field& field) { return !field.isValid() || field.isNull(); }

bool TD2::IsBlobEmpty(data::MemDataSet* dataSet, const QString& fieldName)
{
    return !dataSet || dataSet->isNull(fieldName);
}

// --- text insertion -----------------------------------------------------------------------

void TD2::InsertItemIntoDBMemo(QPlainTextEdit* memo, data::MemDataSet* dataSet, const QString& fieldName,
                               QAbstractItemView* list)
{
    const QString item = td2CurrentItemText(list);
    if (!memo || !dataSet || item.isEmpty()) return;
    // Taken before setPlainText(), which puts the cursor back at the start.
    const int caret = memo->textCursor().position();
    QString text = dataSet->isEmpty() ? QString() : dataSet->asString(fieldName);
    // The text comes from the field and may be shorter than what the memo shows, so the caret is
    // bounded: caret 10 in a text of 4 characters inserts at 4.
    text.insert(qBound(0, caret, int(text.size())), item);
    td2EnsureEditing(dataSet);
    dataSet->setValue(fieldName, text);
    // The memo shows its field.
    memo->setPlainText(text);
    QTextCursor cursor = memo->textCursor();
    // characterCount() includes the closing paragraph separator, so the last valid position is one
    // less. The caret ends up in front of the inserted item.
    cursor.setPosition(qMin(caret, int(memo->document()->characterCount()) - 1));
    memo->setTextCursor(cursor);
}

void TD2::InsertItemIntoEdit(QLineEdit* edit, QAbstractItemView* list)
{
    const QString item = td2CurrentItemText(list);
    if (!edit || item.isEmpty()) return;
    const int caret = edit->cursorPosition();
    QString text = edit->text();
    text.insert(caret, item);
    TD1::FocusControl(edit);
    // setText() moves the cursor to the end, so the caret is set again: "ab" with the caret at 1
    // and the item "X" becomes "aXb", with the caret still at 1.
    edit->setText(text);
    edit->setCursorPosition(caret);
    edit->deselect();
}
