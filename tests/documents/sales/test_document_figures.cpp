// A month's mixed invoice on a new database's settings, made in the real editors, with the
// waybill, act and tax invoice made from it: every figure stored, printed (the PDF's text
// through the real office) and exported to the tax XML adds up to the kopeck; the tax
// invoice's line at 7 % is refused on paper and in the file with one reason; the VAT of
// lines at several rates is printed under no single rate; a service's classifier code
// does not stop the tax XML.
#include "SalesDocsFixture.h"

#include "core/data/TableDict.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/DefaultPeriodSettings.h"
#include "documents/sales/act/ActForm.h"
#include "documents/sales/act/ActRules.h"
#include "documents/sales/invoice/InvoiceRules.h"
#include "documents/sales/invoice/ListSchetForm.h"
#include "documents/sales/invoice/SchetForm.h"
#include "documents/sales/taxinvoice/NalogForm.h"
#include "documents/sales/taxinvoice/TaxInvoiceRules.h"
#include "documents/sales/waybill/RashodForm.h"
#include "documents/sales/waybill/WaybillRules.h"
#include "framework/dm2/ClientDS.h"
#include "framework/docsum/SelectSumDocBasedForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/print/Printers.h"
#include "reports/print/PrintOleForm.h"
#include "reports/taxxml/NalogXml.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTableWidget>
#include <QXmlStreamReader>

#include <cmath>
#include <functional>
#include <tuple>
#include <type_traits>

namespace {

QString tx(const char* text) { return QString::fromUtf8(text); }

long long kopecks(double amount) { return std::llround(amount * 100); }

// A figure as the printouts show it: "2626,29".
QString printed(double amount) { return QString::number(amount, 'f', 2).replace(u'.', u','); }

QString runTool(const QString& tool, const QStringList& args)
{
    const QString path = QStandardPaths::findExecutable(tool);
    EXPECT_FALSE(path.isEmpty()) << tool.toStdString() << " is needed";
    QProcess p;
    p.start(path, args);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

// The elements of a DECLAR file: name (with "#" and the row of a row element) → text, or
// "nil" for the nil form.
QHash<QString, QString> declarValues(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QHash<QString, QString> values;
    QXmlStreamReader reader(f.readAll());
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) continue;
        const QString name = reader.name().toString();
        if (name == QLatin1String("DECLAR") || name == QLatin1String("DECLARHEAD") || name == QLatin1String("DECLARBODY"))
            continue;
        const QString row = reader.attributes().value(QStringLiteral("ROWNUM")).toString();
        const bool nil = reader.attributes().value(QStringLiteral("xsi:nil")) == QLatin1String("true");
        const QString text = reader.readElementText();
        values.insert(row.isEmpty() ? name : name + u'#' + row, nil ? QStringLiteral("nil") : text);
    }
    return values;
}

