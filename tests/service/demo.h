#pragma once
// A living demo world for trying the app: a dozen people, most with pictures, and
// for the first demo account a list of chats with groups, unread counts, a muted
// chat, a pinned chat and a folder.
#include <QStringList>

namespace quel::service {

class LocalService;

struct Demo {
    QStringList accounts; // e-mail addresses of the accounts one can sign in to
    QStringList users;    // user ids, the first one the main demo account
    QStringList chats;    // the main account's chat ids
};

Demo seedDemo(LocalService &service);

} // namespace quel::service
