#pragma once
// Small things the directory windows share beyond the list and editor shape.
#include "directories/common/DataSetEdit.h"
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class TDBEdit;
class TClientDS;
class TDocListGridForm;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace db { class Query; }

namespace directories {

// The folder dialog, shown modally through core::execModal (tests answer it there): true
// with the chosen folder, ending with "/", in folder.
bool ChooseFolder(QWidget* parent, const QString& caption, const QString& startFolder, QString& folder);

// A list's presets into a new or copied record: every open dataset of the session that
// has at least one of the named fields gets them (a new row when it is empty); datasets
// with none of them are left alone, so no blank detail row appears.
void ApplyPresets(TClientDS& session, const QStringList& names, const QStringList& values);

// The texts of a column over the selected rows of a panel's grid, the current row first.
QStringList SelectedTexts(const TDocListGridForm& panel, const QString& column);

// The numbering rows of a master record ("MY_FIRM", "JUR_FIRM") in the numbering window,
// shown modally.
void OpenDocNumbering(const QString& masterTable, int masterKey, const core::SettingsList& settings);

// A firm's registration code in the EDRPOU field: 8 digits (a legal entity) or 10 digits
// (the registration number of a natural person, which a sole trader gives there). An
// empty code passes; whether one is required is each editor's own check.
bool IsFirmCodeForm(const QString& code);
// False, after the error "Невірний код ЄДРПОУ!" and with the focus back on control, when
// the code is not of that form. The text stays as typed.
bool CheckFirmCodeForm(const QString& code, QWidget* control);

// The counterparty card's check of a registration code, for every window where one is
// typed: its form always (CheckFirmCodeForm); its check digit while "Настройки: перевірка
// коду" is on, a wrong one refused with "Невірний код ЄДРПОУ!" under "Настройки: забороняти
// невірні коди", else questioned. True when the code may stay (also when the user chose to
// keep it: kept, when given, remembers it so it is not asked about again); false after the
// message, with the focus on control.
bool FirmCodeAccepted(const QString& code, const core::SettingsList& settings, QWidget* control,
                      QString* kept = nullptr);

// Whether bank accounts are checked against their MFO: while "Настройки: перевіряти
// рахунки" is on.
bool AccountCheckOn(const core::SettingsList& settings);
// The account card's check of an account (an IBAN or an old account) against its MFO while
// AccountCheckOn: a wrong one is refused (WrongAccountRefusal) under "Настройки: забороняти
// невірні рахунки", else questioned ("Ви ввели невірний розрахунковий рахунок (або МФО)! …").
// True when the account may stay (right, the check off, or kept by the user where that is
// allowed: kept then remembers it); false when it is refused or the user goes back to mend
// it, the focus on control.
bool AccountAccepted(const QString& mfo, const QString& account, const core::SettingsList& settings, QWidget* control,
                     QString* kept = nullptr);
// The refusal of a wrong account, naming it and its MFO.
QString WrongAccountRefusal(const QString& mfo, const QString& account);

// For a user who may not read the bank directory, an account's MFO and bank fields say
// that the MFO names no bank for him and that he writes the bank's name himself.
void ExplainBankLookup(QWidget* mfoEdit, QWidget* bankEdit);

// The bank chosen in the bank picker (starting on the bank of the row's MFO) into the
// account row's bank name and MFO columns.
void SelectBankInto(data::MemDataSet& accounts, const core::SettingsList& settings, const QString& mfoColumn,
                    const QString& bankColumn);
// Before an account row is kept: its short name defaults to the account, each empty
// required control is focused, checkAccount asks about the account, and an empty required
// field is refused with the message; true when the row may be kept.
bool AccountRowComplete(data::MemDataSet& accounts, const QString& nameColumn, const QString& accountColumn,
                        const QList<TDBEdit*>& required, const std::function<bool()>& checkAccount);

// Reopens one of TD1's lookup queries ("MyFirmDS", "JurFirmDS"), keeping its row.
void RefreshLookup(const QString& dataSourceName);

// The group chosen in the group picker as a new row of a record's groups (its names looked
// up), linked under masterTable; a group the record has already is refused with the message.
void AddChosenGroup(data::MemDataSet& groups, int chosen, const QString& masterTable);

} // namespace directories
