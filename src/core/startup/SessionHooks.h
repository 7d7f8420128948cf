#pragma once
// What the main window asks of the database session. The session fills these when it
// is created; an empty hook does nothing.
#include <QString>
#include <exception>
#include <functional>

struct SessionHooks {
    // "База даних: вибір бази": returns the stored choice (true when missing) and stores
    // true, so that the profile dialog is shown.
    std::function<bool()> forceProfileChoice;
    // Puts the value returned by forceProfileChoice back.
    std::function<void(bool)> restoreProfileChoice;
    std::function<void()> saveLastValues;   // TD1.SaveLastValues
    std::function<void()> closeDatabase;    // TD1.CloseDatabase
    std::function<void()> selectDatabaseProfile; // TD1.SelectDatabaseProfile, dialog shown
    std::function<void()> loadDatabase;     // TD1.LoadDatabase of the current profile
    std::function<void()> runDatabaseManager; // RunServiceTool with mode 1
    // The session's profiles read again from the profile file, which the manager may have
    // changed (a new password of this computer's server).
    std::function<void()> reloadProfiles;
    // The text the next login dialog shows to say why it is asked.
    std::function<void(const QString&)> explainNextLogin;
    // Whether "Менеджер баз" can run: its window is there, and the embedded server is used
    // or the manager program exists.
    std::function<bool()> databaseManagerAvailable;
    // Why it cannot: the action's tool tip while it is disabled.
    std::function<QString()> databaseManagerMissing;
    // TD1.CheckConnection after a database error: ends the program when the connection is lost.
    std::function<void()> checkConnection;
    // What the user is told of a failure: the session names the server it cannot reach;
    // empty for the failure's own text.
    std::function<QString(const std::exception&)> describeError;
    // Whether the logged-in user wants the minimised window in the notification area
    // ("Інтерфейс: мінімізація в трей").
    std::function<bool()> minimizeToTray;
};
