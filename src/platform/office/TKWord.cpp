// Writer documents in a hidden frame of the session's office. What the desktop program
// does through its dispatcher and clipboard (table rows) works the same in a hidden
// frame; a replacement inside a selected table row goes through the document model.
#include "platform/office/TKWord.h"

#include "platform/office/DocumentOutput.h"
#include "platform/office/FillValues.h"
#include "platform/office/FillValues_p.h"
#include "platform/office/OfficeUno_p.h"

#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNameContainer.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/graphic/GraphicProvider.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/graphic/XGraphicProvider.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/style/BreakType.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/TextContentAnchorType.hpp>
#include <com/sun/star/text/XParagraphCursor.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextFrame.hpp>
#include <com/sun/star/text/XTextFramesSupplier.hpp>
#include <com/sun/star/text/XTextGraphicObjectsSupplier.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextTablesSupplier.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XReplaceable.hpp>
#include <com/sun/star/util/XSearchable.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace office {

using namespace uno;

namespace {

// One row per version: ProgIdOf returns progId and VersionName returns name. The names are stored
// as UTF-16 and the identifiers as plain Latin-1, which is why the two methods convert them
// differently.
struct WordVersionRow {
    const char* progId;
    const char16_t* name;
};

// The row's position is its key, since ProgIdOf and VersionName index the table with the
// TKWordVersion value. A new version needs its row at the matching place, and kwWordOOWriter has
// to stay the last row because both methods use it as their upper bound. VersionFromText compares
// against these names, so two equal names could not be told apart there.
constexpr WordVersionRow kWordVersions[] = {
    {"Word.Application", u"Microsoft Word"},
    {"Word.Application.8", u"Microsoft Word 97"},
    {"Word.Application.9", u"Microsoft Word 2000"},
    {"Word.Application.10", u"Microsoft Word XP"},
    {"Word.Application.11", u"Microsoft Word 2003"},
    {"Word.Application.12", u"Microsoft Word 2007"},
    {"Word.Application.14", u"Microsoft Word 2010"},
    {"com.sun.star.ServiceManager", u"Writer Open Office"},
};

// A search text for the office's regular expressions: with wildcards "*" any text; every
// other character as written.
QString wordWildcardPattern(const QString& text, bool wildcards = true)
{
    // Characters that mean something in a regular expression get a backslash, so they match
    // themselves. With wildcards "a*b." becomes "a.*b\."; without them the star is escaped too and
    // the result is "a\*b\.". An empty text gives an empty pattern.
    QString out;
    for (QChar c : text) {
        if (c == u'*' && wildcards)
            out += QStringLiteral(".*");
        else if (c == u'*')
            out += QStringLiteral("\\*");
        else if (QStringLiteral("\\^$.|?+()[]{}").contains(c))
            out += u'\\' + QString(c);
        else
            out += c;
    }
    return out;
}

// The replacement for a regular-expression replace: Word's "^p" a paragraph break,
// "^t" a tab; the office's own special characters taken literally.
QString wordCaretReplacement(const QString& text)
{
    // For "A^pB&C" the result is "A\nB\&C", with backslash and letter written out as two
    // characters for the office to read. The extra ++i skips the code's letter, which would
    // otherwise be copied as text. A caret at the very end, or before another letter, is an
    // ordinary character.
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'^' && i + 1 < text.size() && (text[i + 1] == u'p' || text[i + 1] == u't')) {
            out += text[i + 1] == u'p' ? QStringLiteral("\\n") : QStringLiteral("\\t");
            ++i;
        } else if (c == u'\\' || c == u'&' || c == u'$') {
            out += u'\\' + QString(c);
        } else {
            out += c;
        }
    }
    return out;
}

// Decides in ReplaceText whether a replacement needs real paragraph breaks or tabs. The codes are
// matched in lower case, as in putWordText and wordCaretReplacement, so "^P" counts as plain text
// in all three.
bool hasCaretCodes(const QString& text)
{
    return text.contains(QStringLiteral("^p")) || text.contains(QStringLiteral("^t"));
}

// Column letters and row digits of a cell name ("C12" → 3, 12).
void splitCellName(const QString& name, int& column, int& row)
{
    // Letters are read as digits of base 26 with A as 1: "AB7" gives 1 * 26 + 2 = 28 and row 7.
    // Reading stops at the first character that is neither part of the letters nor of the digits
    // after them, so the name of a split cell such as "A1.2.1" gives column 1, row 1. A name
    // without digits gives row 0, which no real row has.
    int i = 0;
    column = 0;
    int letters = 0;
    while (i < name.size() && name[i].isLetter()) {
        const int v = name[i].toUpper().unicode() - u'A' + 1;
        column = letters == 0 ? v : column * 26 + v;
        ++letters;
        ++i;
    }
    row = 0;
    while (i < name.size() && name[i].isDigit()) row = row * 10 + name[i++].digitValue();
}

// Sets the whole group of search options on a fresh descriptor, so the callers do not depend on
// the office's defaults. The direction is inverted, because the office's property asks for
// backwards. Similarity and style search are switched off: the search string has to match text,
// not the name of a paragraph style.
void setSearchFlags(const Reference<css::beans::XPropertySet>& d, bool matchCase, bool wholeWords, bool regex,
                    bool forward)
{
    d->setPropertyValue(ascii("SearchCaseSensitive"), Any(matchCase));
    d->setPropertyValue(ascii("SearchWords"), Any(wholeWords));
    d->setPropertyValue(ascii("SearchRegularExpression"), Any(regex));
    d->setPropertyValue(ascii("SearchBackwards"), Any(!forward));
    d->setPropertyValue(ascii("SearchSimilarity"), Any(false));
    d->setPropertyValue(ascii("SearchSimilarityRelax"), Any(false));
    d->setPropertyValue(ascii("SearchStyles"), Any(false));
}

