#include "core/data/ValueRules.h"

#include "core/controls/NumberEntry.h"
#include "platform/text/LookAlike.h"

#include <QMetaType>

namespace core {

namespace {

struct ValueRuleColumn {
    const char* column;
    ValueRule rule;
};
// Every column of such codes the directories and the documents copied from them keep.
constexpr ValueRuleColumn kValueRuleColumns[] = {
    // MFO of a bank
    {"B_MFO", ValueRule::Digits}, {"FB_MFO", ValueRule::Digits}, {"MFB_MFO", ValueRule::Digits},
    {"P_F_MFO", ValueRule::Digits}, {"P_MF_MFO", ValueRule::Digits},
    // EDRPOU code
    {"F_B_CODE", ValueRule::Digits}, {"M_CODE", ValueRule::Digits}, {"JF_CODE", ValueRule::Digits},
    {"P_F_B_CODE", ValueRule::Digits}, {"P_MF_CODE", ValueRule::Digits},
    // VAT certificate
    {"F_B_SVID_NO", ValueRule::Digits}, {"M_SVID_NO", ValueRule::Digits}, {"JF_SVID_NO", ValueRule::Digits},
    // a tax inspection's region, district, inspection and its type
    {"DD_C_REG", ValueRule::Digits}, {"DD_C_RAJ", ValueRule::Digits}, {"DD_C_STI", ValueRule::Digits},
    {"DD_T_STI", ValueRule::Digits},
    // individual tax numbers: of firms, legal entities and the own firms' employees
    {"F_B_NALOG", ValueRule::TaxNumber}, {"M_NALOG", ValueRule::TaxNumber}, {"JF_NALOG", ValueRule::TaxNumber},
    {"MFC_NALOG_CODE", ValueRule::TaxNumber},
    // currency rates: of the rate directory and of the documents
    {"K_KURS", ValueRule::AboveZero}, {"S_KURS", ValueRule::AboveZero}, {"D_KURS", ValueRule::AboveZero},
    {"V_KURS", ValueRule::AboveZero}, {"SIN_KURS", ValueRule::AboveZero}, {"OP_KURS", ValueRule::AboveZero},
    // the CAD set-up: a plan's grid step above zero, its intermediate lines no fewer than none
    {"CL_GRID_STEP", ValueRule::AboveZero}, {"CL_GRID_MINOR", ValueRule::NotNegative},
    // a text style's width factor above zero; its fixed height of 0 is none
    {"CF_WIDTH", ValueRule::AboveZero}, {"CF_HEIGHT", ValueRule::NotNegative},
    // a hatch's scale, of a plan's and of a stand's
    {"CH_PATTERN_SCALE", ValueRule::AboveZero}, {"HCH_PATTERN_SCALE", ValueRule::AboveZero},
    // a scheme's scale and the view height of its exports
    {"SL_SCALE_VALUE", ValueRule::AboveZero}, {"SL_DISPLAY_VALUE", ValueRule::AboveZero},
    // a template's text line height: no negative length
    {"ST_MTEXT_ROW_HEIGHT", ValueRule::NotNegative},
};

// The capital letters of a passport's series, as the tax forms take them.
bool vrPassportLetter(QChar c) { return QStringView(u"АБВГДЕЄЖЗИІКЛМНОПРСТУФХЦЧШЩЮЯ").contains(c); }
bool vrDigit(QChar c) { return c >= u'0' && c <= u'9'; }
// A rule of a number's sign, rather than of a code's characters.
bool vrSignRule(ValueRule rule) { return rule == ValueRule::AboveZero || rule == ValueRule::NotNegative; }

qsizetype vrFirstNonDigit(const QString& text, qsizetype from = 0)
{
    for (qsizetype i = from; i < text.size(); ++i)
        if (!vrDigit(text[i])) return i;
    return -1;
}

// The place of the character that keeps a tax number from being one (whole: a finished value;
// else a value being typed); -1 when there is none. noPlace tells a passport of another
// number of digits than six, whose every character is in its place.
qsizetype vrTaxNumberBreak(const QString& text, bool whole, bool& noPlace)
{
    noPlace = false;
    const qsizetype nonDigit = vrFirstNonDigit(text);
    if (nonDigit < 0) return -1;
    qsizetype letters = 0;
    while (letters < 2 && letters < text.size() && vrPassportLetter(text[letters])) ++letters;
    if (letters == 0) return nonDigit;
    const qsizetype afterLetters = vrFirstNonDigit(text, letters);
    if (afterLetters >= 0) return letters == 2 ? afterLetters : 0;
    const qsizetype digits = text.size() - letters;
    if (letters == 1) {
        if (digits == 0 && !whole) return -1;
        return 0;
    }
    noPlace = whole ? digits != 6 : digits > 6;
    return -1;
}

QString vrRuleWords(ValueRule rule)
{
    switch (rule) {
    case ValueRule::Digits: return QStringLiteral("такий код записують лише цифрами");
    case ValueRule::TaxNumber:
        return QStringLiteral("номер записують лише цифрами, а номер паспорта — двома великими літерами серії й шістьма "
                              "цифрами");
    case ValueRule::AboveZero: return QStringLiteral("тут потрібне число, більше за нуль");
    case ValueRule::NotNegative: return QStringLiteral("тут потрібне число, не менше за нуль");
    case ValueRule::None: break;
    }
    return {};
}

// What a number of the rule is, as a refusal says it.
QString vrSignWords(ValueRule rule)
{
    return rule == ValueRule::AboveZero ? QStringLiteral("більше за нуль") : QStringLiteral("не менше за нуль");
}

QString vrCharacterClause(QChar c, ValueRule rule)
{
    return QStringLiteral("«%1» — %2, а не цифра: %3").arg(c, platform::CharacterWords(c), vrRuleWords(rule));
}

bool vrNumberOf(const QVariant& value, double& number)
{
    if (value.typeId() == QMetaType::QString) return ReadTypedNumber(value.toString(), number);
    bool ok = false;
    number = value.toDouble(&ok);
    return ok;
}

const QString& vrRefusedTail()
{
    static const QString tail = QStringLiteral(" Введене не прийнято, у полі залишилось попереднє значення.");
    return tail;
}

QString vrFieldWhere(const QString& caption, bool into)
{
    if (caption.isEmpty()) return QStringLiteral("Тут ");
    return (into ? QStringLiteral("У поле «") : QStringLiteral("У полі «")) + caption + QStringLiteral("» ");
}

} // namespace

ValueRule ValueRuleOf(const QString& column)
{
    for (const ValueRuleColumn& r : kValueRuleColumns)
        if (column.compare(QLatin1String(r.column), Qt::CaseInsensitive) == 0) return r.rule;
    return ValueRule::None;
}

bool TypedTextKeeps(ValueRule rule, const QString& text, qsizetype* breakAt)
{
    qsizetype at = -1;
    switch (rule) {
    case ValueRule::Digits: at = vrFirstNonDigit(text); break;
    case ValueRule::TaxNumber: {
        bool noPlace = false;
        at = vrTaxNumberBreak(text, false, noPlace);
        if (noPlace) at = text.size();
        break;
    }
    case ValueRule::AboveZero:
    case ValueRule::NotNegative: at = text.indexOf(u'-'); break;
    case ValueRule::None: break;
    }
    if (breakAt) *breakAt = at;
    return at < 0;
}

QString ValueRuleBreach(ValueRule rule, const QVariant& value)
{
    if (rule == ValueRule::None || value.isNull()) return {};
    if (vrSignRule(rule)) {
        if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty()) return {};
        double number = 0;
        if (!vrNumberOf(value, number)) return {};
        if (rule == ValueRule::AboveZero ? number > 0 : number >= 0) return {};
        return vrRuleWords(rule);
    }
    // Blanks about a code are none of it: a code stored with them keeps the rule.
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) return {};
    if (rule == ValueRule::Digits) {
        const qsizetype at = vrFirstNonDigit(text);
        return at < 0 ? QString() : vrCharacterClause(text[at], rule);
    }
    bool noPlace = false;
    const qsizetype at = vrTaxNumberBreak(text, true, noPlace);
    if (noPlace) return vrRuleWords(rule);
    return at < 0 ? QString() : vrCharacterClause(text[at], rule);
}

