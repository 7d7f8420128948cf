// The files panel of the framework, docked into editors through the session module.
#include "core/session/TD1.h"

#include "platform/Error.h"

#include <QWidget>

namespace {
// Keeps one callback for the whole program that builds the files panel, and passes embedding
// requests on to it. SetFileGridEmbedder has to run before EmbedFileGrid, which throws
// ProgramError while the callback is empty.
TD1::FileGridEmbedder& fileGridEmbedderHook()
{
    static TD1::FileGridEmbedder embedder;
    return embedder;
}
} // namespace

void TD1::SetFileGridEmbedder(FileGridEmbedder embedder) { fileGridEmbedderHook() = std::move(embedder); }

QWidget* TD1::EmbedFileGrid(QWidget* host, data::MemDataSet* dataSet, const QString& keyField,
                            const QString& contentField, const QString& fileNameField, const QString& sizeField,
                            const QString& notesField, const core::SettingsList& settings)
{
    const FileGridEmbedder& embedder = fileGridEmbedderHook();
    if (!embedder) throw ProgramError(QStringLiteral("Помилка програми. Панель файлів не підключена!"));
    QWidget* panel = embedder(host, dataSet, keyField, contentField, fileNameField, sizeField, notesField, settings);
    // Without a host the panel is kept hidden; a null panel goes back to the caller, who has to
    // expect it.
    if (panel) panel->setVisible(host != nullptr);
    return panel;
}