// Writes text over range: "^p" paragraph breaks, "^t" tabs, keeping the range's format.
void putWordText(const Reference<css::text::XTextRange>& range, const QString& text)
{
    // The text object that owns the range does the inserting, since a range may lie in a table
    // cell, a frame or a header and not in the body. Everything below works in whatever text the
    // range came from.
    const Reference<css::text::XText> owner = range->getText();
    const Reference<css::text::XTextCursor> cursor = owner->createTextCursorByRange(range);
    // The old content goes first, and the cursor stays behind at its place. The pieces are then
    // inserted at that cursor one after another, so they end up in their written order.
    cursor->setString(OUString());
    QString withTabs = text;
    withTabs.replace(QStringLiteral("^t"), QStringLiteral("\t"));
    const QStringList parts = withTabs.split(QStringLiteral("^p"));
    cursor->collapseToEnd();
    const Reference<css::text::XTextRange> at(cursor, UNO_QUERY_THROW);
    // A break goes in front of each piece but the first. "a^pb" gives "a", a break and "b"; a
    // leading "^p" gives an empty first piece, which is skipped, and so just a break before the
    // rest.
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0) owner->insertControlCharacter(at, css::text::ControlCharacter::PARAGRAPH_BREAK, false);
        if (!parts[i].isEmpty()) owner->insertString(at, ou(parts[i]), false);
    }
}

// Writes a fill value over range in the range's character format: paragraph ends, line
// breaks and tabs as such, every other character as it stands (no codes are read). In a
// table row of a set height, that height becomes the row's least, so the row grows.
// A mark whose value is empty goes with its label and separator (FillValues_p.h).
void clearEmptyFill(const Reference<css::text::XTextRange>& range)
{
    // Works out how much of the paragraph goes with the empty mark. Two cursors grow from the mark
    // to the paragraph's start and end, EmptyValueSpan chooses the span within the joined text,
    // and that span is selected again and emptied. Where the text offers no paragraph cursors, the
    // mark alone is removed.
    const Reference<css::text::XText> owner = range->getText();
    const Reference<css::text::XTextCursor> before = owner->createTextCursorByRange(range->getStart());
    const Reference<css::text::XParagraphCursor> beforePara(before, UNO_QUERY);
    const Reference<css::text::XTextCursor> after = owner->createTextCursorByRange(range->getEnd());
    const Reference<css::text::XParagraphCursor> afterPara(after, UNO_QUERY);
    if (!beforePara.is() || !afterPara.is()) {
        owner->createTextCursorByRange(range)->setString(OUString());
        return;
    }
    // before and beforePara are one cursor seen through two interfaces, and so are after and
    // afterPara. Stretching the paragraph cursors therefore makes before cover the text in front
    // of the mark and after the text behind it.
    beforePara->gotoStartOfParagraph(true);
    afterPara->gotoEndOfParagraph(true);
    const QString head = qs(before->getString());
    const QString mark = qs(range->getString());
    // The mark's place is given as an offset in the joined paragraph. With seven characters before
    // it and a mark of four, the mark starts at 7 and is 4 long, and the span that comes back is
    // counted from the paragraph's start as well.
    const FillSpan span = EmptyValueSpan(head + mark + qs(after->getString()), head.size(), mark.size());
    // From the paragraph's start, by characters as the cursor counts them.
    before->collapseToStart();
    // goRight takes a 16-bit count, which ends at 32767, so longer ways are walked in steps of at
    // most 30000. A count of 70000 becomes 30000, 30000 and 10000. With expand the steps add up to
    // one selection.
    const auto right = [&](qsizetype count, bool expand) {
        for (; count > 0; count -= 30000) before->goRight(sal_Int16(std::min<qsizetype>(count, 30000)), expand);
    };
    right(span.start, false);
    right(span.length, true);
    before->setString(OUString());
}

// Unlike putWordText, this reads no caret codes, so a value that contains "^p" shows those two
// characters. WriteFillValues calls it for values that have text and leaves the empty ones to
// clearEmptyFill.
void putFillText(const Reference<css::text::XTextRange>& range, const QString& value)
{
    const Reference<css::text::XText> owner = range->getText();
    const Reference<css::text::XTextCursor> cursor = owner->createTextCursorByRange(range);
    cursor->setString(OUString());
    cursor->collapseToEnd();
    const Reference<css::text::XTextRange> at(cursor, UNO_QUERY_THROW);
    // The pair "\r\n" has to be replaced before the single "\r", or each such line end would
    // become a paragraph break followed by a line break. "A\r\nB\nC" gives A, a new paragraph with
    // B, then C on a new line of that same paragraph.
    QString text = FillTextAsWritten(value);
    text.replace(QStringLiteral("\r\n"), QChar(QChar::ParagraphSeparator)).replace(u'\r', QChar(QChar::ParagraphSeparator));
    // Plain characters collect here and go to the office in one call per stretch instead of one
    // call per character. Each break flushes the stretch first to keep the order, and the flush
    // after the loop writes what follows the last break.
    QString run;
    const auto flush = [&] {
        if (!run.isEmpty()) owner->insertString(at, ou(run), false);
        run.clear();
    };
    // A table row of a set height would cut the value: its height becomes the least it has.
    const Reference<css::beans::XPropertySet> place(cursor, UNO_QUERY);
    Reference<css::text::XTextTable> table;
    Reference<css::beans::XPropertySet> cell;
    // Outside a table the cursor has no table or cell to give, and the row step is skipped.
    if (place.is() && (place->getPropertyValue(ascii("TextTable")) >>= table) && table.is() &&
        (place->getPropertyValue(ascii("Cell")) >>= cell) && cell.is()) {
        OUString name;
        cell->getPropertyValue(ascii("CellName")) >>= name;
        int column = 0, row = 0;
        splitCellName(qs(name), column, row);
        // Cell names count rows from 1 and the row container from 0, hence row - 1. The range
        // check also covers row 0, which splitCellName gives for a name without digits.
        const Reference<css::container::XIndexAccess> rows(table->getRows(), UNO_QUERY);
        if (rows.is() && row >= 1 && row <= rows->getCount()) {
            const Reference<css::beans::XPropertySet> r(rows->getByIndex(row - 1), UNO_QUERY);
            // Starts as true so that a row which does not tell its height mode is left alone.
            bool automatic = true;
            if (r.is() && (r->getPropertyValue(ascii("IsAutoHeight")) >>= automatic) && !automatic)
                r->setPropertyValue(ascii("IsAutoHeight"), Any(true));
        }
    }
    for (const QChar c : text) {
        if (c == QChar::ParagraphSeparator) {
            flush();
            owner->insertControlCharacter(at, css::text::ControlCharacter::PARAGRAPH_BREAK, false);
        } else if (c == u'\n' || c == QChar::LineSeparator) {
            flush();
            owner->insertControlCharacter(at, css::text::ControlCharacter::LINE_BREAK, false);
        } else {
            run += c;
        }
    }
    flush();
}

} // namespace

