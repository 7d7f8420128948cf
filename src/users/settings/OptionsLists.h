#pragma once
// The period's lists inside the period settings dialog: goods categories, goods kinds, the
// four group trees, the program's icons, the document fields, the default print
// templates, the e-mail templates, the CAD and stand set-up lists and the
// counterparty-history rules. Each list is a list panel over a query of the period, placed
// into its group box of the dialog, with its popup menu and actions (owned by the dialog).
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>

class QGroupBox;
class TDocListGridForm;
class TGrpListTreeForm;
class TOptionsForm;
namespace core { class SettingsList; }
namespace db { class Query; }

namespace users::options {

class PeriodLists : public QObject {
    Q_OBJECT
public:
    // Opens every list whose box the dialog has; settings stays the dialog's own list.
    PeriodLists(TOptionsForm* form, const core::SettingsList& settings, const QHash<QString, QGroupBox*>& boxes);
    ~PeriodLists() override;

    TDocListGridForm* Panel(const QString& box) const;
    db::Query* Query(const QString& box) const;
    TGrpListTreeForm* Tree(const QString& box) const;
    void UpdateActions();

    // Goods categories.
    void NewCategory(bool copy);
    void EditCategory();
    void DeleteCategories();
    void CopyCategoryColumn();
    void ClearCategoryGroups();
    // Icons.
    void ImportIcons();
    // The files in their order, each read and inserted in a write of its own; stops at the
    // first file that is no image (named in the message), the rows before it staying.
    // The number of rows inserted.
    int ImportIconFiles(const QStringList& files);
    void ExportIcons();
    void DeleteIcons();
    void EmptyIcons();
    // Document fields and default templates.
    void CreateDefaultFields();
    void CreateDefaultTemplates();
    void EditDefaultTemplate(int mode);   // 0 new, 1 edit, 2 copy
    // The set-up lists (box names as in the dialog).
    void NewSetupRecord(const QString& box);
    void CopySetupRecord(const QString& box);
    void OpenSetupRecord(const QString& box);
    void DeleteSetupRecords(const QString& box);

    // An .ico file's picture as a 16 × 16 bitmap (the 16 × 16 image of the file when it
    // holds several, else its first, drawn at 0,0), in BMP format; empty when the file
    // does not read as an icon.
    static QByteArray IconToBitmap(const QString& fileName);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace users::options
