// A new sales document as a new user meets it, made through the New action of the list the
// menu opens, over the print templates a new database gives the own firm: each kind takes
// its delivered template, so the first save goes through; an untouched new document closes
// without the question about changes, a changed one still asks; a refused save names the
// missing field in a message that stays and puts the focus on the field.
#include "SalesDocsFixture.h"

#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "documents/sales/common/SalesDocForm.h"
#include "documents/sales/waybill/RashodForm.h"
#include "framework/dm2/ChoosableList.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/templates/TemplatesForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

#include <functional>

namespace {

const QString kChangedQuestion = QStringLiteral("В документ були внесені зміни !\n\rЗаписати?");

struct NewDocCase {
    const char* menuKey;     // the list the menu opens
    const char* table;
    const char* word;        // the list's New action: "New" + word + "Action"
    const char* delivered;   // the delivered template the kind takes; none for a kind without one
};

// Every sales list with a New action, in the menu's order.
const NewDocCase kSalesCases[] = {
    {"PERIOD>PROEKT", "PROEKT", "Proekt", "Проект"},
    {"PERIOD>OFFER", "OFFER", "Offer", "Пропозиція-рахунок Excel"},
    {"MY_FIRM>DOG", "DOG", "Dog", "Договір 1 сума"},
    {"MY_FIRM>SCHET", "SCHET", "Schet", "Рахунок Excel"},
    {"PERIOD>FORMA", "FORMA", "Forma", nullptr},
    {"MY_FIRM>NALOG", "NALOG", "Nalog", "Податкова 2011-N969 клетки"},
    {"MY_FIRM>RASHOD", "RASHOD", "Rashod", "Видаткова"},
    {"MY_FIRM>ACT", "ACT", "Act", "Акт"},
    {"MY_FIRM>DOV", "DOV", "Dov", "Довіреність"},
    {"MY_FIRM>VOZVRATP", "VOZVRATP", "VozvratP", "Накладна на повернення постачальнику"},
    {"MY_FIRM>VOZVRATC", "VOZVRATC", "VozvratC", "Накладна на повернення від клієнта"},
};

// The column titles a window's grids cut: each line of a title measured in the font the
// header draws it with, against its column's width less the header's margins.
QStringList cutColumnTitles(QWidget* window)
{
    QStringList cut;
    for (QTableView* view : window->findChildren<QTableView*>()) {
        QHeaderView* header = view->horizontalHeader();
        if (!view->isVisible() || !header->isVisible() || !view->model()) continue;
        const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i)) continue;
            const QString title = view->model()->headerData(i, Qt::Horizontal).toString();
            const QVariant font = view->model()->headerData(i, Qt::Horizontal, Qt::FontRole);
            const QFontMetrics metrics(font.canConvert<QFont>() ? font.value<QFont>() : header->font());
            for (const QString& line : title.split(u'\n'))
                if (metrics.horizontalAdvance(line) + margins > header->sectionSize(i))
                    cut << view->objectName() + QStringLiteral(": ") + line;
        }
    }
    return cut;
}

class NewSalesDocumentTest : public testsupport::SalesDocsTest {
protected:
    void SetUp() override
    {
        SalesDocsTest::SetUp();
        // Own firm 101 keeps 20 % VAT and no second tax: the set "10".
        giveDeliveredTemplates(101, QStringLiteral("10"));
    }
    void TearDown() override
    {
        core::setModalRunner({});
        if (auto* area = main->findChild<QMdiArea*>())
            for (QMdiSubWindow* sub : area->subWindowList()) sub->close();
        SalesDocsTest::TearDown();
    }