// The state behind one TKWord: a single open document, the file it was last saved to, and the
// table row selected last. component, model and doc are three interfaces of the same document;
// bind sets them and drop clears them together.
struct TKWord::Private {
    TKWordVersion version = kwDefault;
    int major = 0;
    Reference<css::lang::XComponent> component;
    Reference<css::frame::XModel> model;
    Reference<css::text::XTextDocument> doc;
    QString docFileName;
    bool visible = false;
    QString lastError;
    // The table row SelectTableRow selected last (-1: none).
    int selTable = -1;
    // Tables are counted from 0 and rows from 1, so -1 is outside both ranges. The two values
    // change together, and ReplaceText tests selTable alone to learn whether a table row is
    // selected.
    int selRow = -1;

    // The interfaces are queried with a throw, so an object that is no text document fails here
    // and not at some later call. The remembered row belongs to the document before and is
    // forgotten.
    void bind(const Reference<css::lang::XComponent>& c)
    {
        component = c;
        model.set(c, UNO_QUERY_THROW);
        doc.set(c, UNO_QUERY_THROW);
        selTable = selRow = -1;
    }
    // Lets go of the references without closing anything; closing is left to the caller.
    // docFileName stays, so the name of the last save is still known after the document has gone.
    void drop()
    {
        component.clear();
        model.clear();
        doc.clear();
        selTable = selRow = -1;
    }
    // Called first by the operations that need a document. The exception ends the step before an
    // empty reference is used, and says what is wrong in words.
    void require() const
    {
        if (!doc.is()) throw css::uno::RuntimeException(ascii("no document is open"));
    }
    // index counts from 0 in the order of the document's table collection. An index outside the
    // collection makes the office throw, and the callers pass that on.
    Reference<css::text::XTextTable> table(int index) const
    {
        const Reference<css::text::XTextTablesSupplier> s(doc, UNO_QUERY_THROW);
        const Reference<css::container::XIndexAccess> tables(s->getTextTables(), UNO_QUERY_THROW);
        return Reference<css::text::XTextTable>(tables->getByIndex(index), UNO_QUERY_THROW);
    }
    // The cell names of one row (the first column's name may be missing in merged rows).
    QStringList rowCells(const Reference<css::text::XTextTable>& t, int row) const
    {
        // Goes through the names of the whole table and keeps those whose digits match, so gaps
        // left by merged cells do no harm. The result is empty when the table has no such row,
        // which selectRow reports as an error.
        QStringList names;
        for (const OUString& n : t->getCellNames()) {
            int c = 0, r = 0;
            splitCellName(qs(n), c, r);
            if (r == row) names << qs(n);
        }
        return names;
    }
    // Puts the view's selection on one cell of the row and lets the office widen it to the entire
    // row, because the row commands sent through dispatch act on the selection. The cell in column
    // A is preferred; the first one found stands in where merging has removed it.
    void selectRow(int tableIndex, int row)
    {
        require();
        const Reference<css::text::XTextTable> t = table(tableIndex);
        const QStringList cells = rowCells(t, row);
        if (cells.isEmpty()) throw css::uno::RuntimeException(ascii("no such table row"));
        const QString first = cells.contains(QStringLiteral("A%1").arg(row)) ? QStringLiteral("A%1").arg(row) : cells.first();
        const Reference<css::view::XSelectionSupplier> sel(model->getCurrentController(), UNO_QUERY_THROW);
        sel->select(Any(t->getCellByName(ou(first))));
        dispatch(model, ".uno:EntireRow");
        // Recorded after the selection has worked, so a failure above leaves the earlier values as
        // they were.
        selTable = tableIndex;
        selRow = row;
    }
    // Replaces every occurrence through the model, each written with putWordText (so
    // caret codes become breaks); with inRow only those inside the selected table row.
    bool replaceEach(const QString& search, const QString& replacement, bool matchCase, bool wholeWords, bool regex,
                     bool inRow)
    {
        // The cells of the selected row as bare XInterface references. Whether two UNO references
        // mean the same object is decided on that interface, which makes the comparison with a
        // found range's text below reliable.
        std::vector<Reference<css::uno::XInterface>> cellTexts;
        if (inRow) {
            const Reference<css::text::XTextTable> t = table(selTable);
            for (const QString& name : rowCells(t, selRow))
                cellTexts.push_back(Reference<css::uno::XInterface>(t->getCellByName(ou(name)), UNO_QUERY));
        }
        const Reference<css::util::XSearchable> searchable(doc, UNO_QUERY_THROW);
        const Reference<css::util::XSearchDescriptor> desc = searchable->createSearchDescriptor();
        setSearchFlags(Reference<css::beans::XPropertySet>(desc, UNO_QUERY_THROW), matchCase, wholeWords, regex, true);
        desc->setSearchString(ou(search));
        // The occurrences are collected before the first one is written, so a replacement that
        // contains the search text is not found again: replacing "a" by "aa" ends after one pass.
        const Reference<css::container::XIndexAccess> found = searchable->findAll(desc);
        bool any = false;
        for (sal_Int32 i = 0; found.is() && i < found->getCount(); ++i) {
            const Reference<css::text::XTextRange> range(found->getByIndex(i), UNO_QUERY);
            if (!range.is()) continue;
            if (inRow) {
                // The text that owns a hit inside a table cell is that cell itself, so comparing
                // owners tells whether the hit lies in the selected row.
                const Reference<css::uno::XInterface> owner(range->getText(), UNO_QUERY);
                bool inside = false;
                for (const auto& c : cellTexts) inside = inside || c == owner;
                if (!inside) continue;
            }
            putWordText(range, replacement);
            any = true;
        }
        return any;
    }
    // Collects the headers and footers of every page style, whether or not a page uses it, each
    // text after a line feed. The property names are put together from the parts, as in
    // "HeaderIsOn", "HeaderText" or "FooterTextLeft".
    QString pageStyleTexts() const
    {
        QString out;
        const Reference<css::style::XStyleFamiliesSupplier> fs(doc, UNO_QUERY);
        if (!fs.is()) return out;
        const Reference<css::container::XNameAccess> pages(fs->getStyleFamilies()->getByName(ascii("PageStyles")),
                                                          UNO_QUERY);
        if (!pages.is()) return out;
        for (const OUString& name : pages->getElementNames()) {
            const Reference<css::beans::XPropertySet> style(pages->getByName(name), UNO_QUERY);
            if (!style.is()) continue;
            for (const char* part : {"Header", "Footer"}) {
                bool on = false;
                style->getPropertyValue(ascii(part) + ascii("IsOn")) >>= on;
                if (!on) continue;
                for (const char* kind : {"Text", "TextLeft", "TextFirst"}) {
                    Reference<css::text::XText> text;
                    // A style need not have each of the three kinds. One that cannot be read is
                    // passed over and the others still count.
                    try {
                        style->getPropertyValue(ascii(part) + ascii(kind)) >>= text;
                    } catch (const css::uno::Exception&) {
                        continue;
                    }
                    if (text.is()) out += QLatin1Char('\n') + qs(text->getString());
                }
            }
        }
        return out;
    }
};

