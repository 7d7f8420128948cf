#include "core/controls/TextLimit.h"

#include "core/session/TD1.h"

#include <QLineEdit>
#include <QValidator>

namespace core {

QString TooLongTextHint(int limit)
{
    const bool one = limit % 10 == 1 && limit % 100 != 11;
    return QStringLiteral("Поле вміщує не більше %1 %2").arg(limit).arg(one ? QStringLiteral("символу") : QStringLiteral("символів"));
}

namespace {
class TextLengthValidator : public QValidator {
public:
    TextLengthValidator(QObject* parent, int limit) : QValidator(parent), m_limit(limit) {}
    State validate(QString& input, int&) const override
    {
        return m_limit > 0 && input.size() > m_limit ? Invalid : Acceptable;
    }
    int limit() const { return m_limit; }

private:
    int m_limit;
};
} // namespace

void RefuseTextLongerThan(QLineEdit& edit, int limit)
{
    // The line edit's own maximum stays out of the way: it would cut before the check.
    edit.setMaxLength(32767);
    if (auto* old = dynamic_cast<const TextLengthValidator*>(edit.validator())) {
        edit.setValidator(nullptr);
        delete old;
    }
    if (limit <= 0) return;
    auto* validator = new TextLengthValidator(&edit, limit);
    edit.setValidator(validator);
    QObject::connect(&edit, &QLineEdit::inputRejected, validator,
                     [&edit, limit] { TD1::ShowControlHint(&edit, TooLongTextHint(limit)); });
}

} // namespace core
