// The wizard platform: the route map beside the pages, pages switched off at run time
// passed over by Next and Back, the check before Next, and a finish step that may keep
// the wizard open.
#include "core/controls/RouteWizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QtTest/QTest>
#include <QListWidget>
#include <QWizardPage>
#include <gtest/gtest.h>

namespace {

// A four-page wizard whose next check and finish step read the fields below on each call, so a
// test steers them by assigning allowNext and finishOk between steps. Both lambdas capture this,
// which ties them to the fixture's address.
struct RouteWizardFixture {
    TRouteWizard wizard;
    bool allowNext = true;
    bool finishOk = false;
    int finishes = 0;
    RouteWizardFixture()
    {
        for (const char* title : {"Один", "Два", "Три", "Чотири"}) {
            // The wizard is the parent and deletes the page, so the fixture keeps no pointer to
            // it.
            auto* page = new QWizardPage(&wizard);
            page->setTitle(QString::fromUtf8(title));
            wizard.addPage(page);
        }
        // Registered for the first page's id alone: allowNext is meant to hold back only the step
        // from "Один" to "Два".
        wizard.SetNextCheck(wizard.pageIds().at(0), [this] { return allowNext; });
        wizard.SetFinishStep([this] {
            // Counted before answering, so a refused finish is counted as well.
            ++finishes;
            return finishOk;
        });
        wizard.UpdateRouteMap();
    }
    // Flattens the map into titles in row order, with a star after a row whose background is
    // green. One comparison thus covers the order, the left-out pages and the current-page mark.
    QStringList route() const
    {
        QStringList titles;
        for (int i = 0; i < wizard.RouteMap()->count(); ++i) {
            QListWidgetItem* item = wizard.RouteMap()->item(i);
            titles << item->text() + (item->background().color() == QColor(Qt::green) ? QStringLiteral("*") : QString());
        }
        return titles;
    }
    // QWizard has no current page until it is shown, so show() must come first.
    QString currentTitle() const { return wizard.currentPage()->title(); }
};

TEST(RouteWizard, SwitchedOffPagesArePassedOverBothWays)
{
    RouteWizardFixture f;
    f.wizard.show();
    EXPECT_EQ(f.wizard.buttonText(QWizard::NextButton), QStringLiteral("&Наступна >"));
    EXPECT_EQ(f.wizard.buttonText(QWizard::BackButton), QStringLiteral("< Наза&д"));
    EXPECT_EQ(f.wizard.buttonText(QWizard::FinishButton), QStringLiteral("&Завершити"));
    EXPECT_EQ(f.wizard.buttonText(QWizard::CancelButton), QStringLiteral("Відмінити"));
    EXPECT_EQ(f.route(), (QStringList{QStringLiteral("Один*"), QStringLiteral("Два"), QStringLiteral("Три"),
                                      QStringLiteral("Чотири")}));

    f.wizard.SetPageEnabled(f.wizard.pageIds().at(1), false);
    // No UpdateRouteMap() call comes in between: SetPageEnabled has to drop the row by itself.
    EXPECT_EQ(f.route(), (QStringList{QStringLiteral("Один*"), QStringLiteral("Три"), QStringLiteral("Чотири")}));
    f.wizard.next();
    EXPECT_EQ(f.currentTitle(), QStringLiteral("Три"));
    EXPECT_EQ(f.route(), (QStringList{QStringLiteral("Один"), QStringLiteral("Три*"), QStringLiteral("Чотири")}));
    f.wizard.back();
    EXPECT_EQ(f.currentTitle(), QStringLiteral("Один"));
}

TEST(RouteWizard, NextCheckAndFinishStepKeepTheWizardWhereItIs)
{
    RouteWizardFixture f;
    f.wizard.show();
    f.allowNext = false;
    f.wizard.next();
    EXPECT_EQ(f.currentTitle(), QStringLiteral("Один"));
    f.allowNext = true;
    f.wizard.next();
    f.wizard.next();
    f.wizard.next();
    ASSERT_EQ(f.currentTitle(), QStringLiteral("Чотири"));
    // Back never runs the check.
    f.allowNext = false;
    f.wizard.back();
    f.wizard.back();
    f.wizard.back();
    EXPECT_EQ(f.currentTitle(), QStringLiteral("Один"));
    // The first page is current again, so with the check still refusing, none of the three steps
    // below would leave it.
    f.allowNext = true;
    f.wizard.next();
    f.wizard.next();
    f.wizard.next();

    f.wizard.accept();
    EXPECT_EQ(f.finishes, 1);
    EXPECT_TRUE(f.wizard.isVisible());
    EXPECT_NE(f.wizard.result(), QDialog::Accepted);
    f.finishOk = true;
    // The refusal must not use up the finish step: a second accept() runs it again, bringing the
    // count to 2.
    f.wizard.accept();
    EXPECT_EQ(f.finishes, 2);
    EXPECT_EQ(f.wizard.result(), QDialog::Accepted);
    EXPECT_FALSE(f.wizard.isVisible());
}

// Each button has a letter of its own: Alt with it presses that button and no other.
TEST(RouteWizard, EachButtonHasAMnemonicOfItsOwn)
{
    RouteWizardFixture f;
    f.wizard.show();
    // The second page has a neighbour on each side, so both Back and Next have somewhere to go.
    f.wizard.next();
    ASSERT_EQ(f.currentTitle(), QStringLiteral("Два"));
    QStringList letters;
    for (const QWizard::WizardButton which : {QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton,
                                              QWizard::CancelButton}) {
        const QString text = f.wizard.buttonText(which);
        const qsizetype at = text.indexOf(u'&');
        // Passes over a text with no ampersand, or with nothing after it; "Відмінити" is such a
        // text.
        if (at < 0 || at + 1 >= text.size()) continue;
        const QString letter = text.mid(at + 1, 1).toLower();
        EXPECT_FALSE(letters.contains(letter)) << text.toStdString();
        letters << letter;
    }
    // The letters are д from Back, н from Next and з from Finish; Cancel adds none.
    EXPECT_EQ(letters.size(), 3);
    // The keys as a person presses them, to the wizard's focus.
    f.wizard.activateWindow();
    // Qt matches mnemonics only in the active window.
    QApplication::setActiveWindow(&f.wizard);
    // Cyrillic keys travel with their text, as the window system sends them.
    const auto altKey = [&f](char16_t upper, char16_t lower) {
        // The key code of a letter is its uppercase code point, U+0414 for Д, while the text
        // carries the lowercase one. The window handle exists only after show().
        QTest::sendKeyEvent(QTest::Click, f.wizard.windowHandle(), Qt::Key(upper), QString(QChar(lower)),
                            Qt::AltModifier);
    };
    // A mnemonic clicks its button animated: held down a moment, then let go.
    const auto clicksDone = [&f] {
        // Also true when no button was ever pressed, so the title comparison after each wait is
        // what proves that the click happened.
        for (const QWizard::WizardButton which :
             {QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton, QWizard::CancelButton})
            if (f.wizard.button(which)->isDown()) return false;
        return true;
    };
    altKey(u'Д', u'д');
    EXPECT_TRUE(QTest::qWaitFor(clicksDone));
    EXPECT_EQ(f.currentTitle(), QStringLiteral("Один"));
    altKey(u'Н', u'н');
    EXPECT_TRUE(QTest::qWaitFor(clicksDone));
    EXPECT_EQ(f.currentTitle(), QStringLiteral("Два"));
}

} // namespace
