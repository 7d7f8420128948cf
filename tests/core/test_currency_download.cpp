// The rate page: the rate of a pair cut out of a page served on 127.0.0.1 in the
// character sets a rate page may use, the proxy, the defaults of the settings and the
// rate of a contract whose debt is paid at a new rate.
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/IniIBQuery.h"
#include "core/settings/SettingsList.h"
#include "platform/db/ScriptRunner.h"
#include "support/LoopbackHttp.h"
#include "support/TestDb.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <iconv.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

using testsupport::LoopbackHttp;

namespace {

// Takes the text to UTF-8 first, because iconv works on bytes, and then from UTF-8 to the named
// character set. A character set unknown to iconv, or a character it cannot convert, fails the
// calling test with the set's name.
QByteArray encodeAs(const QString& text, const char* charset)
{
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open(charset, "UTF-8");
    EXPECT_NE(cd, iconv_t(-1)) << charset;
    // Six output bytes for each UTF-8 byte plus 16 spare leave room for the shift sequences of a
    // stateful set such as UTF-7, so the conversion needs no loop that grows the buffer.
    std::vector<char> out(std::size_t(utf8.size()) * 6 + 16);
    char* in = const_cast<char*>(utf8.constData());
    std::size_t inLeft = std::size_t(utf8.size());
    char* o = out.data();
    std::size_t oLeft = out.size();
    EXPECT_NE(iconv(cd, &in, &inLeft, &o, &oLeft), std::size_t(-1)) << charset;
    // A call without input writes out what a stateful set still holds back. UTF-7 may have an
    // unfinished base64 run here, and without this call the last characters would be lost.
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    iconv_close(cd);
    // iconv has moved `o` past the last byte written, so the difference is the real length and the
    // unused tail of the buffer stays out.
    return QByteArray(out.data(), qsizetype(o - out.data()));
}

// A page laid out as the national bank's: a row per currency, the name's cell, an empty
// line, the rate's cell for 100 or 10 units.
QString ratePage(const QString& euroRate, const QString& rubleRate)
{
    // The spaces and line breaks matter, since the left boundaries in the settings must match them
    // exactly: the euro cell has a space before its tag, the other two have none. The dollar rate
    // is fixed at 4150,0000, which gives 41.5 when divided by 100.
    return QStringLiteral("<html><body><table>\r\n<tr>\r\n"
                          " <td class=\"cell\">Євро</td>\r\n\r\n          <td class=\"cell_c\">%1</td>\r\n</tr>\r\n<tr>\r\n"
                          "<td class=\"cell\">Долар США</td>\r\n\r\n          <td class=\"cell_c\">4150,0000</td>\r\n</tr>\r\n"
                          "<tr>\r\n<td class=\"cell\">Російський рубль</td>\r\n\r\n          <td class=\"cell_c\">%2</td>\r\n"
                          "</tr>\r\n</table></body></html>\r\n")
        .arg(euroRate, rubleRate);
}

// A port nobody listens on.
int closedPort()
{
    // The zeroed address leaves the port at 0, so bind lets the system pick a free one. The socket
    // is never put into listening, and after the close a connection to that port is refused.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    // Only getsockname tells which port the system picked, so it has to run before the close; the
    // port comes back in network byte order.
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// Gives each test settings that download EUR/UAH and RUR/UAH, and a list in place of the browser.
// USD/UAH is left out on purpose of the tests: one of them relies on a pair that has no settings.
class CurrencyDownloadTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // Pages that would open in the browser are collected in `opened`. The handler is static
        // and holds `this`, so it must be removed before the fixture is destroyed.
        TD1::SetUrlOpener([this](const QString& url) { opened << url; });
        // "-1" switches the download of the pair on; a test below writes "0" to switch it off.
        settings.append(QStringLiteral("Курс: автоматична загрузка EUR/UAH"), QStringLiteral("-1"));
        settings.append(QStringLiteral("Курс: точність EUR/UAH"), QStringLiteral("2"));
        settings.append(QStringLiteral("Курс: ділити на значення EUR/UAH"), QStringLiteral("100"));
        // The boundary is the page's own text up to the rate, with ^p where the page breaks a
        // line: ^p^p here meets \r\n\r\n in ratePage. The rate is what stands between this text
        // and the right boundary.
        settings.append(QStringLiteral("Курс: добавка зліва EUR/UAH"),
                        QStringLiteral(" <td class=\"cell\">Євро</td>^p^p          <td class=\"cell_c\">"));
        settings.append(QStringLiteral("Курс: добавка справа EUR/UAH"), QStringLiteral("</td>"));
        settings.append(QStringLiteral("Курс: автоматична загрузка RUR/UAH"), QStringLiteral("-1"));
        settings.append(QStringLiteral("Курс: точність RUR/UAH"), QStringLiteral("4"));
        settings.append(QStringLiteral("Курс: ділити на значення RUR/UAH"), QStringLiteral("10"));
        settings.append(QStringLiteral("Курс: добавка зліва RUR/UAH"),
                        QStringLiteral("<td class=\"cell\">Російський рубль</td>^p^p          <td class=\"cell_c\">"));
        settings.append(QStringLiteral("Курс: добавка справа RUR/UAH"), QStringLiteral("</td>"));
    }
    void TearDown() override
    {
        TD1::SetUrlOpener({});
        SessionTest::TearDown();
    }
    // Points the settings at the given server before asking for the rate. The link stays in the
    // settings afterwards, so a test that needs another address has to set it again.
    double download(const LoopbackHttp& server, const char* pair = "EUR")
    {
        settings.setValue(QStringLiteral("Курс: лінк"), server.url());
        return td1->DownloadCurrencyRate(QString::fromLatin1(pair), QStringLiteral("UAH"), settings);
    }
    core::SettingsList settings;
    QStringList opened;
};