    // The list of the menu key, its New action run; the editor it opens is shown and given
    // to work, which closes it or leaves it open. False when no editor came.
    bool runNew(const NewDocCase& c, const std::function<void(sales::TSalesDocForm&)>& work)
    {
        d2->OpenTableList(QString::fromLatin1(c.menuKey), false, &settings);
        const QString name = QStringLiteral("New") + QString::fromLatin1(c.word) + QStringLiteral("Action");
        QAction* action = nullptr;
        if (auto* area = main->findChild<QMdiArea*>())
            for (QMdiSubWindow* sub : area->subWindowList())
                if (QAction* a = sub->widget()->findChild<QAction*>(name)) action = a;
        if (!action) {
            ADD_FAILURE() << "no " << name.toStdString();
            return false;
        }
        bool opened = false;
        core::setModalRunner([&](QDialog& dialog) {
            auto* form = qobject_cast<sales::TSalesDocForm*>(&dialog);
            if (!form) {
                ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            opened = true;
            form->show();
            work(*form);
            const int result = form->isVisible() ? int(QDialog::Rejected) : form->result();
            form->hide();
            return result;
        });
        TD1::ExecuteAction(action);
        core::setModalRunner({});
        return opened;
    }

    int deliveredTemplate(const QString& table, const char* name)
    {
        return value(QStringLiteral("SELECT SH_KEY_ID FROM SHABLON WHERE SH_MF_ID=101 AND SH_IS_DEF=0 AND SH_KIND=:P1 "
                                    "AND SH_NAME=:P2"),
                     {core::TableCaption(table), QString::fromUtf8(name)})
            .toInt();
    }

    static TDBLookupComboBox* templateBox(sales::TSalesDocForm& form)
    {
        return form.findChild<TDBLookupComboBox*>(QStringLiteral("ShablonDBLookupComboBox"));
    }
};

TEST_F(NewSalesDocumentTest, EveryNewDocumentTakesTheDeliveredTemplateOfItsKind)
{
    for (const NewDocCase& c : kSalesCases) {
        SCOPED_TRACE(c.table);
        const QString table = QString::fromLatin1(c.table);
        const int expected = c.delivered ? deliveredTemplate(table, c.delivered) : 0;
        if (c.delivered) ASSERT_NE(expected, 0);
        QVariant taken;
        QString shown;
        ASSERT_TRUE(runNew(c, [&](sales::TSalesDocForm& form) {
            taken = form.Header()->value(form.Col("SHABLON_ID"));
            if (TDBLookupComboBox* box = templateBox(form)) shown = box->currentText();
            messages->answer(core::mrNo);
            form.CancelBtnClick();
        }));
        if (c.delivered) {
            EXPECT_EQ(taken.toInt(), expected);
            // The user sees which template it is.
            EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.delivered))) << shown.toStdString();
        } else {
            EXPECT_TRUE(taken.isNull() || taken.toInt() == 0);
        }
    }
}

TEST_F(NewSalesDocumentTest, EveryButtonOfANewDocumentShowsWhatItDoes)
{
    for (const NewDocCase& c : kSalesCases) {
        SCOPED_TRACE(c.table);
        QStringList blank;
        ASSERT_TRUE(runNew(c, [&](sales::TSalesDocForm& form) {
            for (const QToolButton* button : form.findChildren<QToolButton*>()) {
                // The quick search's hit count is empty until something is searched.
                if (!button->defaultAction() || button->objectName() == QLatin1String("CountBtn")) continue;
                if (button->text().isEmpty() && button->icon().isNull())
                    blank << button->defaultAction()->objectName();
            }
            messages->answer(core::mrNo);
            form.CancelBtnClick();
        }));
        EXPECT_TRUE(blank.isEmpty()) << blank.join(QStringLiteral(", ")).toStdString();
    }
}

TEST_F(NewSalesDocumentTest, AnUntouchedNewDocumentClosesWithoutTheQuestion)
{
    for (const NewDocCase& c : kSalesCases) {
        SCOPED_TRACE(c.table);
        QStringList asked;
        bool closed = false;
        ASSERT_TRUE(runNew(c, [&](sales::TSalesDocForm& form) {
            messages->clear();
            messages->answer(core::mrNo);
            form.CancelBtnClick();
            asked = messages->texts();
            closed = !form.isVisible() && form.result() == QDialog::Rejected;
        }));
        EXPECT_TRUE(asked.isEmpty()) << asked.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(closed);
        EXPECT_EQ(count(QString::fromLatin1(c.table)), 0);
    }
}

