/*
 * Routes messages and text queries to whichever handler is registered in the file-level globals.
 * An answerer takes precedence over the presenter, so an installed one keeps the window from being
 * called. With neither, a message is logged and answered with its focused button, while a query
 * returns false. The notice counter is shared by messages and plain queries.
 */
#include "core/session/Messages.h"
#include "platform/cad/CadDriver.h"
#include <QDebug>

namespace core {
namespace {
// Not owned here: the presenter must outlive its registration, or be replaced by null first.
MessagePresenter* g_presenter = nullptr;
MessageAnswerer g_answerer;
QueryAnswerer g_queryAnswerer;
unsigned long long g_noticesAnswered = 0;
// The CAD application's error box is this service's plain error message.
const bool g_cadErrorDialog = (cad::SetCadErrorDialog([](const QString& text) {
                                   // The handlers are looked up at call time, so this can be
                                   // registered during static initialization, before a presenter
                                   // exists.
                                   messageDlg(text, MsgKind::Error, mbOK, 0, mbOK);
                               }),
                               true);
} // namespace

int resultOf(MsgButton button)
{
    switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    default: return mrNone;
    }
}

int escapeResult(MsgButtons buttons)
{
    if (buttons & mbCancel) return mrCancel;
    if (buttons & mbNo) return mrNo;
    return mrOk;
}

MsgButton focusedButton(MsgButtons buttons, MsgButton defaultButton)
{
    if (buttons & defaultButton) return defaultButton;
    if (buttons & mbOK) return mbOK;
    return mbYes;
}

int messageDlg(const QString& text, MsgKind kind, MsgButtons buttons, int helpCtx, MsgButton defaultButton)
{
    MessageRequest request{text, kind, buttons, helpCtx, defaultButton};
    int result = 0;
    if (g_answerer) {
        result = g_answerer(request);
    } else if (g_presenter) {
        result = g_presenter->showMessage(request);
    } else {
        // No window yet (or a tool without one): the message must not be lost.
        qWarning().noquote() << text;
        // With mbOK alone and the default mbYes, 4 & 1 is 0, so focus falls to mbOK and the caller
        // gets mrOk (1).
        result = resultOf(focusedButton(buttons, defaultButton));
    }
    // Counted only after the answer is in, so code running inside the dialog still sees the old
    // count.
    if (kind != MsgKind::Error) ++g_noticesAnswered;
    return result;
}

unsigned long long NoticesAnswered() { return g_noticesAnswered; }

bool queryDlg(const QString& caption, const QString& prompt, QString& value)
{
    // Counted up front, so a cancelled query counts too; queryPasswordDlg leaves the counter
    // alone.
    ++g_noticesAnswered;
    if (g_queryAnswerer) return g_queryAnswerer(caption, prompt, value);
    if (g_presenter) return g_presenter->showQuery(caption, prompt, value);
    return false;
}

bool queryPasswordDlg(const QString& caption, const QString& prompt, QString& value)
{
    if (g_queryAnswerer) return g_queryAnswerer(caption, prompt, value);
    if (g_presenter) return g_presenter->showSecretQuery(caption, prompt, value);
    return false;
}

void setMessagePresenter(MessagePresenter* presenter) { g_presenter = presenter; }
MessagePresenter* messagePresenter() { return g_presenter; }
void setMessageAnswerer(MessageAnswerer answerer) { g_answerer = std::move(answerer); }
MessageAnswerer messageAnswerer() { return g_answerer; }
void setQueryAnswerer(QueryAnswerer answerer) { g_queryAnswerer = std::move(answerer); }

} // namespace core
