/*
 * Refuses over-long input through a validator that notes the refused length, which the
 * inputRejected handler then passes to TellTextTooLong.
 */
#include "core/controls/TextLimit.h"

#include "core/controls/NumberEntry.h"

#include <QLineEdit>
#include <QValidator>

namespace core {

namespace {
class TextLengthValidator : public QValidator {
public:
    TextLengthValidator(QObject* parent, int limit) : QValidator(parent), m_limit(limit) {}
    State validate(QString& input, int&) const override
    {
        if (m_limit <= 0 || input.size() <= m_limit) return Acceptable;
        refusedLength = int(input.size());
        return Invalid;
    }
    int limit() const { return m_limit; }
    mutable int refusedLength = 0;

private:
    int m_limit;
};
} // namespace

void RefuseTextLongerThan(QLineEdit& edit, int limit)
{
    // The line edit's own maximum stays out of the way: it would cut before the check.
    edit.setMaxLength(32767);
    // A repeated call replaces the earlier validator. Deleting it also ends its connection below,
    // so one refusal does not bring two messages. The class has no Q_OBJECT, hence dynamic_cast.
    if (auto* old = dynamic_cast<const TextLengthValidator*>(edit.validator())) {
        edit.setValidator(nullptr);
        delete old;
    }
    if (limit <= 0) return;
    auto* validator = new TextLengthValidator(&edit, limit);
    edit.setValidator(validator);
    // With the validator as context, the handler lives no longer than the validator it reads.
    QObject::connect(&edit, &QLineEdit::inputRejected, validator, [&edit, limit, validator] {
        if (validator->refusedLength > limit) TellTextTooLong(&edit, QString(), limit, validator->refusedLength);
    });
}

} // namespace core