class DocumentFiguresTest : public testsupport::SalesDocsTest {
protected:
    void SetUp() override
    {
        SalesDocsTest::SetUp();
        // The rounding a new database gives: what the period and the user have not set.
        core::SettingsList defaults;
        core::LoadFirmUserSettings(defaults, [] { return QStringLiteral("user"); }, [] { return QStringLiteral("host"); });
        for (const char* area : {"товар", "док"}) {
            const QString prefix = QStringLiteral("Настройки: ") + QString::fromUtf8(area);
            for (const char* key : {" - першим округлювати", " - точність \"Всього -\"", " - точність \"Всього +\"",
                                    " - точність \"ПДВ\"", " - точність \"ПзР\""}) {
                const QString name = prefix + QString::fromUtf8(key);
                ASSERT_TRUE(defaults.contains(name)) << name.toStdString();
                settings.setValue(name, defaults.value(name));
            }
        }
        // The office programs of this computer, and currency named in full in amounts in words.
        settings.setValue(tx("Програми: Microsoft Word - версія"), tx("Writer Open Office"));
        settings.setValue(tx("Програми: Microsoft Excel - версія"), tx("Calc - Open Office"));
        settings.setValue(tx("Настройки: повністю валюта в сумі"), tx("-1"));
        // The print dialog alone: the rest of the printing subsystem stays unregistered, as
        // the other tests of this program expect.
        TD1::SetPrintDialog([](const TD1::PrintRequest& r) {
            reports::RunPrintDialog(r.templateKey, r.periodKey, r.myFirmKey, r.table, r.caption, r.keyField,
                                    r.templateKind, *r.settings, r.direct, r.closeAfter);
        });
        printing::SetPrinterSource(
            [] { return printing::PrinterList{{tx("Офіс"), printing::PdfPrinterName()}, tx("Офіс")}; });
        printing::SetPdfTargetChooser([this](const QString&) { return pdfTarget; });
        pdfTarget = outDir.filePath(QStringLiteral("out.pdf"));
        xmlDir = outDir.filePath(QStringLiteral("xml"));
        QDir().mkpath(xmlDir);

        // Ready for the tax office's files: codes, certificates, the tax office.
        td1->RunWrite([this] {
            td1->InsertRecord(QStringLiteral("D_DPI"),
                              {QStringLiteral("DD_KEY_ID"), QStringLiteral("DD_C_REG"), QStringLiteral("DD_C_RAJ"),
                               QStringLiteral("DD_C_STI"), QStringLiteral("DD_NAME_STI")},
                              {7, tx("26"), tx("5"), tx("2605"), tx("ДПІ у Печерському районі м. Києва")}, false);
            td1->ExecSqlParams(tx("UPDATE MY_FIRM SET M_DPI_ID=7, M_CODE='12345678', M_LNAME='ТОВ \"Альфа\"', "
                                  "M_NALOG='123456789012', M_ADDRESS='м. Київ, вул. Хрещатик, 1', "
                                  "M_TEL='(044) 123-45-67', M_SVID_NO='100123456', M_BUCH='Іваненко О. П.' "
                                  "WHERE M_KEY_ID=101"),
                               {}, {}, false);
            td1->ExecSqlParams(tx("UPDATE FIRM SET F_LNAME='ПП \"Гамма\"', F_B_NALOG='345678901234', "
                                  "F_B_ADDR='м. Львів, пл. Ринок, 2', F_B_TEL='032 222-33-44', F_B_SVID_NO='300345678', "
                                  "F_B_CODE='34567890' WHERE F_KEY_ID=:P1"),
                               {QStringLiteral("P1")}, {firmA}, false);
        });
        desk = addGoods(tx("Стіл письмовий"), 123.45, {QStringLiteral("TV_UKTZED"), QStringLiteral("TV_UNIT")},
                        {tx("9403301000"), tx("шт")});
        paper = addGoods(tx("Папір офісний"), 45.67,
                         {QStringLiteral("TV_UKTZED"), QStringLiteral("TV_UNIT"), QStringLiteral("TV_LOCAL_TAXES"),
                          QStringLiteral("TV_VAT_VAL")},
                         {tx("4802569000"), tx("пач"), -1, 7.0});
        book = addGoods(tx("Книга обліку"), 89.90,
                        {QStringLiteral("TV_UKTZED"), QStringLiteral("TV_UNIT"), QStringLiteral("TV_LOCAL_TAXES"),
                         QStringLiteral("TV_VAT_VAL")},
                        {tx("4901990000"), tx("шт"), -1, 0.0});
        carriage = addGoods(tx("Перевезення вантажу"), 250,
                            {QStringLiteral("TV_KIND"), QStringLiteral("TV_UKTZED"), QStringLiteral("TV_UNIT")},
                            {QStringLiteral("service"), tx("49.41"), tx("послуга")});
        for (const char* table : {"SCHET", "RASHOD", "ACT", "NALOG"}) {
            const QString t = QString::fromLatin1(table);
            delivered.insert(t, addDeliveredTemplate(t, deliveredName(t)));
        }
        td1->ReadTransaction().commitRetaining();
    }
    void TearDown() override
    {
        TD1::SetPrintDialog({});
        printing::SetPrinterSource({});
        printing::SetPdfTargetChooser({});
        td1->ResetQuery(td1->RQ1());
        td1->ResetQuery(td1->RQ2());
        SalesDocsTest::TearDown();
    }

