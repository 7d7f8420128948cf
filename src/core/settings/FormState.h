#pragma once
// The last values of a window's forms, queries, datasets and controls, kept between
// sessions in one INI section per window ("Останні значення>" + the window's name).
// Each component is kept under its object name; a form under its class name.
#include "platform/db/dbfwd.h"
#include <QString>
#include <QStringList>

class MemIniFile;
class QObject;
class QWidget;

namespace core {

QString FormStateSection(const QString& formName);

// What a component is kept as; Other is not kept.
enum class FormStateKind {
    Other,
    Form,        // a top-level window, an MDI sub-window or the form inside one
    DataSet,     // data::MemDataSet: every field of the current row
    Button,      // checkable button (speed button, check box, radio button): checked
    ButtonGroup, // QButtonGroup (radio group): index of the checked button
    Pages,       // QTabWidget, QStackedWidget (page control): current page index
    Memo,        // QPlainTextEdit, QTextEdit: plain text, line breaks as "///"
    Edit         // QLineEdit, QComboBox, date and spin boxes: their text
};
FormStateKind FormStateKindOf(const QObject* object);

// The form that holds widget: the first window, or widget of an MDI sub-window,
// from widget upwards; an MDI sub-window gives its widget. Null for no widget.
QWidget* FormOfWidget(QObject* widget);
// Closes a form, through its MDI sub-window when it has one.
void CloseForm(QWidget* form);

// Writes the form's position and size under its class name + ">Left", ">Top",
// ">Height", ">Width", and whether it is maximized under ">State".
void SaveFormGeometry(MemIniFile& ini, const QString& section, QWidget* form);
bool SavedFormMaximized(const MemIniFile& ini, const QString& section, QWidget* form);

// An open query: the text of its first field in the current row. Nothing for a closed
// or unnamed query.
void SaveQueryState(MemIniFile& ini, const QString& section, const db::Query& query);
// Locates the saved text in the first field of an open query; otherwise, with a
// paramList, appends "query name=saved text" (empty when nothing was saved).
void RestoreQueryState(const MemIniFile& ini, const QString& section, db::Query& query, QStringList* paramList);

// A dataset, button, group, page control, memo or edit box; other objects are passed over.
void SaveControlState(MemIniFile& ini, const QString& section, QObject* object);
// Missing values give each kind's default (unchecked, first page, first button, empty
// text); a value that no longer fits (an item or page gone, a number out of range, a
// text no date) leaves the control as it is. An open dataset gets a new row with every
// field that converts.
void RestoreControlState(const MemIniFile& ini, const QString& section, QObject* object);

} // namespace core
