// The Windows code pages of exchanged files: CP1251 and CP866 through iconv.
#include "platform/text/CodePages.h"
#include "platform/text/DosJudgement.h"
#include "platform/text/Lexicon.h"
#include "support/DosCorpus.h"
#include "support/NoDictionaries.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>

using platform::CodePage;

namespace {

// A text written in a DOS page is read through "Dos" as written, none of it refused.
void expectReadAsWritten(const char* text, CodePage page)
{
    SCOPED_TRACE(text);
    const QByteArray bytes = platform::EncodeText(QString::fromUtf8(text), page);
    const platform::ForeignLine found = platform::FindForeignLine(bytes, CodePage::Oem);
    EXPECT_EQ(found.line, 0) << found.page.toStdString();
    EXPECT_EQ(platform::DecodeText(bytes, found.readIn), QString::fromUtf8(text));
}

} // namespace

TEST(CodePages, AnsiAndOemTextsRoundTripAndRefuseWhatTheyCannotHold)
{
    const QString text = QString::fromUtf8("Рахунок №12 — ґрунт, Їжак, є, і");
    EXPECT_STREQ(platform::CodePageName(CodePage::Ansi), "CP1251");
    EXPECT_STREQ(platform::CodePageName(CodePage::Oem), "CP866");
    const QByteArray ansi = platform::EncodeText(text, CodePage::Ansi);
    EXPECT_EQ(ansi.left(3), QByteArray("\xD0\xE0\xF5"));   // "Рах" in CP1251
    EXPECT_EQ(platform::DecodeText(ansi, CodePage::Ansi), text);

    const QString dos = QString::fromUtf8("Рахунок №12, є, ї");
    const QByteArray oem = platform::EncodeText(dos, CodePage::Oem);
    EXPECT_EQ(oem.left(3), QByteArray("\x90\xA0\xE5"));   // "Рах" in CP866
    EXPECT_EQ(platform::DecodeText(oem, CodePage::Oem), dos);

    // Nothing becomes "?": the character is named.
    EXPECT_EQ(platform::FirstUnencodable(QString::fromUtf8("а—б"), CodePage::Oem), QString::fromUtf8("—"));
    EXPECT_EQ(platform::FirstUnencodable(QString::fromUtf8("ok 😀"), CodePage::Ansi), QString::fromUtf8("😀"));
    EXPECT_TRUE(platform::FirstUnencodable(text, CodePage::Ansi).isEmpty());
    try {
        platform::EncodeText(QString::fromUtf8("ґрунт — так"), CodePage::Ansi);
        platform::EncodeText(QString::fromUtf8("грунт — так"), CodePage::Oem);
        FAIL() << "CP866 has no dash";
    } catch (const VedError& e) {
        EXPECT_TRUE(e.text().contains(QString::fromUtf8("«—»"))) << e.text().toStdString();
    }
}

// The Ukrainian apostrophe «ʼ» (U+02BC) goes into a CP1251 file as the «’» the database keeps
// it as, and into a CP866 file by best fit as «’» goes (plain «'»); Python's codecs read the
// files so. A CP866 file written without best fit refuses it, as it refuses «’».
TEST(CodePages, TheTypedApostropheIsWrittenAsTheDatabaseKeepsIt)
{
    const QString typed = QString::fromUtf8("Мʼясо, обʼєкт");
    const struct {
        const char* what;
        QByteArray bytes;
        const char* codec;
        const char* read;
    } cases[] = {
        {"CP1251", platform::EncodeText(typed, CodePage::Ansi), "cp1251", "М’ясо, об’єкт"},
        {"CP1251 best fit", platform::EncodeTextBestFit(typed, CodePage::Ansi), "cp1251", "М’ясо, об’єкт"},
        {"CP866 best fit", platform::EncodeTextBestFit(typed, CodePage::Oem), "cp866", "М'ясо, об'єкт"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::DecodeText(c.bytes, qstrcmp(c.codec, "cp866") == 0 ? CodePage::Oem : CodePage::Ansi),
                  QString::fromUtf8(c.read));
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys; sys.stdout.buffer.write(sys.stdin.buffer.read()"
                                                       ".decode(sys.argv[1]).encode('utf-8'))"),
                  QString::fromLatin1(c.codec)});
        ASSERT_TRUE(py.waitForStarted());
        py.write(c.bytes);
        py.closeWriteChannel();
        ASSERT_TRUE(py.waitForFinished(60000));
        EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()), QString::fromUtf8(c.read))
            << py.readAllStandardError().toStdString();
    }
    EXPECT_TRUE(platform::FirstUnencodable(typed, CodePage::Ansi).isEmpty());
    EXPECT_EQ(platform::BestFitChar(QChar(0x02BC), CodePage::Oem), QStringLiteral("'"));
    EXPECT_EQ(platform::FirstUnencodable(typed, CodePage::Oem), QString::fromUtf8("ʼ"));
}

// UTF-8 as other programs write it today is told apart from CP1251 and CP866 texts, which
// either page would read as other letters without an error: texts of firms, addresses and
// documents in each page, and bytes that only look like UTF-8.
TEST(CodePages, Utf8TextIsToldApartFromTheWindowsAndDosPages)
{
    using platform::Utf8Shape;
    const char* const texts[] = {"ТОВ Соняшник\t12345678\r\n", "ФОП Їжакевич, м. Київ, вул. Січових Стрільців, 12",
                                 "Рахунок №12 від 05.03.2024 — ґрунт", "ТОВ «Мрія»; ЄДРПОУ 87654321", "ПП Гамма"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const QString s = QString::fromUtf8(text);
        EXPECT_EQ(platform::Utf8ShapeOf(s.toUtf8()), Utf8Shape::Utf8);
        EXPECT_EQ(platform::Utf8ShapeOf(platform::EncodeText(s, CodePage::Ansi)), Utf8Shape::Other);
        EXPECT_EQ(platform::Utf8ShapeOf(platform::EncodeTextBestFit(s, CodePage::Oem)), Utf8Shape::Other);
    }
    struct Bytes {
        const char* what;
        QByteArray bytes;
        Utf8Shape shape;
    };
    const Bytes cases[] = {
        {"ASCII alone", QByteArray("Bolt M8;12,50\r\n"), Utf8Shape::Ascii},
        {"nothing", QByteArray(), Utf8Shape::Ascii},
        {"a byte-order mark", QByteArray("\xEF\xBB\xBF" "abc"), Utf8Shape::Utf8},
        {"four bytes", QByteArray("\xF0\x9F\x98\x80"), Utf8Shape::Utf8},
        {"overlong slash", QByteArray("\xC0\xAF"), Utf8Shape::Other},
        {"overlong three bytes", QByteArray("\xE0\x80\xAF"), Utf8Shape::Other},
        {"a surrogate", QByteArray("\xED\xA0\x80"), Utf8Shape::Other},
        {"past U+10FFFF", QByteArray("\xF4\x90\x80\x80"), Utf8Shape::Other},
        {"cut at the end", QByteArray("abc\xD0"), Utf8Shape::Other},
        {"a lone continuation", QByteArray("a\x80" "b"), Utf8Shape::Other},
        {"one stray CP1251 letter among UTF-8", QString::fromUtf8("Київ ").toUtf8() + QByteArray("\xCA"), Utf8Shape::Other},
    };
    for (const Bytes& c : cases) EXPECT_EQ(platform::Utf8ShapeOf(c.bytes), c.shape) << c.what;
}