TKWord::TKWord() : d(std::make_unique<Private>()) {}

TKWord::~TKWord()
{
    // A hidden document nobody can see any more: close it so the office does not keep it.
    if (d->component.is()) {
        // No exception may leave a destructor, or the program ends, so failures here are
        // swallowed, for instance when the office has already gone. close(true) hands over
        // ownership: if something objects to closing now, it takes on closing the document later.
        try {
            CallScope scope;
            const Reference<css::util::XCloseable> c(d->component, UNO_QUERY);
            if (c.is()) c->close(true);
        } catch (...) {
        }
    }
    try {
        d->drop();
    } catch (...) {
    }
}

// Only Writer can be started. For another version the user is asked whether to take the default
// one instead, and the method then calls itself with it. That goes one level deep at most, since
// IsVersionInstalled accepts nothing but Writer, and Writer skips this branch. A refusal, or a
// computer without Writer, ends in OfficeError.
void TKWord::Connect(TKWordVersion version)
{
    const QString failed = QStringLiteral("Помилка при спробі запуску \"%1\"").arg(VersionName(version));
    if (version != kwWordOOWriter) {
        const TKWordVersion fallback = DefaultVersion();
        if (fallback != version && IsVersionInstalled(fallback) &&
            AskStartQuestion(failed + QStringLiteral("\r\nСпробувати запустити програму за умовчанням?"))) {
            Connect(fallback);
            return;
        }
        throw OfficeError(failed);
    }
    if (!IsVersionInstalled(version))
        throw OfficeError(failed + QStringLiteral("\r\nLibreOffice Writer на цьому комп'ютері не встановлено."));
    try {
        OfficeProcess::instance().ensureRunning();
    } catch (const OfficeError& e) {
        throw OfficeError(failed + QStringLiteral("\r\n") + e.text());
    }
    // Set after the office is known to run, so a failed start leaves the version as it was. The
    // major version has to wait as well, because it is asked of the running office.
    d->version = version;
    d->major = TKOffice().GetMajorVersion();
}

// The argument is not used: the document always starts empty from Writer's factory address. It
// stays unsaved and without a file of its own until SaveAs writes it.
bool TKWord::NewDocument(const QString&)
{
    return attempt([&] {
        const Reference<css::lang::XComponent> c = loadHidden(ascii("private:factory/swriter"), false);
        if (!c.is()) throw css::uno::RuntimeException(ascii("no document was created"));
        d->bind(c);
    }, &d->lastError);
}

bool TKWord::OpenDocument(const QString& fileName)
{
    // Checked before the office is asked, so a missing file gets its own message and not the
    // general one about an unreadable document.
    if (!QFileInfo(fileName).isFile()) {
        d->lastError = QStringLiteral("Файл не знайдено: ") + fileName;
        return false;
    }
    const bool opened = attempt([&] {
        const Reference<css::lang::XComponent> c = loadHidden(fileUrl(fileName), true);
        const Reference<css::text::XTextDocument> text(c, UNO_QUERY);
        if (!text.is()) {
            // The office also loads files that are not texts, such as spreadsheets. The frame is
            // hidden, so nobody else would close such a document; it is closed here before the
            // error is raised.
            const Reference<css::util::XCloseable> other(c, UNO_QUERY);
            if (other.is()) other->close(true);
            throw css::uno::RuntimeException(ascii("the file is no text document"));
        }
        d->bind(c);
    }, &d->lastError);
    // The office's own words ("type detection failed") tell the user nothing.
    if (!opened) d->lastError = unreadableFileText(QStringLiteral("текстовий документ"));
    return opened;
}

// Saving needs a file name from an earlier SaveAs; without one the step is skipped and does not
// count as a failure. The references are dropped even when closing fails, which frees the object
// for another document. The result is true when both the saving and the closing went well.
bool TKWord::CloseDocument(bool save)
{
    bool ok = true;
    if (save && !d->docFileName.isEmpty()) ok = SaveAs(d->docFileName);
    if (!d->component.is()) return ok;
    const bool closed = attempt([&] {
        const Reference<css::util::XCloseable> c(d->component, UNO_QUERY_THROW);
        c->close(true);
    }, &d->lastError);
    d->drop();
    return ok && closed;
}

bool TKWord::SaveAs(const QString& fileName)
{
    const bool ok = attempt([&] {
        d->require();
        const Reference<css::frame::XStorable> s(d->doc, UNO_QUERY_THROW);
        // storeToURL writes a copy and leaves the open document's own address unchanged, so later
        // edits go on in the same document. The filter sets the Word 97 format whatever extension
        // the name has, and an existing file is overwritten.
        s->storeToURL(fileUrl(fileName), props({prop("FilterName", Any(ascii("MS Word 97"))), prop("Overwrite", Any(true))}));
    }, &d->lastError);
    // Remembered after a successful save only, so CloseDocument, PrintOut and SetVisible do not
    // work with a name that was never written.
    if (ok) d->docFileName = fileName;
    return ok;
}

// PrintAsPdf supplies the path and calls back to have the PDF written there. The callback's result
// tells it whether there is something to print, and the document itself stays open and unchanged.
bool TKWord::PrintOut(const QString& printer)
{
    return PrintAsPdf(
        [&](const QString& pdfPath) {
            return attempt([&] {
                d->require();
                const Reference<css::frame::XStorable> s(d->doc, UNO_QUERY_THROW);
                s->storeToURL(fileUrl(pdfPath), props({prop("FilterName", Any(ascii("writer_pdf_Export")))}));
            }, &d->lastError);
        },
        printer, d->docFileName, &d->lastError);
}

void TKWord::Quit()
{
    // The office serves the whole session; only this job's document goes.
    if (d->component.is()) CloseDocument(false);
    d->drop();
}

