#pragma once
// "Шаблон e-mail повідомлення": one e-mail text of EMAIL_TPL (a template or a mailing)
// in two languages, each with its subject, plain and HTML text and its attached files,
// and the template variables of its document type to drag into the texts.
#include "directories/common/DirectoryEditForm.h"

#include <memory>

class QComboBox;
class QListWidget;

namespace exchange {

class TEmailTplForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TEmailTplForm(QWidget* parent = nullptr);
    ~TEmailTplForm() override;

    // key 0: a new text.
    void OpenTemplate(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // clearKeys: the row and its files written as new ones; templateMode 0 a mailing, 1 a
    // template, other values keep the kind. The defaults of what is still empty.
    void InitTemplate(bool clearKeys, int templateMode);
    bool SaveTemplate() { return SaveRecord(); }
    // "Відкрити з шаблону": the row in hand takes the subjects, texts and both languages'
    // files of a template (as new files; its own files go when it is saved) and keeps its
    // name, type and key; it stays a mailing.
    void LoadFromTemplate(int templateKey);
    // "Як шаблон": a new template made of the mailing in hand (its texts and both
    // languages' files); the mailing, its recipients and what is in hand stay as they are.
    // True when the template was written.
    bool SaveAsTemplate();
    // The templates "Відкрити з шаблону" offers: the period's, of any type.
    QComboBox* TemplateChoice() const;

    data::MemDataSet* Files(int language) const;
    QListWidget* Variables() const;
    // The variables offered for a document type ("SCHET" …; anything else: the
    // counterparty's only).
    static QStringList VariablesOfType(const QString& type);

    // The list's editor: new (key 0), copy or edit, with the kind of text the list shows.
    static int Run(db::Query* listDataSet, int key, bool copy, int templateMode, const QString& type,
                   const core::SettingsList& settings);

protected:
    bool CheckFields() override;
    void WriteDetails(int key, db::Query& aux) override;
    QString CloseQuestion() const override;
    bool HasUnsavedChanges() override;

private:
    void TypeChanged();
    // The panel "Відкрити з шаблону" and "Як шаблон" for a mailing only; the type box
    // locked once mailing lists refer to the row.
    void KindChanged();
    void UpdateTypeLock();
    void FillTemplateChoice();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace exchange
