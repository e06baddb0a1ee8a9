/*
 * Fills a local service with a small world to look at: twelve users, three groups, nine direct
 * chats with the first user, that user's chat settings and some orders. Users come first because
 * chats, messages and settings are built from their ids, and the peers object must exist before
 * any text is seeded, as it writes each text for its sender. System lines and calls go straight to
 * the message store instead. The returned Demo keeps the ids in creation order, together with the
 * peers object.
 */
#include "service/demo.h"

#include "service/accounts.h"
#include "service/chats.h"
#include "service/demo_orders.h"
#include "service/demo_peers.h"
#include "service/local_service.h"
#include "service/messages.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace quel::service {

namespace {

// A small portrait: a soft two-colour background and a head and shoulders.
QByteArray portrait(QRgb a, QRgb b, QRgb skin) {
    // A new QImage holds undefined pixels; the gradient below covers the whole square, so none of
    // them show.
    QImage img(160, 160, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 160, 160);
    bg.setColorAt(0, QColor::fromRgb(a));
    bg.setColorAt(1, QColor::fromRgb(b));
    p.fillRect(img.rect(), bg);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(skin).darker(135));
    // The shoulders reach down to y 194 and are cut off by the 160-pixel edge, which leaves the
    // upper arc of the ellipse.
    p.drawEllipse(QRectF(30, 104, 100, 90));
    p.setBrush(QColor::fromRgb(skin));
    p.drawEllipse(QRectF(52, 34, 56, 62));
    // The painter has to let go of the image before it is encoded; left alone, it would stay
    // active until the function returns.
    p.end();
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, "jpeg");
    w.setQuality(85);
    w.write(img);
    return out;
}

// A group picture: three coloured discs on a light ground.
QByteArray groupPicture(QRgb a, QRgb b, QRgb c) {
    QImage img(160, 160, QImage::Format_RGB32);
    img.fill(QColor::fromRgb(0xFFEFF7F4));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(a));
    p.drawEllipse(QRectF(18, 30, 70, 70));
    p.setBrush(QColor::fromRgb(b));
    p.drawEllipse(QRectF(72, 30, 70, 70));
    p.setBrush(QColor::fromRgb(c));
    // Drawn last, so it lies over the lower parts of the other two, which themselves overlap
    // between x 72 and 88.
    p.drawEllipse(QRectF(45, 78, 70, 70));
    p.end();
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter(&buf, "jpeg").write(img);
    return out;
}

QJsonObject sys(const QString &t, const QString &by, const QJsonObject &more = {}) {
    // The extra fields are copied first, so "t" and "by" win over the same keys in `more`.
    QJsonObject o = more;
    o.insert(QStringLiteral("t"), t);
    o.insert(QStringLiteral("by"), by);
    return o;
}

} // namespace