    static QString deliveredName(const QString& table)
    {
        if (table == QLatin1String("SCHET")) return tx("Счет.xls");
        if (table == QLatin1String("RASHOD")) return tx("Расходная.xls");
        if (table == QLatin1String("ACT")) return tx("Акт.xls");
        return tx("Налоговая_2011_N1379_клетки.xls");
    }
    // A template of the VAT payers' delivered set, stored with its file.
    int addDeliveredTemplate(const QString& table, const QString& file)
    {
        QFile f(QStringLiteral(VEDARII_TEMPLATES_DIR "10/") + file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        QBuffer buffer;
        buffer.setData(f.readAll());
        buffer.open(QIODevice::ReadOnly);
        const int key = ++nextKey;
        td1->RunWrite([&] {
            td1->InsertRecord(QStringLiteral("SHABLON"),
                              {QStringLiteral("SH_KEY_ID"), QStringLiteral("SH_NAME"), QStringLiteral("SH_KIND"),
                               QStringLiteral("SH_FILENAME"), QStringLiteral("SH_MF_ID"), QStringLiteral("SH_PERIOD_ID"),
                               QStringLiteral("SH_IS_DEF"), QStringLiteral("SH_IS_DELETED")},
                              {key, file, core::TableCaption(table), file, 101, 1, 0, 0}, false, QStringLiteral("SH_FILE"),
                              &buffer);
        });
        return key;
    }

    // A goods line as the user picks it: its quantity, its discount, and for a line of its
    // own rate the code the line editor's tax panel sets.
    void pick(sales::TSalesDocForm& form, int item, double quantity, double discount, const char* ownRate = nullptr)
    {
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT * FROM TOVAR WHERE TV_KEY_ID=:K"));
        q->setParam(QStringLiteral("K"), item);
        q->open();
        const double price0 = q->field(QStringLiteral("TV_PRICE1")).asFloat();
        QStringList fields;
        QVariantList values;
        if (ownRate) {
            fields << QStringLiteral("TT_VAT_RATE");
            values << QString::fromLatin1(ownRate);
        }
        TD1::AddGoodsLine(*q, *form.Goods(), quantity, price0 * (1 - discount / 100), price0, discount,
                          QStringLiteral("UAH"), fields, values);
        form.CalcTotals();
    }

    // Every modal window of the next steps: the amount of a document made from another
    // (the whole of it), its editor (given to work, then saved), the print dialog (to the PDF
    // printer) and the folder of the tax XML.
    template <typename Form>
    void answerWindows(std::function<void(Form&)> work, int* written)
    {
        onModal([=, this](QDialog& dialog) {
            seen << dialog.objectName() + u'/' + QString::fromLatin1(dialog.metaObject()->className());
            if (auto* sum = qobject_cast<TSelectSumDocBasedForm*>(&dialog)) {
                sum->SelectRow(0);
                sum->CustomSumEdit()->setText(QString());
                return sum->Choose() ? int(QDialog::Accepted) : int(QDialog::Rejected);
            }
            if (auto* print = qobject_cast<TPrintOleForm*>(&dialog)) {
                print->PdfCB()->click();
                if (!print->PrintAction()->isEnabled())
                    ADD_FAILURE() << "printing is not offered; the log: "
                                  << print->findChild<QPlainTextEdit*>()->toPlainText().toStdString();
                print->PrintAction()->trigger();
                return int(QDialog::Accepted);
            }
            if (auto* files = qobject_cast<QFileDialog*>(&dialog);
                files && dialog.objectName() == QLatin1String("NalogXmlFolderDialog")) {
                files->setDirectory(xmlDir);
                return int(QDialog::Accepted);
            }
            if (auto* form = qobject_cast<Form*>(&dialog); form && work) {
                form->show();
                work(*form);
                form->SaveBtnClick();
                if (written) *written = form->WrittenKey();
                return form->result();
            }
            ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        });
    }
    void answerPrintAndFolder() { answerWindows<sales::TRashodForm>({}, nullptr); }

    // The document printed with its delivered template to PDF; its text (pdftotext
    // -layout), empty when nothing was printed. The PDF is kept as name.
    QString print(const QString& table, const QString& sql, const QString& keyField, int key, const QString& name)
    {
        // The document's own template (the delivered one) is the dialog's choice.
        td1->ReadTransaction().commitRetaining();
        QFile::remove(pdfTarget);
        answerPrintAndFolder();
        td1->PrintDocument(table, sql, QString(), keyField, key, settings, QString(), false, false);
        if (!QFileInfo::exists(pdfTarget)) return QString();
        testsupport::KeepTestOutput(pdfTarget, QStringLiteral("document-figures/") + name);
        seen.clear();
        return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfTarget, QStringLiteral("-")});
    }

    // The goods lines of a document: net, VAT and gross each, in the order of their keys.
    struct Figures {
        QList<std::array<double, 3>> lines;
        double net = 0, vat = 0, gross = 0;
    };
    Figures stored(const QString& table, const QString& prefix, int key)
    {
        td1->ReadTransaction().commitRetaining();
        Figures f;
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT TT_TOTAL_NET, TT_VAT, TT_TOTAL FROM DOC_TOVAR WHERE TT_DOC_TABLE=:T AND "
                                 "TT_DOC_ID=:K ORDER BY TT_KEY_ID"));
        q->setParam(QStringLiteral("T"), table);
        q->setParam(QStringLiteral("K"), key);
        for (q->open(); !q->eof(); q->next())
            f.lines.append({q->field(0).asFloat(), q->field(1).asFloat(), q->field(2).asFloat()});
        f.net = column(table, prefix + QStringLiteral("TOTAL_NET"), key).toDouble();
        f.vat = column(table, prefix + QStringLiteral("VAT"), key).toDouble();
        f.gross = column(table, prefix + QStringLiteral("TOTAL"), key).toDouble();
        return f;
    }
    // Every amount in kopecks; each line's net and VAT its gross; the document the sums of
    // its lines, its net and VAT its gross.
    static void expectAddsUp(const Figures& f)
    {
        long long net = 0, vat = 0, gross = 0;
        for (const auto& l : f.lines) {
            for (double a : l) EXPECT_DOUBLE_EQ(a * 100, double(kopecks(a))) << a << " is not in kopecks";
            EXPECT_EQ(kopecks(l[0]) + kopecks(l[1]), kopecks(l[2])) << l[0] << " + " << l[1] << " != " << l[2];
            net += kopecks(l[0]);
            vat += kopecks(l[1]);
            gross += kopecks(l[2]);
        }
        EXPECT_EQ(kopecks(f.net), net);
        EXPECT_EQ(kopecks(f.vat), vat);
        EXPECT_EQ(kopecks(f.gross), gross);
        EXPECT_EQ(kopecks(f.net) + kopecks(f.vat), kopecks(f.gross));
    }

    QString xmlFile() const
    {
        const QStringList files = QDir(xmlDir).entryList({QStringLiteral("*.xml")}, QDir::Files);
        return files.size() == 1 ? QDir(xmlDir).filePath(files.constFirst()) : QString();
    }
    void clearXml()
    {
        for (const QString& f : QDir(xmlDir).entryList(QDir::Files)) QFile::remove(QDir(xmlDir).filePath(f));
    }

    testsupport::TempDir outDir;
    QString pdfTarget, xmlDir;
    QStringList seen;   // the windows shown
    QHash<QString, int> delivered;
    int desk = 0, paper = 0, book = 0, carriage = 0;
};