TEST_F(NewSalesDocumentTest, ANewDocumentTheUserChangedStillAsksAndNoWritesNothing)
{
    for (const NewDocCase& c : kSalesCases) {
        SCOPED_TRACE(c.table);
        QStringList asked;
        bool stayedOnCancel = false;
        bool closedOnNo = false;
        ASSERT_TRUE(runNew(c, [&](sales::TSalesDocForm& form) {
            // The counterparty chosen: the user's own change.
            set(form, form.Col("F_ID"), firmB);
            messages->clear();
            messages->answer(core::mrCancel);
            form.CancelBtnClick();
            stayedOnCancel = form.isVisible();
            messages->answer(core::mrNo);
            form.CancelBtnClick();
            closedOnNo = !form.isVisible();
            asked = messages->texts();
        }));
        EXPECT_EQ(asked, (QStringList{kChangedQuestion, kChangedQuestion}));
        EXPECT_TRUE(stayedOnCancel);
        EXPECT_TRUE(closedOnNo);
        EXPECT_EQ(count(QString::fromLatin1(c.table)), 0);
    }
}

TEST_F(NewSalesDocumentTest, TheFirstSaveOfANewInvoiceWaybillTaxInvoiceAndContractGoesThrough)
{
    const int contractKind = value(QStringLiteral("SELECT MAX(DK_KEY_ID) FROM DOC_KIND WHERE DK_GRP=1")).toInt();
    struct FirstSave {
        const char* table;
        // What the user gives besides the counterparty and a goods line; never the template.
        QStringList fields;
        QVariantList values;
    };
    const FirstSave cases[] = {
        {"SCHET", {}, {}},
        {"RASHOD", {}, {}},
        // A tax invoice's type and the contract it is issued under.
        {"NALOG",
         {QStringLiteral("N_DOC_KIND_ID"), QStringLiteral("N_DOG_KIND_ID"), QStringLiteral("N_DOG_NUMBER"),
          QStringLiteral("N_DOG_DDATE")},
         {-201, contractKind, QStringLiteral("Д-1"), QDateTime(QDate(2025, 1, 10), QTime(0, 0))}},
        // A contract's first payment: all of it in advance.
        {"DOG", {QStringLiteral("D_SUM1")}, {240.0}},
    };
    for (const FirstSave& f : cases) {
        SCOPED_TRACE(f.table);
        const QString table = QString::fromLatin1(f.table);
        const NewDocCase* kind = nullptr;
        for (const NewDocCase& c : kSalesCases)
            if (table == QLatin1String(c.table)) kind = &c;
        ASSERT_NE(kind, nullptr);
        int written = 0;
        QStringList told;
        ASSERT_TRUE(runNew(*kind, [&](sales::TSalesDocForm& form) {
            set(form, form.Col("F_ID"), firmA);
            addGoodsLine(form, goods, 2, 100);
            for (int i = 0; i < f.fields.size(); ++i) set(form, f.fields[i], f.values[i]);
            messages->clear();
            form.SaveBtnClick();
            told = messages->texts();
            written = form.result() == QDialog::Accepted ? form.WrittenKey() : 0;
        }));
        ASSERT_NE(written, 0) << told.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(column(table, QString::fromLatin1(sales::SalesDocKindOf(table).prefix) + QStringLiteral("SHABLON_ID"),
                         written)
                      .toInt(),
                  deliveredTemplate(table, kind->delivered));
    }
}