TEST_F(CurrencyDownloadTest, RateIsCutFromThePageInEachCharacterSet)
{
    // The cut number is divided by the pair's divisor and then rounded to its precision: 2845,1234
    // / 100 = 28.451234 gives 28.45, and 3,1234 / 10 = 0.31234 gives 0.3123. With a point, 4402.5
    // / 100 = 44.025 is a tie and goes to 44.02. The last row has spaces around the number, which
    // must not spoil it: 44.02555 gives 44.03.
    const struct {
        const char* charset;
        const char* pair;
        const char* euro;
        const char* ruble;
        double rate;
    } cases[] = {
        {"CP1251", "EUR", "2845,1234", "3,1234", 28.45},
        {"KOI8-U", "EUR", "2845,1234", "3,1234", 28.45},   // "Євро" is KOI8-U's alone
        {"UTF-8", "RUR", "2845,1234", "3,1234", 0.3123},
        {"UTF-7", "EUR", "4402.5", "3,1234", 44.02},      // a point, halves to the even neighbour
        {"ISO-8859-5", "RUR", "1", "3,12355", 0.3124},
        {"UTF-8", "EUR", " 4402,555 ", "1", 44.03},
    };
    for (const auto& c : cases) {
        // A new server for each case keeps the request count below to that case alone. Plain
        // digits are enough for fromLatin1; the Cyrillic comes from ratePage.
        const LoopbackHttp server(encodeAs(ratePage(QString::fromLatin1(c.euro), QString::fromLatin1(c.ruble)), c.charset));
        EXPECT_DOUBLE_EQ(download(server, c.pair), c.rate) << c.charset << " " << c.pair;
        EXPECT_EQ(server.requests().size(), 1) << c.charset;
    }
    // Checked once after the loop, since neither list is cleared in between: a message or an
    // opened page from any case would still be here.
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    EXPECT_TRUE(opened.isEmpty());
}

