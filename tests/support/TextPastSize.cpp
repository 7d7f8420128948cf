/*
 * Checks that a text field takes exactly as many characters as its size and refuses more with a
 * message, keeping the old text. Input goes through the clipboard and key presses, not through
 * setText, so the field's own handling is exercised. The steps build on each other: the full text
 * pasted first is what both refusals must leave behind.
 */
#include "support/TextPastSize.h"

#include "support/TestDb.h"
#include "support/UiDriver.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace testsupport {

// Counts characters, not bytes: each of these letters takes two bytes in UTF-8.
QString filledToSize(int size) { return QString(size, u'ш'); }

void expectRefusedPastSize(QWidget* field, int size, const QString& caption, MessageRecorder& messages)
{
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_NE(field, nullptr);
    // Its pages come to the front, as the user brings them.
    for (QWidget* w = field; w->parentWidget(); w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget()); tabs && tabs->indexOf(w) >= 0)
            tabs->setCurrentWidget(w);
    // For a drop-down the text lives in its inner editor, which is null when the box is not
    // editable.
    auto* combo = qobject_cast<QComboBox*>(field);
    QWidget* typed = combo ? combo->lineEdit() : field;
    ASSERT_NE(typed, nullptr) << "a drop-down that takes no typing";
    auto* edit = qobject_cast<QLineEdit*>(typed);
    auto* memo = qobject_cast<QPlainTextEdit*>(typed);
    auto* rich = qobject_cast<QTextEdit*>(typed);
    ASSERT_TRUE(edit || memo || rich) << "no text field";
    const auto text = [&] { return edit ? edit->text() : memo ? memo->toPlainText() : rich->toPlainText(); };
    const auto paste = [&](const QString& pasted) {
        typed->setFocus();
        if (edit) edit->selectAll();
        else if (memo) memo->selectAll();
        else rich->selectAll();
        QApplication::clipboard()->setText(pasted);
        pressKey(typed, Qt::Key_V, Qt::ControlModifier);
        QApplication::processEvents();
    };
    // "1 символу", "21 символу", "10 символів", "11 символів".
    const bool one = size % 10 == 1 && size % 100 != 11;
    // Three arguments fill %1 to %3, and %4 stays open for the length each attempt would reach:
    // for size 20, 21 when typing and 28 when pasting.
    const QString told = QStringLiteral("У поле «%1» можна ввести не більше %2 %3, а з введеним у ньому було б %4. "
                                        "Введене не прийнято, у полі залишилось попереднє значення.")
                             .arg(caption)
                             .arg(size)
                             .arg(one ? QStringLiteral("символу") : QStringLiteral("символів"));
    const QString whole = filledToSize(size);
    // As much as the field holds goes in whole.
    messages.clear();
    paste(whole);
    EXPECT_EQ(text(), whole) << "filled to its size";
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();
    // A letter more is refused as it is typed.
    messages.clear();
    typeText(typed, QStringLiteral("х"));
    QApplication::processEvents();
    EXPECT_EQ(text(), whole) << "a letter typed past the size";
    EXPECT_EQ(messages.texts(), QStringList{told.arg(size + 1)});
    // Eight characters too many pasted over it: nothing of them goes in.
    messages.clear();
    // The paste replaces the selected text, so the length told is size + 8 alone. The different
    // letter exposes a field that cuts the paste to fit: it would have the right length but the
    // wrong text.
    paste(QString(size + 8, u'щ'));
    EXPECT_EQ(text(), whole) << "a paste past the size";
    EXPECT_EQ(messages.texts(), QStringList{told.arg(size + 8)});
    // Leaves the caller's recorder empty for its own checks.
    messages.clear();
}

} // namespace testsupport