TEST_F(NewSalesDocumentTest, ARefusedSaveNamesTheFieldInAMessageThatStaysAndFocusesTheField)
{
    // An own firm whose invoice templates are its own, two of them: none is taken for it.
    exec(QStringLiteral("DELETE FROM SHABLON WHERE SH_KIND='%1'").arg(core::TableCaption(QStringLiteral("SCHET"))));
    for (const char* name : {"Мій рахунок", "Мій рахунок 2"})
        insert(QStringLiteral("SHABLON"),
               {QStringLiteral("SH_KEY_ID"), QStringLiteral("SH_MF_ID"), QStringLiteral("SH_PERIOD_ID"),
                QStringLiteral("SH_KIND"), QStringLiteral("SH_NAME"), QStringLiteral("SH_IS_DEF"),
                QStringLiteral("SH_IS_DELETED")},
               {++nextKey, 101, 0, core::TableCaption(QStringLiteral("SCHET")), QString::fromUtf8(name), 0, 0});
    struct Step {
        const char* fill;      // the field the user fills before this save; none for the first
        const char* control;   // the control that gets the focus
        const char* text;      // the message
    };
    const Step steps[] = {
        {nullptr, "FirmsLookupCB", "Потрібно заповнити поле «Фірма»."},
        {"S_F_ID", "ShablonDBLookupComboBox", "Потрібно заповнити поле «Шаблон документу»."},
    };
    const NewDocCase& invoice = kSalesCases[3];
    ASSERT_STREQ(invoice.table, "SCHET");
    QList<core::MessageRequest> said;
    QStringList focused;
    ASSERT_TRUE(runNew(invoice, [&](sales::TSalesDocForm& form) {
        addGoodsLine(form, goods, 1, 100);
        for (const Step& s : steps) {
            if (s.fill) set(form, QString::fromLatin1(s.fill), firmA);
            messages->clear();
            form.SaveBtnClick();
            said << messages->messages();
            QWidget* focus = form.focusWidget();
            focused << (focus ? focus->objectName() : QString());
            if (!form.isVisible()) return;
        }
        messages->answer(core::mrNo);
        form.CancelBtnClick();
    }));
    ASSERT_EQ(said.size(), int(std::size(steps)));
    for (int i = 0; i < said.size(); ++i) {
        SCOPED_TRACE(steps[i].control);
        EXPECT_EQ(said[i].text, QString::fromUtf8(steps[i].text));
        EXPECT_EQ(said[i].kind, core::MsgKind::Warning);
        EXPECT_EQ(said[i].buttons, core::mbOK);
        EXPECT_EQ(focused.value(i), QString::fromLatin1(steps[i].control));
    }
    EXPECT_EQ(count(QStringLiteral("SCHET")), 0);
}