// Selects the hit in the view, where GetSelectionText and ReplaceText with inSelection pick it up.
// The search uses findFirst and does not go on from the last hit, so the same call on an unchanged
// document finds the same place. False means not found or failed; LastError belongs to the second
// case. The last argument is not used.
bool TKWord::FindText(const QString& text, bool matchCase, bool wholeWords, bool wildcards, bool forward, bool)
{
    bool found = false;
    attempt([&] {
        d->require();
        const Reference<css::util::XSearchable> searchable(d->doc, UNO_QUERY_THROW);
        const Reference<css::util::XSearchDescriptor> desc = searchable->createSearchDescriptor();
        setSearchFlags(Reference<css::beans::XPropertySet>(desc, UNO_QUERY_THROW), matchCase, wholeWords, wildcards,
                       forward);
        // With wildcards the search runs as a regular expression and the text has to be escaped
        // for it. Without them expressions are off, and escaping would make the backslashes part
        // of the searched text.
        desc->setSearchString(ou(wildcards ? wordWildcardPattern(text) : text));
        const Reference<css::uno::XInterface> hit = searchable->findFirst(desc);
        if (!hit.is()) return;
        const Reference<css::view::XSelectionSupplier> sel(d->model->getCurrentController(), UNO_QUERY_THROW);
        sel->select(Any(hit));
        // The selection has moved from the table row to the hit. Keeping the row would make
        // ReplaceText work on that row instead of the found text.
        d->selTable = d->selRow = -1;
        found = true;
    }, &d->lastError);
    return found;
}

// Chooses one of three ways. Inside a selected table row, or with caret codes over the whole
// document, replaceEach writes the hits one by one. In another selection the office's own search
// command does the work. A plain text over the whole document goes through a single replaceAll.
bool TKWord::ReplaceText(const QString& search, const QString& replacement, bool matchCase, bool wholeWords,
                         bool wildcards, bool forward, bool replaceAll, bool inSelection)
{
    // When there is no zero character, indexOf gives -1, and left(-1) returns the whole text.
    Q_UNUSED(replaceAll)
    bool replaced = false;
    // As in Word: a carriage return ends a paragraph, a line feed alone breaks the line
    // (Writer keeps it as its line break), a zero character ends the text.
    QString text = replacement.left(replacement.indexOf(QChar(0)));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("^p")).replace(u'\r', QStringLiteral("^p"));
    attempt([&] {
        d->require();
        // Caret codes are written as breaks through the model; plain texts in one call.
        const bool caret = hasCaretCodes(text);
        const QString pattern = wildcards ? wordWildcardPattern(search) : search;
        if ((inSelection && d->selTable >= 0) || (caret && !inSelection)) {
            replaced = d->replaceEach(pattern, text, matchCase, wholeWords, wildcards, inSelection);
            return;
        }
        // The search command turns "\n" and "\t" in the replacement into breaks only when it runs
        // as a regular expression. Caret codes therefore switch expressions on even without
        // wildcards, and the search text must then be escaped, with its stars taken literally.
        const bool regex = wildcards || caret;
        const QString dispatched = regex ? wordWildcardPattern(search, wildcards) : search;
        if (inSelection) {
            dispatch(d->model, ".uno:ExecuteSearch",
                     props({prop("SearchItem.StyleFamily", Any(sal_Int16(2))), prop("SearchItem.CellType", Any(sal_Int16(0))),
                            prop("SearchItem.RowDirection", Any(true)), prop("SearchItem.AllTables", Any(false)),
                            prop("SearchItem.Backward", Any(!forward)), prop("SearchItem.Pattern", Any(false)),
                            prop("SearchItem.Content", Any(false)), prop("SearchItem.AsianOptions", Any(false)),
                            prop("SearchItem.AlgorithmType", Any(sal_Int16(regex ? 1 : 0))),
                            prop("SearchItem.SearchFlags", Any(sal_Int32(71680))),
                            prop("SearchItem.SearchString", Any(ou(dispatched))),
                            prop("SearchItem.ReplaceString", Any(ou(caret ? wordCaretReplacement(text) : text))),
                            prop("SearchItem.Locale", Any(sal_Int16(255))), prop("SearchItem.ChangedChars", Any(sal_Int16(2))),
                            prop("SearchItem.DeletedChars", Any(sal_Int16(2))), prop("SearchItem.InsertedChars", Any(sal_Int16(2))),
                            prop("SearchItem.TransliterateFlags", Any(sal_Int32(1024))),
                            prop("SearchItem.Command", Any(sal_Int16(3))), prop("Quiet", Any(true))}));
            return;
        }
        const Reference<css::util::XReplaceable> replaceable(d->doc, UNO_QUERY_THROW);
        const Reference<css::util::XReplaceDescriptor> desc = replaceable->createReplaceDescriptor();
        setSearchFlags(Reference<css::beans::XPropertySet>(desc, UNO_QUERY_THROW), matchCase, wholeWords, wildcards, forward);
        desc->setSearchString(ou(pattern));
        desc->setReplaceString(ou(text));
        replaced = replaceable->replaceAll(Reference<css::util::XSearchDescriptor>(desc, UNO_QUERY_THROW)) > 0;
    }, &d->lastError);
    return replaced;
}

// Joins the body, the text frames, the table cells and the headers and footers, with line feeds
// between them. The result suits a search for words better than a faithful copy, since a cell's
// text may come twice. text is assigned at the very end, so a failure leaves the caller's string
// untouched.
void TKWord::GetDocumentText(QString& text)
{
    strict([&] {
        d->require();
        QString all = qs(d->doc->getText()->getString());
        const Reference<css::text::XTextFramesSupplier> fs(d->doc, UNO_QUERY);
        if (fs.is()) {
            const Reference<css::container::XIndexAccess> frames(fs->getTextFrames(), UNO_QUERY);
            for (sal_Int32 i = 0; frames.is() && i < frames->getCount(); ++i) {
                const Reference<css::text::XTextFrame> frame(frames->getByIndex(i), UNO_QUERY);
                if (frame.is()) all += QLatin1Char('\n') + qs(frame->getText()->getString());
            }
        }
        // The body's text leaves out a table the document begins with (Writer keeps no
        // paragraph before it), so every table's cells are read as well.
        const Reference<css::text::XTextTablesSupplier> ts(d->doc, UNO_QUERY);
        if (ts.is()) {
            const Reference<css::container::XIndexAccess> tables(ts->getTextTables(), UNO_QUERY);
            for (sal_Int32 i = 0; tables.is() && i < tables->getCount(); ++i) {
                const Reference<css::text::XTextTable> table(tables->getByIndex(i), UNO_QUERY);
                if (!table.is()) continue;
                for (const OUString& name : table->getCellNames()) {
                    const Reference<css::text::XText> cell(table->getCellByName(name), UNO_QUERY);
                    if (cell.is()) all += QLatin1Char('\n') + qs(cell->getString());
                }
            }
        }
        all += d->pageStyleTexts();
        text = all;
    });
}