Demo seedDemo(LocalService &s) {
    struct Person { const char *email, *name, *phone, *user; QRgb a, b, skin; bool photo; };
    // The row order matters: a row's position is its index in `u` further down, and row 0 becomes
    // `me`. Adding or moving a row in the middle shifts who takes part in the chats. The strings
    // are UTF-8. Rows with `photo` false get no portrait, so their colours go unused and the list
    // also has people without a picture.
    const Person people[] = {
        {"asha@demo.quelmo.test", "Asha Verma", "9876500001", "asha", 0xFF0F7B5F, 0xFF8B5CF6, 0xFFE0AC8A, true},
        {"ravi@demo.quelmo.test", "Ravi Iyer", "9876500002", "ravi", 0xFF1D4ED8, 0xFF38BDF8, 0xFFC68B62, true},
        {"meera@demo.quelmo.test", "Meera Nair", "9876500003", "meera", 0xFFBE185D, 0xFFFB923C, 0xFFD9A07A, true},
        {"kabir@demo.quelmo.test", "Kabir Shah", "9876500004", "kabir", 0xFF047857, 0xFFA3E635, 0xFFB97A56, true},
        {"priya@demo.quelmo.test", "Priya Menon", "9876500005", "priya", 0xFF7C3AED, 0xFFEC4899, 0xFFE8B896, true},
        {"arjun@demo.quelmo.test", "Arjun Rao", "9876500006", "arjun", 0xFFB45309, 0xFFFACC15, 0xFFA86F4C, false},
        {"neha@demo.quelmo.test", "Neha Gupta", "9876500007", "neha", 0xFF0E7490, 0xFF5EEAD4, 0xFFE3B08E, true},
        {"vikram@demo.quelmo.test", "Vikram Singh", "9876500008", "vikram", 0xFF4D7C0F, 0xFF84CC16, 0xFFB07A55, false},
        {"zoya@demo.quelmo.test", "Zoya Khan", "9876500009", "zoya", 0xFFDB2777, 0xFFA78BFA, 0xFFEBC2A0, true},
        {"rohan@demo.quelmo.test", "Rohan Das", "9876500010", "rohan", 0xFF1E40AF, 0xFF60A5FA, 0xFFC48A60, true},
        {"anita@demo.quelmo.test", "Anita Pillai", "9876500011", "anita", 0xFFC2410C, 0xFFFDBA74, 0xFFD49A74, false},
        {"dev@demo.quelmo.test", "Dev Malhotra", "9876500012", "dev", 0xFF0F766E, 0xFF2DD4BF, 0xFFBF8560, true},
    };
    Demo demo;
    auto *peers = new DemoPeers(s, &s);
    demo.peers = peers;
    for (const Person &p : people) {
        const QString id = s.addUser(QString::fromUtf8(p.email), QString::fromUtf8(p.name), QString::fromUtf8(p.phone));
        demo.users << id;
        demo.accounts << QString::fromUtf8(p.email);
        s.accounts().setUsername(id, QString::fromUtf8(p.user));
        // Chats keeps its own table of user names for the people search, so the name is set there
        // as well as in the accounts.
        s.chats().setUserName(id, QString::fromUtf8(p.user));
        if (p.photo) s.accounts().setPhotoBytes(id, portrait(p.a, p.b, p.skin));
        peers->addPeer(id);
    }
    const QStringList &u = demo.users;
    const QString me = u.at(0);
    Messages &m = s.messages();
    Chats &c = s.chats();
    // Read once, so that all times made by `at` count back from the same moment: 40 * 60 * 1000
    // gives a message 40 minutes old.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // 64-bit, so products with it are too; milliseconds in a 32-bit int run out after about 24
    // days.
    const qint64 hour = 3600 * 1000;
    const auto at = [now](qint64 ago) { return QJsonObject{{QStringLiteral("at"), now - ago}}; };
    // `at` supplies the time, then the kind and the system map are added to it. The lambda holds
    // references to locals, so it must not outlive this function.
    const auto line = [&m, &at](const QString &chat, const QString &by, const QJsonObject &sysMap, qint64 ago) {
        QJsonObject f = at(ago);
        f.insert(QStringLiteral("kind"), QStringLiteral("sys"));
        f.insert(QStringLiteral("sys"), sysMap);
        return m.seed(chat, by, f);
    };
    const auto call = [&line](const QString &chat, const QString &by, bool video, int secs, const QString &r, qint64 ago) {
        QJsonObject o{{QStringLiteral("t"), QStringLiteral("call")}, {QStringLiteral("by"), by},
                      {QStringLiteral("v"), video ? 1 : 0}, {QStringLiteral("s"), secs}};
        // An empty result leaves "r" out of the map altogether instead of sending an empty string.
        if (!r.isEmpty()) o.insert(QStringLiteral("r"), r);
        return line(chat, by, o, ago);
    };
    // Sealed on the sender's own device, as their client would post it.
    const auto said = [peers](const QString &chat, const QString &by, const char *text, qint64 ago) {
        return peers->seedText(chat, by, QString::fromUtf8(text), ago);
    };

    // Groups.
    const QString team = c.addGroup(QStringLiteral("Site crew"), {me, u[1], u[2], u[3], u[5]});
    c.setChatPhoto(team, groupPicture(0xFF00A884, 0xFF8B5CF6, 0xFFFB923C));
    line(team, me, sys(QStringLiteral("created"), me, {{QStringLiteral("title"), QStringLiteral("Site crew")}}), 50 * hour);
    // "who" repeats the members given to addGroup, without `me` who added them; change both
    // together.
    line(team, me, sys(QStringLiteral("added"), me, {{QStringLiteral("who"), QJsonArray{u[1], u[2], u[3], u[5]}}}), 50 * hour);
    said(team, u[2], "Tiles for the second floor arrive tomorrow at 9.", 3 * 60 * 1000);
    const QString family = c.addGroup(QStringLiteral("Verma family"), {me, u[4], u[8], u[10]});
    c.setChatPhoto(family, groupPicture(0xFFEC4899, 0xFFFACC15, 0xFF38BDF8));
    line(family, u[4], sys(QStringLiteral("title"), u[4], {{QStringLiteral("title"), QStringLiteral("Verma family")}}), 5 * hour);
    said(family, u[8], "Dinner at our place on Sunday? 🍲", 40 * 60 * 1000);
    const QString buyers = c.addGroup(QStringLiteral("Tiles & stone buyers"), {me, u[6], u[7], u[9], u[11]});
    line(buyers, u[6], sys(QStringLiteral("photo"), u[6]), 30 * hour);
    call(buyers, u[9], true, 0, QString(), 26 * hour);

    // One-to-one chats.
    const QString ravi = s.addChat({me, u[1]});
    call(ravi, u[1], false, 65, QStringLiteral("done"), 20 * 60 * 1000);
    said(ravi, u[1], "Sending the quote in a minute.", 12 * 60 * 1000);
    const QString meera = s.addChat({me, u[2]});
    // The length is in seconds: 724 is 12 min 4 s, and the 3725 further down is 1 h 2 min 5 s,
    // which gives a duration with hours.
    call(meera, me, true, 724, QStringLiteral("done"), 2 * hour);
    const QString kabir = s.addChat({me, u[3]});
    // Three texts in a row from the other side, five minutes apart, with no reply from `me`.
    said(kabir, u[3], "Are you at the site today?", 70 * 60 * 1000);
    said(kabir, u[3], "The plumber is asking for you.", 65 * 60 * 1000);
    said(kabir, u[3], "Call me when you can.", 60 * 60 * 1000);
    const QString priya = s.addChat({me, u[4]});
    call(priya, me, false, 0, QString(), 27 * hour);
    const QString arjun = s.addChat({me, u[5]});
    call(arjun, me, false, 0, QStringLiteral("declined"), 3 * 24 * hour);
    const QString neha = s.addChat({me, u[6]});
    said(neha, u[6], "Loved the new showroom!", 8 * hour);
    const QString zoya = s.addChat({me, u[8]});
    call(zoya, u[8], true, 3725, QStringLiteral("done"), 4 * 24 * hour);
    const QString rohan = s.addChat({me, u[9]});
    // The one text written by `me`, so this chat's last message is my own.
    said(rohan, me, "See you at the meeting.", 9 * hour);
    const QString dev = s.addChat({me, u[11]});
    call(dev, u[11], false, 0, QStringLiteral("busy"), 6 * 24 * hour);
    s.addChat({u[1], u[2]}); // the others talk too

    // My settings: a pinned chat, a muted group, a chat marked unread, a folder.
    c.answer("POST", QStringLiteral("/api/quel/chats/%1/mine").arg(meera), {}, R"({"pinned":true})", me);
    c.answer("POST", QStringLiteral("/api/quel/chats/%1/mine").arg(buyers), {}, R"({"muted":-1})", me);
    c.answer("POST", QStringLiteral("/api/quel/chats/%1/mine").arg(priya), {}, R"({"marked":true})", me);
    // The three-argument arg() fills all places in one pass, so a "%2" inside an inserted id would
    // not be replaced in turn.
    const QByteArray folder = QStringLiteral(R"({"name":"Work","chats":["%1","%2","%3"]})").arg(team, buyers, kabir).toUtf8();
    c.answer("POST", QStringLiteral("/api/quel/lists"), {}, folder, me);
    // Groups first, then direct chats, each in creation order. The chat between u[1] and u[2] is
    // left out, as `me` is not in it.
    demo.chats = {team, family, buyers, ravi, meera, kabir, priya, arjun, neha, zoya, rohan, dev};
    // Direct chats alone are watched; the three groups are not passed on.
    peers->watch({ravi, meera, kabir, priya, arjun, neha, zoya, rohan, dev});
    seedDemoOrders(s, me, u[3]); // Kabir works for Asha
    return demo;
}

} // namespace quel::service