// Ukrainian DOS programs wrote CP1125, which has Ґ ґ Є є І і Ї ї where CP866 has Є є Ї ї Ў ў ° ∙.
// A text is taken for CP1125 only where CP866 reads it clearly worse: Russian text and the
// Ukrainian text of CP866 programs (a Latin "i" for "і") stay CP866, signs of CP866 too.
TEST(CodePages, TheUkrainianDosPageIsTakenWhereTheWordsSaySo)
{
    const auto dos = [](const char* text, CodePage page) {
        return platform::EncodeText(QString::fromUtf8(text), page);
    };
    EXPECT_STREQ(platform::CodePageName(CodePage::OemUkrainian), "CP1125");
    const QByteArray ukrainian = dos("ФОП Іваненко Ігор;3012345678;Рівне\r\nТОВ Ґудзь і Їжак;Біла Церква\r\n", CodePage::OemUkrainian);
    EXPECT_EQ(platform::DecodeText(ukrainian, CodePage::Oem).contains(QString::fromUtf8("Ў")), true);
    struct Case {
        const char* what;
        QByteArray bytes;
        CodePage page;
    };
    const Case cases[] = {
        {"Ukrainian of CP1125", ukrainian, CodePage::OemUkrainian},
        {"one word with і", dos("Рівне", CodePage::OemUkrainian), CodePage::OemUkrainian},
        {"Ukrainian as CP866 programs wrote it", dos("Київ, Їжакевич Єва, моє", CodePage::Oem), CodePage::Oem},
        {"Russian", dos("ООО Рыбка, Екатеринбург", CodePage::Oem), CodePage::Oem},
        {"signs of CP866", dos("t° +25°C, 5∙3", CodePage::Oem), CodePage::Oem},
        {"degrees Celsius of CP866", dos("Зберiгати при +5 °С - +20°С, 2∙3 м, t° -18°С", CodePage::Oem),
         CodePage::Oem},
        // Words that read oddly in either page do not hide the one "і" that tells them apart.
        {"an odd word beside a Ukrainian one", dos("ПриватБанк і Ко", CodePage::OemUkrainian), CodePage::OemUkrainian},
        {"one capital І among Latin text", dos("Acme LLC;Ні", CodePage::OemUkrainian), CodePage::OemUkrainian},
        {"ї inside a word", dos("Київ", CodePage::OemUkrainian), CodePage::OemUkrainian},
        // Belarusian of CP866: its "ў" closes a vowel ("поўная"), where Ukrainian has "ї", not "і".
        {"Belarusian", dos("УП Ўсход;765295;поўная аплата\r\nТАА Шаўчэнка;2;Магiлёў, 2∙3 м\r\n", CodePage::Oem),
         CodePage::Oem},
        {"one Belarusian line", dos("УП Ўсход;765295;поўная аплата", CodePage::Oem), CodePage::Oem},
        // "Ї" of CP866 is "Є" of CP1125: a name that reads as a name in both follows the rest.
        {"a name of either page", dos("ФОП Ївга Шевчук;12;Житомир\r\nПП Їжак;2;Київ\r\n", CodePage::Oem), CodePage::Oem},
        {"that name alone", dos("ФОП Шевчук Ївга;12;Житомир", CodePage::Oem), CodePage::Oem},
        {"a name read in the wrong page", dos("ПП Євген", CodePage::OemUkrainian), CodePage::OemUkrainian},
        // A word starts with "ў" after a word that ends in a vowel, and a capital one hardly ever.
        {"І starting a word after another", dos("ТОВ Іскра;12345678;Одеса", CodePage::OemUkrainian), CodePage::OemUkrainian},
        {"І starting a name after a vowel", dos("Одеса Іваненко", CodePage::OemUkrainian), CodePage::OemUkrainian},
        {"a lone і", dos("молоко і хліб", CodePage::OemUkrainian), CodePage::OemUkrainian},
        // Words of both pages alike: the file is read in CP866, as the user is told.
        {"є alone", dos("ТОВ Моє;12345678;Одеса", CodePage::OemUkrainian), CodePage::Oem},
        {"Latin text", QByteArray("Acme LLC;12345678"), CodePage::Oem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::DosPageOf(platform::LinesOf(c.bytes), CodePage::Oem), c.page);
        EXPECT_EQ(platform::FindForeignLine(c.bytes, CodePage::Oem).readIn, c.page);
        // Asked from the Ukrainian page, Russian and CP866 text go back to CP866.
        EXPECT_EQ(platform::DosPageOf(platform::LinesOf(c.bytes), CodePage::OemUkrainian), c.page);
    }
    // Through a Windows profile a CP1125 text is found as such, not as CP866.
    const platform::ForeignLine found = platform::FindForeignLine(ukrainian, CodePage::Ansi);
    EXPECT_EQ(found.line, 1);
    EXPECT_EQ(found.page, QStringLiteral("CP1125"));
    // A byte CP1251 has no character for stays a mark that tells the byte.
    const QString marked = platform::DecodeTextMarkingLacked(QByteArray("a\x98" "b"), CodePage::Ansi);
    ASSERT_EQ(marked.size(), 3);
    EXPECT_EQ(platform::LackedByteOf(marked.at(1)), 0x98);
    EXPECT_EQ(platform::LackedByteOf(marked.at(0)), -1);
    EXPECT_EQ(platform::LackedByteOf(QChar(0xF700 + 0x41)), -1);
}

// Lines made at random of Ukrainian words, names of firms, numbers and signs: written in CP1125
// they never come back with CP866's letters ("Ў" for "І", "Ївропа" for "Європа"); written in
// CP866 (as its programs wrote Ukrainian, a Latin "i" for "і") with its degree signs and dots,
// never with CP1125's. A line that cannot be told is refused, never read in the wrong page.
TEST(CodePages, NoLineOfEitherDosPageIsReadInTheOther)
{
    const QStringList ukrainian = QString::fromUtf8(
        "ФОП Іваненко Ігор Рівне Біла Церква ТОВ Київ Поділля їжа країна мої її Європа Ґудзь ґанок інший "
        "ПриватБанк і Ко ТзОВ Галичина Житомир Львів Одеса Харків Вінниця Дніпро Ірпінь Чернігів Суми "
        "оплата послуг рахунок договір поставка товарів з ПДВ без ПДВ Шевченко Тарас Григорович Їжакевич "
        "Євген Ілля Олексій Прісцилла Мрія Соняшник Укрпошта Нова Пошта склад №5 м. вул. буд. кв.").split(u' ');
    const QStringList dosOwn = QString::fromUtf8(
        "ООО Рыбка Екатеринбург Москва ЗАО Ёлка Харьков ИП Щукин Эдуард склад поставка товаров Киiв "
        "Європа моє її Їжак країна Вiнниця Днiпро Iван оплата +5°С +20 °С t° 2∙3 №5 м. ул. д.").split(u' ');
    std::mt19937 random(20261216);
    const auto lineOf = [&random](const QStringList& words) {
        QStringList line;
        const int n = 1 + int(random() % 6);
        for (int i = 0; i < n; ++i) line << words.at(int(random() % words.size()));
        if (random() % 3 == 0) line << QString::number(random() % 100000000);
        return line.join(random() % 2 ? u' ' : u';');
    };
    int readUkrainian = 0, readOem = 0;
    for (int i = 0; i < 3000; ++i) {
        const QString line = lineOf(ukrainian);
        const QByteArray bytes = platform::EncodeText(line, CodePage::OemUkrainian);
        const platform::ForeignLine found = platform::FindForeignLine(bytes, CodePage::Oem);
        if (found.line > 0) continue;
        // Read, it is the line as written: no "Ў" for "І", no "Ївропа" for "Європа".
        const QString read = platform::DecodeText(bytes, found.readIn);
        ASSERT_EQ(read, line);
        readUkrainian += found.readIn == CodePage::OemUkrainian;
    }
    for (int i = 0; i < 3000; ++i) {
        const QString line = lineOf(dosOwn);
        const QByteArray bytes = platform::EncodeText(line, CodePage::Oem);
        const platform::ForeignLine found = platform::FindForeignLine(bytes, CodePage::Oem);
        if (found.line > 0) continue;
        EXPECT_EQ(platform::DecodeText(bytes, found.readIn), line);
        readOem += found.readIn == CodePage::Oem;
    }
    // Nearly all are read, not refused; those without a letter CP866 has elsewhere read alike in both.
    EXPECT_GT(readUkrainian, 2300);
    EXPECT_GT(readOem, 2900);
    // Whole files of such lines, of one page each: never refused, read as written, though a
    // line of them alone may not tell the pages apart.
    for (const CodePage page : {CodePage::OemUkrainian, CodePage::Oem}) {
        for (int i = 0; i < 2000; ++i) {
            QString text;
            const int lines = 2 + int(random() % 9);
            for (int l = 0; l < lines; ++l) text += lineOf(page == CodePage::Oem ? dosOwn : ukrainian) + QStringLiteral("\r\n");
            const QByteArray bytes = platform::EncodeText(text, page);
            const platform::ForeignLine found = platform::FindForeignLine(bytes, CodePage::Oem);
            ASSERT_EQ(found.line, 0) << found.page.toStdString() << ": " << text.toStdString();
            ASSERT_EQ(platform::DecodeText(bytes, found.readIn), text);
        }
    }
}

