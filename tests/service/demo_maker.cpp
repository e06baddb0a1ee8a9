/*
 * Fills a service with fixed sample data for up to three accounts, all of it written through the
 * Maker object that the service owns. The main account gets leads in different stages of being
 * read and answered, with their pages drawn or typeset in memory, so no asset files are needed.
 * Each addLead call returns an id that the later setEarlier, setRead and setResponses calls need,
 * so a lead has to be added before its state is set. Times are counted back or forward from one
 * clock reading, which keeps their distances the same on every run.
 */
#include "service/demo_maker.h"

#include "service/local_service.h"
#include "service/maker.h"
#include "service/orders.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>

namespace quel::service {

namespace {

// One day in milliseconds, 24 * 3600 * 1000, the unit of the timestamps below.
constexpr qint64 kDay = 86400000;

// A kitchen floor plan: walls, a counter along two sides, a window and a door.
QByteArray floorPlan() {
    QImage img(900, 640, QImage::Format_RGB32);
    img.fill(QColor(0xFAFAF7));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xD8DEE4), 1));
    // The grid has a 30 pixel step, and the plan's caption calls one square 30 cm. The room drawn
    // below is 720 pixels wide, so it reads as 24 squares or 7.2 m; change the step and the
    // caption together.
    for (int x = 0; x < 900; x += 30) p.drawLine(x, 0, x, 640);
    for (int y = 0; y < 640; y += 30) p.drawLine(0, y, 900, y);
    p.setPen(QPen(QColor(0x263238), 10, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(90, 90, 720, 460));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xB0BEC5));
    p.drawRect(QRectF(95, 95, 710, 90));
    p.drawRect(QRectF(95, 95, 90, 450));
    p.setBrush(QColor(0x80CBC4));
    // The window has to cover the whole wall stroke. The 10 pixel pen is centred on y = 90 and
    // paints 85 to 95, and this bar spans 82 to 98.
    p.drawRect(QRectF(420, 82, 180, 16));
    p.setBrush(QColor(0xFAFAF7));
    // The door is a gap: a bar in the background colour painted over the bottom wall, so it must
    // come after the wall.
    p.drawRect(QRectF(660, 542, 110, 16));
    p.setPen(QPen(QColor(0x546E7A), 3));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, so 90 * 16 is a quarter turn. The arc's
    // centre is (660, 550) with radius 110, which puts the hinge at the left end of the 110 pixel
    // gap and the open end of the swing at its right.
    p.drawArc(QRectF(550, 440, 220, 220), 0, 90 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFCC80));
    p.drawRoundedRect(QRectF(380, 290, 220, 120), 12, 12);
    // Painting has to end before the image is encoded.
    p.end();
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// Points an answer slot at a file by its position in the lead's file list. The page is written
// only when it is above zero: slot(0, 2) gives {"file":0,"page":2}, while slot(1) gives just
// {"file":1}, as used for pictures.
QJsonObject slot(int file, int page = 0) {
    QJsonObject o{{QStringLiteral("file"), file}};
    if (page > 0) o.insert(QStringLiteral("page"), page);
    return o;
}

// One slot's answer. Empty strings are kept as values, so a blank answer still holds its place in
// the list.
QJsonObject answer(const QString &name, const QString &description, const QString &thinking) {
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("description"), description},
                       {QStringLiteral("thinking"), thinking}};
}

} // namespace

