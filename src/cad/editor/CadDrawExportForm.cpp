/*
 * Lets the user pick one output of a plan and hands the choices back through a TExportItem that
 * belongs to the caller; the output itself is not made here. OpenExportDialog has to run before
 * the dialog is shown: it keeps the item pointer, fills the lists and preselects the stored or
 * default choices. From then on each change of a list goes to UpdateActions, which holds back
 * running and previewing while a choice is open, and a change of format also goes to ShowTarget.
 * StoreChoices writes the item and accepts, so a cancelled dialog leaves the item as it was.
 */
#include "cad/editor/CadDrawExportForm.h"

#include "cad/editor/CadLayoutData.h"
#include "cad/editor/CadPlanOutput.h"
#include "cad/editor/DrawingExport.h"
#include "core/controls/WrappedText.h"
#include "core/data/ConstUnit.h"
#include "core/session/ModalRun.h"
#include "platform/print/Printers.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace cad {

namespace {

// The code travels as item data, so currentCode and selectCode work by code and the order of the
// list is free to change. Refilling emits currentIndexChanged, so the handlers connected in the
// constructor already run during it.
void fill(QComboBox* combo, const QList<CodeItem>& items)
{
    combo->clear();
    for (const CodeItem& i : items) combo->addItem(i.caption, i.code);
}

// Returns 0 when nothing is selected, so 0 means "no choice" to the callers.
int currentCode(const QComboBox* combo) { return combo->currentIndex() < 0 ? 0 : combo->currentData().toInt(); }

// A code that is no longer in the list, such as a zone deleted since the last export, falls back
// to the first entry; an empty list ends with no selection.
void selectCode(QComboBox* combo, int code)
{
    const int at = combo->findData(code);
    combo->setCurrentIndex(at >= 0 ? at : (combo->count() > 0 ? 0 : -1));
}

constexpr char kRunHint[] = "Виконати операцію";
constexpr char kPreviewHint[] = "Попередній огляд плану з вибраними параметрами";

// Position of the system's default printer in availablePrinters(). With no default among them the
// first printer is taken, and -1 says there are none.
int currentPrinterIndex()
{
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    const QString name = QPrinterInfo::defaultPrinterName();
    for (qsizetype i = 0; i < printers.size(); ++i)
        if (printers.at(i).printerName() == name) return int(i);
    return printers.isEmpty() ? -1 : 0;
}

// The caption is copied once; the enabled state and the hint follow the action through its changed
// signal. With b as the context object the connection ends when the button is destroyed.
QPushButton* buttonFor(QAction* action, QWidget* parent)
{
    auto* b = new QPushButton(action->text(), parent);
    b->setObjectName(action->objectName() + QStringLiteral("Btn"));
    b->setToolTip(action->toolTip());
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, b, [b, action] {
        b->setEnabled(action->isEnabled());
        b->setToolTip(action->toolTip());
    });
    return b;
}

// The target text answers a click as "Змінити" does.
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> clicked;

protected:
    // An empty std::function throws when called, so the handler is tested first.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && clicked) clicked();
    }
};

} // namespace

// Builds the controls with the zone, page and other lists still empty. The signals are connected
// last, because UpdateActions uses the actions without checking that they exist.
TCadDrawExportForm::TCadDrawExportForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CadDrawExportForm"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const auto combo = [this, form](const char* name, const QString& caption) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        form->addRow(caption, c);
        return c;
    };
    PageCB = combo("PageCB", QStringLiteral("Сторінка"));
    ZoneCB = combo("ZoneCB", QStringLiteral("Зона"));
    ConfigCB = combo("ConfigCB", QStringLiteral("Конфігурація шарів"));
    FormatCB = combo("FormatCB", QStringLiteral("Формат"));
    SizeCB = combo("SizeCB", QStringLiteral("Розмір"));
    layout->addLayout(form);
    auto* colours = new QGroupBox(QStringLiteral("Режим відображення"), this);
    colours->setObjectName(QStringLiteral("ColorModeGB"));
    auto* colourLayout = new QVBoxLayout(colours);
    ColorModeRG = new QButtonGroup(this);
    for (const CodeItem& i : ColorModeList()) {
        auto* r = new QRadioButton(i.caption, colours);
        // The button id is the colour mode code, so checkedId() gives the code directly, or -1
        // with nothing checked.
        ColorModeRG->addButton(r, i.code);
        colourLayout->addWidget(r);
    }
    layout->addWidget(colours);
    TargetGB = new QGroupBox(this);
    TargetGB->setObjectName(QStringLiteral("TargetGB"));
    auto* targetLayout = new QHBoxLayout(TargetGB);
    auto* target = new ClickLabel(TargetGB);
    target->setObjectName(QStringLiteral("TargetLabel"));
    target->setWordWrap(true);
    // The label is not greyed together with the action, so it has to ask for the action's state
    // itself.
    target->clicked = [this] {
        if (ChangeTargetAction->isEnabled()) ChangeTarget();
    };
    m_target = target;
    targetLayout->addWidget(m_target, 1);

    const auto act = [this](const char* name, const QString& caption, const QString& hint) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        addAction(a);
        return a;
    };
    ChangeTargetAction = act("ChangeTargetAction", QStringLiteral("Змінити"), QString());
    RunExportAction = act("RunExportAction", QStringLiteral("Виконати"), QString::fromUtf8(kRunHint));
    PreviewExportAction = act("PreviewExportAction", QStringLiteral("Огляд"), QString::fromUtf8(kPreviewHint));
    CancelExportAction = act("CancelExportAction", QStringLiteral("Відмінити"), QString());
    targetLayout->addWidget(buttonFor(ChangeTargetAction, TargetGB));
    layout->addWidget(TargetGB);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(buttonFor(PreviewExportAction, this));
    buttons->addStretch(1);
    QPushButton* run = buttonFor(RunExportAction, this);
    run->setDefault(true);
    buttons->addWidget(run);
    buttons->addWidget(buttonFor(CancelExportAction, this));
    layout->addLayout(buttons);

    connect(ChangeTargetAction, &QAction::triggered, this, [this] { ChangeTarget(); });
    connect(RunExportAction, &QAction::triggered, this, [this] { StoreChoices(false); });
    connect(PreviewExportAction, &QAction::triggered, this, [this] { StoreChoices(true); });
    connect(CancelExportAction, &QAction::triggered, this, &QDialog::reject);
    for (QComboBox* c : {PageCB, ZoneCB, ConfigCB, FormatCB, SizeCB})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { UpdateActions(); });
    // A second handler for the format: the shown file name carries its extension.
    connect(FormatCB, &QComboBox::currentIndexChanged, this, [this] { ShowTarget(); });
    // idClicked comes from the user's clicks and not from setChecked, which is why
    // OpenExportDialog calls UpdateActions itself.
    connect(ColorModeRG, &QButtonGroup::idClicked, this, [this] { UpdateActions(); });
}

