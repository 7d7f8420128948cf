#pragma once
namespace sales {
// Puts the sales document windows into the framework's list, editor and template
// registries.
void RegisterSalesDocuments();
} // namespace sales
