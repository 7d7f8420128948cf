#pragma once
// A logged-in session for the mail of documents and the mailings: the framework session,
// the mail of the exchange subsystem registered (and taken back afterwards), a profile
// whose settings keep the windows' choices, own firm 101 ready for new documents, a
// stand-in mail program, and helpers that store files and contacts.
#include "BinFixture.h"

#include "platform/data/MemDataSet.h"
#include "support/RecordingMailProgram.h"
#include "support/XlsxReadBack.h"

#include <QByteArray>
#include <memory>

namespace testsupport {

class MailSessionTest : public FrameworkSessionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A stored file of a record: its key.
    int addFile(const QString& masterTable, int masterKey, const QString& name, const QByteArray& content);
    // A contact of a counterparty (main: FC_MAIN_CONTACT -1); lang2 reads the second language.
    int addContact(int firm, const QString& name, const QString& email, bool main, bool lang2 = false);
    // An e-mail text: a template (-1) or a mailing (0).
    int addEmailText(const QString& name, int isTemplate, const QString& type, const QString& subject,
                     const QString& text, const QString& subject2 = {}, const QString& text2 = {},
                     int attachFile = 0);
    // Answers the modal windows in turn: each returns the dialog's result.
    void onModal(std::function<int(QDialog&)> handler);
    // The list of e-mail texts in choose mode picks key (0: cancelled).
    void pickInList(int key);

    // The program's temporary folder of the test, where the attachments are written.
    std::unique_ptr<ExportFolderScope> folder;
    std::unique_ptr<RecordingMailProgram> mailProgram;
    data::MemDataSet profile;
    int nextKey = 9000;
};

} // namespace testsupport
