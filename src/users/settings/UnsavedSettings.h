#pragma once
// What a settings window shows against what it last loaded or wrote. Each value belongs to
// a page, and each page has the save of its "Записати"; closing the window with a value
// changed asks whether to write, as the editors do.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace users {

// The state of an input control as a text: a check or radio button its mark, a box its
// item and text, an edit or memo its text, a group of radio buttons the one checked, a
// colour box its colour. Two equal texts mean the control shows the same value.
QString ControlState(const QWidget* control);

class UnsavedSettings {
public:
    using State = std::function<QString()>;

    // A page and the save of its "Записати"; true when everything was written.
    void AddPage(const QString& page, std::function<bool()> save);
    // A value of a page, read by state; a name a page gives twice keeps the first.
    void AddValue(const QString& page, const QString& name, State state);
    void AddControl(const QString& page, QWidget* control);

    // What every value, the values of one page, or one value shows now is what is stored.
    void MarkSaved();
    void MarkPageSaved(const QString& page);
    void MarkValueSaved(const QString& name);

    QStringList ChangedPages() const;
    bool Changed() const { return !ChangedPages().isEmpty(); }

    // Asked on closing: without changes true at once; otherwise "Були внесені зміни !
    // Записати?": Yes writes every changed page (true only when each was written), No
    // true, Cancel false. Nothing is asked while the values are not yet loaded.
    bool MayClose();

private:
    struct Value {
        QString page;
        QString name;
        State state;
        QString saved;
    };
    QList<Value> m_values;
    QStringList m_pages;
    QHash<QString, std::function<bool()>> m_saves;
    bool m_loaded = false;
};

} // namespace users
