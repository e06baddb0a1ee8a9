#pragma once
// The demo world's sites: for each demo account the maker's own box site with 300
// notes of every kind (asking to connect), a maker-hosted site with a chat that
// answers, a muted one, another that asks to connect, and a site of another host
// (never listed).
#include <QString>
#include <QStringList>

namespace quel::service {

class LocalService;

struct DemoSites {
    QString box;      // the maker's own site: no chat, 300 notes, asks to connect
    QString shop;     // maker-hosted, with chat
    QString sweets;   // maker-hosted, with chat, muted
    QString clinic;   // maker-hosted, asks to connect
    QString outside;  // on another host
};

// `makerSite`: the maker's website address the app is given (its host decides
// which sites are maker-hosted).
DemoSites seedSitesDemo(LocalService &service, const QStringList &userIds, const QString &makerSite);

// The note a site of the demo sends, cycling through every kind of note there is.
struct DemoNote {
    QString title;
    QString body;
    QString url;
};
DemoNote demoNote(int i);

} // namespace quel::service