// A file of one DOS page with a line of the other is refused by that line, wherever it stands:
// a CP866 line of CP1125 text would be read with CP1125's letters ("ПП Європа" as "ПП Ґвропа"),
// and the other way round. The file's page is the one more of its lines choose. Where both
// readings are words ("моє" of CP1125 is "мої" in CP866) no rule tells them apart.
TEST(CodePages, ALineOfTheOtherDosPageMakesAFileOneThatMixesThem)
{
    const auto dos = [](const char* text, CodePage page) { return platform::EncodeText(QString::fromUtf8(text), page); };
    const QByteArray ukrainian1 = dos("ФОП Іваненко Ігор;3012345678;Рівне\r\n", CodePage::OemUkrainian);
    const QByteArray ukrainian2 = dos("ТОВ Київ-Поділля;87654321;Біла Церква\r\n", CodePage::OemUkrainian);
    const QByteArray oem1 = dos("ООО Рыбка;30123456;Харьков\r\n", CodePage::Oem);
    const QByteArray oem2 = dos("ПП Їжак;44556677;Вiнниця\r\n", CodePage::Oem);
    struct Case {
        const char* what;
        QByteArray bytes;
        int line;
        const char* page;
    };
    const Case cases[] = {
        {"CP866 \"Європа\" first in CP1125", dos("ПП Європа;1;Одеса\r\n", CodePage::Oem) + ukrainian1 + ukrainian2, 1, "CP866"},
        {"CP866 \"Європа\" in the middle", ukrainian1 + dos("ПП Європа;1;Одеса\r\n", CodePage::Oem) + ukrainian2, 2, "CP866"},
        {"CP866 \"Європа\" last, without its line end", ukrainian1 + ukrainian2 + dos("ПП Європа;1;Одеса", CodePage::Oem), 3,
         "CP866"},
        {"CP866 \"її\" and degrees in CP1125", ukrainian1 + ukrainian2 + dos("її склад, +5°С\r\n", CodePage::Oem), 3, "CP866"},
        {"CP866 dot between numbers in CP1125", ukrainian1 + dos("2∙3\r\n", CodePage::Oem) + ukrainian2, 2, "CP866"},
        {"CP1125 \"Іваненко\" in CP866", oem2 + oem1 + oem2 + ukrainian1, 4, "CP1125"},
        // Of a line each, the one of the page the whole text's words choose is its page.
        {"a line of each page", oem2 + ukrainian1, 1, "CP866"},
        {"CP1125 first in CP866", ukrainian1 + oem2 + oem2, 1, "CP1125"},
        // Russian lines read alike in both pages: the file is CP1125.
        {"Russian lines and one of CP1125", oem1 + oem1 + ukrainian1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::ForeignLine found = platform::FindForeignLine(c.bytes, CodePage::Oem);
        EXPECT_EQ(found.line, c.line);
        if (c.page) {
            EXPECT_EQ(found.page, QLatin1String(c.page));
        }
    }
    // A line of CP1251 in CP1125 text is named as CP1251, however much garbage it makes of the
    // words the DOS pages read differently.
    const platform::ForeignLine windows =
        platform::FindForeignLine(ukrainian1 + ukrainian2 + dos("ПП Їжакевич Єва;12345678;Житомир\r\n", CodePage::Ansi),
                                  CodePage::Oem);
    EXPECT_EQ(windows.line, 3);
    EXPECT_EQ(windows.page, QStringLiteral("CP1251"));
    EXPECT_EQ(windows.readIn, CodePage::OemUkrainian);
    // Text whose words do not tell the DOS pages apart is read in the page the caller names.
    const QByteArray either = dos("ТОВ Моє\r\n", CodePage::OemUkrainian);
    const QList<QByteArrayView> pieces{either};
    EXPECT_EQ(platform::FindForeignText(pieces, CodePage::Oem).readIn, CodePage::Oem);
    EXPECT_EQ(platform::FindForeignText(pieces, CodePage::Oem, {}, CodePage::OemUkrainian).readIn, CodePage::OemUkrainian);
    // Words that tell keep their page whatever the caller names.
    const QList<QByteArrayView> europe{QByteArrayView(oem2)};
    EXPECT_EQ(platform::FindForeignText(europe, CodePage::Oem, {}, CodePage::OemUkrainian).readIn, CodePage::Oem);
}

// Files of the DOS pages as Python's encoders write them: Ukrainian of CP1125, Russian of CP866,
// Ukrainian as CP866 programs wrote it (a Latin "i" for "і") and Belarusian of CP866 ("поўная",
// "аўторак": CP1125 reads its "ў" as "і"), names that read as names in both pages among them
// ("Ївга", "Євга"). Each is read exactly as written, none refused, whether judged by its lines (a
// text) or by its cells and columns (a table); a line of the other page pasted into a file of
// lines that tell their page is refused by that line.
TEST(CodePages, CleanFilesOfEitherDosPageAreReadAsWrittenAndMixedOnesRefusedByTheirLine)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(dir.isValid());
    const QJsonArray manifest = testsupport::MakeDosCorpus(dir.path(), 1000);
    ASSERT_GT(manifest.size(), 4000);
    QMap<QString, int> read;
    QStringList failures;   // every file read wrong, named with its text
    for (const QJsonValue& entry : manifest) {
        const QJsonObject o = entry.toObject();
        const QString name = o.value(QStringLiteral("file")).toString();
        QFile file(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        const CodePage page = o.value(QStringLiteral("page")).toString() == QLatin1String("CP1125") ? CodePage::OemUkrainian
                                                                                                    : CodePage::Oem;
        const QString kind = o.value(QStringLiteral("kind")).toString();
        const platform::ForeignLine found = platform::FindForeignLine(bytes, CodePage::Oem);
        if (kind == QLatin1String("mixed")) {
            if (found.line != o.value(QStringLiteral("line")).toInt() ||
                found.page != o.value(QStringLiteral("otherPage")).toString())
                failures << QStringLiteral("%1: refused from line %2 as %3").arg(name).arg(found.line).arg(found.page);
            else ++read[kind];
            continue;
        }
        // A file whose words read as words in both pages is read in no page by a guess: the user
        // says which (the window asks, a profile refuses naming both readings).
        const bool either = o.value(QStringLiteral("either")).toBool();
        if (either) {
            if (found.undecided == 0 || found.line > 0)
                failures << QStringLiteral("%1: not left to the user's word").arg(name);
            else ++read[kind];
            continue;
        }
        const QString text = o.value(QStringLiteral("text")).toString();
        if (found.line > 0) {
            failures << QStringLiteral("%1: refused from line %2 as %3:\n%4").arg(name).arg(found.line).arg(found.page, text);
            continue;
        }
        if (const QString as = platform::DecodeText(bytes, found.readIn); as != text) {
            failures << QStringLiteral("%1: read as\n%2").arg(name, as);
            continue;
        }
        // The same firms as a table's cells, each column a group of its own.
        QList<QByteArray> cells;
        QList<int> columns;
        for (const QByteArrayView line : platform::LinesOf(bytes)) {
            const QList<QByteArray> values = line.toByteArray().replace('\r', QByteArray()).split(';');
            for (int c = 0; c < values.size(); ++c)
                if (!values.at(c).isEmpty()) cells << values.at(c), columns << c;
        }
        const platform::ForeignText inTable =
            platform::FindForeignText(QList<QByteArrayView>(cells.cbegin(), cells.cend()), CodePage::Oem, columns);
        if (inTable.piece > 0) {
            failures << QStringLiteral("%1 as a table: refused from cell %2 as %3:\n%4")
                            .arg(name).arg(inTable.piece).arg(inTable.page, text);
            continue;
        }
        if (inTable.readIn != found.readIn &&
            std::any_of(cells.cbegin(), cells.cend(), [&](const QByteArray& cell) {
                return platform::DecodeText(cell, inTable.readIn) != platform::DecodeText(cell, page);
            })) {
            failures << QStringLiteral("%1 as a table: read in %2:\n%3").arg(name, QLatin1String(platform::CodePageName(inTable.readIn)), text);
            continue;
        }
        ++read[kind];
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " files read wrong:\n"
                                    << failures.mid(0, 40).join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(read.value(QStringLiteral("ukr1125")), 1000);
    EXPECT_EQ(read.value(QStringLiteral("rus866")), 1000);
    EXPECT_EQ(read.value(QStringLiteral("ukr866")), 1000);
    EXPECT_EQ(read.value(QStringLiteral("bel866")), 1000);
    EXPECT_EQ(read.value(QStringLiteral("mixed")), 200);
}

// Files of a vocabulary the judgement was not made from (goods, services, towns and people of
// trade), of the four DOS kinds, and files of one kind with one or two lines of another pasted in.
// Where the dictionaries can tell the page (hunspell's own command says so of the words the pages
// read differently), a clean file is read exactly as written and a mixed one refused by a line of
// the page fewer of its lines are in; the files whose words cannot tell are counted apart: never
// refused when clean, and read as written or left to the user's word, never read as a guess.
TEST(CodePages, FilesOfAnotherVocabularyAreReadAsWrittenOrRefusedByTheLineOfTheOtherPage)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(dir.isValid());
    const QJsonArray manifest = testsupport::MakeDosCorpus(dir.path(), 1000, false, testsupport::DosVocabulary::Trade);
    ASSERT_GT(manifest.size(), 5000);
    struct Tally {
        int files = 0, right = 0;
        QStringList wrong;
    };
    QMap<QString, Tally> told, untold;   // by kind: files whose words tell the page, and the others
    for (const QJsonValue& entry : manifest) {
        const QJsonObject o = entry.toObject();
        const QString name = o.value(QStringLiteral("file")).toString();
        QFile file(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        const QString kind = o.value(QStringLiteral("kind")).toString();
        const QString text = o.value(QStringLiteral("text")).toString();
        // A file whose bytes the pages read alike tells nothing and needs nothing.
        const bool tells = o.value(QStringLiteral("tells")).toBool() || !o.value(QStringLiteral("differ")).toBool();
        Tally& tally = (tells ? told : untold)[kind];
        ++tally.files;
        const platform::ForeignLine found = platform::FindForeignLine(bytes, CodePage::Oem);
        QString wrong;
        if (kind == QLatin1String("mixed")) {
            // Named by a pasted line as the other page, or by a line of the file's own page where the
            // pasted lines are the more.
            QList<int> pasted;
            for (const QJsonValue& line : o.value(QStringLiteral("lines")).toArray()) pasted << line.toInt();
            const QString other = o.value(QStringLiteral("otherPage")).toString(), own = o.value(QStringLiteral("page")).toString();
            if (!(found.line > 0 && (pasted.contains(found.line) ? found.page == other : found.page == own)))
                wrong = QStringLiteral("%1: refused from line %2 as %3 (pasted %4)")
                            .arg(name).arg(found.line).arg(found.page).arg(pasted.first());
        } else if (found.line > 0) {
            wrong = QStringLiteral("%1: refused from line %2 as %3:\n%4").arg(name).arg(found.line).arg(found.page, text);
        } else if (found.undecided > 0 || !found.doubtful.isEmpty()) {
            // Asked about: only a file nothing tells, or one a name leaves in doubt.
            if (tells && found.doubtful.isEmpty()) wrong = QStringLiteral("%1: asked about though it tells").arg(name);
        } else if (const QString as = platform::DecodeText(bytes, found.readIn); as != text) {
            wrong = QStringLiteral("%1: read as\n%2").arg(name, as);
        }
        if (wrong.isEmpty()) ++tally.right;
        else tally.wrong << wrong;
    }
    const auto report = [](const QMap<QString, Tally>& tallies) {
        QString text;
        for (auto it = tallies.cbegin(); it != tallies.cend(); ++it)
            text += QStringLiteral("%1: %2 of %3\n").arg(it.key()).arg(it->right).arg(it->files) +
                    it->wrong.mid(0, 8).join(u'\n') + u'\n';
        return text.toStdString();
    };
    SCOPED_TRACE("told:\n" + report(told) + "untold:\n" + report(untold));
    for (const QString& kind : {QStringLiteral("ukr1125"), QStringLiteral("rus866"), QStringLiteral("ukr866"), QStringLiteral("bel866")}) {
        const Tally& t = told.value(kind);
        EXPECT_GT(t.files, 400) << kind.toStdString();
        EXPECT_GE(t.right * 1000, t.files * 995) << kind.toStdString();
        EXPECT_EQ(untold.value(kind).right, untold.value(kind).files) << kind.toStdString();
    }
    const Tally& mixed = told.value(QStringLiteral("mixed"));
    EXPECT_GT(mixed.files, 1000);
    EXPECT_GE(mixed.right * 100, mixed.files * 98);
}

// Files users met: words a dictionary knows decide the page, and a line of the other page in a file
// of one is refused by that line, whichever page the rest is in.
TEST(CodePages, TheDictionariesTellThePageOfWordsNoRuleOfLetterPairsWasMadeFor)
{
    const auto dos = [](const char* text, CodePage page) { return platform::EncodeText(QString::fromUtf8(text), page); };
    struct Clean {
        const char* text;
        CodePage page;
    };
    const Clean clean[] = {
        {"ПАТ Агроінвест;30123456;Херсон, вул. Перекопська, 2\r\n", CodePage::OemUkrainian},
        {"ПАТ \"Єднання\";22334455;Одеса\r\n", CodePage::OemUkrainian},
        {"ТОВ Будмаркет;11223344;Київ;масло, кабель, ґратки\r\n", CodePage::OemUkrainian},
        {"ПП Наша Ґражда;44556677;Коломия\r\n", CodePage::OemUkrainian},
        {"ТОВ Інфосервіс;12121212;Суми;поінформувати, заінтересований\r\n", CodePage::OemUkrainian},
        // Belarusian of CP866: a Latin "i" for "і", its own "ў", first in a word and a capital too.
        {"УП Снежка;765295;Iўе;ўпакоўка\r\nТАА Ўлада;2;Мiнск;паўторная пастаўка\r\n", CodePage::Oem},
        {"ЧУП Астроўскi;11;Пiнск;пастаўкi\r\n", CodePage::Oem},
        // Ukrainian as CP866 programs wrote it.
        {"ФОП Ткачук;1;вул. Лесi Українки, 5;є знижки\r\n", CodePage::Oem},
    };
    for (const Clean& c : clean) expectReadAsWritten(c.text, c.page);
    struct Mixed {
        const char* what;
        QByteArray bytes;
        int line;
        const char* page;
    };
    const QByteArray ukr866 = dos("ФОП Ткачук;1;вул. Лесi Українки, 5;є знижки\r\n", CodePage::Oem);
    const QByteArray ukr866b = dos("ТОВ Їжак;2;Вiнниця;її замовлення\r\n", CodePage::Oem);
    const Mixed mixed[] = {
        {"a line of CP1125 among CP866 lines with a Latin i",
         ukr866 + ukr866b + dos("ПАТ Агроінвест;3;Херсон\r\n", CodePage::OemUkrainian), 3, "CP1125"},
        {"a line of CP1125 first", dos("ТОВ Київська;4;Біла Церква\r\n", CodePage::OemUkrainian) + ukr866 + ukr866b, 1, "CP1125"},
        {"two lines of CP1125 in CP866", ukr866 + dos("ФОП Ґрещук;5;Рівне\r\n", CodePage::OemUkrainian) + ukr866b +
                                             dos("ПП Єднання;6;Ірпінь\r\n", CodePage::OemUkrainian) + ukr866,
         2, "CP1125"},
        {"a line of CP866 in CP1125", dos("ПАТ Агроінвест;3;Херсон\r\nТОВ Київська;4;Біла Церква\r\n", CodePage::OemUkrainian) +
                                          ukr866b,
         3, "CP866"},
        {"a Ukrainian line of CP1125 among Belarusian ones",
         dos("УП Снежка;765295;Iўе;ўпакоўка\r\nТАА Ўлада;2;Мiнск;паўторная пастаўка\r\n", CodePage::Oem) +
             dos("ПАТ Агроінвест;3;Херсон, вул. Перекопська, 2;поінформувати\r\n", CodePage::OemUkrainian),
         3, "CP1125"},
    };
    for (const Mixed& m : mixed) {
        SCOPED_TRACE(m.what);
        const platform::ForeignLine found = platform::FindForeignLine(m.bytes, CodePage::Oem);
        EXPECT_EQ(found.line, m.line);
        EXPECT_EQ(found.page, QLatin1String(m.page));
    }
}

// Files of a vocabulary the judgement was not made from (a farm's, a pharmacy's, a village's), in
// which each of the eight bytes the DOS pages read differently stands in each role it has in its
// page: a letter of a word, an initial, a one-letter word, CP866's sign beside a number, a blank, a
// sign, a Latin letter, a field's end, the letter of a scale and between the letters of units; lines
// of another language among a file's; and files with a line of the other page pasted in. With the
// dictionaries every clean file is read as written or, where nothing can tell (the manifest says so
// from the hunspell command and the letters) or only a name CP1125 reads tells against a Latin "i",
// left to the user's word (asked); none in the wrong page; a file whose pasted line can tell is
// refused by a line. Without them a file is read as written where the letters alone tell each of its
// lines, else refused for the dictionaries, never read in the wrong page; a file that mixes the pages
// is refused or asked about but where nothing could tell its pasted line.
TEST(CodePages, EachByteThePagesReadDifferentlyIsJudgedByItsRoleInFilesOfAVocabularyOfTheirOwn)
{
    testsupport::TempDir dir;
    const QJsonArray manifest = testsupport::MakeDosCorpus(dir.path(), 400, false, testsupport::DosVocabulary::Roles);
    ASSERT_GT(manifest.size(), 2500);
    struct Tally {
        int files = 0, exact = 0, asked = 0, refusedByLine = 0, refusedForDictionaries = 0, storedUntold = 0;
        QStringList wrong;
    };
    const auto judge = [&](bool dictionaries, QMap<QString, Tally>& roles) {
        QMap<QString, Tally> kinds;
        for (const QJsonValue& entry : manifest) {
            const QJsonObject o = entry.toObject();
            const QString name = o.value(QStringLiteral("file")).toString();
            QFile file(QDir(dir.path()).filePath(name));
            if (!file.open(QIODevice::ReadOnly)) {
                ADD_FAILURE() << name.toStdString();
                continue;
            }
            const QByteArray bytes = file.readAll();
            const QString kind = o.value(QStringLiteral("kind")).toString(), text = o.value(QStringLiteral("text")).toString();
            const bool tells = o.value(QStringLiteral("tells")).toBool() || !o.value(QStringLiteral("differ")).toBool();
            const bool doubt = o.value(QStringLiteral("doubt")).toBool();
            const platform::ForeignLine found = platform::FindForeignLine(bytes, CodePage::Oem);
            // Left to the user's word: the window asks, a profile refuses naming both readings.
            const bool asked = found.undecided > 0 || !found.doubtful.isEmpty();
            Tally& tally = kinds[kind];
            ++tally.files;
            QString wrong;
            if (kind == QLatin1String("mixed")) {
                const int pasted = o.value(QStringLiteral("pasted")).toInt();
                const QString other = o.value(QStringLiteral("otherPage")).toString(), own = o.value(QStringLiteral("page")).toString();
                if (found.line > 0) {
                    if (found.page == (found.line == pasted ? other : own)) ++tally.refusedByLine;
                    else wrong = QStringLiteral("%1: refused from line %2 as %3 (pasted %4)").arg(name).arg(found.line).arg(found.page).arg(pasted);
                } else if (found.dictionariesNeeded) {
                    if (dictionaries) wrong = QStringLiteral("%1: refused for the dictionaries").arg(name);
                    else ++tally.refusedForDictionaries;
                } else if (asked && (!tells || doubt)) {
                    ++tally.asked;
                } else if (tells) {
                    wrong = QStringLiteral("%1: stored (pasted %2)").arg(name).arg(pasted);
                } else {
                    ++tally.storedUntold;
                }
            } else if (found.line > 0) {
                wrong = QStringLiteral("%1: refused from line %2 as %3:\n%4").arg(name).arg(found.line).arg(found.page, text);
            } else if (found.dictionariesNeeded) {
                if (dictionaries) wrong = QStringLiteral("%1: refused for the dictionaries").arg(name);
                else ++tally.refusedForDictionaries;
            } else if (asked) {
                if (!(doubt || (!tells && found.undecided > 0)))
                    wrong = QStringLiteral("%1: asked about though it tells:\n%2").arg(name, text);
                else ++tally.asked;
            } else if (const QString as = platform::DecodeText(bytes, found.readIn); as == text) {
                ++tally.exact;
            } else {
                wrong = QStringLiteral("%1: read as\n%2").arg(name, as);
            }
            if (!wrong.isEmpty()) tally.wrong << wrong;
            if (kind != QLatin1String("mixed"))
                for (const QJsonValue& role : o.value(QStringLiteral("roles")).toArray()) {
                    Tally& r = roles[o.value(QStringLiteral("page")).toString() + u' ' + role.toString()];
                    ++r.files;
                    if (wrong.isEmpty()) ++r.exact;
                }
        }
        return kinds;
    };
    const auto report = [](const char* what, const QMap<QString, Tally>& tallies) {
        std::printf("%s\n", what);
        for (auto it = tallies.cbegin(); it != tallies.cend(); ++it)
            std::printf("  %-10s files %4d: as written %4d, asked %3d, refused by a line %3d, refused for the "
                        "dictionaries %4d, mixed stored where nothing tells %2d, wrong %d\n",
                        qPrintable(it.key()), it->files, it->exact, it->asked, it->refusedByLine, it->refusedForDictionaries,
                        it->storedUntold, int(it->wrong.size()));
        QString wrong;
        for (const Tally& t : tallies) wrong += t.wrong.mid(0, 6).join(u'\n') + u'\n';
        return wrong.trimmed().toStdString();
    };
    QMap<QString, Tally> roles;
    const QMap<QString, Tally> told = judge(true, roles);
    EXPECT_TRUE(std::all_of(told.cbegin(), told.cend(), [](const Tally& t) { return t.wrong.isEmpty(); }))
        << report("with the dictionaries", told);
    report("with the dictionaries", told);
    // Every role of every byte a page has stands in files read as written.
    const char* const expected[] = {"CP1125 F2:word", "CP1125 F3:word", "CP1125 F4:word", "CP1125 F5:word", "CP1125 F6:word",
                                    "CP1125 F7:word", "CP1125 F8:word", "CP1125 F9:word", "CP1125 F2:initial",
                                    "CP1125 F4:initial", "CP1125 F6:initial", "CP1125 F8:initial", "CP1125 F5:alone",
                                    "CP1125 F7:alone", "CP866 F2:word", "CP866 F3:word", "CP866 F4:word", "CP866 F5:word",
                                    "CP866 F6:word", "CP866 F7:word", "CP866 F2:initial", "CP866 F4:initial",
                                    "CP866 F3:alone", "CP866 F7:alone", "CP866 F8:sign", "CP866 F9:sign"};
    for (const char* role : expected) {
        SCOPED_TRACE(role);
        EXPECT_GE(roles.value(QLatin1String(role)).files, 40);
        EXPECT_EQ(roles.value(QLatin1String(role)).exact, roles.value(QLatin1String(role)).files);
    }
    QMap<QString, Tally> unused;
    testsupport::NoDictionariesScope noDictionaries;
    const QMap<QString, Tally> letters = judge(false, unused);
    EXPECT_TRUE(std::all_of(letters.cbegin(), letters.cend(), [](const Tally& t) { return t.wrong.isEmpty(); }))
        << report("without the dictionaries", letters);
    report("without the dictionaries", letters);
    // Of the files that mix the pages only those whose pasted line nothing could tell (an initial
    // alone) are read, with the dictionaries or without.
    const Tally& mixed = letters.value(QStringLiteral("mixed"));
    EXPECT_EQ(mixed.refusedByLine + mixed.refusedForDictionaries + mixed.storedUntold + mixed.asked, mixed.files);
    EXPECT_LE(mixed.storedUntold, told.value(QStringLiteral("mixed")).storedUntold);
}

// Files users met. CP866's degree after a number is a sign, on any line of a file ("Спирт етиловий
// 96°" beside "ФОП Їжакевич"), and a Russian line of it in a CP1125 file is that file's other page;
// an initial both pages read as letters tells nothing ("Ковальчук Ґ." reads "Є." in CP866), one
// CP866 reads "Ў." tells CP1125 (no name begins with "Ў"); a name one dictionary knows in the other
// reading does not outweigh a Latin "i" ("Ївченко"), but leaves its line to the user's word; a
// Belarusian line in a CP1125 file is refused though its "ў" words are no dictionary's; a word of a
// CP866 file no dictionary knows follows its Latin "i" ("рубероїд").
TEST(CodePages, SignsInitialsNamesAndLinesOfAnotherLanguageAreJudgedByWhatTheyAre)
{
    const auto dos = [](const char* text, CodePage page) { return platform::EncodeText(QString::fromUtf8(text), page); };
    struct Clean {
        const char* text;
        CodePage page;
    };
    const Clean clean[] = {
        {"Спирт етиловий 96°;12345678;Вiнниця\r\nВино столове 12°;22334455;Житомир\r\nкут 90°, сталь;1;Днiпро\r\n",
         CodePage::Oem},
        {"ФОП Їжакевич;1;Вiнниця\r\nВага 20°;2;Житомир\r\n", CodePage::Oem},
        {"ТОВ Мрія;1;Рівне\r\nбухгалтер Ковальчук Ґ.;2;Київ\r\n", CodePage::OemUkrainian},
        {"ТОВ Мрія;1;Рівне\r\nбухгалтер Ковальчук Ї.;2;Київ\r\n", CodePage::OemUkrainian},
        {"ТОВ Будмаркет;1;Вiнниця;рубероїд\r\nПП Смерiчка;2;Днiпро;цегла\r\n", CodePage::Oem},
    };
    for (const Clean& c : clean) expectReadAsWritten(c.text, c.page);
    const QByteArray ukrainian = dos("ПАТ Агроінвест;1;Херсон, вул. Перекопська;поінформувати\r\nТОВ Київська;2;Біла "
                                     "Церква;ремонт і фарбування\r\nФОП Ковальчук Ґ.;4;Рівне;сіно\r\n",
                                     CodePage::OemUkrainian);
    struct Mixed {
        const char* what;
        QByteArray bytes;
        int line;
        const char* page = "CP866";
        CodePage readIn = CodePage::OemUkrainian;
    };
    const Mixed mixed[] = {
        {"a Russian line with a degree", ukrainian + dos("угол наклона 30°;3;Харьков\r\n", CodePage::Oem), 4},
        {"a Belarusian line of a name no dictionary knows",
         ukrainian + dos("ЗАТ Аўтарамонт;3;Брэст, вул. Савецкая;рамонт машын\r\n", CodePage::Oem), 4},
        {"a Belarusian line first", dos("ТАА Драўлянка;3;Брэст, вул. Маскоўская\r\n", CodePage::Oem) + ukrainian, 1},
        {"an initial CP866 reads \"Ў.\"",
         dos("ТАА Ўлада;1;Мiнск;пастаўка\r\nУП Снежка;3;Iўе;ўпакоўка\r\nбухгалтар Каўтун Ў.;2;Гомель\r\n", CodePage::Oem), 3,
         "CP1125", CodePage::Oem},
    };
    for (const Mixed& m : mixed) {
        SCOPED_TRACE(m.what);
        const platform::ForeignLine found = platform::FindForeignLine(m.bytes, CodePage::Oem);
        EXPECT_EQ(found.line, m.line);
        EXPECT_EQ(found.page, QLatin1String(m.page));
        EXPECT_EQ(found.readIn, m.readIn);
    }
    // A name CP1125's reading alone is a word of, on a line of a file a Latin "i" marks as CP866's:
    // the line is read in CP866 by the user's word alone.
    const QByteArray named = dos("ФОП Ївченко Северин Антонович;1;Житомир\r\nТОВ Свiтанок;2;Вiнниця\r\n", CodePage::Oem);
    const platform::ForeignLine doubtful = platform::FindForeignLine(named, CodePage::Oem);
    EXPECT_EQ(doubtful.line, 0);
    EXPECT_EQ(doubtful.readIn, CodePage::Oem);
    EXPECT_EQ(doubtful.doubtful, QList<int>{0});
}

// Without the dictionaries a DOS file is read only where the letters alone tell the page of each of
// its lines: a sign beside no letter ("30°") or right after a digit ("12°С"), an initial CP866 reads
// as "Ў." or a sign, CP866's "ў" or "ї" after a consonant ("Фўрма" of "Фірма"), a Latin "i". A line
// whose page only words could tell ("ПАТ "Єднання"", read "Їднання" in
// CP866) makes the file one to refuse, named by that line, never one read as a guess.
TEST(CodePages, WithoutTheDictionariesOnlyWhatTheLettersTellIsRead)
{
    const auto dos = [](const char* text, CodePage page) { return platform::EncodeText(QString::fromUtf8(text), page); };
    testsupport::NoDictionariesScope noDictionaries;
    EXPECT_FALSE(platform::DictionariesInstalled());
    struct Case {
        const char* text;
        CodePage page;
        int untold;   // the line refused for the dictionaries; 0: read as written
    };
    const Case cases[] = {
        {"угол наклона 30°\r\n", CodePage::Oem, 0},
        // A degree right after a digit, a letter after it: no word begins right after a digit.
        {"Вода 12°С\r\n", CodePage::Oem, 0},
        {"мороз -18°с\r\n", CodePage::Oem, 0},
        {"Отвод стальной 90°х76\r\n", CodePage::Oem, 0},
        // Initials CP866 reads as "Ў." or a sign.
        {"ФОП Петренко І.\r\nФОП Мазур Ї.\r\n", CodePage::OemUkrainian, 0},
        {"ТОВ Фірма 000001\t3000000001\tКиїв 1\r\nТОВ Фірма 000002\t3000000002\tКиїв 2\r\n", CodePage::OemUkrainian, 0},
        {"ФОП Ївченко Северин;1;Вiнниця\r\n", CodePage::Oem, 0},
        {"ПАТ Агроінвест\r\n", CodePage::OemUkrainian, 1},
        {"ПАТ \"Єднання\"\r\n", CodePage::OemUkrainian, 1},
        {"Наша Ґражда\r\n", CodePage::OemUkrainian, 1},
        {"ТОВ Мрія;1;Рівне\r\nПАТ \"Єднання\";2;Одеса\r\n", CodePage::OemUkrainian, 2},
        {"Acme LLC;12345678\r\n", CodePage::Oem, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QByteArray bytes = dos(c.text, c.page);
        const platform::ForeignLine found = platform::FindForeignLine(bytes, CodePage::Oem);
        EXPECT_EQ(found.line, 0) << found.page.toStdString();
        EXPECT_EQ(found.dictionariesNeeded, c.untold > 0);
        if (c.untold > 0) {
            EXPECT_EQ(found.untold, c.untold);
            const platform::ForeignText inTable = platform::FindForeignText(platform::LinesOf(bytes), CodePage::Oem);
            EXPECT_TRUE(inTable.dictionariesNeeded);
            EXPECT_EQ(inTable.untold, c.untold);
        } else {
            EXPECT_EQ(platform::DecodeText(bytes, found.readIn), QString::fromUtf8(c.text));
        }
    }
    const QString reason = platform::UntoldDosPageReason(dos("ПАТ \"Єднання\"\r\n", CodePage::OemUkrainian));
    EXPECT_TRUE(reason.contains(QString::fromUtf8("CP866 — «ПАТ \"Їднання\"», CP1125 — «ПАТ \"Єднання\"»"))) << reason.toStdString();
    EXPECT_EQ(platform::InstallDictionariesAdvice(),
              QString::fromUtf8("Встановіть словники української, російської та білоруської мов (пакети hunspell-uk, "
                                "hunspell-ru, hunspell-be) командою «apt-get install hunspell-uk hunspell-ru hunspell-be» "
                                "від імені адміністратора"));
}

// Files users met, kept as DOS programs wrote them (tests/platform/data/dos): a degree right after a
// digit before a letter ("90°х76") is CP866's sign; initials CP866 reads as "Ў." or "°." are CP1125's
// ("Петренко І.", "Мазур Ї.", "Вакуленко Є. І."), with the dictionaries or without; an initial both
// pages read as letters ("Ковальчук Є.") alone, and a line whose every word is no dictionary's in
// either reading ("СТОВ Агроінвест"), tell nothing: left to the user's word, never read as a guess;
// "ї" after an apostrophe or a soft sign at a field's end ("для сім'ї", "Ананьїв") and "Ґвинтик" leave
// a file of CP1125 one; a line of CP1125 told only by a name ("Єлизавета") among lines a Latin "i"
// marks as CP866's is left to the user's word; a Belarusian line ("Аўтарамонт") in a file of CP1125
// is refused by that line. Without the dictionaries a file whose page only words tell is refused for
// them.
TEST(CodePages, KeptFilesOfTheShapesUsersMetAreReadAsWrittenLeftToTheUserOrRefusedByTheirLine)
{
    enum Outcome { Read, Undecided, Doubtful, Refused, Dictionaries };
    struct Case {
        const char* file;
        CodePage page;        // the page the file was written in (of its first line)
        Outcome withDictionaries;
        Outcome without;
        int line = 0;         // the line named: refused by, undecided or in doubt
        const char* named = nullptr;   // the page a refusal names
    };
    const Case cases[] = {
        {"kvt.cp866.txt", CodePage::Oem, Read, Read},
        {"degree-x.cp866.txt", CodePage::Oem, Read, Read},
        {"initials.cp1125.txt", CodePage::OemUkrainian, Read, Read},
        {"initial-alone.cp1125.txt", CodePage::OemUkrainian, Undecided, Undecided, 1},
        {"undecided.cp1125.txt", CodePage::OemUkrainian, Undecided, Dictionaries, 1},
        {"family.cp1125.txt", CodePage::OemUkrainian, Read, Dictionaries, 2},
        {"name-mixed.cp866.txt", CodePage::Oem, Doubtful, Dictionaries, 4},
        {"belarusian-mixed.cp1125.txt", CodePage::OemUkrainian, Refused, Dictionaries, 4, "CP866"},
    };
    const auto check = [](const Case& c, Outcome outcome) {
        SCOPED_TRACE(c.file);
        QFile file(QStringLiteral(VEDARII_SOURCE_DIR "/tests/platform/data/dos/") + QLatin1String(c.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const platform::ForeignLine found = platform::FindForeignLine(bytes, CodePage::Oem);
        EXPECT_EQ(found.line, outcome == Refused ? c.line : 0) << found.page.toStdString();
        EXPECT_EQ(found.dictionariesNeeded, outcome == Dictionaries);
        if (outcome == Dictionaries) return;
        EXPECT_EQ(found.undecided, outcome == Undecided ? c.line : 0);
        EXPECT_EQ(found.doubtful, outcome == Doubtful ? QList<int>{c.line - 1} : QList<int>{});
        if (outcome == Refused) {
            EXPECT_EQ(found.page, QLatin1String(c.named));
        }
        // Read as written, a table's cells judged as its lines are.
        if (outcome == Read) {
            EXPECT_EQ(found.readIn, c.page);
            EXPECT_EQ(platform::DecodeText(bytes, found.readIn), platform::DecodeText(bytes, c.page));
            const platform::ForeignText cells = platform::FindForeignText(platform::LinesOf(bytes), CodePage::Oem);
            EXPECT_EQ(cells.readIn, c.page);
            EXPECT_EQ(cells.undecided + cells.piece, 0);
        }
    };
    for (const Case& c : cases) check(c, c.withDictionaries);
    // CP866's "∙" reads as CP1251's "·", which the database keeps, as Windows' OEM-to-ANSI gives it.
    QFile kvt(QStringLiteral(VEDARII_SOURCE_DIR "/tests/platform/data/dos/kvt.cp866.txt"));
    ASSERT_TRUE(kvt.open(QIODevice::ReadOnly));
    const QString asWindows = platform::DosSignsAsWindows(platform::DecodeText(kvt.readAll(), CodePage::Oem));
    EXPECT_TRUE(asWindows.contains(QString::fromUtf8("тариф за кВт·год, плита 2·3 м")));
    EXPECT_TRUE(platform::FirstUnencodable(asWindows, CodePage::Ansi).isEmpty());
    const QByteArray ansi = platform::EncodeText(QString::fromUtf8("кВт·год"), CodePage::Ansi);
    EXPECT_EQ(ansi.at(3), char(0xB7));
    // The readings a refusal or the user's question shows.
    EXPECT_EQ(platform::UndecidedDosPageReason(platform::EncodeText(QString::fromUtf8("СТОВ Агроінвест\r\n"),
                                                                    CodePage::OemUkrainian)),
              QString::fromUtf8("кодування DOS CP866 і CP1125 читають цей текст по-різному (CP866 — «СТОВ Агроўнвест», CP1125 "
                                "— «СТОВ Агроінвест»), і ні слова, ні літери файлу не кажуть, котре з них у файлі"));
    testsupport::NoDictionariesScope noDictionaries;
    for (const Case& c : cases) check(c, c.without);
}

// Files of words drawn from the hunspell word lists themselves (no word chosen by hand, nor one the
// judgement was made from), in which each shape users met stands: a degree right after a digit before
// a letter in Russian goods of CP866, initials in Ukrainian names of CP1125, "ї" after an apostrophe
// or a soft sign at a field's end, a line of CP1125 told by a name among lines of CP866, a Belarusian
// line of CP866 among lines of CP1125. Every clean file is read exactly as written or, where its
// letters tell nothing, left to the user's word; every file that mixes the pages is refused by a
// line or left to the user's word; none is read in the wrong page, with the dictionaries or without.
TEST(CodePages, ShapesUsersMetInWordsOfTheDictionariesThemselvesAreNeverReadInTheWrongPage)
{
    testsupport::TempDir dir;
    const QJsonArray manifest = testsupport::MakeDosCorpus(dir.path(), 80, false, testsupport::DosVocabulary::Shapes);
    ASSERT_EQ(manifest.size(), 400);
    struct Tally {
        int files = 0, exact = 0, asked = 0, refused = 0, forDictionaries = 0;
        QStringList wrong;
    };
    const auto judge = [&](bool dictionaries) {
        QMap<QString, Tally> shapes;
        for (const QJsonValue& entry : manifest) {
            const QJsonObject o = entry.toObject();
            const QString name = o.value(QStringLiteral("file")).toString(), text = o.value(QStringLiteral("text")).toString();
            QFile file(QDir(dir.path()).filePath(name));
            if (!file.open(QIODevice::ReadOnly)) {
                ADD_FAILURE() << name.toStdString();
                continue;
            }
            const QByteArray bytes = file.readAll();
            const platform::ForeignLine found = platform::FindForeignLine(bytes, CodePage::Oem);
            const bool mixed = o.value(QStringLiteral("kind")).toString() == QLatin1String("mixed");
            const bool tells = o.value(QStringLiteral("tells")).toBool();
            Tally& t = shapes[o.value(QStringLiteral("shape")).toString()];
            ++t.files;
            const bool asked = found.undecided > 0 || !found.doubtful.isEmpty();
            if (found.line > 0) {
                if (mixed) ++t.refused;
                else t.wrong << QStringLiteral("%1: refused from line %2 as %3:\n%4").arg(name).arg(found.line).arg(found.page, text);
            } else if (found.dictionariesNeeded) {
                if (dictionaries) t.wrong << name + QStringLiteral(": refused for the dictionaries");
                else ++t.forDictionaries;
            } else if (asked) {
                // Only where the letters tell nothing, or a file mixes the pages.
                if (!mixed && tells) t.wrong << QStringLiteral("%1: left to the user though its letters tell:\n%2").arg(name, text);
                else ++t.asked;
            } else if (mixed) {
                t.wrong << QStringLiteral("%1: stored as %2:\n%3").arg(name, platform::DecodeText(bytes, found.readIn));
            } else if (const QString as = platform::DecodeText(bytes, found.readIn); as == text) {
                ++t.exact;
            } else {
                t.wrong << QStringLiteral("%1: read as\n%2").arg(name, as);
            }
        }
        return shapes;
    };
    const auto report = [](const QMap<QString, Tally>& shapes) {
        std::string out;
        for (auto it = shapes.cbegin(); it != shapes.cend(); ++it)
            out += QStringLiteral("%1: files %2, as written %3, asked %4, refused %5, for the dictionaries %6\n%7\n")
                       .arg(it.key()).arg(it->files).arg(it->exact).arg(it->asked).arg(it->refused).arg(it->forDictionaries)
                       .arg(it->wrong.mid(0, 6).join(u'\n'))
                       .toStdString();
        return out;
    };
    const QMap<QString, Tally> told = judge(true);
    SCOPED_TRACE("with the dictionaries:\n" + report(told));
    for (const Tally& t : told) EXPECT_TRUE(t.wrong.isEmpty());
    // What the letters tell is read as written, every file of such a shape.
    for (const char* shape : {"degree", "apostrophe"}) EXPECT_EQ(told.value(QLatin1String(shape)).exact, 80) << shape;
    EXPECT_GT(told.value(QStringLiteral("initials")).exact, 40);
    // A Belarusian line's words are its dictionary's: refused by it, every one.
    EXPECT_EQ(told.value(QStringLiteral("belarusian")).refused, 80);
    EXPECT_EQ(told.value(QStringLiteral("name")).refused + told.value(QStringLiteral("name")).asked, 80);
    testsupport::NoDictionariesScope noDictionaries;
    const QMap<QString, Tally> letters = judge(false);
    SCOPED_TRACE("without the dictionaries:\n" + report(letters));
    for (const Tally& t : letters) EXPECT_TRUE(t.wrong.isEmpty());
    EXPECT_EQ(letters.value(QStringLiteral("degree")).exact, 80);
}

// The two readings a refusal or the user's question shows of a line the DOS pages read differently
// differ where the pages do, however long the line and however wide its fixed-width padding: runs of
// blanks are shown as one, and a long line about the letters that differ, never cut before them.
TEST(CodePages, TheTwoReadingsShownOfALineDifferWhereThePagesDo)
{
    const auto field = [](const char* text, int width) { return QString::fromUtf8(text).leftJustified(width, u' '); };
    struct Case {
        const char* what;
        QString line;     // in CP1125
        QString oem, ukrainian;   // the readings shown; empty: cut, checked by what they hold
    };
    const Case cases[] = {
        {"a fixed-width line", field("ТОВ Зерно Поля №2", 60) + field("30123456", 10) + field("Одеса", 40) + field("ТОВ Моє", 40),
         QString::fromUtf8("ТОВ Зерно Поля №2 30123456 Одеса ТОВ Мої"), QString::fromUtf8("ТОВ Зерно Поля №2 30123456 Одеса ТОВ Моє")},
        {"a fixed-width line longer than a message shows",
         field("ТОВ Зерно Поля №2", 60) + field("30123456", 10) +
             field("Одеса, вул. Приморська 18, кв. 7, тел. 048 700 12 34, факс 048 700 12 35", 80) + field("ТОВ Моє", 40),
         {}, {}},
        {"a tab-separated line", QString::fromUtf8("ТОВ Моє\t30123456\tОдеса"), QString::fromUtf8("ТОВ Мої 30123456 Одеса"),
         QString::fromUtf8("ТОВ Моє 30123456 Одеса")},
    };
    static const QRegularExpression readings(QString::fromUtf8("\\(CP866 — «([^»]*)», CP1125 — «([^»]*)»\\)"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = platform::EncodeText(c.line + QStringLiteral("\r\n"), CodePage::OemUkrainian);
        for (const QString& reason : {platform::UndecidedDosPageReason(bytes), platform::UntoldDosPageReason(bytes),
                                      platform::DoubtfulDosPageReason(bytes)}) {
            const QRegularExpressionMatch m = readings.match(reason);
            ASSERT_TRUE(m.hasMatch()) << reason.toStdString();
            const QString oem = m.captured(1), ukrainian = m.captured(2);
            EXPECT_NE(oem, ukrainian) << reason.toStdString();
            if (!c.oem.isEmpty()) {
                EXPECT_EQ(oem, c.oem);
                EXPECT_EQ(ukrainian, c.ukrainian);
                continue;
            }
            EXPECT_TRUE(oem.contains(QString::fromUtf8("ТОВ Мої"))) << oem.toStdString();
            EXPECT_TRUE(ukrainian.contains(QString::fromUtf8("ТОВ Моє"))) << ukrainian.toStdString();
            for (const QString& shown : {oem, ukrainian}) {
                EXPECT_LE(shown.size(), 60) << shown.toStdString();
                EXPECT_FALSE(shown.contains(QStringLiteral("  "))) << shown.toStdString();
                EXPECT_TRUE(shown.startsWith(QChar(0x2026))) << shown.toStdString();
            }
        }
    }
    // The short line's page nothing tells: the user or the profile is shown both readings.
    const platform::ForeignLine found =
        platform::FindForeignLine(platform::EncodeText(cases[0].line + QStringLiteral("\r\n"), CodePage::OemUkrainian),
                                  CodePage::Oem);
    EXPECT_EQ(found.line, 0);
    EXPECT_EQ(found.undecided, 1);
}
