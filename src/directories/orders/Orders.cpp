#include "directories/orders/Orders.h"

#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "directories/goods/ListTovarForm.h"
#include "directories/orders/TovarZakazForm.h"
#include "framework/panels/TovarGridForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"

#include <QApplication>
#include <QPointer>

namespace {

// One order window at a time for the goods lines of a document, freed with the line that
// holds the order or with the panel.
QPointer<TTovarZakazForm>& documentOrderForm()
{
    static QPointer<TTovarZakazForm> form;
    return form;
}

// The order of a goods item opened from the goods list, freed after its save.
QPointer<TTovarZakazForm>& goodsListOrderForm()
{
    static QPointer<TTovarZakazForm> form;
    return form;
}

TTovarZakazForm* openDocumentOrder(const TTovarGridForm::OrderContext& o)
{
    QPointer<TTovarZakazForm>& form = documentOrderForm();
    // A window left by another document's panel is not this line's order.
    if (form && form->DocumentLines() != o.goods) delete form.data();
    if (form) {
        form->SetContext(o.myFirmKey, o.document.currency, o.document.date, o.document.rate);
        return form;
    }
    auto* created = new TTovarZakazForm(QApplication::activeWindow());
    try {
        created->OpenOrder(o.header, o.goods, o.document.date, o.myFirmKey, o.document.rate, o.document.currency,
                           o.vatRate, o.taxRate, false, o.orderKey, o.settings ? *o.settings : core::SettingsList());
    } catch (...) {
        delete created;
        throw;
    }
    form = created;
    return created;
}

} // namespace

namespace directories {

void RegisterOrders()
{
    TTovarGridForm::OrderEditor document;
    document.edit = [](const TTovarGridForm::OrderContext& o) {
        TTovarZakazForm* form = openDocumentOrder(o);
        // A new order starts from a ready-made one, and is shown only when one was chosen.
        if (o.orderKey == 0 && form->IsOrderEmpty() && !form->OpenTovarOrder()) return;
        form->ShowOrder();
    };
    document.load = [](const TTovarGridForm::OrderContext& o) {
        if (!documentOrderForm()) openDocumentOrder(o);
    };
    document.store = [](int lineKey) {
        TTovarZakazForm* form = documentOrderForm();
        if (!form || lineKey == 0) return;
        if (!form->SaveOrderForLine(lineKey)) throw AbortError();
    };
    document.release = [] { delete documentOrderForm().data(); };
    TTovarGridForm::SetOrderEditor(std::move(document));

    TListTovarForm::OrderEditor goods;
    goods.show = [](int orderKey, const core::SettingsList& settings) {
        delete goodsListOrderForm().data();
        auto* form = new TTovarZakazForm(QApplication::activeWindow());
        goodsListOrderForm() = form;
        form->OpenOrder(nullptr, nullptr, QDate::currentDate(), settings.value(QStringLiteral("M_KEY_ID")).toInt(), 1,
                        QString(), 0, 0, true, orderKey, settings);
        if (form->ShowOrder() == QDialog::Accepted) return true;
        delete form;
        return false;
    };
    goods.save = [](const QString& masterTable, int masterKey) {
        QPointer<TTovarZakazForm> form = goodsListOrderForm();
        goodsListOrderForm() = nullptr;
        if (!form) return;
        // Freed once the write is over, whichever way it ends.
        form->deleteLater();
        if (!form->SaveOrder(masterTable, masterKey)) throw AbortError();
    };
    TListTovarForm::SetOrderEditor(std::move(goods));
}

} // namespace directories