// A pair that is switched off and a pair without settings end alike: rate 0, one message for each
// call, and no request sent. The switch is therefore read before the network is touched.
TEST_F(CurrencyDownloadTest, PairNotMeantForDownloadAsksNoServer)
{
    const LoopbackHttp server(encodeAs(ratePage(QStringLiteral("2845,1234"), QStringLiteral("1")), "UTF-8"));
    settings.setValue(QStringLiteral("Курс: автоматична загрузка EUR/UAH"), QStringLiteral("0"));
    EXPECT_EQ(download(server), 0);
    EXPECT_EQ(download(server, "USD"), 0);  // no setting at all
    EXPECT_EQ(messages->texts(), QStringList(2, QStringLiteral("Програма не змогла загрузити або розшифрувати сторінку.")));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

// The page arrives but the left boundary is not in it, so there is nothing to show as a value. The
// result is 0 and the page itself is opened, without a message.
TEST_F(CurrencyDownloadTest, PageWithoutTheBoundaryOpensInTheBrowser)
{
    const LoopbackHttp server("<html><body>Сторінку переміщено</body></html>");
    EXPECT_EQ(download(server), 0);
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_EQ(opened, QStringList{server.url()});
}

TEST_F(CurrencyDownloadTest, APageThatCannotBeReachedIsToldSo)
{
    // No server on the port; a host that does not exist.
    const QString links[] = {QStringLiteral("http://127.0.0.1:%1/kurs").arg(closedPort()),
                             QStringLiteral("http://rates.invalid/kurs")};
    // The name under .invalid is reserved and does not resolve, so the two links cover a refused
    // connection and a failed name lookup.
    for (const QString& link : links) {
        // The message list is emptied for each link, or the second pass would count two messages.
        messages->clear();
        settings.setValue(QStringLiteral("Курс: лінк"), link);
        EXPECT_EQ(td1->DownloadCurrencyRate(QStringLiteral("EUR"), QStringLiteral("UAH"), settings), 0);
        // An ASSERT, because the next line takes the first message and an empty list has none.
        ASSERT_EQ(messages->messages().size(), 1) << link.toStdString();
        const core::MessageRequest& told = messages->messages().front();
        // Only the beginning is compared: the address and the advice are fixed, and whatever
        // follows them is left open.
        EXPECT_TRUE(told.text.startsWith(QStringLiteral("Програма не змогла отримати сторінку курсу валют ") + link +
                                         QStringLiteral("\r\nПеревірте з’єднання з мережею та настройки проксі.")))
            << told.text.toStdString();
        EXPECT_EQ(told.kind, core::MsgKind::Error);
        // The browser would not reach it either.
        EXPECT_TRUE(opened.isEmpty()) << link.toStdString();
    }
}

// Here both boundaries are found, but the text between them or the pair's numbers cannot give a
// rate. Unlike a page without the boundary, this gives both a message and the opened page.
TEST_F(CurrencyDownloadTest, CutTextThatIsNoRateIsToldAndShown)
{
    const char* const message = "Помилка при загрузці курсу валюти. Перевірте настройки!\r\nЗавантажене значення: ";
    const struct {
        const char* euro;
        const char* divisor;
        const char* precision;
        const char* shown;
    } cases[] = {
        {"н/д", "100", "2", "н/д"},
        {"2845,12", "0", "2", "2845,12"},      // no division by zero
        {"2845,12", "", "2", "2845,12"},       // no divisor
        {"2845,12", "100", "два", "2845,12"},  // no precision
    };
    // Each row breaks one thing: the cut text, a zero divisor, an empty divisor, a precision that
    // is a word. Both lists are cleared first, since they are compared whole below.
    for (const auto& c : cases) {
        messages->clear();
        opened.clear();
        settings.setValue(QStringLiteral("Курс: ділити на значення EUR/UAH"), QString::fromUtf8(c.divisor));
        settings.setValue(QStringLiteral("Курс: точність EUR/UAH"), QString::fromUtf8(c.precision));
        const LoopbackHttp server(encodeAs(ratePage(QString::fromUtf8(c.euro), QStringLiteral("1")), "UTF-8"));
        EXPECT_EQ(download(server), 0) << c.euro << " / " << c.divisor;
        // The message shows the text as it was cut, before any division: with the divisor 0 it
        // still reads 2845,12.
        EXPECT_EQ(messages->texts(), QStringList{QString::fromUtf8(message) + QString::fromUtf8(c.shown)});
        EXPECT_EQ(opened, QStringList{server.url()});
    }
}

TEST_F(CurrencyDownloadTest, ProxyOfTheSettingsCarriesTheRequest)
{
    // The "proxy" answers for any address, so the page's own host never needs to exist.
    const LoopbackHttp proxy(encodeAs(ratePage(QStringLiteral("2845,1234"), QStringLiteral("1")), "UTF-8"));
    settings.setValue(QStringLiteral("Курс: лінк"), QStringLiteral("http://rates.invalid/kurs"));
    settings.setValue(QStringLiteral("Настройки: проксі сервер"), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("Настройки: проксі порт"), QString::number(proxy.port()));
    settings.setValue(QStringLiteral("Настройки: проксі логін"), QStringLiteral("user"));
    settings.setValue(QStringLiteral("Настройки: проксі пароль"), QStringLiteral("secret"));
    EXPECT_DOUBLE_EQ(td1->DownloadCurrencyRate(QStringLiteral("EUR"), QStringLiteral("UAH"), settings), 28.45);
    // Must hold before the first request is read below; it also shows that the credentials go with
    // the first request, without a refused one before it.
    ASSERT_EQ(proxy.requests().size(), 1);
    const QByteArray head = proxy.requests().first();
    // A client that talks to a proxy puts the full address into the request line, where a direct
    // request would carry only the path. This tells that the proxy settings were really used.
    EXPECT_TRUE(head.startsWith("GET http://rates.invalid/kurs HTTP/1.1\r\n")) << head.toStdString();
    // Basic authorization is the login and the password joined by a colon and encoded in base64.
    EXPECT_TRUE(head.contains("Proxy-Authorization: Basic " + QByteArray("user:secret").toBase64())) << head.toStdString();
}

// Both \r\n and a bare \n end a line, and the Cyrillic comes back from CP1251 intact. The list is
// replaced, not added to: the stale line is gone after a success, and after a failure the list is
// empty.
TEST_F(CurrencyDownloadTest, HttpGetGivesTheLinesOfThePage)
{
    const LoopbackHttp server(encodeAs(QStringLiteral("перший\r\nдругий\nтретій"), "CP1251"));
    QStringList lines{QStringLiteral("stale")};
    EXPECT_TRUE(TD1::HttpGet(server.url(), lines, {}, {}, {}, {}));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("перший"), QStringLiteral("другий"), QStringLiteral("третій")}));
    lines = QStringList{QStringLiteral("stale")};
    EXPECT_FALSE(TD1::HttpGet(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()), lines, {}, {}, {}, {}));
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(CurrencyDownloadTest, DefaultsOfThreePairsGoIntoThePeriodStore)
{
    // The stores have to exist before PeriodIni is used, and PeriodIdValue tells
    // WriteCurrencyDefaults which period gets the rows; the test then reads the same period 0
    // back.
    td1->CreateSettingsStores();
    td1->PeriodIni()->PeriodIdValue = 0;
    td1->WriteCurrencyDefaults();
    QStringList stored;
    td1->PeriodIni()->ReadPeriodValues(0, stored);
    const core::SettingsList list(stored);
    EXPECT_FALSE(list.value(QStringLiteral("Курс: лінк")).isEmpty());
    EXPECT_EQ(list.value(QStringLiteral("Курс: остання валюта 1")), QStringLiteral("RUR"));
    EXPECT_EQ(list.value(QStringLiteral("Курс: остання валюта 2")), QStringLiteral("UAH"));
    // Each tuple holds the pair, its precision and its divisor. The ruble differs because its rate
    // is given for 10 units, and the smaller result needs four digits.
    for (const auto& [pair, precision, divisor] :
         {std::tuple{"EUR/UAH", "2", "100"}, std::tuple{"USD/UAH", "2", "100"}, std::tuple{"RUR/UAH", "4", "10"}}) {
        const QString p = QString::fromLatin1(pair);
        EXPECT_EQ(list.value(QStringLiteral("Курс: автоматична загрузка ") + p), QStringLiteral("-1")) << pair;
        EXPECT_EQ(list.value(QStringLiteral("Курс: точність ") + p), QString::fromLatin1(precision)) << pair;
        EXPECT_EQ(list.value(QStringLiteral("Курс: ділити на значення ") + p), QString::fromLatin1(divisor)) << pair;
        EXPECT_EQ(list.value(QStringLiteral("Курс: добавка справа ") + p), QStringLiteral("</td>")) << pair;
    }
    EXPECT_EQ(list.value(QStringLiteral("Курс: добавка зліва EUR/UAH")),
              QStringLiteral(" <td class=\"cell\">Євро</td>^p^p          <td class=\"cell_c\">"));
    EXPECT_EQ(list.value(QStringLiteral("Курс: добавка зліва USD/UAH")),
              QStringLiteral("<td class=\"cell\">Долар США</td>^p^p          <td class=\"cell_c\">"));

    // The defaults fit a page laid out as the bank's.
    const LoopbackHttp server(encodeAs(ratePage(QStringLiteral("2845,1234"), QStringLiteral("3,1234")), "UTF-8"));
    // Works on a copy of the stored rows and changes only the link, so the boundaries, divisor and
    // precision tested are the defaults themselves: 4150,0000 / 100 = 41.5.
    core::SettingsList withPage(stored);
    withPage.setValue(QStringLiteral("Курс: лінк"), server.url());
    EXPECT_DOUBLE_EQ(td1->DownloadCurrencyRate(QStringLiteral("USD"), QStringLiteral("UAH"), withPage), 41.5);
}

