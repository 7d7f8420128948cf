#pragma once
// "CAD острови": the islands of one hall plan, opened modally from the CAD stand list.
#include "directories/common/DirectoryListForm.h"

namespace cad {

class TListCadIslandForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListCadIslandForm(QWidget* parent = nullptr);

    // The plan's key comes from the "CL_KEY_ID" entry of the names and values; without it
    // (or with 0) the list raises "Не переданий параметр - код плану!" and stays empty.
    void OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                  const QStringList& paramValues, const QStringList& presetNames, const QStringList& presetValues,
                  const core::SettingsList& settings);

    QAction* FindAction(const char* name) const;
    int PlanKey() const { return m_plan; }

protected:
    void BeforeOpenQuery(db::Query& query) override;

private:
    int m_plan = 0;
};

} // namespace cad
