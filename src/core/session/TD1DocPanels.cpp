// The document header, goods-lines and master-documents panels of the framework, docked
// into editors through the session module.
#include "core/session/TD1.h"

#include "platform/Error.h"

#include <QWidget>

namespace {
struct DocPanelEmbedders {
    TD1::DocHeaderEmbedder header;
    TD1::GoodsGridEmbedder goods;
    TD1::MasterDocsEmbedder masters;
};

// One set of embedders serves the whole program; it is created empty on first use and filled by
// SetDocPanelEmbedders.
DocPanelEmbedders& docPanelEmbedders()
{
    static DocPanelEmbedders embedders;
    return embedders;
}

// A panel with a host is shown at once; one made without a host is hidden, since a parentless
// QWidget would otherwise open as its own window. A null panel is passed through.
QWidget* shownWhenHosted(QWidget* panel, QWidget* host)
{
    if (panel) panel->setVisible(host != nullptr);
    return panel;
}

// Marked noreturn because the Embed methods call the embedder right after their test, and calling
// an empty std::function would throw bad_function_call instead of this message.
[[noreturn]] void panelMissing(const QString& name)
{
    throw ProgramError(QStringLiteral("Помилка програми. Панель \"%1\" не підключена!").arg(name));
}
} // namespace

void TD1::SetDocPanelEmbedders(DocHeaderEmbedder header, GoodsGridEmbedder goods, MasterDocsEmbedder masters)
{
    // All three are replaced together, so an embedder passed empty disconnects its panel even if
    // it was set before.
    docPanelEmbedders() = {std::move(header), std::move(goods), std::move(masters)};
}

QWidget* TD1::EmbedDocHeader(QWidget* host, const DocHeaderBinding& binding)
{
    const auto& e = docPanelEmbedders();
    if (!e.header) panelMissing(QStringLiteral("Шапка документу"));
    return shownWhenHosted(e.header(host, binding), host);
}

QWidget* TD1::EmbedGoodsGrid(QWidget* host, const GoodsGridBinding& binding)
{
    const auto& e = docPanelEmbedders();
    if (!e.goods) panelMissing(QStringLiteral("ТОВАРИ"));
    return shownWhenHosted(e.goods(host, binding), host);
}

QWidget* TD1::EmbedMasterDocs(QWidget* host, const QString& table, data::MemDataSet* links,
                              const core::SettingsList& settings)
{
    // Only the embedder needed here is tested, so this panel works even when the other two are not
    // connected.
    const auto& e = docPanelEmbedders();
    if (!e.masters) panelMissing(QStringLiteral("Головний документ"));
    return shownWhenHosted(e.masters(host, table, links, settings), host);
}
