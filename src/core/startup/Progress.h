#pragma once
// The main window's progress bar and the start-up status text. Without a main window
// (and, for the status, without a splash) they do nothing.
#include <QString>

namespace core {

void ProgressStart(int maximum, int minimum = 0, int step = 1);
void ProgressStop();
void ProgressStep(int amount = 1);
// Sets the position to value, or to the maximum minus value when fromEnd is set.
void ProgressSet(int value, bool fromEnd = false);
// Into the splash while it exists, else into panel 1 of the main window's status bar.
void ShowStartupStatus(const QString& text);

} // namespace core
