#pragma once
// A living demo world for trying the app: a dozen people, most with pictures, and
// for the first demo account a list of chats with groups, unread counts, a muted
// chat, a pinned chat and a folder. Every person has a device of their own that
// seals their texts and gives a newly signed-in device the chats' keys.
#include <QStringList>

namespace quel::service {

class LocalService;
class DemoPeers;

struct Demo {
    QStringList accounts; // e-mail addresses of the accounts one can sign in to
    QStringList users;    // user ids, the first one the main demo account
    QStringList chats;    // the main account's chat ids
    DemoPeers *peers = nullptr; // the people's own devices, owned by the service
};

Demo seedDemo(LocalService &service);

} // namespace quel::service