// "З шаблону" of every sales list: the templates window offers that list's kind, a template
// is made there, and the document made from it is of the same kind and takes its content.
TEST_F(NewSalesDocumentTest, EveryListMakesDocumentsFromTemplatesOfItsOwnKind)
{
    for (const NewDocCase& c : kSalesCases) {
        SCOPED_TRACE(c.table);
        const QString t = QString::fromLatin1(c.table);
        const NewDocCase* kind = &c;
        d2->OpenTableList(QString::fromLatin1(kind->menuKey), false, &settings);
        const QString name = QStringLiteral("Template") + QString::fromLatin1(kind->word) + QStringLiteral("Action");
        QAction* fromTemplate = nullptr;
        if (auto* area = main->findChild<QMdiArea*>())
            for (QMdiSubWindow* sub : area->subWindowList())
                if (QAction* a = sub->widget()->findChild<QAction*>(name)) fromTemplate = a;
        // A power of attorney and a return to a supplier are never made from a template:
        // their lists neither show "З шаблону" nor take its keys.
        if (t == QLatin1String("DOV") || t == QLatin1String("VOZVRATP")) {
            EXPECT_TRUE(!fromTemplate || (!fromTemplate->isVisible() || !fromTemplate->isEnabled()));
            if (fromTemplate) EXPECT_TRUE(fromTemplate->shortcut().isEmpty());
            continue;
        }
        ASSERT_TRUE(fromTemplate && fromTemplate->isVisible());

        QString kindShown, renameHint;
        QStringList columns;
        bool newEnabled = false, renameEnabled = true;
        int templatesBefore = -1, templatesAfter = -1, editors = 0, templateKey = 0, documentKey = 0;
        bool withGoods = false;
        QVariant firmOfDocument, flagOfDocument;
        core::setModalRunner([&](QDialog& dialog) {
            if (auto* templates = qobject_cast<TTemplatesForm*>(&dialog)) {
                kindShown = templates->KindCombo()->currentText();
                for (const TDocListGridForm::Column& col : templates->Panel()->Columns()) columns << col.field;
                templates->UpdateActions();
                newEnabled = templates->NewTemplateAction->isEnabled();
                templatesBefore = templates->ListQuery()->isEmpty() ? 0 : 1;
                // A new template, made in the editor of the kind.
                TD1::ExecuteAction(templates->NewTemplateAction);
                templatesAfter = 0;
                db::Query* listed = templates->ListQuery();
                for (listed->first(); !listed->eof(); listed->next()) ++templatesAfter;
                templates->ListQuery()->first();
                templates->UpdateActions();
                renameEnabled = templates->RenameTemplateAction->isEnabled();
                renameHint = templates->RenameTemplateAction->toolTip();
                TD1::ExecuteAction(templates->SelectTemplateAction);
                return templates->result();
            }
            auto* form = qobject_cast<sales::TSalesDocForm*>(&dialog);
            if (!form) {
                ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            form->show();
            ++editors;
            if (editors == 1) {
                // The template: the counterparty and a line it hands on.
                EXPECT_EQ(form->Header()->asInteger(form->Col("IS_TEMPLATE")), -1);
                set(*form, form->Col("F_ID"), firmB);
                // What every document of the kind is asked for: the template hands it on.
                if (t == QLatin1String("OFFER")) set(*form, QStringLiteral("OF_IMPORTANCE"), 50);
                if (t == QLatin1String("NALOG")) {
                    set(*form, QStringLiteral("N_DOC_KIND_ID"), -201);
                    set(*form, QStringLiteral("N_DOG_KIND_ID"),
                        value(QStringLiteral("SELECT MAX(DK_KEY_ID) FROM DOC_KIND WHERE DK_GRP=1")).toInt());
                    set(*form, QStringLiteral("N_DOG_NUMBER"), QStringLiteral("Д-1"));
                    set(*form, QStringLiteral("N_DOG_DDATE"), QDateTime(QDate(2025, 1, 10), QTime(0, 0)));
                }
                withGoods = form->Goods() != nullptr;
                if (withGoods) addGoodsLine(*form, goods, 3, 100);
            } else {
                // The document made from it.
                firmOfDocument = form->Header()->value(form->Col("F_ID"));
                flagOfDocument = form->Header()->value(form->Col("IS_TEMPLATE"));
                if (kind->delivered) set(*form, form->Col("SHABLON_ID"), deliveredTemplate(t, kind->delivered));
            }
            messages->clear();
            form->SaveBtnClick();
            (editors == 1 ? templateKey : documentKey) = form->result() == QDialog::Accepted ? form->WrittenKey() : 0;
            EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
            form->hide();
            return form->result();
        });
        TD1::ExecuteAction(fromTemplate);
        core::setModalRunner({});

        EXPECT_EQ(kindShown, core::TableCaption(t));
        if (framework::TemplateKindOf(t).nameColumn) {
            EXPECT_EQ(columns, (QStringList{QStringLiteral("QTEMPLATE_SNAME"), QStringLiteral("F_SNAME"),
                                            QStringLiteral("QNUMBER")}));
            EXPECT_TRUE(renameEnabled);
        } else {
            // Templates without names are told apart by date, firm, number and sum.
            EXPECT_EQ(columns, (QStringList{QStringLiteral("QDATE"), QStringLiteral("F_SNAME"),
                                            QStringLiteral("QNUMBER"), QStringLiteral("QTOTAL")}));
            EXPECT_FALSE(renameEnabled);
            EXPECT_EQ(renameHint, QStringLiteral("Шаблони цього виду документів не мають назви"));
        }
        EXPECT_TRUE(newEnabled);
        EXPECT_EQ(templatesBefore, 0);
        EXPECT_EQ(templatesAfter, 1) << "the new template is listed";
        ASSERT_EQ(editors, 2);
        ASSERT_NE(templateKey, 0);
        ASSERT_NE(documentKey, 0);
        EXPECT_NE(documentKey, templateKey);
        const QString p = QString::fromLatin1(sales::SalesDocKindOf(t).prefix);
        EXPECT_EQ(column(t, p + QStringLiteral("IS_TEMPLATE"), templateKey).toInt(), -1);
        EXPECT_EQ(column(t, p + QStringLiteral("IS_TEMPLATE"), documentKey).toInt(), 0);
        EXPECT_EQ(firmOfDocument.toInt(), firmB);
        EXPECT_EQ(flagOfDocument.toInt(), 0);
        EXPECT_EQ(column(t, p + QStringLiteral("F_ID"), documentKey).toInt(), firmB);
        if (withGoods)
            EXPECT_EQ(value(QStringLiteral("SELECT SUM(TT_NUMBER) FROM DOC_TOVAR WHERE TT_DOC_TABLE=:P1 AND TT_DOC_ID=:P2"),
                            {t, documentKey})
                          .toDouble(),
                      3.0);
        if (auto* area = main->findChild<QMdiArea*>())
            for (QMdiSubWindow* sub : area->subWindowList()) sub->close();
    }
}

// The titles of the columns of every sales list and of the goods lines of its editor show
// whole ("Відповідальний К", "Всього -").
TEST_F(NewSalesDocumentTest, EveryListAndItsEditorShowTheirColumnTitlesWhole)
{
    main->resize(1300, 800);
    main->show();
    for (const NewDocCase& c : kSalesCases) {
        SCOPED_TRACE(c.table);
        d2->OpenTableList(QString::fromLatin1(c.menuKey), false, &settings);
        QMdiSubWindow* frame = main->MdiArea()->activeSubWindow();
        ASSERT_TRUE(frame && frame->widget());
        QApplication::processEvents();
        EXPECT_EQ(cutColumnTitles(frame->widget()), QStringList{});
        QStringList inEditor;
        ASSERT_TRUE(runNew(c, [&](sales::TSalesDocForm& form) {
            QApplication::processEvents();
            inEditor = cutColumnTitles(&form);
            messages->answer(core::mrNo);
            form.CancelBtnClick();
        }));
        EXPECT_EQ(inEditor, QStringList{});
    }
    main->hide();
}

} // namespace

