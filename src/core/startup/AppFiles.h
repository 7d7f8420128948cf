#pragma once
// The program folder and the files beside the program: the application's help file, shared
// by the main window and the help operations of the shared data module, and the maker's
// addresses of this installation.
#include <QString>

class QAbstractButton;
class QAction;

namespace core {

// The folder of the running program, ending with "/".
QString programFolder();
// Tests point the program folder elsewhere; an empty text restores the real one.
void setProgramFolder(const QString& folder);

// The application's help file name (empty: none set).
QString applicationHelpFile();
void setApplicationHelpFile(const QString& fileName);

// Opens the help file at a topic (an empty topic: its contents). False when there is
// no help file or it cannot be opened; the desktop's viewer cannot be asked for a
// single topic, so a topic opens the whole file.
bool applicationHelpJump(const QString& topic);

// True when a help file is named and is there to be opened.
bool applicationHelpAvailable();
// Why help cannot be opened, in the words its disabled controls show.
QString applicationHelpMissingText();
// A help control is enabled exactly when help is available; while it is not, its tool
// tip and status tip say why (the control's own tip comes back once help is there).
void updateHelpControl(QAction* action);
void updateHelpControl(QAbstractButton* button);

// The maker's forum page and support mail address are the installation's to set, in the
// file "contacts.ini" beside the program:
//   [Maker]
//   Forum=https://forum.example.org/vedarii
//   Mail=support@example.org
// A value that is missing or not an address of its kind counts as not set; the actions
// that need it are then disabled and say why (the texts below).
struct MakerAddresses {
    QString forumUrl;     // an http(s) page, or empty
    QString supportMail;  // a mail address, or empty
    QString forumMissing; // why forumUrl is empty (empty when it is set)
    QString mailMissing;  // why supportMail is empty (empty when it is set)
};
QString makerAddressesFile();
// The addresses as the file gave them when first asked for (the program asks at its start);
// setProgramFolder makes the next call read them again.
const MakerAddresses& makerAddresses();
// Reads the file again.
void reloadMakerAddresses();

} // namespace core