// The controller gives a text selection as a list of ranges, of which the first is taken, while
// other selections may be a single range. A selection that is neither, or an empty one, gives an
// empty text.
void TKWord::GetSelectionText(QString& text)
{
    strict([&] {
        d->require();
        const Reference<css::view::XSelectionSupplier> supplier(d->model->getCurrentController(), UNO_QUERY_THROW);
        const Any selection = supplier->getSelection();
        Reference<css::container::XIndexAccess> ranges;
        Reference<css::text::XTextRange> range;
        if ((selection >>= ranges) && ranges.is() && ranges->getCount() > 0)
            range.set(ranges->getByIndex(0), UNO_QUERY);
        else
            selection >>= range;
        text = range.is() ? qs(range->getString()) : QString();
    });
}

// Finds the marks by the pattern from FillMarkPattern, minding case, and looks each one up in
// values by its exact text. A mark without an entry stays in the document as it is. Values that
// come out empty go to clearEmptyFill, the others to putFillText.
void TKWord::WriteFillValues(const FillValues& values)
{
    strict([&] {
        d->require();
        const Reference<css::util::XSearchable> searchable(d->doc, UNO_QUERY_THROW);
        const Reference<css::util::XSearchDescriptor> desc = searchable->createSearchDescriptor();
        setSearchFlags(Reference<css::beans::XPropertySet>(desc, UNO_QUERY_THROW), true, false, true, true);
        desc->setSearchString(ou(FillMarkPattern()));
        // Every mark is found before anything is written, so no value is searched. From the
        // last: the marks in front of one are still marks when its paragraph is read.
        const Reference<css::container::XIndexAccess> found = searchable->findAll(desc);
        // When findAll returns nothing the count starts at -1 and the loop does not run.
        for (sal_Int32 i = found.is() ? found->getCount() - 1 : -1; i >= 0; --i) {
            const Reference<css::text::XTextRange> range(found->getByIndex(i), UNO_QUERY);
            if (!range.is()) continue;
            const auto value = values.constFind(qs(range->getString()));
            if (value == values.constEnd()) continue;
            if (FillTextAsWritten(value->text).isEmpty()) clearEmptyFill(range);
            else putFillText(range, value->text);
        }
    });
}

// Answers for the cell the view cursor stands in. With the cursor in cell "C12" of the second
// table the result is table 1, row 12, column 3: tables count from 0, rows and columns from 1,
// which is how SelectTableRow takes them. The arguments keep their values when the cursor is
// outside a table.
bool TKWord::LocateTableCell(int& table, int& row, int& column)
{
    bool located = false;
    attempt([&] {
        d->require();
        const Reference<css::text::XTextViewCursorSupplier> vcs(d->model->getCurrentController(), UNO_QUERY_THROW);
        const Reference<css::beans::XPropertySet> cursor(vcs->getViewCursor(), UNO_QUERY_THROW);
        Reference<css::text::XTextTable> t;
        cursor->getPropertyValue(ascii("TextTable")) >>= t;
        if (!t.is()) return;
        Reference<css::beans::XPropertySet> cell;
        cursor->getPropertyValue(ascii("Cell")) >>= cell;
        if (!cell.is()) return;
        OUString cellName;
        cell->getPropertyValue(ascii("CellName")) >>= cellName;
        // The cursor gives the table itself but not its place in the collection. Writer keeps
        // table names unique within a document, so the name finds the index.
        const OUString tableName = Reference<css::container::XNamed>(t, UNO_QUERY_THROW)->getName();
        const Reference<css::text::XTextTablesSupplier> s(d->doc, UNO_QUERY_THROW);
        const Reference<css::container::XIndexAccess> tables(s->getTextTables(), UNO_QUERY_THROW);
        for (sal_Int32 k = 0; k < tables->getCount(); ++k) {
            const Reference<css::container::XNamed> named(tables->getByIndex(k), UNO_QUERY);
            if (named.is() && named->getName() == tableName) {
                splitCellName(qs(cellName), column, row);
                table = k;
                located = true;
                return;
            }
        }
    }, &d->lastError);
    return located;
}

bool TKWord::SelectTableRow(int table, int row)
{
    return attempt([&] { d->selectRow(table, row); }, &d->lastError);
}

// Works on the view's selection and ignores its arguments, so SelectTableRow has to be called
// first. The row goes to the office's clipboard, where PasteTableRow takes it from; another copy
// in between would replace it.
bool TKWord::CopyTableRow(int, int)
{
    return attempt([&] {
        d->require();
        dispatch(d->model, ".uno:EntireRow");
        dispatch(d->model, ".uno:Copy");
    }, &d->lastError);
}

bool TKWord::PasteTableRow(int table, int row)
{
    return attempt([&] {
        // An empty row at row (the row there moves down), then the copied row over it.
        d->selectRow(table, row);
        dispatch(d->model, ".uno:InsertRowsBefore");
        // The old selection moved down together with its row, so the new empty row has to be
        // selected before pasting. With row 3, the former row 3 is now row 4 and the copy must
        // land in row 3.
        d->selectRow(table, row);
        dispatch(d->model, ".uno:Paste");
        // Leaves the pasted row selected and recorded, so a ReplaceText with inSelection that
        // follows fills in this copy and not the row below it.
        d->selectRow(table, row);
    }, &d->lastError);
}

// Like CopyTableRow, this acts on the current selection and not on its arguments. Afterwards the
// recorded number would mean the row that moved up into the gap, so the record is cleared.
bool TKWord::DeleteTableRow(int, int)
{
    return attempt([&] {
        d->require();
        dispatch(d->model, ".uno:EntireRow");
        dispatch(d->model, ".uno:DeleteRows");
        d->selTable = d->selRow = -1;
    }, &d->lastError);
}

bool TKWord::UpdateFields() { return false; }