// Only the first account is required; the second and third are set up when the list is long
// enough, and further ones are ignored.
void seedDemoMaker(LocalService &s, const QStringList &users, const QString &site) {
    if (users.isEmpty()) return;
    Maker &m = s.maker();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString me = users.at(0);

    // ---- the main account: the platform on, three leads, logins, payout, CRM
    m.setAccount(me, true, false, site);
    // Each string becomes a page of the PDF. The slots below refer to pages 1 and 2 of it, so keep
    // at least two.
    const QByteArray brief = textPdf(
        {QStringLiteral("Customer brief - 2BHK kitchen\n\nFamily of four, cooks twice a day.\nWants more storage and a "
                        "breakfast counter.\nBudget: 2.5 to 3 lakh."),
         QStringLiteral("Site visit notes\n\nWall on the window side is damp.\nGas line on the left wall.\nDoor swings "
                        "into the kitchen."),
         QStringLiteral("Wish list\n\n- tall pantry unit\n- chimney with auto-clean\n- quartz top, light colour")},
        QStringLiteral("Kitchen brief"));
    const QString kitchen = m.addLead(
        me, QStringLiteral("Modular kitchen for a 2BHK in Kothrud"), QStringLiteral("Brovenhal leads team"),
        QStringLiteral("A family wants a quote for a modular kitchen. Read the brief and the floor plan, then tell us "
                       "who the customer is, what they need and what you think."),
        now - 2 * 3600 * 1000,
        {m.pdfFile(QStringLiteral("Kitchen brief.pdf"), QStringLiteral("Three pages from the first call with the family."),
                   brief),
         Maker::pictureFile(QStringLiteral("Floor plan.png"), QStringLiteral("Measured on site, 1 square = 30 cm."),
                            floorPlan())},
        QJsonArray{slot(0, 1), slot(0, 2), slot(1)});
    m.setEarlier(kitchen, 0, QJsonArray{answer(QStringLiteral("The Kulkarni family"),
                                               QStringLiteral("Storage and a breakfast counter"),
                                               QStringLiteral("L-shape fits best"))});

    // Both slots point at the same picture, which covers a lead with more answers than files.
    const QString wardrobe = m.addLead(
        me, QStringLiteral("Sliding wardrobe, master bedroom"), QStringLiteral("Neha Gupta"),
        QStringLiteral("Two sliding doors with a mirror, loft above."), now - 3 * kDay,
        {Maker::pictureFile(QStringLiteral("Bedroom wall.png"), QString(), floorPlan())},
        QJsonArray{slot(0), slot(0)});
    m.setRead(wardrobe, now - 2 * kDay);
    // The answers line up with the two slots. The second is blank, so this lead is read but only
    // partly answered.
    m.setResponses(wardrobe, QJsonArray{answer(QStringLiteral("Neha Gupta"), QStringLiteral("Wardrobe with mirror doors"),
                                               QStringLiteral("Check the loft height")),
                                        answer(QString(), QString(), QString())});

    const QString painting = m.addLead(me, QStringLiteral("Repaint a 1BHK before moving in"), QString(),
                                       QStringLiteral("Walls only, light colours."), now - 6 * kDay,
                                       {Maker::pictureFile(QStringLiteral("Living room.png"),
                                                           QStringLiteral("The walls to paint, from the door."),
                                                           floorPlan())},
                                       QJsonArray{slot(0)});
    // Read a day after it arrived; a read time should not come before the lead's own time.
    m.setRead(painting, now - 5 * kDay);
    m.setResponses(painting, QJsonArray{answer(QStringLiteral("Rohan Das"), QStringLiteral("Two coats, light grey"),
                                               QStringLiteral("Can start next week"))});

    m.addLogin(me, QStringLiteral("Quelmo app on Android · Pixel 7"), true, now - kDay);
    m.addLogin(me, QStringLiteral("Chrome on Windows"), false, now - 3 * 3600 * 1000);
    m.addLogin(me, QStringLiteral("Safari on iPhone"), false, now - 4 * kDay);
    m.setPayout(me, QJsonObject{{QStringLiteral("method"), QStringLiteral("upi")},
                                {QStringLiteral("upi"), QStringLiteral("asha.verma@okaxis")},
                                {QStringLiteral("summary"), QStringLiteral("UPI · asha.verma@okaxis")}});
    // The plan is in mid-term, with 12 of its 30 days left. The business name here is repeated in
    // the third account's membership below, so change both together.
    m.setCrm(me, QJsonObject{
                     {QStringLiteral("access"),
                      QJsonObject{{QStringLiteral("status"), QStringLiteral("active")},
                                  {QStringLiteral("plan"), QStringLiteral("paid")},
                                  {QStringLiteral("amount"), 999},
                                  {QStringLiteral("days"), 30},
                                  {QStringLiteral("validUntil"), now + 12 * kDay},
                                  {QStringLiteral("business"), QStringLiteral("Asha Verma Interiors")},
                                  {QStringLiteral("seats"), 3},
                                  {QStringLiteral("adminNote"), QStringLiteral("Renewal reminder goes out 3 days before the end.")}}},
                     {QStringLiteral("site"), site + QStringLiteral("/s/asha-interiors")}});

    // ---- the second account: a Quelmo account with the platform off
    if (users.size() > 1) m.setAccount(users.at(1), false, true);
    // ---- the third: off, a member of the main account's CRM team
    if (users.size() > 2) {
        m.setAccount(users.at(2), false, false);
        m.setCrm(users.at(2), QJsonObject{{QStringLiteral("membership"),
                                           QJsonObject{{QStringLiteral("name"), QStringLiteral("Asha Verma Interiors")},
                                                       {QStringLiteral("joinedMs"), now - 20 * kDay}}}});
    }
}

} // namespace quel::service