// The item must outlive the dialog's run, since StoreChoices writes through the kept pointer. Its
// lists come from the caller and are copied into the combos.
void TCadDrawExportForm::OpenExportDialog(const std::vector<TZoneItem>& zones,
                                          const std::vector<TLayerConfigProfile>& profiles,
                                          const QStringList& pageNames, bool allZones, TExportItem* item, bool print)
{
    // Set before the lists are filled, because filling the format list already reaches ShowTarget,
    // which branches on m_print.
    m_item = item;
    m_print = print;
    setWindowTitle(print ? QStringLiteral("Налаштування друку") : QStringLiteral("Формат експорту"));
    const int printers = int(QPrinterInfo::availablePrinters().size());
    if (print) {
        // A stored index counts only while it fits today's printer list: with two printers, 2 is
        // out of range and the current printer is taken.
        m_printerIndex = item->PrinterIndex >= 0 && item->PrinterIndex < printers ? item->PrinterIndex : currentPrinterIndex();
        // The list is filled although its row is hidden: UpdateActions demands a chosen format,
        // and Qt selects the first entry added to an empty combo.
        fill(FormatCB, FormatList({epPrint}));
        if (auto* rows = findChild<QFormLayout*>()) rows->setRowVisible(FormatCB, false);
    } else {
        // A folder that is not there (a desktop this computer has none of) gives way to one
        // that is, under the same name.
        m_fileName = item->FileName.isEmpty() ? QStringLiteral("export") : item->FileName;
        if (!QFileInfo(m_fileName).isAbsolute() || !QFileInfo(m_fileName).dir().exists())
            m_fileName = QDir(core::UserFilesFolder()).filePath(QFileInfo(m_fileName).fileName());
        fill(FormatCB, FormatList({epGif, epPng, epJpg, epBmp, epTif, epWmf, epEmf, epPdf, epDxf, epSvg}));
    }
    fill(SizeCB, SizeList());
    fill(ZoneCB, ZoneList(zones, allZones));
    fill(ConfigCB, ProfileList(profiles));
    PageCB->clear();
    PageCB->addItems(pageNames);
    // A name marks an item that has been through StoreChoices or was named by the caller; without
    // one its fields are ignored in favour of the defaults.
    const bool stored = !item->Name.isEmpty();
    if (stored) {
        // Unlike selectCode, findText gives -1 for a page the drawing no longer has, so the page
        // stays open and the user must choose again.
        PageCB->setCurrentIndex(PageCB->findText(item->PageName));
        selectCode(ZoneCB, item->ZoneId);
        selectCode(ConfigCB, item->ConfigId);
        selectCode(SizeCB, item->SizeId);
        if (!print) selectCode(FormatCB, item->FormatId);
    } else {
        PageCB->setCurrentIndex(PageCB->findText(QStringLiteral("Model")));
        ZoneCB->setCurrentIndex(ZoneCB->count() ? 0 : -1);
        ConfigCB->setCurrentIndex(ConfigCB->count() ? 0 : -1);
        selectCode(SizeCB, 3);
        if (!print) selectCode(FormatCB, 10);
    }
    // An unknown stored colour code gives way to 1, as for a new item.
    const int colour = stored && ColorModeIndex(item->ColorMode) >= 0 ? item->ColorMode : 1;
    if (QAbstractButton* b = ColorModeRG->button(colour)) b->setChecked(true);
    // Called outright, since selecting an index that is already current emits nothing.
    ShowTarget();
    UpdateActions();
}

