#pragma once
// The one message dialog service. Every message, question and text query of the
// program goes through messageDlg()/queryDlg(); the framework registers the window
// that shows them, and tests register an answerer so that nothing waits on a modal
// dialog.
#include <QString>
#include <functional>

namespace core {

enum class MsgKind { Warning = 0, Error = 1, Information = 2, Confirmation = 3, Custom = 4 };

// Button bits: bit n for button n, in the standard order.
enum MsgButton : unsigned {
    mbYes = 1u << 0, mbNo = 1u << 1, mbOK = 1u << 2, mbCancel = 1u << 3, mbAbort = 1u << 4,
    mbRetry = 1u << 5, mbIgnore = 1u << 6, mbAll = 1u << 7, mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9, mbHelp = 1u << 10
};
using MsgButtons = unsigned;
constexpr MsgButtons mbOKOnly = mbOK;               // 4
constexpr MsgButtons mbYesNo = mbYes | mbNo;        // 3
constexpr MsgButtons mbYesNoCancel = mbYes | mbNo | mbCancel; // 11
constexpr MsgButtons mbOKCancel = mbOK | mbCancel;  // 12

// Modal results of the pressed button.
enum ModalResult : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
    mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10
};

struct MessageRequest {
    QString text;
    MsgKind kind = MsgKind::Information;
    MsgButtons buttons = mbOK;
    int helpCtx = 0;
    MsgButton defaultButton = mbYes;
};

// Shows messages to a person (the framework's balloon dialog).
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual int showMessage(const MessageRequest& request) = 0;
    virtual bool showQuery(const QString& caption, const QString& prompt, QString& value) = 0;
    // The same with the typed text hidden (passwords).
    virtual bool showSecretQuery(const QString& caption, const QString& prompt, QString& value)
    {
        return showQuery(caption, prompt, value);
    }
};

using MessageAnswerer = std::function<int(const MessageRequest&)>;
using QueryAnswerer = std::function<bool(const QString& caption, const QString& prompt, QString& value)>;

int messageDlg(const QString& text, MsgKind kind, MsgButtons buttons, int helpCtx = 0,
               MsgButton defaultButton = mbYes);
bool queryDlg(const QString& caption, const QString& prompt, QString& value);
// A text query whose input is not shown as typed (passwords).
bool queryPasswordDlg(const QString& caption, const QString& prompt, QString& value);

void setMessagePresenter(MessagePresenter* presenter);
MessagePresenter* messagePresenter();
// Tests answer dialogs here; an empty function removes the answerer.
void setMessageAnswerer(MessageAnswerer answerer);
// The answerer in place (an unattended run puts its own in for a while and restores it).
MessageAnswerer messageAnswerer();
void setQueryAnswerer(QueryAnswerer answerer);

// How many messages other than errors (questions, warnings, notices) were answered so far:
// what the user answered may let the work he started go on.
unsigned long long NoticesAnswered();

// The result of Esc for a button set (Cancel, else No, else OK).
int escapeResult(MsgButtons buttons);
// The button that gets the focus for a set and a requested default.
MsgButton focusedButton(MsgButtons buttons, MsgButton defaultButton);
int resultOf(MsgButton button);

} // namespace core
