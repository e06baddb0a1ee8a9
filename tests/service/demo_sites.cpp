/*
 * Fills the local service with five demo sites, links each given account to them and writes dated
 * notes and chat texts into all but the clinic's link. The sites are made once and shared by the
 * accounts, while links and notes are made per account. The sites must be added first, because the
 * later calls need the ids that addSite returns. At the end a handler is installed that answers
 * texts sent to three of the sites after a short delay, so the demo keeps reacting once the
 * seeding has returned.
 */
#include "service/demo_sites.h"

#include "service/local_service.h"
#include "service/sites_feed_video.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

namespace quel::service {

namespace {

constexpr qint64 kMinute = 60 * 1000;

} // namespace

// The remainder picks the kind, so i and i + 15 give the same kind, while the number in the texts
// follows i itself: i = 5 links to /docs/2205 and i = 20 to /docs/2220. The url comes in three
// shapes: empty, a path such as /inbox, and a full address in the default case, which takes
// remainder 14.
DemoNote demoNote(int i) {
    const QString n = QString::number(2200 + i);
    switch (i % 15) {
    case 0: return {QStringLiteral("Voice message from Kabir"), QStringLiteral("Kabir: 🎤 0:42"), QString()};
    case 1: return {QStringLiteral("Message from Priya"), QStringLiteral("Can you share the quote for the tiles?"), QStringLiteral("/inbox")};
    case 2: return {QStringLiteral("New message"), QStringLiteral("Ravi sent a message on your site."), QString()};
    case 3: return {QStringLiteral("Inbox"), QStringLiteral("Meera: 🎤 1:05"), QString()};
    case 4: return {QStringLiteral("Chat"), QStringLiteral("Arjun: “Is the shop open on Sunday?”"), QString()};
    case 5:
        return {QStringLiteral("Document scanned"),
                QStringLiteral("Your GST certificate is in: /api/web-services/12/response-file/0123456789abcdef01/gst.pdf"),
                QStringLiteral("/docs/") + n};
    case 6: return {QStringLiteral("Payment received"), QStringLiteral("₹1,499 paid by UPI for order ") + n + QLatin1Char('.'), QString()};
    case 7: return {QStringLiteral("New lead"), QStringLiteral("Neha from Kochi wants a price for 40 sq ft of tiles."), QStringLiteral("/leads")};
    case 8: return {QStringLiteral("Rar Uri"), QStringLiteral("Vikram's balance is due on Friday."), QString()};
    case 9:
        return {QStringLiteral("Order accepted"), QStringLiteral("Anita accepted order ") + n + QStringLiteral(" for a kitchen fitting."),
                QStringLiteral("/orders/") + n};
    case 10: return {QStringLiteral("Service published"), QStringLiteral("Your service “AC repair” is live on your site."), QString()};
    case 11: return {QStringLiteral("Team update"), QStringLiteral("Dev joined your CRM."), QString()};
    case 12:
        return {QStringLiteral("Google Drive"),
                QStringLiteral("Backup copied to Google Drive: https://drive.example.com/d/abc/Backup%20June%202025.zip?dl=1"),
                QString()};
    case 13:
        return {QStringLiteral("Photo added"),
                QStringLiteral("0123456789abcdef0-kitchen.jpg is now in your gallery: /api/cv/media/0123456789abcdef0-kitchen.jpg"),
                QString()};
    default:
        return {QStringLiteral("Welcome"), QStringLiteral("Your Brovenhal account is linked. Help: https://brovenhal.example/help"),
                QStringLiteral("https://brovenhal.example/help")};
    }
}

DemoSites seedSitesDemo(LocalService &service, const QStringList &userIds, const QString &makerSite) {
    SitesFeedVideo &s = service.sitesFeedVideo();
    // The site paths below bring their own slash, so trailing ones are cut from the base: an
    // address ending in two slashes loses both, and the shop's address then ends in a single
    // /dhelan.
    QString maker = makerSite.trimmed();
    while (maker.endsWith(QLatin1Char('/'))) maker.chop(1);
    DemoSites sites;
    sites.box = s.addSite(QStringLiteral("brovenhal"), QStringLiteral("Brovenhal"), maker, false);
    sites.shop = s.addSite(QStringLiteral("dhelan"), QStringLiteral("Dhelan Mobile"), maker + QStringLiteral("/dhelan"), true);
    sites.sweets = s.addSite(QStringLiteral("sharmasweets"), QStringLiteral("Sharma Sweets"), maker + QStringLiteral("/sharmasweets"), true);
    sites.clinic = s.addSite(QStringLiteral("cityclinic"), QStringLiteral("City Clinic"), maker + QStringLiteral("/cityclinic"), true);
    sites.outside = s.addSite(QStringLiteral("kirantiles"), QStringLiteral("Kiran Tiles"), QStringLiteral("https://kirantiles.example"), true);

    // The clock is read once for the whole seeding, so all ages count back from one moment and
    // every account gets the same times.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const QString &u : userIds) {
        // The maker's own site asks first: the chat list's Brovenhal tab leads to the list.
        s.linkSite(u, sites.box, QStringLiteral("asked"));
        s.linkSite(u, sites.shop);
        s.linkSite(u, sites.sweets);
        s.linkSite(u, sites.clinic, QStringLiteral("asked"));
        s.linkSite(u, sites.outside);

        // The box site: 300 notes over the last twelve days, every kind of note.
        for (int i = 0; i < 300; ++i) {
            const DemoNote note = demoNote(i);
            // Notes go in oldest first, 57 minutes apart: i = 0 lies 300 * 57 = 17100 minutes
            // back, just under twelve days, and i = 299 lies 57 minutes back, so none is dated in
            // the future. With fifteen kinds, each kind comes twenty times.
            s.siteNote(u, sites.box, note.title, note.body, note.url, QStringLiteral("note"), now - qint64(300 - i) * 57 * kMinute);
        }
        s.setSiteLink(u, sites.box, false, 120);

        // A shop that chats.
        s.siteNote(u, sites.shop, QStringLiteral("Order ready"), QStringLiteral("Your phone repair is done. Pick it up any time."),
                   QStringLiteral("/orders/5512"), QStringLiteral("note"), now - 30 * 60 * kMinute);
        // Chat texts have an empty title and a direction seen from the account: "in" is the site's
        // text, "out" is the person's own. The ages in this block fall from 30 hours to 35
        // minutes, so the calls run in time order.
        s.siteNote(u, sites.shop, QString(), QStringLiteral("Hi! The screen guard you asked about is in stock now."), QString(),
                   QStringLiteral("in"), now - 26 * 60 * kMinute);
        s.siteNote(u, sites.shop, QString(), QStringLiteral("Great, I will come by at 6."), QString(), QStringLiteral("out"),
                   now - 25 * 60 * kMinute);
        s.siteNote(u, sites.shop, QString(), QStringLiteral("See you then 👍"), QString(), QStringLiteral("in"), now - 24 * 60 * kMinute);
        s.siteNote(u, sites.shop, QString(),
                   QStringLiteral("We also have three kinds of screen guard for your phone: plain glass at ₹199, matte at ₹249 "
                                  "and privacy glass at ₹399. Each is fitted free while you wait, in about ten minutes."),
                   QString(), QStringLiteral("in"), now - 23 * 60 * kMinute);
        s.siteNote(u, sites.shop, QStringLiteral("Payment received"), QStringLiteral("₹799 paid by UPI. Thank you!"), QString(),
                   QStringLiteral("note"), now - 40 * kMinute);
        s.siteNote(u, sites.shop, QString(), QStringLiteral("Your bill is ready:\nhttps://dhelan.example/bills/Bill%205512.pdf"), QString(),
                   QStringLiteral("in"), now - 35 * kMinute);
        s.setSiteLink(u, sites.shop, false, 2);

        // A muted shop.
        s.siteNote(u, sites.sweets, QStringLiteral("Diwali offer"), QStringLiteral("Kaju katli at ₹899 a kilo this week."), QString(),
                   QStringLiteral("note"), now - 3 * 60 * kMinute);
        s.siteNote(u, sites.sweets, QStringLiteral("Order packed"), QStringLiteral("Your box of 24 ladoos is packed."), QString(),
                   QStringLiteral("note"), now - 90 * kMinute);
        s.setSiteLink(u, sites.sweets, true, 5);

        s.siteNote(u, sites.outside, QStringLiteral("New designs"), QStringLiteral("See our new floor tiles."), QString(),
                   QStringLiteral("note"), now - 5 * 60 * kMinute);
    }

