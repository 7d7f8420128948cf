/*
 * Shows the licence text found beside the program in a modal dialog. The constructor fills the
 * page through LicenseText, which chooses the decoding by content: RTF goes to RtfToPlainText,
 * anything else is read as UTF-8 or, failing that, as WIN1251. The RTF reader passes once over the
 * bytes with a stack of group states, keeping text, line breaks and tabs and dropping formatting.
 * ShowAbout builds a new form for each showing, so the file is read again each time.
 */
#include "core/startup/FormAbout.h"
#include "ui_FormAbout.h"

#include "core/session/ModalRun.h"
#include "core/startup/AppFiles.h"
#include "platform/db/Codec1251.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QStringDecoder>

namespace {

// Groups of these kinds carry no text of the document.
bool formAboutSkippedDestination(const QByteArray& word)
{
    static const QList<QByteArray> skipped = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header", "headerl", "headerr",
        "headerf", "footer", "footerl", "footerr", "footerf", "listtable", "listoverridetable", "rsidtbl",
        "generator", "xmlnstbl", "themedata", "colorschememapping", "datastore", "latentstyles", "filetbl",
        "revtbl", "pgdsctbl", "fldinst", "bkmkstart", "bkmkend"};
    return skipped.contains(word);
}

// A null character means the word is no symbol; the caller tests for that.
QChar formAboutSymbol(const QByteArray& word)
{
    static const QHash<QByteArray, char16_t> symbols = {
        {"emdash", 0x2014}, {"endash", 0x2013}, {"bullet", 0x2022}, {"lquote", 0x2018},
        {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003},
        {"enspace", 0x2002}};
    return QChar(symbols.value(word, 0));
}

int formAboutHexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool formAboutIsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool formAboutIsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TFormAbout>())
{
    ui->setupUi(this);
    ui->LicenseMemo->setPlainText(LicenseText(LicenseFileName()));
}

TFormAbout::~TFormAbout() = default;

QTabWidget* TFormAbout::PageControl1() const { return ui->PageControl1; }
QWidget* TFormAbout::TabSheetUse() const { return ui->TabSheetUse; }
QTextBrowser* TFormAbout::LicenseMemo() const { return ui->LicenseMemo; }

QString TFormAbout::LicenseFileName() { return core::programFolder() + QStringLiteral("ved_license.rtf"); }

QString TFormAbout::LicenseText(const QString& fileName)
{
    QFile file(fileName);
    // A missing file is named, so the page does not stand empty without a word.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Умови використання не знайдено: у каталозі програми немає файлу «")
               + QFileInfo(fileName).fileName() + QStringLiteral("».");
    const QByteArray bytes = file.readAll();
    if (bytes.startsWith("{\\rtf")) return RtfToPlainText(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    // hasError is meaningful only after the decoding above. One malformed sequence sends the whole
    // file to WIN1251; plain ASCII reads the same either way.
    return utf8.hasError() ? db::fromCp1251(bytes) : text;
}

QString TFormAbout::RtfToPlainText(const QByteArray& rtf)
{
    // The state is copied at "{" and restored at "}", so a nested group inherits skip and uc, and
    // its changes end with it.
    struct Group {
        bool skip = false;
        int uc = 1; // characters of the fallback that follows a \u character
    };
    QList<Group> stack;
    Group group;
    QString out;
    QByteArray bytes; // 8-bit text not yet decoded
    int fallback = 0;
    // Bytes are gathered and decoded in runs; a run has to be flushed before anything else is
    // added to the output.
    const auto flush = [&] {
        if (!bytes.isEmpty()) out += db::fromCp1251(bytes);
        bytes.clear();
    };
    // While fallback is above zero, bytes are swallowed: they are the substitute text for readers
    // without Unicode.
    const auto putByte = [&](char c) {
        if (group.skip) return;
        if (fallback > 0) {
            --fallback;
            return;
        }
        bytes += c;
    };
    const auto putChar = [&](QChar c) {
        if (group.skip) return;
        // Without this flush the character would land ahead of the bytes that preceded it.
        flush();
        out += c;
    };

    const qsizetype n = rtf.size();
    qsizetype i = 0;
    while (i < n) {
        char c = rtf[i];
        if (c == '{' || c == '}') {
            if (c == '{') stack.append(group);
            else if (!stack.isEmpty()) group = stack.takeLast();
            // A brace ends the substitute text, so a leftover count cannot eat the text that
            // follows.
            fallback = 0;
            ++i;
            continue;
        }
        // Raw line breaks in RTF are mere layout of the source; real ones come from words such as
        // \par.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            putByte(c);
            ++i;
            continue;
        }
        if (++i >= n) break;
        c = rtf[i];
        if (c == '\\' || c == '{' || c == '}') {
            putByte(c);
            ++i;
        } else if (c == '\'') {
            // For \'c0 the digits are 12 and 0, giving byte 192, which WIN1251 decodes as the
            // Cyrillic А. A digit beyond the end counts as -1.
            const int hi = i + 1 < n ? formAboutHexDigit(rtf[i + 1]) : -1;
            const int lo = i + 2 < n ? formAboutHexDigit(rtf[i + 2]) : -1;
            if (hi >= 0 && lo >= 0) putByte(char(hi * 16 + lo));
            i += 3;
        } else if (c == '*') {
            // \* marks a destination that a reader may ignore, so the rest of the group is
            // skipped.
            group.skip = true;
            ++i;
        } else if (c == '~') {
            putChar(QChar(0xA0));
            ++i;
        } else if (c == '_') {
            putChar(u'-');
            ++i;
        } else if (c == '\r' || c == '\n') {
            // A backslash before a line break means the same as \par.
            putChar(u'\n');
            ++i;
        } else if (!formAboutIsLetter(c)) {
            // Other control symbols, such as the optional hyphen \-, leave no text.
            ++i;
        } else {
            const qsizetype start = i;
            while (i < n && formAboutIsLetter(rtf[i])) ++i;
            const QByteArray word = rtf.mid(start, i - start);
            bool negative = false;
            if (i < n && rtf[i] == '-') {
                negative = true;
                ++i;
            }
            const qsizetype digits = i;
            while (i < n && formAboutIsDigit(rtf[i])) ++i;
            int number = rtf.mid(digits, i - digits).toInt();
            if (negative) number = -number;
            // One space belongs to the control word as its delimiter; a second one would be text.
            if (i < n && rtf[i] == ' ') ++i;

            if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") {
                putChar(u'\n');
            } else if (word == "tab" || word == "cell") {
                putChar(u'\t');
            } else if (word == "u") {
                putChar(QChar(char16_t(number < 0 ? number + 65536 : number)));
                fallback = group.uc;
            } else if (word == "uc") {
                group.uc = number;
            } else if (formAboutSkippedDestination(word)) {
                // Holds until the group's closing brace restores the outer state.
                group.skip = true;
            } else if (const QChar symbol = formAboutSymbol(word); !symbol.isNull()) {
                putChar(symbol);
            }
        }
    }
    // Text after the last special character is still undecoded here.
    flush();
    while (out.endsWith(u'\n')) out.chop(1);
    return out;
}

void TFormAbout::ShowAbout(QWidget* parent)
{
    TFormAbout form(parent);
    // Chooses the starting page explicitly, so it does not depend on the page left current in the
    // form's design.
    form.PageControl1()->setCurrentWidget(form.TabSheetUse());
    core::execModal(form);
}