bool TKWord::AddPicture(const QString& fileName)
{
    // Through the document model, not the view. The dispatcher's InsertGraphic puts a
    // floating picture at the view cursor, and the cursor commands that were to pass it and
    // break the page move by the view's layout, which the office computes in its own time:
    // a picture as large as the page left the cursor before the first line, so the pictures
    // piled up anchored in one paragraph, one covering or replacing the other, and the page
    // breaks went in front of them. Here each picture is a character at the end of the text,
    // fitted to the page's text area, on a page of its own.
    return attempt([&] {
        d->require();
        const Reference<css::text::XText> text = d->doc->getText();
        // An empty document gets a first line with "-", and the first picture then stands behind
        // it on the same page.
        if (text->getString().isEmpty()) text->setString(ascii("-"));
        const Reference<css::graphic::XGraphicProvider> provider = css::graphic::GraphicProvider::create(context());
        const Reference<css::graphic::XGraphic> graphic =
            provider->queryGraphic(props({prop("URL", Any(fileUrl(fileName)))}));
        if (!graphic.is()) throw css::uno::RuntimeException(ascii("the picture cannot be read"));
        // Its own size (at 96 pixels an inch when it does not say), made smaller to fit.
        const Reference<css::beans::XPropertySet> info(graphic, UNO_QUERY_THROW);
        css::awt::Size size;
        info->getPropertyValue(ascii("Size100thMM")) >>= size;
        if (size.Width <= 0 || size.Height <= 0) {
            css::awt::Size pixels;
            info->getPropertyValue(ascii("SizePixel")) >>= pixels;
            // Sizes are in hundredths of a millimetre and an inch has 2540 of them, so 960 pixels
            // become 960 * 2540 / 96 = 25400, or 254 mm.
            size.Width = sal_Int32(std::lround(pixels.Width * 2540.0 / 96.0));
            size.Height = sal_Int32(std::lround(pixels.Height * 2540.0 / 96.0));
        }
        if (size.Width <= 0 || size.Height <= 0) throw css::uno::RuntimeException(ascii("the picture has no size"));
        // The fit is measured on the page style at the start of the text, even when the picture
        // lands on a later page with another style.
        const Reference<css::beans::XPropertySet> start(text->createTextCursor(), UNO_QUERY_THROW);
        OUString styleName;
        start->getPropertyValue(ascii("PageStyleName")) >>= styleName;
        const Reference<css::style::XStyleFamiliesSupplier> fs(d->doc, UNO_QUERY_THROW);
        const Reference<css::container::XNameAccess> pages(fs->getStyleFamilies()->getByName(ascii("PageStyles")),
                                                          UNO_QUERY_THROW);
        const Reference<css::beans::XPropertySet> page(pages->getByName(styleName), UNO_QUERY_THROW);
        const auto number = [&page](const char* name) {
            sal_Int32 v = 0;
            page->getPropertyValue(ascii(name)) >>= v;
            return double(v);
        };
        // A little room for the line the picture stands in.
        const double room = 600;
        const double width = number("Width") - number("LeftMargin") - number("RightMargin") - room;
        const double height = number("Height") - number("TopMargin") - number("BottomMargin") - room;
        // The smaller of the two ratios keeps the proportions, and the 1.0 keeps small pictures
        // from being enlarged. On a page 21000 by 29700 with margins of 2000 the area is 16400 by
        // 25100; a picture of 32800 by 20000 gets the scale 0.5 and becomes 16400 by 10000.
        const double scale = std::min({1.0, width / size.Width, height / size.Height});
        // Margins that leave no area would make the scale zero or negative. The picture then keeps
        // its size instead of getting an impossible one.
        if (scale < 1.0 && scale > 0) {
            size.Width = sal_Int32(size.Width * scale);
            size.Height = sal_Int32(size.Height * scale);
        }
        const Reference<css::lang::XMultiServiceFactory> factory(d->doc, UNO_QUERY_THROW);
        const Reference<css::text::XTextContent> picture(
            factory->createInstance(ascii("com.sun.star.text.TextGraphicObject")), UNO_QUERY_THROW);
        const Reference<css::beans::XPropertySet> pictureProps(picture, UNO_QUERY_THROW);
        pictureProps->setPropertyValue(ascii("Graphic"), Any(graphic));
        pictureProps->setPropertyValue(ascii("AnchorType"), Any(css::text::TextContentAnchorType_AS_CHARACTER));
        pictureProps->setPropertyValue(ascii("Size"), Any(size));
        // The pictures before end their pages: the new one starts a paragraph on a new page.
        const Reference<css::text::XTextGraphicObjectsSupplier> graphics(d->doc, UNO_QUERY_THROW);
        // Has to be asked before the new picture is inserted, or it would count itself and even
        // the first would move to a new page. Pictures the document already had when it was opened
        // count too.
        if (graphics->getGraphicObjects()->hasElements()) {
            text->insertControlCharacter(text->getEnd(), css::text::ControlCharacter::PARAGRAPH_BREAK, false);
            // The text's end is asked for again after the break, so the cursor stands in the new
            // paragraph. The page break set on it puts that paragraph, and the picture inserted
            // next, at the top of a new page.
            const Reference<css::beans::XPropertySet> paragraph(text->createTextCursorByRange(text->getEnd()),
                                                                UNO_QUERY_THROW);
            paragraph->setPropertyValue(ascii("BreakType"), Any(css::style::BreakType_PAGE_BEFORE));
        }
        text->insertTextContent(text->getEnd(), picture, false);
    }, &d->lastError);
}

// Margins are given in points, and the five unnamed numbers are not used. The change goes into the
// page style, so it reaches every page that uses the style. Nothing is returned; a failure shows
// in LastError alone.
void TKWord::PageSetup(int top, int bottom, int left, int right, int, int, int, int, int, bool landscape)
{
    attempt([&] {
        d->require();
        // The page style the document's text starts with is the one in use.
        const Reference<css::beans::XPropertySet> start(d->doc->getText()->createTextCursor(), UNO_QUERY_THROW);
        OUString styleName;
        start->getPropertyValue(ascii("PageStyleName")) >>= styleName;
        const Reference<css::style::XStyleFamiliesSupplier> fs(d->doc, UNO_QUERY_THROW);
        const Reference<css::container::XNameAccess> pages(fs->getStyleFamilies()->getByName(ascii("PageStyles")),
                                                          UNO_QUERY_THROW);
        const Reference<css::beans::XPropertySet> style(pages->getByName(styleName), UNO_QUERY_THROW);
        // Points to hundredths of a millimetre.
        auto margin = [&](const char* name, int points) {
            // A margin of zero or less means "leave it as it is". 72 points are an inch, so 36
            // points become 36 * 2540 / 72 = 1270, or 12.7 mm.
            if (points > 0) style->setPropertyValue(ascii(name), Any(sal_Int32(qRound(points * 2540.0 / 72.0))));
        };
        margin("LeftMargin", left);
        margin("RightMargin", right);
        margin("TopMargin", top);
        margin("BottomMargin", bottom);
        bool wasLandscape = false;
        style->getPropertyValue(ascii("IsLandscape")) >>= wasLandscape;
        // The orientation is a flag in the style and does not turn the paper by itself, so width
        // and height are swapped along with it: 21000 by 29700 becomes 29700 by 21000. Swapping
        // only on a change keeps a second call with the same value from turning the page back.
        if (wasLandscape != landscape) {
            css::awt::Size size;
            style->getPropertyValue(ascii("Size")) >>= size;
            std::swap(size.Width, size.Height);
            style->setPropertyValue(ascii("IsLandscape"), Any(landscape));
            style->setPropertyValue(ascii("Size"), Any(size));
        }
    }, &d->lastError);
}

