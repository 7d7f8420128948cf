#pragma once
// The composite order's windows as the goods list and the goods-lines panel of the
// contract and invoice editors reach them.
namespace directories {
void RegisterOrders();
} // namespace directories
