#pragma once
// The state tax inspections (D_DPI): a read-only reference list, and the chooser of an
// own firm's inspection.
#include "directories/common/DirectoryListForm.h"

class TListDpiForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListDpiForm(QWidget* parent = nullptr);

    QAction* SelectDpiAction = nullptr;
    QAction* FindDpiAction = nullptr;

protected:
    void AfterOpen() override;
};

namespace directories {
void RegisterDpi();
} // namespace directories
