#pragma once
// A database with contract 45 of 05.03.2024 (total 1234.5, counterparty ТОВ "Мрія", two
// lines of notes, active) and its goods lines "Болт" 2 × 10.5 and "Гайка" 3 × 1.25, and the
// export profiles the exporter's tests use.
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/TD2.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

#include <QList>
#include <QString>
#include <memory>

namespace exchange { class TExportDocService; }

namespace testsupport {

class ExportFixture : public SessionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    void exec(const QString& sql);
    // A contract of firm (1 ТОВ "Мрія", 2 ТОВ "Весна"), with two goods lines when goods.
    void addContract(int key, const QString& number, int firm = 1, const QString& notes = QStringLiteral("Перший рядок\r\nдругий"),
                     bool goods = true);
    // The text profile of the tests (header, footer, two lines), delivering fileName to
    // the folder.
    int addTextProfile(const QString& fileName = QStringLiteral("dogovory.txt"));
    // A DBF profile of the level ("DBaseIII", "DBaseIV", "DBaseVII") with the seven columns.
    int addDbfProfile(const QString& level, const QString& fileName);
    // A column of a DBF profile: name, type, size and the field it takes ("_D_NUMBER_").
    struct DbfColumn {
        const char* name;
        const char* type;
        int size;
        const char* text;
    };
    // A DBF profile of the level whose columns take the fields of one source, a record per
    // row of it (0 "Договір", 2 "Товари договору").
    int addDbfProfile(const QString& level, const QString& fileName, const QList<DbfColumn>& columns, int source,
                      const QString& sourceName);
    void setProfile(int key, const QString& column, const QString& valueSql);
    std::unique_ptr<exchange::TExportDocService> service();
    QString folder() const { return m_dir.path() + QStringLiteral("/out"); }
    QString tempFolder() const { return m_dir.path() + QStringLiteral("/tmp"); }
    int count(const QString& sql);
    // User 901 "Тест" in a group holding every right, logged in.
    void grantAll();

    testsupport::TempDir m_dir;
    std::unique_ptr<TVEDMainForm> mainForm;
    std::unique_ptr<TD2> d2;
    int m_nextProfile = 1;
};

} // namespace testsupport
