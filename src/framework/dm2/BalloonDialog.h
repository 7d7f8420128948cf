#pragma once
// The balloon in which every message, question and text query is shown. It keeps the
// dialog contract: button order, the focused button, what Esc answers, the results.
#include "core/session/Messages.h"

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

class TBalloonDialog : public QDialog {
    Q_OBJECT
public:
    // A message: text, the kind's icon and the buttons of the request.
    explicit TBalloonDialog(const core::MessageRequest& request, QWidget* parent = nullptr);
    // A text query: caption, prompt and an input box starting with value; OK and Cancel.
    TBalloonDialog(const QString& caption, const QString& prompt, const QString& value,
                   QWidget* parent = nullptr);
    ~TBalloonDialog() override;

    static QColor BalloonColor();
    static QString ButtonCaption(core::MsgButton button);

    bool IsQuery() const { return m_input != nullptr; }
    QString Text() const;
    QString Caption() const;
    core::MsgKind Kind() const { return m_kind; }
    // The buttons in the order shown.
    const QList<QPushButton*>& Buttons() const { return m_buttons; }
    QPushButton* Button(core::MsgButton button) const;
    // The button that has the focus (and answers Enter) when the balloon opens.
    QPushButton* FocusButton() const { return m_focusButton; }
    QLineEdit* Input() const { return m_input; }
    // The text's view: it wraps at any character where a word is too long for a line and
    // scrolls where the whole text is taller than the screen allows.
    QTextEdit* TextView() const { return m_text; }

    // Keys as a person presses them, on the widget that has the focus.
    void PressEscape();
    void PressEnter();
    // The query's outcome: OK stores the input into value and gives true; any other
    // result leaves value unchanged and gives false.
    bool FinishQuery(int result, QString& value) const;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildFrame(const QString& caption, const QString& text, const QIcon& icon);
    QPushButton* addButton(core::MsgButton button);
    void sendKey(int key);
    // Sizes the text to its lines, at most as wide and tall as the screen allows, so
    // that the buttons always stay below it and inside the balloon.
    void fitToScreen();

    core::MsgKind m_kind = core::MsgKind::Information;
    core::MsgButtons m_buttonSet = 0;
    QList<QPushButton*> m_buttons;
    QPushButton* m_focusButton = nullptr;
    QLabel* m_caption = nullptr;
    QTextEdit* m_text = nullptr;
    QString m_textValue;
    QLineEdit* m_input = nullptr;
    QWidget* m_buttonRow = nullptr;
};
