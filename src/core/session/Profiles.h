#pragma once
// The computer's database profiles: the profile file (a data packet with its backup
// copy) in the folder shared by the computer's users.
#include <QList>
#include <QString>
#include <QStringList>

namespace data {
class MemDataSet;
struct FieldDef;
}

namespace core {

// The folder of the profile file and the database manager's files, ending with "/".
QString ProfileFolder();
QString ProfileFile();        // "dir_uriv_db.xml"
QString ProfileBackupFile();  // "dir_uriv_db_backup.xml"

QList<data::FieldDef> ProfileFieldDefs();

// Reads the profile file into the dataset, restoring it from the backup copy when it is
// damaged; a file that cannot be read either way is set aside and an empty list begins.
void LoadProfiles(data::MemDataSet& profiles);
// Reads the profile file as it is: no restore from the backup copy, no copy made, no
// message. False when there is no file or it cannot be read.
bool ReadProfilesAsTheyAre(data::MemDataSet& profiles);
// Writes the profiles (an empty list too, so a deleted last profile stays deleted);
// failures are reported to the user. Returns whether the file was written.
bool SaveProfiles(data::MemDataSet& profiles);

// A server's password changed by its manager: the profiles of this computer that reached
// it with login and the old password (their settings text too) get the new one, so that
// they still connect. Returns how many did.
int ReplaceServerPasswordInProfiles(const QString& login, const QString& oldPassword, const QString& newPassword);
// This computer's server moved from one port to another (its manager's setting, taken at the
// server's restart): the profiles of this computer that reached it on the old port (their
// settings text too) get the new one, so that they still connect. Returns how many did.
int ReplaceServerPortInProfiles(int oldPort, int newPort);
// Whether a profile's server name names this computer (its name, a loopback name or address,
// an address of its own).
bool IsThisComputer(const QString& host);

// The embedded server is used when the installation beside the program says so.
bool IsEmbeddedServer();
// "DIR_URIV5", "DIR_URIV5_DEMO", "DB0" … "DB10".
QStringList ListDatabaseAliases();

// The default server credentials of a new profile.
QString DefaultServerLogin();
QString DefaultServerPassword();
constexpr int kDefaultServerPort = 3055;

} // namespace core