QString TypedValueRefusal(ValueRule rule, const QString& caption, const QString& typed, qsizetype breakAt)
{
    const QString& tail = vrRefusedTail();
    if (vrSignRule(rule))
        return vrFieldWhere(caption, true) + QStringLiteral("можна ввести лише число, %1.").arg(vrSignWords(rule)) + tail;
    const QString what = rule == ValueRule::Digits
                             ? QStringLiteral("можна ввести лише цифри")
                             : QStringLiteral("можна ввести лише цифри (або дві великі літери серії й шість цифр паспорта)");
    if (breakAt < 0 || breakAt >= typed.size()) return vrFieldWhere(caption, true) + what + QLatin1Char('.') + tail;
    const QChar c = typed[breakAt];
    return vrFieldWhere(caption, true) + what +
           QStringLiteral(": «%1» — %2, а не цифра.").arg(c, platform::CharacterWords(c)) + tail;
}

QString TypedValueBreach(const QString& caption, const QString& typed, const QString& breach)
{
    return vrFieldWhere(caption, true) + QStringLiteral("введено «%1»: %2.").arg(typed, breach) + vrRefusedTail();
}

QString StoredValueRefusal(const QString& caption, const QString& value, const QString& breach, const QString& row)
{
    QString where = vrFieldWhere(caption, false);
    if (!row.isEmpty()) where = row + QStringLiteral(": ") + where.front().toLower() + where.mid(1);
    const QString stands = QStringLiteral("стоїть «%1»").arg(value);
    return where + (breach.isEmpty() ? stands : stands + QStringLiteral(": ") + breach) + QLatin1Char('.');
}

} // namespace core
