#pragma once
// The one object through which the program drives a word processor: here LibreOffice
// Writer, headless, in a hidden frame of the session's office (OfficeProcess). The
// Word versions keep their names so that stored settings read the same; none of them
// can be installed here. One object serves one job: connect, open or create, edit,
// save, print or show, close.
#include <QString>
#include <QStringList>
#include <QtContainerFwd>
#include <memory>

namespace office {

struct FillValue;

enum TKWordVersion : unsigned char {
    kwDefault = 0,
    kwWord97 = 1,
    kwWord2000 = 2,
    kwWordXP = 3,
    kwWord2003 = 4,
    kwWord2007 = 5,
    kwWord2010 = 6,
    kwWordOOWriter = 7,
};

class TKWord {
public:
    TKWord();
    // Drops the document without closing the office (a shown document stays with the user).
    ~TKWord();
    TKWord(const TKWord&) = delete;
    TKWord& operator=(const TKWord&) = delete;

    // Starts or attaches the program of version. A version that cannot be started asks
    // whether to start the default one instead (AskStartQuestion); the office's own
    // failure to start, and No, raise OfficeError with the message.
    void Connect(TKWordVersion version);
    // A new empty document (the template name is not used by Writer).
    bool NewDocument(const QString& templateName);
    // Opens a copy of the file (the file itself stays untouched and unlocked); false when
    // the file does not exist or cannot be read.
    bool OpenDocument(const QString& fileName);
    // Closes the document; with save it is stored first under the name of the last SaveAs
    // (a document never saved is closed without storing).
    bool CloseDocument(bool save);
    // Stores the document in the Word 97 format; sets DocFileName.
    bool SaveAs(const QString& fileName);
    // Prints the document once on the CUPS queue (its PDF through lp).
    bool PrintOut(const QString& printer);
    // Ends the work with the office: drops the document (the office keeps running).
    void Quit();

    // Selects the first occurrence. Wildcards: "*" stands for any text.
    bool FindText(const QString& text, bool matchCase, bool wholeWords, bool wildcards, bool forward,
                  bool ignored = false);
    // Replaces every occurrence (in the selected table row when inSelection). Word's caret
    // codes "^p" and "^t" in the replacement become paragraph breaks and tabs. True when
    // something was replaced.
    bool ReplaceText(const QString& search, const QString& replacement, bool matchCase, bool wholeWords,
                     bool wildcards, bool forward, bool replaceAll, bool inSelection);
    // The text of the document: its body with its tables, then its frames, headers and
    // footers. Raises OfficeError on failure.
    void GetDocumentText(QString& text);
    void GetSelectionText(QString& text);
    // The last step of a template fill (FillValues.h): every mark in the document becomes
    // its value's text as typed, in the mark's character format; nothing written is
    // searched again. A table row of a set height that holds a value grows as the value
    // needs. Raises OfficeError on failure.
    void WriteFillValues(const QHash<QString, FillValue>& values);

    // Tables: indexes from 0 in the document's table collection, rows and columns from 1.
    bool LocateTableCell(int& table, int& row, int& column);
    bool SelectTableRow(int table, int row);
    // Copies the row under the cursor (table and row are not used).
    bool CopyTableRow(int table, int row);
    // Inserts the copied row at row (the row there moves down).
    bool PasteTableRow(int table, int row);
    // Deletes the row under the cursor.
    bool DeleteTableRow(int table, int row);

    // Fields are brought up to date by Writer itself: false, nothing done.
    bool UpdateFields();
    // Inserts a picture and a page break after it.
    bool AddPicture(const QString& fileName);
    // Margins in points (only those above 0), orientation.
    void PageSetup(int top, int bottom, int left, int right, int gutter, int pageWidth, int pageHeight,
                   int headerDistance, int footerDistance, bool landscape);

    static void ListInstalledVersions(QStringList& list);
    static TKWordVersion VersionFromText(const QString& text);
    static TKWordVersion DefaultVersion();
    static bool IsVersionInstalled(TKWordVersion version);
    static QString ProgIdOf(TKWordVersion version);
    static QString VersionName(TKWordVersion version);
    static QString FileUrl(const QString& fileName);

    QString DocFileName() const;
    // The document cannot be watched while it is filled. Making it visible saves it (to
    // DocFileName, or a file of its own in the temporary folder) and hands that file to the
    // desktop's program, then closes the hidden copy.
    bool Visible() const;
    void SetVisible(bool visible);
    bool ShowErrors() const;
    void SetShowErrors(bool show);
    TKWordVersion Version() const;
    QString VersionText() const;
    // Why the last operation that returned false failed (empty when it did not say).
    QString LastError() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};

// The office's product version ("7.4" …) and its first digit; 0 and empty when no office runs.
class TKOffice {
public:
    QString GetOOVersion();
    int GetMajorVersion();
};
int OOMajorVersion();

} // namespace office