// As IsVersionInstalled stands, the list holds Writer's name or nothing. What the caller had in it
// is cleared first.
void TKWord::ListInstalledVersions(QStringList& list)
{
    list.clear();
    for (TKWordVersion v : {kwWord2010, kwWord2007, kwWord2003, kwWordXP, kwWord2000, kwWord97, kwWordOOWriter})
        if (IsVersionInstalled(v)) list << VersionName(v);
    if (list.isEmpty() && IsVersionInstalled(kwDefault)) list << VersionName(kwDefault);
}

// The reverse of VersionName. The whole name has to match, including case; an unknown or empty
// text gives kwDefault.
TKWordVersion TKWord::VersionFromText(const QString& text)
{
    for (TKWordVersion v : {kwWordOOWriter, kwWord97, kwWord2000, kwWordXP, kwWord2003, kwWord2007, kwWord2010})
        if (text == VersionName(v)) return v;
    return kwDefault;
}

// Writer is asked first and wins when it is installed. kwDefault as the answer means that nothing
// was found, and Connect checks it with IsVersionInstalled before offering it.
TKWordVersion TKWord::DefaultVersion()
{
    for (TKWordVersion v : {kwWordOOWriter, kwWord2010, kwWord2007, kwWord2003, kwWordXP, kwWord2000, kwWord97})
        if (IsVersionInstalled(v)) return v;
    return kwDefault;
}

bool TKWord::IsVersionInstalled(TKWordVersion version)
{
    // Word never runs here; Writer is there when the office and its text module are.
    return version == kwWordOOWriter && FindOfficeInstallation().writer;
}

QString TKWord::ProgIdOf(TKWordVersion version)
{
    // A value beyond the last row falls back to the row of kwDefault, so a number cast from
    // elsewhere cannot read past the table. VersionName does the same.
    return QString::fromLatin1(kWordVersions[version <= kwWordOOWriter ? version : kwDefault].progId);
}

QString TKWord::VersionName(TKWordVersion version)
{
    return QString::fromUtf16(kWordVersions[version <= kwWordOOWriter ? version : kwDefault].name);
}

QString TKWord::FileUrl(const QString& fileName)
{
    QString name = fileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.left(8).toLower() == QLatin1String("file:///")) return name;
    return QUrl::fromLocalFile(QFileInfo(name).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

QString TKWord::DocFileName() const { return d->docFileName; }
bool TKWord::Visible() const { return d->visible; }

// Hands the document over to the desktop's program as a file. A document that was saved before is
// shown as SaveAs last wrote it; one without a name is first saved under a name from
// ShownDocumentName. Hiding, or a call without a document, does nothing.
void TKWord::SetVisible(bool visible)
{
    if (!visible || !d->component.is()) return;
    QString file = d->docFileName;
    if (file.isEmpty()) {
        file = ShownDocumentName(QStringLiteral("document-"), QStringLiteral(".doc"));
        if (!SaveAs(file)) throw OfficeError(QStringLiteral("Не вдалося записати документ для перегляду: ") + d->lastError);
    }
    // Closed in the hidden office before the desktop's program opens the file, so the two do not
    // hold it at once. From here on this object has no document, and operations that need one fail
    // until another is created or opened.
    CloseDocument(false);
    if (!OpenWithDesktop(file))
        throw OfficeError(QStringLiteral("Документ записано у файл \"%1\", але жодна програма не відкрила його для перегляду.")
                              .arg(QDir::toNativeSeparators(file)));
    // Reached when the desktop took the file, and not reset anywhere, so Visible stays true for
    // the rest of this object's life.
    d->visible = true;
}

bool TKWord::ShowErrors() const { return true; }
void TKWord::SetShowErrors(bool) {}
TKWordVersion TKWord::Version() const { return d->version; }
QString TKWord::VersionText() const { return VersionName(d->version); }
QString TKWord::LastError() const { return d->lastError; }

// Reads the version from the office's own configuration. It does not start an office: without a
// running one the answer is an empty string.
QString TKOffice::GetOOVersion()
{
    OfficeProcess& process = OfficeProcess::instance();
    if (!process.isRunning()) return QString();
    // The running office's version stays what it was when it started: asked once a start.
    static int askedAt = 0;
    static QString known;
    // The start count tells whether the remembered version belongs to the office now running;
    // after a restart it differs and the question is asked again. An empty version, left by a
    // failed query, does not count as known, so the next call tries once more.
    if (askedAt == process.startCount() && !known.isEmpty()) return known;
    QString version;
    attempt([&] {
        const Reference<css::lang::XMultiServiceFactory> provider(
            createService("com.sun.star.configuration.ConfigurationProvider"), UNO_QUERY_THROW);
        // The configuration service takes its arguments as a list of Any values; here it is the
        // single named value with the path of the branch to open.
        const Any node(prop("nodepath", Any(ascii("/org.openoffice.Setup/Product"))));
        const Sequence<Any> args(&node, 1);
        const Reference<css::container::XNameAccess> product(
            provider->createInstanceWithArguments(ascii("com.sun.star.configuration.ConfigurationAccess"), args),
            UNO_QUERY_THROW);
        OUString v;
        product->getByName(ascii("ooSetupVersion")) >>= v;
        version = qs(v);
    });
    askedAt = process.startCount();
    known = version;
    return version;
}

// Takes the first character of the version, so "7.6" gives 7. The result is 0 when no office runs,
// the query failed or the text does not begin with a digit.
int TKOffice::GetMajorVersion()
{
    const QString v = GetOOVersion();
    return v.isEmpty() || !v[0].isDigit() ? 0 : v[0].digitValue();
}

int OOMajorVersion() { return TKOffice().GetMajorVersion(); }

} // namespace office