TEST_F(CurrencyDownloadTest, ANewDatabaseDownloadsRatesWithItsOwnSettings)
{
    db::ScriptRunner runner(td1->Database());
    // runFile returns the statements that failed; each is reported with its line, and the test
    // goes on to show the rest.
    for (const auto& e : runner.runFile(testsupport::sqlDir() + QStringLiteral("/ved_ini.sql")))
        ADD_FAILURE() << "ved_ini.sql line " << e.line << ": " << e.message.toStdString();
    const int first =
        td1->SelectValue(QStringLiteral("SELECT MIN(PD_KEY_ID) AS K FROM PERIOD"), {}, {}, QStringLiteral("K"), QMetaType::Int)
            .toInt();
    // Without a period in the new database the reads below would have no rows to compare.
    ASSERT_GT(first, 0);
    td1->CreateSettingsStores();
    QStringList stored;
    td1->PeriodIni()->ReadPeriodValues(first, stored);
    // The very rows the period settings' button writes.
    td1->PeriodIni()->PeriodIdValue = first + 100;
    td1->WriteCurrencyDefaults();
    QStringList written;
    td1->PeriodIni()->ReadPeriodValues(first + 100, written);
    // Two empty lists would be equal too, so the comparison means something only when rows were
    // written.
    ASSERT_FALSE(written.isEmpty());
    // Sorting leaves the order of the rows out of the comparison; the names and values must still
    // match one for one.
    stored.sort();
    written.sort();
    EXPECT_EQ(stored, written);

    // The settings as the first period has them reach the bank's page (served here).
    const LoopbackHttp server(encodeAs(ratePage(QStringLiteral("2845,1234"), QStringLiteral("3,1234")), "UTF-8"));
    core::SettingsList periodSettings(stored);
    periodSettings.setValue(QStringLiteral("Курс: лінк"), server.url());
    for (const auto& [pair, rate] : {std::pair{"EUR", 28.45}, std::pair{"USD", 41.5}, std::pair{"RUR", 0.3123}})
        EXPECT_DOUBLE_EQ(td1->DownloadCurrencyRate(QString::fromLatin1(pair), QStringLiteral("UAH"), periodSettings), rate)
            << pair;
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
}

