#pragma once
// The own firms of a period (or of a legal entity, or all of them) with their life
// cycle: new by the editor or the wizard, copy, edit, delete with all documents, move to
// another period, and the numbering of their documents.
#include "directories/common/DirectoryListForm.h"

class TListMyFirmForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListMyFirmForm(QWidget* parent = nullptr);

    QAction* SelectMyFirmAction = nullptr;
    QAction* NewMyFirmAction = nullptr;
    QAction* NewWizardMyFirmAction = nullptr;
    QAction* CopyMyFirmAction = nullptr;
    QAction* EditMyFirmAction = nullptr;
    QAction* DeleteMyFirmAction = nullptr;
    QAction* MoveToPeriodAction = nullptr;
    QAction* DocNumMyFirmAction = nullptr;
    QAction* ExportMyFirmAction = nullptr;

    // The last firm of the list is never deleted; the others go with all their documents.
    void DeleteMyFirms();
    // Every selected firm moves to the chosen period; refused while any of them is there.
    void MoveToPeriod();
};

namespace directories {
// The own-firm windows in the registries, and the own-firm wizard as the session's.
void RegisterOwnFirms();
} // namespace directories
