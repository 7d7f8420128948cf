#pragma once
namespace purchase {
// Puts the purchase, cash and bank document windows into the framework's list and editor
// registries.
void RegisterPurchaseDocuments();
} // namespace purchase
