/*
 * Paints landscapes from a seed and fills the service's feed with posts that use them. Media is
 * stored first, the keys that come back go into a post, and the post's id then takes the likes and
 * comments. The small lambdas in the seeding function share the feed, the clock reading, the
 * picture counter and the result, so the order of their calls decides both the pictures and the
 * order of the returned ids.
 */
#include "service/demo_feed.h"

#include "service/local_service.h"
#include "service/sites_feed_video.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace quel::service {

namespace {

constexpr qint64 kMin = 60'000;
constexpr qint64 kHour = 60 * kMin;
constexpr qint64 kDay = 24 * kHour;

// Top and bottom colour of a sky. The bottom one is also darkened for the hills, so it has to be
// strong enough to tell the rows apart. A ninth pair would need the 8 in demoPicture changed as
// well.
const QRgb kSkies[][2] = {
    {0xFFFDBA74, 0xFFBE185D}, {0xFF7DD3FC, 0xFF1D4ED8}, {0xFFFDE68A, 0xFFF97316}, {0xFFA7F3D0, 0xFF0F766E},
    {0xFFF9A8D4, 0xFF7C3AED}, {0xFFBAE6FD, 0xFF0E7490}, {0xFFFECACA, 0xFFB91C1C}, {0xFFD9F99D, 0xFF4D7C0F},
};

// A few bytes that read as an MP4 file: the demo's videos have a poster, and
// their sound and picture come from the video maker's made files.
QByteArray demoVideoBytes()
{
    // The length is passed because the bytes contain zeros, at which a plain C string would end: 4
    // + 8 + 4 + 8 = 24, which is also the 0x18 in front. The literal is split after \x18, or the f
    // of "ftyp" would be read as another hex digit.
    QByteArray ftyp("\0\0\0\x18" "ftypisom\0\0\x02\0isomiso2", 24);
    QByteArray mdat("\0\0\0\x10" "mdat" "demovideo", 17);
    // A box's size counts its own header: 4 + 4 + 9 = 17. Only the lowest byte is set, which is
    // enough while the box stays under 256 bytes.
    mdat[3] = char(mdat.size());
    return ftyp + mdat;
}

} // namespace

// The same size and seed draw the same picture. Positions are fractions of the width and height,
// so the scene fits wide and tall images alike.
QByteArray demoPicture(QSize size, int seed)
{
    QImage img(size, QImage::Format_RGB32);
    const auto &sky = kSkies[std::abs(seed) % 8];
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, size.height());
    bg.setColorAt(0, QColor::fromRgb(sky[0]));
    bg.setColorAt(1, QColor::fromRgb(sky[1]));
    p.fillRect(img.rect(), bg);
    const double w = size.width(), h = size.height();
    // The sun (or moon), then two or three rows of hills, then the odd tree.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 190));
    // The remainders vary size and place separately. Seed 2 at 1200 x 900 gives a radius of 900 *
    // 0.12 = 108 and a centre at (528, 270).
    const double r = std::min(w, h) * (0.08 + 0.02 * (seed % 3));
    p.drawEllipse(QPointF(w * (0.2 + 0.12 * (seed % 6)), h * (0.22 + 0.04 * (seed % 4))), r, r);
    // Rows are painted from back to front, with their feet at 0.55, 0.69 and 0.83 of the height.
    // Each later row is darker and covers part of the one behind it, so the order matters.
    for (int row = 0; row < 3; ++row) {
        QPainterPath hill;
        const double base = h * (0.55 + 0.14 * row);
        hill.moveTo(0, h);
        hill.lineTo(0, base);
        const int bumps = 3 + (seed + row) % 3;
        for (int i = 0; i < bumps; ++i) {
            const double x0 = w * i / bumps, x1 = w * (i + 1) / bumps;
            // The curve rises only half as high as its control point, so an offset of 0.08 to 0.18
            // of the height makes hills of 0.04 to 0.09. Ending on `base` joins it to the next
            // bump.
            hill.quadTo((x0 + x1) / 2, base - h * (0.08 + 0.05 * ((seed + i + row) % 3)), x1, base);
        }
        hill.lineTo(w, h);
        hill.closeSubpath();
        p.setBrush(QColor::fromRgb(sky[1]).darker(130 + 35 * row));
        p.drawPath(hill);
    }
    p.setBrush(QColor(20, 40, 30, 200));
    for (int t = 0; t < seed % 4; ++t) {
        const double x = w * (0.15 + 0.23 * t), y = h * 0.78;
        p.drawRect(QRectF(x - w * 0.006, y, w * 0.012, h * 0.08));
        p.drawEllipse(QPointF(x, y), w * 0.035, h * 0.06);
    }
    p.end();
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "jpeg");
    writer.setQuality(82);
    writer.write(img);
    return out;
}