QString TCadDrawExportForm::TargetText() const { return core::WrappedTextOf(m_target); }

// The extension is worked out on each call and m_fileName stays as chosen, so switching formats
// back and forth does not pile up extensions.
QString TCadDrawExportForm::TargetFileName() const
{
    // The name carries the extension of the chosen format.
    const int position = ExportFormatIndex(currentCode(FormatCB));
    return position > epPrint ? WithFormatExtension(m_fileName, position) : m_fileName;
}

// The printer list is fetched anew, so the kept index is checked against its present size before
// use.
void TCadDrawExportForm::ShowTarget()
{
    if (m_print) {
        TargetGB->setTitle(QStringLiteral("Принтер"));
        const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
        // Without a printer of the system's list: the program's current one (its PDF printer
        // on a computer without printers).
        core::SetWrappedText(m_target, m_printerIndex >= 0 && m_printerIndex < printers.size()
                                           ? printers.at(m_printerIndex).printerName()
                                           : printing::AvailablePrinters().defaultName);
    } else {
        TargetGB->setTitle(QStringLiteral("Файл"));
        core::SetWrappedText(m_target, QDir::toNativeSeparators(TargetFileName()));
    }
}

// Works everything out afresh from the controls, so it may be called at any time after
// construction. With page and size open the hint ends in ": не вибрано «Сторінка», «Розмір»".
void TCadDrawExportForm::UpdateActions()
{
    // A choice left open is named where the greyed buttons are pointed at.
    QStringList open;
    const std::pair<QComboBox*, const char*> choices[] = {{PageCB, "Сторінка"},
                                                          {ZoneCB, "Зона"},
                                                          {ConfigCB, "Конфігурація шарів"},
                                                          {FormatCB, "Формат"},
                                                          {SizeCB, "Розмір"}};
    for (const auto& [combo, caption] : choices)
        if (combo->currentIndex() < 0) open << QStringLiteral("«%1»").arg(QString::fromUtf8(caption));
    if (ColorModeRG->checkedId() <= 0) open << QStringLiteral("«Режим відображення»");
    const bool chosen = open.isEmpty();
    const QString why = chosen ? QString() : QStringLiteral(": не вибрано ") + open.join(QStringLiteral(", "));
    RunExportAction->setEnabled(chosen);
    RunExportAction->setToolTip(QString::fromUtf8(kRunHint) + why);
    PreviewExportAction->setEnabled(chosen);
    PreviewExportAction->setToolTip(QString::fromUtf8(kPreviewHint) + why);
    ChangeTargetAction->setEnabled(FormatCB->currentIndex() >= 0 && currentCode(FormatCB) != 1);
}

// Cancelling either dialog returns early and keeps the former target.
void TCadDrawExportForm::ChangeTarget()
{
    if (m_print) {
        QPrinter printer(QPrinter::HighResolution);
        // Done before the print dialog is made, so that it opens with the paper of the chosen
        // size.
        SetPrinterPaperForSize(printer, m_printerIndex, SizeIndex(currentCode(SizeCB)));
        QPrintDialog dialog(&printer, this);
        if (core::execModal(dialog) != QDialog::Accepted) return;
        const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
        // The index is looked up by name in a fresh list. A printer that is not in that list
        // leaves m_printerIndex unchanged.
        for (qsizetype i = 0; i < printers.size(); ++i)
            if (printers.at(i).printerName() == printer.printerName()) m_printerIndex = int(i);
    } else {
        const QString chosen = ChooseLayoutFile(QStringLiteral("Вкажіть назву файлу для експорту"),
                                                QStringLiteral("Всі файли (*)"), TargetFileName(), true);
        if (chosen.isEmpty()) return;
        // Kept as the user gave it; TargetFileName applies the extension of the format afterwards.
        m_fileName = chosen;
    }
    ShowTarget();
}

// Running and previewing both end here and differ in the Preview flag alone. Nothing is stored
// while a choice is open or before OpenExportDialog has supplied an item.
void TCadDrawExportForm::StoreChoices(bool preview)
{
    if (!RunExportAction->isEnabled() || !m_item) return;
    m_item->FormatId = currentCode(FormatCB);
    m_item->SizeId = currentCode(SizeCB);
    m_item->ZoneId = currentCode(ZoneCB);
    m_item->ConfigId = currentCode(ConfigCB);
    m_item->ColorMode = ColorModeRG->checkedId();
    m_item->PageName = PageCB->currentText();
    m_item->FileName = m_print ? m_fileName : TargetFileName();
    m_item->PrinterIndex = m_printerIndex;
    m_item->Preview = preview;
    // A named item keeps its choices for the next time.
    if (m_item->Name.isEmpty()) m_item->Name = windowTitle();
    accept();
}

} // namespace cad
