#pragma once
// Small free routines used throughout the program: check digits, text quoting and
// cutting, tolerant number conversions, a key filter, wildcard matching and folders.
#include <QChar>
#include <QString>
#include <QTime>

namespace core {

// Folder codes of GetSpecialFolder besides the shell's (CSIDL) codes.
inline constexpr int sfProgramTemp = -1; // system temporary folder + "DIR_Uriv-<uid>/<pid>", the user's alone
inline constexpr int sfSystemTemp = -2;  // system temporary folder
inline constexpr int CSIDL_DESKTOP = 0;
inline constexpr int CSIDL_PERSONAL = 5;
inline constexpr int CSIDL_APPDATA = 26;
inline constexpr int CSIDL_LOCAL_APPDATA = 28;
inline constexpr int CSIDL_COMMON_APPDATA = 35;
inline constexpr int CSIDL_PROGRAM_FILES = 38;

// Check digit of an account at a bank (MFO) by the national bank's rule. Accounts of 5
// characters or fewer pass; any character that is not a digit fails. An account that
// begins with a country code is an IBAN: it passes when it is a Ukrainian one with right
// check digits whose MFO is the given one.
bool CheckBankAccount(const QString& mfo, const QString& account);
// Whether the account is written as an IBAN: it begins with two Latin letters (a country).
bool IsIbanAccount(const QString& account);
// The check digits of an IBAN of any country (ISO 13616: the first four characters moved to
// the end, letters as 10 to 35, the number's remainder by 97 is 1); blanks of its printed
// form allowed. False for a text that is no IBAN of letters and digits.
bool IbanCheckDigitsRight(const QString& account);
// Check digit of a firm code (EDRPOU). Codes whose length is not 8 pass unchecked; eight
// characters that are not all digits fail.
bool CheckEdrpouCode(const QString& code);

// The text as an SQL string literal: in single quotes, inner single quotes doubled.
QString QuoteStr(const QString& text);
// Every occurrence of oldText in source replaced by newText, left to right, without
// overlaps. Without caseSensitive only Latin A-Z and a-z are taken as equal; every other
// character (Cyrillic too) must match exactly. A null character in source never matches.
// An empty oldText leaves the source unchanged.
QString ReplaceAll(const QString& oldText, const QString& newText, const QString& source,
                   bool caseSensitive);
// ReplaceAll without case sensitivity, in place.
void ReplaceInPlace(QString& text, const QString& oldText, const QString& newText);
// Returns `count` characters from `start` (from 1) and deletes them from text. A start
// below 1 copies from the first character but deletes nothing.
QString CutStr(QString& text, int start, int count);
// The text without every leading (trailing) repetition of part.
QString TrimLeftStr(const QString& text, const QString& part);
QString TrimRightStr(const QString& text, const QString& part);
// The number in the text (system decimal separator, surrounding blanks allowed); 0 when
// the text is empty, blank or not a number.
double StrToFloatSafe(const QString& text);
int StrToIntSafe(const QString& text);
// Key filter of a number field: the key itself when it is a digit, backspace, or the
// system decimal separator while the text holds none; else QChar() (key swallowed).
QChar FilterNumericKey(const QString& text, QChar key);
// Whether value minus its truncated integer part is above 0 (false for negative values).
bool HasFraction(double value);
int BoolToInt(bool value);
// The database form of a flag: -1 or 0.
int BoolToDb(bool value);
// The current local time with seconds and milliseconds 0.
QTime CurrentTimeHM();
// Whether Shift is held; false without a GUI application.
bool IsShiftDown();
// Whether the whole text matches the pattern: "*" one or more characters and "?" exactly
// one, neither of them a "."; every other character exactly (case-sensitive).
bool MatchWildcard(const QString& pattern, const QString& text);

// A folder path ending with "/": sfProgramTemp and sfSystemTemp (both created when
// missing), or a CSIDL code (not created). An unknown code gives an empty text.
// sfProgramTemp is a folder of this user's alone (mode 0700); when another user holds its
// name, one under the user's cache folder stands in; a VedError when neither can be had.
QString GetSpecialFolder(int code);
// The folder a file dialog over the user's own files opens in: the desktop (as the desktop's
// settings name it) when it exists, else the documents folder, else the home folder; never
// the folder the program was started in. Ends with "/".
QString UserFilesFolder();
// Deletes the folder with its contents; a missing folder (or an empty path) gives true.
bool DeleteFolder(const QString& path);
// There is no list of allowed programs to write here: does nothing, returns true.
bool AddFirewallException();

} // namespace core