// The result is the mean of the new rate weighted by the debt and the old rate weighted by the
// paid part. The first argument is also changed: it comes back as the rate accepted for the debt.
TEST(DebtRate, OldRateOnThePaidPartNewRateOnTheDebt)
{
    // The default locale belongs to the whole process, so it is saved here and put back at the
    // end. The Ukrainian one makes "30,5" a valid number.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    struct Answer {
        bool ok;
        const char* text;
    };
    // For "30,5" the sum is (30.5*100 + 25*100) / 200 = 27.75. A refused answer falls back to the
    // proposed 28: (28*100 + 24*100) / 200 = 26. With an old rate of 0 the paid part still counts
    // in the divisor: 30*100 / 400 = 7.5.
    const struct {
        Answer answer;
        double proposed, old, debt, paid;
        double result;
        double rateAfter;
        bool invalid;
    } cases[] = {
        {{false, ""}, 30, 25, 100, 300, 25, 30, false},       // cancelled: the old rate
        {{true, "30"}, 28, 25, 100, 300, 26.25, 30, false},  // (30*100 + 25*300) / 400
        {{true, "30,5"}, 28, 25, 100, 100, 27.75, 30.5, false},
        {{true, "0"}, 28, 24, 100, 100, 26, 28, true},       // not a rate: the one proposed
        {{true, "150"}, 28, 24, 100, 100, 26, 28, true},
        {{true, "тридцять"}, 28, 24, 100, 100, 26, 28, true},
        {{true, "30"}, 28, 25, 0, 0, 30, 30, false},         // nothing to weigh
        {{true, "30"}, 28, 0, 100, 300, 7.5, 30, false},     // no old rate
    };
    for (const auto& c : cases) {
        QStringList shown;
        QString prompt;
        core::setMessageAnswerer([&](const core::MessageRequest& r) {
            shown << r.text;
            return int(core::mrOk);
        });
        // The value arrives holding the proposed rate, so it is recorded before the answer
        // overwrites it. Returning false plays a cancelled dialog.
        core::setQueryAnswerer([&](const QString& caption, const QString& p, QString& value) {
            prompt = caption + u'|' + p + u'|' + value;
            value = QString::fromUtf8(c.answer.text);
            return c.answer.ok;
        });
        // A copy, because the call writes the accepted rate back into it.
        double rate = c.proposed;
        EXPECT_DOUBLE_EQ(TD1::CorrectRateForDebt(rate, c.old, c.debt, c.paid), c.result) << c.answer.text;
        EXPECT_DOUBLE_EQ(rate, c.rateAfter) << c.answer.text;
        // The question is asked in every case, even with no debt and nothing paid, and the
        // proposed rate is written in the current locale.
        EXPECT_EQ(prompt, QStringLiteral("Перерахунок суми боргу|Введіть курс для оплати боргу|") +
                              QLocale().toString(c.proposed, 'g', 15));
        EXPECT_EQ(shown, c.invalid ? QStringList{QStringLiteral("Невірне число!")} : QStringList()) << c.answer.text;
    }
    // Both handlers refer to variables of the loop body that no longer exist, so they are removed
    // before another test can call them.
    core::setMessageAnswerer({});
    core::setQueryAnswerer({});
    QLocale::setDefault(saved);
}

} // namespace
