/*
 * Locates the files beside the program and keeps what it learns in file-level variables. The
 * program folder leads to the contacts file, which is parsed at the first makerAddresses call and
 * then kept until the folder is set again or reloadMakerAddresses runs. Help depends on a file
 * name set separately and looked up on disk at each question. Controls do not follow a change by
 * themselves: updateHelpControl has to be called for them again.
 */
#include "core/startup/AppFiles.h"
#include "platform/mail/MailHandOver.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QUrl>

namespace core {

namespace {
QString g_appFilesProgramFolder;
QString g_appFilesHelpFile;
MakerAddresses g_appFilesMaker;
bool g_appFilesMakerRead = false;
} // namespace

QString programFolder()
{
    QString folder = g_appFilesProgramFolder;
    // applicationDirPath needs an application object, so before one exists the current directory
    // stands in.
    if (folder.isEmpty())
        folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    // Callers append a file name directly, so the slash must be there even if setProgramFolder got
    // a folder without one.
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

void setProgramFolder(const QString& folder)
{
    g_appFilesProgramFolder = folder;
    g_appFilesMakerRead = false; // another folder, another installation
}

QString applicationHelpFile() { return g_appFilesHelpFile; }
void setApplicationHelpFile(const QString& fileName) { g_appFilesHelpFile = fileName; }

bool applicationHelpJump(const QString& topic)
{
    Q_UNUSED(topic)
    if (!applicationHelpAvailable()) return false;
    // True means the desktop took the request; the viewer may still fail to show the file.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(g_appFilesHelpFile));
}

bool applicationHelpAvailable()
{
    // isFile refuses a folder that happens to bear the name.
    return !g_appFilesHelpFile.isEmpty() && QFileInfo(g_appFilesHelpFile).isFile();
}

QString applicationHelpMissingText()
{
    if (g_appFilesHelpFile.isEmpty()) return QStringLiteral("Довідка недоступна: файл довідки не вказано.");
    return QStringLiteral("Довідка недоступна: файл довідки «%1» не встановлено.")
        .arg(QFileInfo(g_appFilesHelpFile).fileName());
}

namespace {
// The control's own tips, kept while the missing help's reason stands in their place.
const char* const kOwnToolTip = "vedariiHelpOwnToolTip";
const char* const kOwnStatusTip = "vedariiHelpOwnStatusTip";

// A template because QAction and QAbstractButton both have these tip methods but share no base
// class that declares them.
template <typename Control>
void showHelpState(Control* control)
{
    if (!control) return;
    const bool available = applicationHelpAvailable();
    // The property's presence is the mark: an empty own tip is still stored as a valid QVariant,
    // so it counts as kept.
    const bool marked = control->property(kOwnToolTip).isValid();
    if (!available) {
        // A tip set since the last call is the control's own again.
        if (!marked || control->toolTip() != applicationHelpMissingText()) {
            // Skipped when the reason already stands in the tip; saving it then would overwrite
            // the control's own tip with the reason.
            control->setProperty(kOwnToolTip, control->toolTip());
            control->setProperty(kOwnStatusTip, control->statusTip());
        }
        control->setToolTip(applicationHelpMissingText());
        control->setStatusTip(applicationHelpMissingText());
    } else if (marked) {
        control->setToolTip(control->property(kOwnToolTip).toString());
        control->setStatusTip(control->property(kOwnStatusTip).toString());
        // Setting an invalid QVariant removes the dynamic property, so the next time help is
        // missing the tips are saved afresh.
        control->setProperty(kOwnToolTip, QVariant());
        control->setProperty(kOwnStatusTip, QVariant());
    }
    control->setEnabled(available);
}
} // namespace

void updateHelpControl(QAction* action) { showHelpState(action); }
void updateHelpControl(QAbstractButton* button) { showHelpState(button); }

// --- the maker's addresses ---------------------------------------------------------------

namespace {
const QString kMakerFileName = QStringLiteral("contacts.ini");

// The values of the file's keys that stand outside every section or in [Maker], by the
// key's name in lower case; lines of other sections and comments (";" or "#") are passed over.
QHash<QString, QString> makerFileValues(const QString& fileName)
{
    // Stays empty when the file cannot be opened, so both addresses are then reported as not set.
    QHash<QString, QString> values;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return values;
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(file.readAll());
    // A byte order mark left in front would keep a first line "[Maker]" from being seen as a
    // section.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    bool ours = true;
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Trimming also takes the carriage return of files with Windows line ends.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            ours = line.compare(QStringLiteral("[Maker]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        // The first "=" divides the line, so an address may itself contain one. A line without "="
        // or with nothing before it is passed over.
        const qsizetype eq = line.indexOf(u'=');
        if (!ours || eq <= 0) continue;
        // A repeated key replaces the earlier value: "Forum=a" followed by "forum=b" leaves b.
        values.insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    return values;
}

bool makerIsWebPage(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
           !url.host().isEmpty();
}
} // namespace

QString makerAddressesFile() { return programFolder() + kMakerFileName; }

void reloadMakerAddresses()
{
    const QHash<QString, QString> values = makerFileValues(makerAddressesFile());
    // Starts blank, so each address ends with either its value or its reason filled in, and
    // nothing remains from an earlier read.
    MakerAddresses maker;
    const QString forum = values.value(QStringLiteral("forum"));
    if (forum.isEmpty())
        maker.forumMissing = QStringLiteral("Адресу форуму не задано: її задає рядок «Forum=» файлу «%1» у каталозі "
                                            "програми.").arg(kMakerFileName);
    else if (!makerIsWebPage(forum))
        maker.forumMissing = QStringLiteral("Адреса форуму «%1» у файлі «%2» не є адресою веб-сторінки (http:// або "
                                            "https://).").arg(forum, kMakerFileName);
    else
        maker.forumUrl = forum;
    // A text holding ";" is refused whatever IsValidEmail says of it, since a single address is
    // wanted here.
    const QString mail = values.value(QStringLiteral("mail"));
    if (mail.isEmpty())
        maker.mailMissing = QStringLiteral("Адресу автора програми не задано: її задає рядок «Mail=» файлу «%1» у "
                                           "каталозі програми.").arg(kMakerFileName);
    else if (mail.contains(u';') || !platform::IsValidEmail(mail))
        maker.mailMissing = QStringLiteral("Адреса автора програми «%1» у файлі «%2» не є адресою електронної пошти.")
                                .arg(mail, kMakerFileName);
    else
        maker.supportMail = mail;
    g_appFilesMaker = maker;
    g_appFilesMakerRead = true;
}

const MakerAddresses& makerAddresses()
{
    if (!g_appFilesMakerRead) reloadMakerAddresses();
    // The reference is to the shared object: after a reload, a caller still holding it sees the
    // new addresses.
    return g_appFilesMaker;
}

} // namespace core