namespace {

// A waybill deleted in one list goes from every other open list of waybills at once, as a
// restored one comes back to them.
TEST_F(NewSalesDocumentTest, ADeleteReachesTheOtherOpenListsOfItsKind)
{
    auto waybill = newRashod(firmA);
    waybill->show();
    set(*waybill, QStringLiteral("R_SHABLON_ID"), templateOf(QStringLiteral("RASHOD")));
    addGoodsLine(*waybill, goods, 1, 100);
    ASSERT_TRUE(save(*waybill));
    const int key = waybill->WrittenKey();
    td1->ReadTransaction().commitRetaining();

    QList<QPointer<QMdiSubWindow>> frames;
    for (const char* listKey : {"MY_FIRM>RASHOD", "PERIOD>RASHOD"}) {
        d2->OpenTableList(QString::fromLatin1(listKey), false, &settings);
        frames << main->MdiArea()->activeSubWindow();
    }
    ASSERT_EQ(frames.size(), 2);
    ASSERT_NE(frames[0], frames[1]);
    const auto listed = [&](QMdiSubWindow* frame) {
        auto* list = dynamic_cast<framework::ChoosableListWindow*>(frame->widget());
        return list && list->LocateRecord(QStringLiteral("R_KEY_ID"), key);
    };
    ASSERT_TRUE(listed(frames[0]));
    ASSERT_TRUE(listed(frames[1]));

    messages->answer(core::mrYes);
    QAction* remove = frames[0]->widget()->findChild<QAction*>(QStringLiteral("DeleteRashodAction"));
    ASSERT_TRUE(remove);
    TD1::ExecuteAction(remove);
    QApplication::processEvents();
    EXPECT_EQ(column(QStringLiteral("RASHOD"), QStringLiteral("R_IS_DELETED"), key).toInt(), -1);
    EXPECT_FALSE(listed(frames[0]));
    EXPECT_FALSE(listed(frames[1])) << "the other list let the waybill go";
    auto* other = frames[1]->widget()->findChild<TDocListGridForm*>();
    ASSERT_TRUE(other);
    EXPECT_EQ(other->Grid()->model()->rowCount(), 0);
}

} // namespace
