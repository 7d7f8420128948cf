/*
 * Drives the import of bank statements from a window: a file is read into rows, documents are
 * looked up for them, and the payments are posted. The work is done by one StatementImport, whose
 * data set the list panel shows; the methods here choose the file, lend a progress sink and turn
 * the reports into messages. OpenImport has to come first, since it creates both the import and
 * the panel, and until then the steps return without a word. The toolbar actions call the same
 * public methods that other code can call.
 */
#include "documents/purchase/vypiska/ImportVypiskaForm.h"

#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/settings/SettingsList.h"
#include "documents/purchase/vypiska/StatementImport.h"
#include "framework/dm2/ProgressDialog.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>

namespace purchase {

namespace {
// At most this many rows are named in one message; the rest are counted.
constexpr int kImportListedRows = 25;

// total: how many there are, when rows holds only the first of them.
QString importRowList(const QStringList& rows, int total = -1)
{
    // A negative total means that rows is complete. With 30 rows and no total, 25 are named and
    // the last line counts 5 more; with 25 rows out of a total of 40, it counts 15 more.
    if (total < 0) total = int(rows.size());
    QStringList shown = rows.mid(0, kImportListedRows);
    QString text = QStringLiteral("  ") + shown.join(QStringLiteral("\n  "));
    if (total > shown.size()) text += QStringLiteral("\n  … і ще %1").arg(total - shown.size());
    return text;
}
} // namespace

struct TImportVypiskaForm::Private {
    // The panel is given the address of this copy, so it has to stay in place while the panel
    // lives.
    core::SettingsList settings;
    std::unique_ptr<StatementImport> import;
    // A child of the dialog, yet deleted by hand, because it shows rows that belong to import.
    TDocListGridForm* panel = nullptr;
    QGroupBox* box = nullptr;
    QList<QAction*> actions;
    bool maximized = false;
    core::ProgressSink* progress = nullptr;   // given by a test; else a progress window per step
};

TImportVypiskaForm::TImportVypiskaForm(QWidget* parent) : QDialog(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("ImportVypiskaForm"));
    setWindowTitle(QStringLiteral("Імпорт виписки"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);
    d->box = new QGroupBox(QStringLiteral("Виписки"), this);
    d->box->setObjectName(QStringLiteral("VypiskaGB"));
    auto* boxLayout = new QVBoxLayout(d->box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(d->box, 1);
    struct Def {
        const char* name;
        const char* caption;
        const char* hint;
        // Null marks the help action, which is wired differently below.
        void (TImportVypiskaForm::*run)();
    };
    const Def defs[] = {
        {"ImportAction", "1: Імпорт виписок", nullptr, &TImportVypiskaForm::ImportActionExecute},
        {"FindDocsAction", "2: Пошук документів", nullptr, &TImportVypiskaForm::FindDocsActionExecute},
        {"WriteVypAction", "3: Рознести платежі", nullptr, &TImportVypiskaForm::WriteVypActionExecute},
        {"HelpVypAction", "Довідка", "Довідка по імпорту виписок", nullptr},
    };
    for (const Def& def : defs) {
        auto* a = new QAction(QString::fromUtf8(def.caption), this);
        a->setObjectName(QString::fromLatin1(def.name));
        if (def.hint) a->setToolTip(QString::fromUtf8(def.hint));
        addAction(a);
        bar->addAction(a);
        d->actions << a;
        if (def.run) {
            // The member pointer is copied into the lambda, because defs is gone once the
            // constructor ends.
            core::SetActionExecute(a, [this, run = def.run] { (this->*run)(); });
        } else {
            // The help action's state is left to D2. Without D2 the action keeps the state it has,
            // and that state is reported back.
            core::SetActionUpdate(a, [a] {
                if (D2) D2->UpdateHelpAction(a);
                return a->isEnabled();
            });
            core::SetActionExecute(a, [this] {
                // The topic is found by the dialog's object name, so changing the name set in the
                // constructor would change the topic asked for.
                if (D2) D2->ShowHelpTopic(objectName());
            });
        }
    }
}

// Left to QDialog, the panel would be deleted as a child only after d, and the import with it, had
// already been destroyed.
TImportVypiskaForm::~TImportVypiskaForm()
{
    // The panel goes before the rows it shows.
    delete d->panel;
    d->panel = nullptr;
}

StatementImport* TImportVypiskaForm::Import() const { return d->import.get(); }
TDocListGridForm* TImportVypiskaForm::Panel() const { return d->panel; }
void TImportVypiskaForm::SetProgress(core::ProgressSink* progress) { d->progress = progress; }

// Names are those of the table in the constructor, such as "WriteVypAction"; an unknown one gives
// null, which the caller has to test.
QAction* TImportVypiskaForm::FindAction(const QString& name) const
{
    for (QAction* a : d->actions)
        if (a->objectName() == name) return a;
    return nullptr;
}

void TImportVypiskaForm::OpenImport(const core::SettingsList& settings)
{
    // Copied first, because both the import and the panel below work from the settings, and the
    // caller's list may not live as long as the dialog.
    d->settings = settings;
    d->import = std::make_unique<StatementImport>(settings);
    delete d->panel;
    d->panel = new TDocListGridForm(this);
    // A layout of its own: the statement list's columns are others.
    d->panel->SetupListGrid(d->box, {}, {}, {}, nullptr, &d->import->DataSet(), nullptr, nullptr,
                            QStringLiteral("VYPISKA_IMPORT"), QString(), QString(), false, QString(), false,
                            &d->settings);
    core::UpdateActions(d->actions);
}

void TImportVypiskaForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Maximizes at the first showing only. If the user then restores the window and it is hidden
    // and shown again, it keeps his size.
    if (!d->maximized) {
        d->maximized = true;
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

void TImportVypiskaForm::ImportActionExecute()
{
    if (!d->import) return;
    QString mask = d->settings.value(QStringLiteral("Імпорт В: маска файлу")).trimmed();
    if (mask.isEmpty()) mask = QStringLiteral("*.txt");
    QString folder = d->settings.value(QStringLiteral("Імпорт В: каталог")).trimmed();
    // A folder that is not there (such as a Windows path of an older database) gives way
    // to the user's documents.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // writableLocation names a folder that need not exist, so the home folder is the last
        // resort.
        if (!QFileInfo(folder).isDir()) folder = QDir::homePath();
    }
    QFileDialog dialog(this, QStringLiteral("Вибір файлу для імпорту"), folder,
                       QStringLiteral("Файли виписок (%1)").arg(mask));
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QString suffix = QFileInfo(mask).suffix();
    // A mask of "*.txt" gives the suffix "txt". A mask of "*.*" gives "*", which is no real
    // extension and is not set as the default.
    if (!suffix.isEmpty() && !suffix.contains(QLatin1Char('*'))) dialog.setDefaultSuffix(suffix);
    if (core::execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        core::messageDlg(QStringLiteral("Відмінено"), core::MsgKind::Error, core::mbOK);
        return;
    }
    ImportFile(dialog.selectedFiles().constFirst());
}

void TImportVypiskaForm::ImportFile(const QString& path)
{
    if (!d->import) return;
    const QString name = QFileInfo(path).fileName();
    data::MemDataSet& rows = d->import->DataSet();
    // The row count before reading is the index of the first new row. The check for unread values
    // further down starts there, so rows of files read earlier are not reported again.
    const int before = rows.recordCount();
    int added = 0;
    framework::ProgressDialog progress(this);
    try {
        // A sink given through SetProgress goes before the local window.
        d->import->SetProgress(d->progress ? d->progress : &progress);
        const bool read = d->import->ReadFile(path, &added);
        // The import outlives this call but the progress window does not, so the pointer is taken
        // back before anything else is done with the result.
        d->import->SetProgress(nullptr);
        // ReadFile returns false both for a canceled read and for a file read before. The canceled
        // mark tells them apart, so it is tested first.
        if (!read && d->import->LastRead().canceled) {
            core::messageDlg(QStringLiteral("Читання файлу «%1» відмінено: його платежі не додано.").arg(name),
                             core::MsgKind::Warning, core::mbOK);
            return;
        }
        if (!read) {
            core::messageDlg(QStringLiteral("Файл «%1» вже прочитано в цьому вікні: його платежі вже в списку.").arg(name),
                             core::MsgKind::Information, core::mbOK);
            return;
        }
    } catch (const VedError& e) {
        // The exception has jumped over the reset above, so it is repeated here.
        d->import->SetProgress(nullptr);
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
        return;
    }
    if (d->panel) d->panel->DataSetChanged();
    const StatementImport::ReadReport& report = d->import->LastRead();
    // Gathers the remarks of the read once, for use both in the message that nothing was found and
    // in the normal one.
    QString told;
    if (report.codePageDiffers)
        told += QStringLiteral("\nФайл прочитано в кодуванні UTF-8: це текст UTF-8, а не %1 з настройки «Імпорт В: "
                               "кодування».")
                    .arg(d->import->CodePage());
    // The report may hold just the first of the skipped rows, so the full count goes along for the
    // closing "and more" line. The list is joined on after arg, so a percent sign in a payment's
    // text is not taken for a placeholder.
    if (report.skippedCount)
        told += QStringLiteral("\nПропущено платежів: %1:\n").arg(report.skippedCount) +
                importRowList(report.skipped, report.skippedCount);
    if (report.cutCount)
        told += QStringLiteral("\nНе прочитано значень: %1:\n").arg(report.cutCount) +
                importRowList(report.cut, report.cutCount);
    // A file without payments still shows the remarks, as skipped rows may be the very reason that
    // none were added.
    if (added == 0) {
        core::messageDlg(QStringLiteral("У файлі «%1» не знайдено жодного платежу. Перевірте настройки «Імпорт В: …» "
                                        "(додатки зліва і справа та довжини).")
                                 .arg(name) +
                             told,
                         core::MsgKind::Warning, core::mbOK);
        return;
    }
    QStringList unread;
    // With 12 rows before and 5 added, this looks at rows 12 to 16. A row without an amount or a
    // date stays in the list, but the user is told that it will not be posted.
    for (int row = before; row < rows.recordCount(); ++row)
        if (rows.value(row, StatementImport::ColAmount).isNull() || rows.value(row, StatementImport::ColDate).isNull())
            unread << d->import->RowText(row);
    QString text = QStringLiteral("Прочитано платежів: %1.").arg(added) + told;
    if (!unread.isEmpty())
        text += QStringLiteral("\nУ цих платежах не прочитано суму або дату, їх не буде рознесено:\n") + importRowList(unread);
    // A differing encoding alone does not make the message a warning, because the payments were
    // still read.
    const bool clean = unread.isEmpty() && !report.skippedCount && !report.cutCount;
    core::messageDlg(text, clean ? core::MsgKind::Information : core::MsgKind::Warning, core::mbOK);
}

void TImportVypiskaForm::FindDocsActionExecute()
{
    if (!d->import) return;
    // The rows come back as ready texts of the payments left without a document. With 10 payments
    // in the list and 3 of them returned, the message says 7 of 10. The total covers the whole
    // list, not just the file read last.
    const QStringList unmatched = d->import->FindStatementDocuments();
    if (d->panel) d->panel->DataSetChanged();
    const int total = d->import->DataSet().recordCount();
    if (unmatched.isEmpty())
        core::messageDlg(QStringLiteral("Документи знайдено для всіх платежів: %1.").arg(total),
                         core::MsgKind::Information, core::mbOK);
    else
        core::messageDlg(QStringLiteral("Документи знайдено для %1 з %2 платежів. Без документа (їх не буде "
                                        "рознесено):\n")
                                 .arg(total - unmatched.size())
                                 .arg(total) +
                             importRowList(unmatched),
                         core::MsgKind::Warning, core::mbOK);
}

void TImportVypiskaForm::WriteVypActionExecute()
{
    if (!d->import) return;
    framework::ProgressDialog progress(this);
    d->import->SetProgress(d->progress ? d->progress : &progress);
    // Declared outside the try block because the messages below read it after the posting.
    StatementImport::PostReport r;
    try {
        // The import calls this back in the middle of posting to ask about repeated payments.
        // Anything but Yes, including closing the box, counts as a refusal.
        r = d->import->PostStatementPayments([](const QStringList& repeats) {
            return core::messageDlg(QStringLiteral("Ці платежі вже записані у виписках (та сама дата, сума, платник і "
                                                   "текст):\n") +
                                        importRowList(repeats) + QStringLiteral("\nЗаписати їх ще раз?"),
                                    core::MsgKind::Confirmation, core::mbYesNo) == core::mrYes;
        });
    } catch (...) {
        // The progress window is destroyed as the exception leaves, so the import must let go of
        // it first. The error itself goes on to the caller, with no message from here.
        d->import->SetProgress(nullptr);
        throw;
    }
    d->import->SetProgress(nullptr);
    QString text = QStringLiteral("Записано виписок: %1.").arg(r.written);
    if (r.canceled) text += QStringLiteral("\nЗапис відмінено, не записано платежів: %1.").arg(r.canceled);
    if (r.failed) text += QStringLiteral("\nНе записано через помилку бази даних: %1.").arg(r.failed);
    // Adds a heading with the full count and the first rows under it; an empty list adds nothing,
    // so the message names just the reasons that occurred. The count is filled in before the rows
    // are joined on, which keeps percent signs in them as they are.
    const auto list = [&text](const QString& heading, const QStringList& rows) {
        if (!rows.isEmpty()) text += QStringLiteral("\n") + heading.arg(rows.size()) + QStringLiteral("\n") + importRowList(rows);
    };
    list(QStringLiteral("Вже є у виписках (та сама унікальна строка), не записано: %1."), r.known);
    list(QStringLiteral("Вже є у виписках (та сама дата, сума, платник і текст), не записано: %1."), r.equal);
    list(QStringLiteral("Повтори вже записаних, не записано: %1."), r.repeatedSkipped);
    list(QStringLiteral("Без документа або з непрочитаною сумою чи датою, не записано: %1."), r.notMatched);
    // One payment left out for whatever reason turns the message into a warning, even when others
    // were written.
    const bool clean = !r.failed && !r.canceled && r.known.isEmpty() && r.equal.isEmpty() &&
                       r.repeatedSkipped.isEmpty() && r.notMatched.isEmpty();
    core::messageDlg(text, clean ? core::MsgKind::Information : core::MsgKind::Warning, core::mbOK);
}

} // namespace purchase