    // The chat sites answer a little after each message.
    const QStringList answering{sites.shop, sites.sweets, sites.outside};
    // The handler can outlive this call and its timers can outlive the service, so both hold a
    // guarded pointer that turns null when the service is destroyed, not a plain reference.
    QPointer<LocalService> owner(&service);
    // Assigning replaces any handler set before. The list of answering sites is copied into it
    // because the local ids end with this function; texts to the box site and the clinic get no
    // answer.
    s.onSiteMessage = [owner, answering](const QString &userId, const QString &siteId, const QString &text) {
        if (!answering.contains(siteId)) return;
        // The service is also the timer's context object, so a pending answer is dropped when the
        // service goes away within the 1.2 seconds.
        QTimer::singleShot(1200, owner.data(), [owner, userId, siteId, text] {
            if (!owner) return;
            // A question mark anywhere in the text chooses the first reply, so "Open today?
            // Thanks" counts as a question.
            const QString reply = text.contains(QLatin1Char('?')) ? QStringLiteral("Good question! We will check and tell you shortly.")
                                                                  : QStringLiteral("Thanks for your message! We usually answer within the hour.");
            owner->sitesFeedVideo().siteNote(userId, siteId, QString(), reply, QString(), QStringLiteral("in"));
        });
    };
    return sites;
}

} // namespace quel::service