// Needs at least twelve users, as index 11 is used directly. `back` in the calls below is an age
// in milliseconds.
DemoFeed seedFeedDemo(LocalService &service, const QStringList &u)
{
    SitesFeedVideo &f = service.sitesFeedVideo();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    DemoFeed out;
    // Counts on across posts, so no two photos share a seed. Skies repeat after eight, but seeds 4
    // and 12, both in the ten-photo post, still differ in where the sun stands.
    int seed = 0;
    auto photos = [&](const QString &owner, int count, QSize size) {
        QStringList keys;
        for (int i = 0; i < count; ++i) keys << f.addMedia(owner, QStringLiteral("photo"), demoPicture(size, seed++));
        return keys;
    };
    auto video = [&](const QString &owner) {
        const QString key = f.addMedia(owner, QStringLiteral("video"), demoVideoBytes());
        // The size is given by hand, since the made-up bytes hold no picture to measure.
        f.setMediaSize(key, 720, 1280);
        return QStringList{key};
    };
    auto post = [&](int who, const QString &text, const QString &kind, const QStringList &keys, qint64 back) {
        // Ids are appended in call order, so calls must go from newest to oldest within each of
        // the two lists. The 20-hour-old video may follow the 26-hour-old photos because they land
        // in different lists.
        const QString id = f.addPost(u.at(who), text, kind, keys, now - back);
        (kind == QLatin1String("video") ? out.videos : out.posts) << id;
        return id;
    };
    auto people = [&](const QString &id, std::initializer_list<int> likers) {
        for (int who : likers) f.addLike(id, u.at(who));
    };

    QString id = post(2, QStringLiteral("Fresh jasmine garlands at the Mylapore market this morning 🌼"),
                      QStringLiteral("photo"), photos(u.at(2), 3, QSize(1200, 900)), 12 * kMin);
    people(id, {1, 3, 4, 6});
    f.addComment(id, u.at(4), QStringLiteral("So pretty! How much for one?"), now - 8 * kMin);
    f.addComment(id, u.at(2), QStringLiteral("Forty rupees a metre 🙂"), now - 5 * kMin);

    id = post(1, QStringLiteral("Sunset ride along Marine Drive"), QStringLiteral("video"), video(u.at(1)), 40 * kMin);
    people(id, {0, 2});

    id = post(0, QStringLiteral("Our new shop sign is up! Come by for chai this evening."), QStringLiteral("photo"),
              photos(u.at(0), 1, QSize(1080, 1080)), 3 * kHour);
    people(id, {3, 9});
    f.addComment(id, u.at(3), QStringLiteral("Looks great, Asha. See you at six."), now - 2 * kHour);

    post(3,
         QStringLiteral("Things I learned running a stall for a year:\n1. Open on time, every day.\n"
                        "2. Keep change ready.\n3. Remember names.\n4. Say no to credit, kindly.\n"
                        "5. Photos sell more than words.\n6. Rainy days are for accounts.\n7. Thank people."),
         QStringLiteral("text"), {}, 5 * kHour);

    id = post(4, QStringLiteral("Ten shades of Holi, one afternoon"), QStringLiteral("photo"),
              photos(u.at(4), 10, QSize(900, 1100)), 26 * kHour);
    people(id, {0, 1, 2, 3, 5, 6, 7, 8});

    post(8, QStringLiteral("Quick clip from the workshop"), QStringLiteral("video"), video(u.at(8)), 20 * kHour);

    post(6, QStringLiteral("The backwaters, end to end"), QStringLiteral("photo"), photos(u.at(6), 2, QSize(3000, 1000)),
         2 * kDay);
    post(9, QStringLiteral("Anyone know a good tailor near Park Street?"), QStringLiteral("text"), {}, 3 * kDay);
    post(11, QStringLiteral("New stock of brass lamps"), QStringLiteral("photo"), photos(u.at(11), 1, QSize(800, 1100)),
         9 * kDay);

    // Older posts, so the feed pages in as it is scrolled.
    const QStringList older = {
        QStringLiteral("Morning walk by the lake"), QStringLiteral("Mango season is here"),
        QStringLiteral("Our kitchen garden this week"), QStringLiteral("Festival lights on our street"),
        QStringLiteral("First batch of hand-made soap"), QStringLiteral("View from the hill temple"),
        QStringLiteral("Samosas for the whole team"), QStringLiteral("Rangoli by my daughter"),
        QStringLiteral("The old bridge after the rain"), QStringLiteral("New benches in the park"),
        QStringLiteral("Weekend trek, day one"), QStringLiteral("Weekend trek, day two"),
        QStringLiteral("Fresh paint on the shop shutters"), QStringLiteral("Monsoon clouds rolling in"),
        QStringLiteral("Saree collection for the wedding season"), QStringLiteral("Tea estate at dawn"),
        QStringLiteral("Kites over the terrace"), QStringLiteral("Our stall at the craft fair"),
    };
    // Steps of 5 modulo 11 visit users 1 to 11 once each before repeating (1, 6, 11, 5, ...) and
    // leave out the main account. Ages start at 10 days, past the 9-day-old post above, which
    // keeps the list newest first.
    for (int i = 0; i < older.size(); ++i) {
        const int who = 1 + (i * 5) % 11;
        post(who, older.at(i), QStringLiteral("photo"), photos(u.at(who), 1 + i % 2, QSize(1000, 750 + 50 * (i % 5))),
             10 * kDay + i * 13 * kHour);
    }
    return out;
}

} // namespace quel::service
