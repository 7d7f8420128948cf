#pragma once
// The payment-reminder windows in the framework's list registry.
namespace exchange {
void RegisterPaymentReminders();
void UnregisterPaymentReminders();
} // namespace exchange
