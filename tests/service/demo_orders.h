#pragma once
// Orders of the demo world: a provider and a customer among the demo people with
// orders in several states, their sealed chats, a PDF proof of completion and a
// photo of a payment. Each of the two has an order device of their own that
// made and holds the orders' keys, gives them to every new device of either
// party before it pulls, and the provider answers a new text after a pause.
#include <QStringList>

namespace quel::service {

class LocalService;

struct DemoOrders {
    QString customer, provider; // user ids
    QStringList orders;         // order ids, oldest first
};

// `customer` and `provider` are demo users; the orders are made between them.
DemoOrders seedDemoOrders(LocalService &service, const QString &customer, const QString &provider);

} // namespace quel::service