// The lines of the month's invoice, in the order picked, as a new database stores them:
// 10 x 123,45 less 5 %, 3 x 45,67 at 7 %, 2 x 89,90 free of VAT, the carriage of 250,00
// and 4 x 123,45; net, VAT and gross of each, worked by hand: 1407,33 at 20 % has 234,555
// of VAT, a half that goes to 234,56, and the net is what is left, 1172,77; 146,6007 at 7 %
// is 146,60 with 9,59 of VAT.
const std::array<double, 3> kLines[] = {
    {1172.77, 234.56, 1407.33}, {137.01, 9.59, 146.60}, {179.80, 0, 179.80}, {250, 50, 300}, {493.80, 98.76, 592.56},
};

TEST_F(DocumentFiguresTest, TheMonthsMixedInvoiceAndTheDocumentsMadeFromItAddUpToTheKopeck)
{
    // ---- the invoice, made as a user makes it
    auto invoice = newInvoice(firmA);
    invoice->show();
    set(*invoice, QStringLiteral("S_SHABLON_ID"), delivered.value(QStringLiteral("SCHET")));
    pick(*invoice, desk, 10, 5);
    pick(*invoice, paper, 3, 0, "+");
    pick(*invoice, book, 2, 0, "-");
    pick(*invoice, carriage, 1, 0);
    pick(*invoice, desk, 4, 0);
    ASSERT_TRUE(save(*invoice)) << messages->texts().join(u'\n').toStdString();
    const int invoiceKey = invoice->WrittenKey();
    const Figures invoiceFigures = stored(QStringLiteral("SCHET"), QStringLiteral("S_"), invoiceKey);
    ASSERT_EQ(invoiceFigures.lines.size(), 5);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(invoiceFigures.lines[i][j], kLines[i][j]) << i << "/" << j;
    // 1172,77 + 137,01 + 179,80 + 250,00 + 493,80 = 2233,38; 234,56 + 9,59 + 50,00 + 98,76 =
    // 392,91; 2233,38 + 392,91 = 2626,29, the sum of the lines' gross as well.
    EXPECT_DOUBLE_EQ(invoiceFigures.net, 2233.38);
    EXPECT_DOUBLE_EQ(invoiceFigures.vat, 392.91);
    EXPECT_DOUBLE_EQ(invoiceFigures.gross, 2626.29);
    expectAddsUp(invoiceFigures);
    EXPECT_DOUBLE_EQ(invoiceValue(invoiceKey, QStringLiteral("S_TOTAL_DEBT")).toDouble(), 2626.29);

    // ---- the waybill, the act and the tax invoice made from it, each for the whole of it
    sales::TListSchetForm list;
    list.OpenList(QStringLiteral("Рахунки: 1"), QStringLiteral("Рахунки"),
                  {QStringLiteral("M_PERIOD_ID"), QStringLiteral("S_DDATE"), QStringLiteral("TP_PERIOD_ID"),
                   QStringLiteral("TP_CATEGORY")},
                  {QStringLiteral("1"), QStringLiteral("01.01.2000"), QStringLiteral("1"), QStringLiteral("SchetType")}, {},
                  {}, settings);
    auto makeFrom = [&](const char* action, auto work, auto* formType) {
        using Form = std::remove_pointer_t<decltype(formType)>;
        int written = 0;
        answerWindows<Form>(std::function<void(Form&)>(work), &written);
        EXPECT_TRUE(list.LocateRecord(QStringLiteral("S_KEY_ID"), invoiceKey));
        list.UpdateActions();
        TD1::ExecuteAction(list.FindAction(QString::fromLatin1(action)));
        EXPECT_GT(written, 0) << action << ": " << messages->texts().join(u'\n').toStdString();
        return written;
    };
    const int waybill = makeFrom(
        "NewRashodSchetAction",
        [&](sales::TRashodForm& f) { set(f, QStringLiteral("R_SHABLON_ID"), delivered.value(QStringLiteral("RASHOD"))); },
        static_cast<sales::TRashodForm*>(nullptr));
    const int act = makeFrom(
        "NewActSchetAction",
        [&](sales::TActForm& f) { set(f, QStringLiteral("A_SHABLON_ID"), delivered.value(QStringLiteral("ACT"))); },
        static_cast<sales::TActForm*>(nullptr));
    // The tax invoice with the 7 % line is written only when the user, told that it can be
    // neither printed nor exported, says so.
    messages->clear();
    messages->answerInTurn({core::mrYes});
    const int taxInvoice = makeFrom(
        "NewNalogSchetAction",
        [&](sales::TNalogForm& f) {
            set(f, QStringLiteral("N_SHABLON_ID"), delivered.value(QStringLiteral("NALOG")));
            set(f, QStringLiteral("N_DOC_KIND_ID"), -201);
            set(f, QStringLiteral("N_DOG_KIND"), tx("купівлі-продажу"));
            set(f, QStringLiteral("N_DOG_NUMBER"), QStringLiteral("1"));
            set(f, QStringLiteral("N_DOG_DDATE"), QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
        },
        static_cast<sales::TNalogForm*>(nullptr));
    ASSERT_TRUE(waybill > 0 && act > 0 && taxInvoice > 0);
    ASSERT_FALSE(messages->texts().isEmpty());
    EXPECT_EQ(messages->texts().constFirst(),
              tx("Товар у рядку 2 («Папір офісний») має ставку ПДВ 7 %, а у формі є колонки лише для ставок 20 %, 0 % "
                 "і «Без ПДВ»: таку податкову не можна буде ні надрукувати, ні вивантажити в XML.\r\nЗаписати все одно?"));
    for (const auto& [table, prefix, key] : {std::tuple{"RASHOD", "R_", waybill}, std::tuple{"ACT", "A_", act},
                                             std::tuple{"NALOG", "N_", taxInvoice}}) {
        SCOPED_TRACE(table);
        const Figures f = stored(QString::fromLatin1(table), QString::fromLatin1(prefix), key);
        EXPECT_EQ(f.lines.size(), 5);
        EXPECT_DOUBLE_EQ(f.net, 2233.38);
        EXPECT_DOUBLE_EQ(f.vat, 392.91);
        EXPECT_DOUBLE_EQ(f.gross, 2626.29);
        expectAddsUp(f);
    }

    // ---- the printouts: the lines' nets, their sum, the VAT under no single rate, the total
    // and the total in words
    const struct {
        const char* table;
        const char* keyField;
        QString sql;
        int key;
        const char* name;
    } printouts[] = {
        {"SCHET", "S_KEY_ID", sales::invoice::PrintSql(), invoiceKey, "invoice.pdf"},
        {"RASHOD", "R_KEY_ID", sales::waybill::PrintSql(), waybill, "waybill.pdf"},
        {"ACT", "A_KEY_ID", sales::act::PrintSql(QStringLiteral("ACT")), act, "act.pdf"},
    };
    for (const auto& p : printouts) {
        SCOPED_TRACE(p.name);
        messages->clear();
        const QString text = print(QString::fromLatin1(p.table), p.sql, QString::fromLatin1(p.keyField), p.key,
                                   QString::fromLatin1(p.name));
        ASSERT_FALSE(text.isEmpty()) << messages->texts().join(u'\n').toStdString() << seen.join(u' ').toStdString();
        EXPECT_EQ(messages->texts(), QStringList());
        for (const auto& line : kLines) EXPECT_TRUE(text.contains(printed(line[0]))) << printed(line[0]).toStdString();
        const QString flat = text.simplified();
        EXPECT_TRUE(flat.contains(tx("Разом без ПДВ: 2233,38"))) << text.toStdString();
        EXPECT_TRUE(flat.contains(tx("ПДВ: 392,91"))) << text.toStdString();
        EXPECT_FALSE(flat.contains(tx("ПДВ 20"))) << text.toStdString();
        EXPECT_TRUE(flat.contains(tx("Всього з ПДВ: 2626,29"))) << text.toStdString();
        EXPECT_TRUE(flat.contains(tx("Дві тисячі шістсот двадцять шість гривень 29 копійок"))) << text.toStdString();
        EXPECT_FALSE(flat.contains(QStringLiteral("2233,39")) || flat.contains(QStringLiteral("2626,30")));
    }

    // ---- the tax invoice: its 7 % line refused in the file and on paper with one reason
    messages->clear();
    answerPrintAndFolder();
    EXPECT_FALSE(reports::ExportNalogXml(QString::number(taxInvoice), 0));
    ASSERT_EQ(messages->texts().size(), 1);
    const QString xmlRefusal = messages->texts().constFirst();
    EXPECT_EQ(xmlFile(), QString());
    messages->clear();
    EXPECT_EQ(print(QStringLiteral("NALOG"), sales::taxinvoice::PrintSql(QDate::currentDate()), QStringLiteral("N_KEY_ID"),
                    taxInvoice, QStringLiteral("tax-invoice-refused.pdf")),
              QString());
    ASSERT_EQ(messages->texts().size(), 1);
    const QString paperRefusal = messages->texts().constFirst();
    // The goods in the order of their short names: the book, the paper, the carriage, the desks.
    const QString reason = tx("товар у рядку 2 («Папір офісний») має ставку ПДВ 7 %, а у формі є колонки лише для "
                              "ставок 20 %, 0 % і «Без ПДВ».\r\nВиправте в податковій накладній.");
    EXPECT_TRUE(xmlRefusal.endsWith(tx(" не можна експортувати до XML: ") + reason)) << xmlRefusal.toStdString();
    EXPECT_TRUE(paperRefusal.endsWith(tx(" не можна надрукувати: ") + reason)) << paperRefusal.toStdString();
    EXPECT_EQ(xmlRefusal.section(u':', 0, 0).replace(tx(" не можна експортувати до XML"), QString()),
              paperRefusal.section(u':', 0, 0).replace(tx(" не можна надрукувати"), QString()));

    // ---- the user takes the 7 % line out of the tax invoice
    {
        onModal({});
        auto form = openNalog(taxInvoice);
        form->show();
        data::MemDataSet& goods = *form->Goods();
        bool found = false;
        for (goods.first(); !goods.eof(); goods.next())
            if (goods.asInteger(QStringLiteral("TT_TOVAR_ID")) == paper) {
                goods.remove();
                found = true;
                break;
            }
        ASSERT_TRUE(found);
        form->CalcTotals();
        ASSERT_TRUE(save(*form)) << messages->texts().join(u'\n').toStdString();
    }
    const Figures tax = stored(QStringLiteral("NALOG"), QStringLiteral("N_"), taxInvoice);
    // 2233,38 - 137,01 = 2096,37; 392,91 - 9,59 = 383,32; 2626,29 - 146,60 = 2479,69.
    EXPECT_DOUBLE_EQ(tax.net, 2096.37);
    EXPECT_DOUBLE_EQ(tax.vat, 383.32);
    EXPECT_DOUBLE_EQ(tax.gross, 2479.69);
    expectAddsUp(tax);

    // ---- its file: rows in kopecks that make their totals, R04 = R01 + R03, the carriage's
    // classifier code kept out of the goods code column, the schema's approval
    messages->clear();
    answerPrintAndFolder();
    ASSERT_TRUE(reports::ExportNalogXml(QString::number(taxInvoice), 0)) << messages->texts().join(u'\n').toStdString();
    const QString xml = xmlFile();
    ASSERT_FALSE(xml.isEmpty());
    testsupport::KeepTestOutput(xml, QStringLiteral("document-figures/tax-invoice.xml"));
    const QString schema = QStringLiteral(VEDARII_SOURCE_DIR "/tests/reports/taxxml/schema/J1201004.xsd");
    const QString lint =
        runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, xml});
    EXPECT_TRUE(lint.trimmed().endsWith(QStringLiteral("validates"))) << lint.toStdString();
    const auto values = declarValues(xml);
    // In the order of the goods' short names: the book, the carriage, the desk twice.
    const std::pair<const char*, const char*> expected[] = {
        {"RXXXXG3S#1", "Книга обліку"},    {"RXXXXG10#1", "179.80"}, {"RXXXXG4#1", "4901990000"},
        {"RXXXXG3S#2", "Перевезення вантажу"}, {"RXXXXG7#2", "250.00"}, {"RXXXXG4#2", "nil"},
        {"RXXXXG5S#2", "послуга"},
        {"RXXXXG7#3", "1172.77"},          {"RXXXXG7#4", "493.80"},  {"RXXXXG4#3", "9403301000"},
        // 1172,77 + 250,00 + 493,80 = 1916,57; + 383,32 = 2299,89; + 179,80 = 2479,69.
        {"R01G7", "1916.57"},              {"R03G7", "383.32"},      {"R04G7", "2299.89"},
        {"R01G10", "179.80"},              {"R04G10", "179.80"},     {"R01G11", "2096.37"},
        {"R03G11", "383.32"},              {"R04G11", "2479.69"},
    };
    for (const auto& [element, value] : expected) EXPECT_EQ(values.value(QLatin1String(element)), tx(value)) << element;

    // ---- and its printout, the same figures
    messages->clear();
    const QString taxText = print(QStringLiteral("NALOG"), sales::taxinvoice::PrintSql(QDate::currentDate()),
                                  QStringLiteral("N_KEY_ID"), taxInvoice, QStringLiteral("tax-invoice.pdf"));
    ASSERT_FALSE(taxText.isEmpty()) << messages->texts().join(u'\n').toStdString();
    for (const char* figure : {"1172,77", "493,80", "250,00", "1916,57", "179,80", "383,32", "2299,89", "2479,69"})
        EXPECT_TRUE(taxText.contains(QString::fromLatin1(figure))) << figure << "\n" << taxText.toStdString();
    EXPECT_TRUE(taxText.simplified().contains(tx("Дві тисячі чотириста сімдесят дев’ять гривень 69 копійок")))
        << taxText.toStdString();
}

} // namespace
