#pragma once
// An in-memory INI text: sections in square brackets with name=value lines, read
// and written in memory. Section and key names compare without regard to case.
// Typed reads and writes go through the virtual ReadString/WriteString, so a
// subclass that stores its text elsewhere sees every write.
// A section name, key name or value that a plain line cannot hold (line breaks and
// other control characters, blanks at either end, "=" or a leading ";" or "[" in a
// name, halves of surrogate pairs) is written quoted with "\uXXXX" and "\\" escapes,
// so every text written reads back equal; texts written without escapes read as before.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class MemIniFile {
public:
    MemIniFile();
    explicit MemIniFile(const QStringList& lines);
    virtual ~MemIniFile();
    MemIniFile(const MemIniFile&) = default;
    MemIniFile& operator=(const MemIniFile&) = default;

    virtual QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    virtual void WriteString(const QString& section, const QString& ident, const QString& value);
    // Decimal (or "0x"/"$" hexadecimal) text; Default when missing or not a number.
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
    void WriteInteger(const QString& section, const QString& ident, int value);
    // Stored as "1" and "0"; any non-zero integer reads as true.
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;
    void WriteBool(const QString& section, const QString& ident, bool value);
    // Either decimal separator is read; Default when missing or not a number.
    double ReadFloat(const QString& section, const QString& ident, double defaultValue) const;
    void WriteFloat(const QString& section, const QString& ident, double value);
    // "dd.MM.yyyy" for dates, with " hh:mm:ss" when the time is not midnight.
    QDate ReadDate(const QString& section, const QString& ident, const QDate& defaultValue) const;
    void WriteDate(const QString& section, const QString& ident, const QDate& value);
    QDateTime ReadDateTime(const QString& section, const QString& ident, const QDateTime& defaultValue) const;
    void WriteDateTime(const QString& section, const QString& ident, const QDateTime& value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    QStringList ReadSections() const;
    QStringList ReadSection(const QString& section) const;         // key names
    QStringList ReadSectionValues(const QString& section) const;   // name=value lines as written
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);
    void Clear();

    // The whole text as lines: "[section]", its lines, an empty line after each section.
    QStringList GetStrings() const;
    // Replaces the contents: blank lines, ";" comments and lines before the first
    // section are dropped; blanks around "=" are trimmed.
    void SetStrings(const QStringList& lines);
    // The lines joined with "\n" (and a last "\n"); any line break is read.
    QString Text() const;
    void SetText(const QString& text);

    // Writes the text to where the store keeps it; memory only here.
    virtual void UpdateFile();

private:
    struct Section {
        QString name;
        QStringList lines;
    };
    int sectionIndex(const QString& section) const;
    static int lineIndex(const QStringList& lines, const QString& ident);
    QList<Section> m_sections;
};

// The text forms the settings stores use for floats and date-times, and their
// tolerant parsers (false when the text is not one).
QString IniFloatText(double value);
bool IniParseFloat(const QString& text, double& value);
QString IniDateTimeText(const QDateTime& value);
bool IniParseDateTime(const QString& text, QDateTime& value);
