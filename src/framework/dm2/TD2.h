#pragma once
// The shared data module of the document framework: the icon list of the whole program,
// the balloon through which every message, question and hint is shown, the help and the
// tip of the day, and the mailing busy flag with its thread.
#include "core/session/Messages.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class QAction;
class QPainter;
class QRect;
class QThread;
class QWidget;
class TTipDialog;

class TD2 : public QObject, public core::MessagePresenter {
    Q_OBJECT
public:
    explicit TD2(QObject* parent = nullptr);
    ~TD2() override;

    // The icon list: index = number of "MENU_ICO_<number>" - 1.
    QList<QIcon> IL;
    static constexpr int kMenuIconCount = 30;
    static QString MenuIconResource(int number);

    void LoadMenuIcons();

    static void FillCadObjectKindNames(QStringList& list);
    static void FillCadObjectKindCodes(QStringList& list);
    // Occurrences of part, each removed before the next search ("ab" in "aabb" counts 2).
    static int CountOccurrences(const QString& text, const QString& part);
    // Paints item index of a list or combo control whose items read name=value: the
    // control's ground, then the name only.
    static void DrawNameValueItem(QPainter* painter, QWidget* control, int index, const QRect& rect,
                                  bool selected);
    static void DrawNameValueText(QPainter* painter, const QString& itemText, const QRect& rect,
                                  const QBrush& ground, const QColor& textColor);

    // Messages and queries (through the one message service, so answerers see them all).
    int AssistMessageDlg(const QString& msg, core::MsgKind kind, core::MsgButtons buttons, int helpCtx = 0,
                         core::MsgButton defaultButton = core::mbYes);
    bool AssistQueryDlg(const QString& caption, const QString& prompt, QString& value);
    // A short hint pointing at control, gone after 1000 ms.
    void ShowHintAtControl(QWidget* control, const QString& text);
    void ShowHelpTopic(const QString& topic);
    void UpdateHelpAction(QAction* action);

    // Tip of the day. The number of the tip shown last lives in the current profile's
    // settings once there are any; until then in this module.
    std::function<int()> LoadTipNumber;
    std::function<void(int)> StoreTipNumber;
    void ShowStartupTip();
    // The tip window ready to be shown, none without a tips file.
    TTipDialog* PrepareStartupTip(QWidget* parent = nullptr);
    void Assistant1TipsTipChange(int tipNumber);

    // Mailing state.
    bool MailBusy() const { return m_mailBusy; }
    void SetMailBusy(bool busy) { m_mailBusy = busy; }
    QThread* MailThread() const;
    void SetMailThread(QThread* thread);
    // Asks the mailing thread to stop and waits for it; the thread's calls into the main
    // thread keep being served meanwhile.
    void StopMailThread();

    // core::MessagePresenter
    int showMessage(const core::MessageRequest& request) override;
    bool showQuery(const QString& caption, const QString& prompt, QString& value) override;

private:
    QWidget* dialogParent() const;

    bool m_mailBusy = false;
    QPointer<QThread> m_mailThread;
    int m_tipNumber = 0;
};

// The one instance while it exists.
extern TD2* D2;
