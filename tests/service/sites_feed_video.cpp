/*
 * Answers the HTTP calls for linked sites, the post feed and the video maker from lists held in
 * memory. A caller asks owns() about a path and passes the call to answer(), which splits the path
 * and hands it to sitesCall, feedCall or videoCall in Impl; each returns a status, bytes and a
 * content type. control() and the public setters change the same state from the test side, past
 * the checks the HTTP calls make. Uploaded media is stored first and then named by key in a post,
 * and video jobs move only when advance() runs, by hand or by timer.
 */
#include "service/sites_feed_video.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <numbers>

// The service's own files (finished videos), kept in the static library.
static void initServiceAssets() { Q_INIT_RESOURCE(service_assets); }

namespace quel::service {

namespace {

// The picture stillJpeg() returns for any video asked for with ".jpg". The elements are unsigned
// char because values above 0x7f would be a narrowing error in a signed char array, and sizeof
// gives the exact length since there is no terminator.
const unsigned char kStill[] = {
0xff,0xd8,0xff,0xe0,0x00,0x10,0x4a,0x46,0x49,0x46,0x00,0x01,0x01,0x00,0x00,0x01,
0x00,0x01,0x00,0x00,0xff,0xdb,0x00,0x43,0x00,0x0d,0x09,0x0a,0x0b,0x0a,0x08,0x0d,
0x0b,0x0a,0x0b,0x0e,0x0e,0x0d,0x0f,0x13,0x20,0x15,0x13,0x12,0x12,0x13,0x27,0x1c,
0x1e,0x17,0x20,0x2e,0x29,0x31,0x30,0x2e,0x29,0x2d,0x2c,0x33,0x3a,0x4a,0x3e,0x33,
0x36,0x46,0x37,0x2c,0x2d,0x40,0x57,0x41,0x46,0x4c,0x4e,0x52,0x53,0x52,0x32,0x3e,
0x5a,0x61,0x5a,0x50,0x60,0x4a,0x51,0x52,0x4f,0xff,0xdb,0x00,0x43,0x01,0x0e,0x0e,
0x0e,0x13,0x11,0x13,0x26,0x15,0x15,0x26,0x4f,0x35,0x2d,0x35,0x4f,0x4f,0x4f,0x4f,
0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,
0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,
0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0x4f,0xff,0xc0,
0x00,0x11,0x08,0x00,0x10,0x00,0x10,0x03,0x01,0x22,0x00,0x02,0x11,0x01,0x03,0x11,
0x01,0xff,0xc4,0x00,0x1f,0x00,0x00,0x01,0x05,0x01,0x01,0x01,0x01,0x01,0x01,0x00,
0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09,
0x0a,0x0b,0xff,0xc4,0x00,0xb5,0x10,0x00,0x02,0x01,0x03,0x03,0x02,0x04,0x03,0x05,
0x05,0x04,0x04,0x00,0x00,0x01,0x7d,0x01,0x02,0x03,0x00,0x04,0x11,0x05,0x12,0x21,
0x31,0x41,0x06,0x13,0x51,0x61,0x07,0x22,0x71,0x14,0x32,0x81,0x91,0xa1,0x08,0x23,
0x42,0xb1,0xc1,0x15,0x52,0xd1,0xf0,0x24,0x33,0x62,0x72,0x82,0x09,0x0a,0x16,0x17,
0x18,0x19,0x1a,0x25,0x26,0x27,0x28,0x29,0x2a,0x34,0x35,0x36,0x37,0x38,0x39,0x3a,
0x43,0x44,0x45,0x46,0x47,0x48,0x49,0x4a,0x53,0x54,0x55,0x56,0x57,0x58,0x59,0x5a,
0x63,0x64,0x65,0x66,0x67,0x68,0x69,0x6a,0x73,0x74,0x75,0x76,0x77,0x78,0x79,0x7a,
0x83,0x84,0x85,0x86,0x87,0x88,0x89,0x8a,0x92,0x93,0x94,0x95,0x96,0x97,0x98,0x99,
0x9a,0xa2,0xa3,0xa4,0xa5,0xa6,0xa7,0xa8,0xa9,0xaa,0xb2,0xb3,0xb4,0xb5,0xb6,0xb7,
0xb8,0xb9,0xba,0xc2,0xc3,0xc4,0xc5,0xc6,0xc7,0xc8,0xc9,0xca,0xd2,0xd3,0xd4,0xd5,
0xd6,0xd7,0xd8,0xd9,0xda,0xe1,0xe2,0xe3,0xe4,0xe5,0xe6,0xe7,0xe8,0xe9,0xea,0xf1,
0xf2,0xf3,0xf4,0xf5,0xf6,0xf7,0xf8,0xf9,0xfa,0xff,0xc4,0x00,0x1f,0x01,0x00,0x03,
0x01,0x01,0x01,0x01,0x01,0x01,0x01,0x01,0x01,0x00,0x00,0x00,0x00,0x00,0x00,0x01,
0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09,0x0a,0x0b,0xff,0xc4,0x00,0xb5,0x11,0x00,
0x02,0x01,0x02,0x04,0x04,0x03,0x04,0x07,0x05,0x04,0x04,0x00,0x01,0x02,0x77,0x00,
0x01,0x02,0x03,0x11,0x04,0x05,0x21,0x31,0x06,0x12,0x41,0x51,0x07,0x61,0x71,0x13,
0x22,0x32,0x81,0x08,0x14,0x42,0x91,0xa1,0xb1,0xc1,0x09,0x23,0x33,0x52,0xf0,0x15,
0x62,0x72,0xd1,0x0a,0x16,0x24,0x34,0xe1,0x25,0xf1,0x17,0x18,0x19,0x1a,0x26,0x27,
0x28,0x29,0x2a,0x35,0x36,0x37,0x38,0x39,0x3a,0x43,0x44,0x45,0x46,0x47,0x48,0x49,
0x4a,0x53,0x54,0x55,0x56,0x57,0x58,0x59,0x5a,0x63,0x64,0x65,0x66,0x67,0x68,0x69,
0x6a,0x73,0x74,0x75,0x76,0x77,0x78,0x79,0x7a,0x82,0x83,0x84,0x85,0x86,0x87,0x88,
0x89,0x8a,0x92,0x93,0x94,0x95,0x96,0x97,0x98,0x99,0x9a,0xa2,0xa3,0xa4,0xa5,0xa6,
0xa7,0xa8,0xa9,0xaa,0xb2,0xb3,0xb4,0xb5,0xb6,0xb7,0xb8,0xb9,0xba,0xc2,0xc3,0xc4,
0xc5,0xc6,0xc7,0xc8,0xc9,0xca,0xd2,0xd3,0xd4,0xd5,0xd6,0xd7,0xd8,0xd9,0xda,0xe2,
0xe3,0xe4,0xe5,0xe6,0xe7,0xe8,0xe9,0xea,0xf2,0xf3,0xf4,0xf5,0xf6,0xf7,0xf8,0xf9,
0xfa,0xff,0xda,0x00,0x0c,0x03,0x01,0x00,0x02,0x11,0x03,0x11,0x00,0x3f,0x00,0xce,
0xa2,0x8a,0x2b,0xea,0x4e,0xa3,0xff,0xd9,
};

// 24 hours, 86,400,000 ms. makePost adds it to a video post's time to get expires.
constexpr qint64 kVideoStayMs = 24LL * 60 * 60 * 1000;
const QStringList kReasons = {QStringLiteral("spam"), QStringLiteral("abuse"), QStringLiteral("fraud"),
                              QStringLiteral("adult"), QStringLiteral("other")};
const QStringList kFormats = {QStringLiteral("story"), QStringLiteral("square"), QStringLiteral("wide")};
// Falls back to "story" for an unknown format. make() rejects such a format itself, but
// addVideoJob takes what it is given, so madeVideo needs this to find a file.
QString formatOf(const QString &format) { return kFormats.contains(format) ? format : QStringLiteral("story"); }
constexpr int kPosterStyles = 6;

QByteArray jsonBytes(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

ExtraAnswer ok(const QJsonObject &o) { return ExtraAnswer{200, jsonBytes(o), "application/json"}; }
ExtraAnswer fail(int status, const QString &error)
{
    return ExtraAnswer{status, jsonBytes(QJsonObject{{"error", error}}), "application/json"};
}
ExtraAnswer notFound() { return fail(404, QStringLiteral("Not found.")); }

QString randomKey()
{
    // 16 random bytes become a 32-character hex key. The bytes come from the system generator, so
    // keys cannot be worked out from earlier ones the way counted ids such as "p3" can.
    QByteArray raw(16, Qt::Uninitialized);
    for (char &c : raw) c = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// The size of a baseline or progressive JPEG, read from its frame header.
bool jpegSize(const QByteArray &b, qint64 *w, qint64 *h)
{
    // Any JPEG starts with FF D8; the walk over the segments begins right after those two bytes.
    if (b.size() < 4 || uchar(b[0]) != 0xFF || uchar(b[1]) != 0xD8) return false;
    qsizetype i = 2;
    // Four bytes are needed per round: the two marker bytes and the two length bytes that follow.
    while (i + 4 <= b.size()) {
        if (uchar(b[i]) != 0xFF) return false;
        const uchar marker = uchar(b[i + 1]);
        // Extra FF bytes may pad the space before a marker, so step one byte and look again.
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        // These markers stand alone, with no length after them. Reading one would take the next
        // marker for a length and lose the place.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        // The length is big-endian and counts its own two bytes but not the marker, so the segment
        // ends at i + 2 + len. The check below keeps that end inside the buffer.
        const int len = (uchar(b[i + 2]) << 8) | uchar(b[i + 3]);
        if (len < 2 || i + 2 + len > b.size()) return false;
        // C0 to CF are frame headers except C4, C8 and CC, which carry tables or are reserved, and
        // whose bytes would give a nonsense size.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // With len at least 7, the earlier bounds check guarantees that b[i + 8] exists.
            // Height comes before width; the bytes 02 D0, for example, give 2 * 256 + 208 = 720.
            if (len < 7) return false;
            *h = (uchar(b[i + 5]) << 8) | uchar(b[i + 6]);
            *w = (uchar(b[i + 7]) << 8) | uchar(b[i + 8]);
            return *w > 0 && *h > 0;
        }
        // Once the scan data or the end of the image is reached, no frame header can follow that
        // would give the size in time.
        if (marker == 0xDA || marker == 0xD9) return false;
        i += 2 + len;
    }
    return false;
}

// An MP4 file opens with a box whose type sits in bytes 4 to 7, after its four-byte length.
// Nothing beyond that is read, so no picture size comes from here and an uploaded video keeps w
// and h at 0.
bool looksMp4(const QByteArray &b) { return b.size() >= 12 && b.mid(4, 4) == "ftyp"; }

// A finished video: a real two-second MP4 (H.264 picture, AAC sound) in the
// job's shape, made once with GStreamer and kept with the service.
QByteArray madeVideo(const QString &format)
{
    // The cache is shared by all instances in the process and has no lock, so calls should stay on
    // one thread.
    static QHash<QString, QByteArray> made;
    const QString name = formatOf(format);
    auto it = made.constFind(name);
    if (it != made.constEnd()) return *it;
    QFile f(QStringLiteral(":/quel_service/made_") + name + QStringLiteral(".mp4"));
    // A file that cannot be opened gives empty bytes, and those are cached too, so it is not tried
    // again in this process.
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    made.insert(name, bytes);
    return bytes;
}

// The poster Ilsena makes: a square picture whose colours and pattern come from
// the style, and whose details from what the post is about.
QByteArray posterPicture(qint64 style, const QString &about)
{
    static const QRgb palettes[][3] = {
        {0xff00a884, 0xff005c4b, 0xffffd166}, {0xff8b5cf6, 0xffec4899, 0xffffffff}, {0xfff97316, 0xffb91c1c, 0xfffff1c1},
        {0xff0ea5e9, 0xff1e3a8a, 0xffa5f3fc}, {0xff111b21, 0xff3b4a54, 0xfff59e0b}, {0xfffde68a, 0xfff472b6, 0xff7c3aed},
    };
    // poster() has already brought style into 0 to 5. abs keeps the index valid for other callers
    // that might pass a negative number; the palette count must stay in step with kPosterStyles.
    const auto &pal = palettes[std::abs(style) % 6];
    const int side = 720;
    QImage img(side, side, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, side, side);
    bg.setColorAt(0, QColor::fromRgb(pal[0]));
    bg.setColorAt(1, QColor::fromRgb(pal[1]));
    // The image memory starts out uninitialised, so this fill has to cover the whole square before
    // anything else is drawn.
    p.fillRect(img.rect(), bg);
    // Position and size of the nine shapes come from this hash and the loop index, so the same
    // text and style draw the same picture again.
    const uint seed = qHash(about);
    p.setPen(Qt::NoPen);
    QColor accent = QColor::fromRgb(pal[2]);
    for (int i = 0; i < 9; ++i) {
        // Alpha cycles through 60, 75, 90 and 105, so overlapping shapes stay translucent and the
        // gradient shows through.
        accent.setAlpha(60 + 15 * (i % 4));
        p.setBrush(accent);
        // Different shifts and divisors of one seed spread the shapes out. seed is unsigned, so x
        // and y stay within 0 to 719; the radius below runs from 30 to 90 in steps of 12.
        const double x = double((seed >> (i % 16)) % side), y = double((seed / (i + 3)) % side);
        const double r = 30 + 12 * ((seed >> i) % 6);
        // Six styles share three patterns: 0 and 3 draw circles, 1 and 4 full-width stripes, 2 and
        // 5 diamonds. With six palettes each style still looks different.
        switch (style % 3) {
        case 0: p.drawEllipse(QPointF(x, y), r, r); break;
        case 1: p.drawRect(QRectF(0, y, side, r / 3)); break;
        default: {
            QPainterPath d;
            d.moveTo(x, y - r);
            d.lineTo(x + r, y);
            d.lineTo(x, y + r);
            d.lineTo(x - r, y);
            d.closeSubpath();
            p.drawPath(d);
        }
        }
    }
    // The band where a shop's words would stand.
    p.setBrush(QColor(255, 255, 255, 215));
    p.drawRoundedRect(QRectF(60, side * 0.62, side - 120, side * 0.22), 28, 28);
    // The painter must let go of the image before it is saved, so that all drawing is finished.
    p.end();
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 85);
    return out;
}


// A short tone as 16-bit mono WAV: each voice has its own pitch, the settings
// move it and stretch it.
QByteArray toneWav(double hz, double seconds)
{
    const int rate = 16000;
    // At least one frame, so that a very short duration still gives a valid file. The voice sample
    // at speed 1 lasts 0.6 s, which is 9600 frames or 19,200 bytes.
    const int frames = std::max(1, int(seconds * rate));
    QByteArray pcm;
    pcm.reserve(frames * 2);
    for (int i = 0; i < frames; ++i) {
        // The volume ramps over 400 samples, 25 ms at this rate, at both ends. The wave then
        // starts at zero and dies away, which avoids a click.
        const double fade = std::min(1.0, std::min(i, frames - i) / 400.0);
        // The peak of 9000 is well inside the 16-bit limit of 32,767, so the conversion cannot
        // overflow.
        const auto v = qint16(std::lround(9000.0 * fade * std::sin(2 * std::numbers::pi * hz * i / rate)));
        // WAV samples are little-endian, so the low byte goes first whatever the machine's own
        // order is.
        pcm.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    }
    auto le32 = [](quint32 v) {
        QByteArray o;
        for (int k = 0; k < 4; ++k) o.append(char((v >> (8 * k)) & 0xFF));
        return o;
    };
    auto le16 = [](quint16 v) { return QByteArray().append(char(v & 0xFF)).append(char(v >> 8)); };
    // The RIFF size leaves out its own eight header bytes: 4 for "WAVE", 24 for the fmt chunk and
    // 8 for the data header make 36, plus the samples. For 19,200 sample bytes that is 19,236.
    QByteArray out = "RIFF" + le32(quint32(36 + pcm.size())) + "WAVE";
    // In order: chunk length 16, format 1 for plain PCM, one channel, sample rate, bytes per
    // second, bytes per frame and bits per sample. The last three must change together if the
    // sample size does.
    out += "fmt " + le32(16) + le16(1) + le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16);
    out += "data" + le32(quint32(pcm.size())) + pcm;
    return out;
}

QStringList segmentsOf(const QString &path)
{
    QStringList out;
    // Splitting comes before decoding, so an encoded slash (%2F) stays inside its segment and
    // cannot shift the ones after it. "/api/cv/feed/p3/like" gives five segments; the size checks
    // in the handlers count "api" as the first.
    for (const QString &s : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        out.append(QUrl::fromPercentEncoding(s.toUtf8()));
    return out;
}

} // namespace

struct SiteRec {
    QString id, slug, name, url;
    bool chat = false;
};

// One entry in a site's conversation. The kind "out" marks what the user wrote to the site;
// siteNote adds entries with the kind its caller names.
struct ItemRec {
    QString id, kind, title, body, url;
    qint64 at = 0;
    QJsonObject json() const
    {
        return QJsonObject{{"id", id}, {"kind", kind}, {"title", title}, {"body", body}, {"url", url}, {"at", at}};
    }
};

// The tie between one user and one site; linkSite keeps it to one per pair. muted is only stored
// and reported: siteNote still raises unread for a muted site.
struct Link {
    QString userId, siteId;
    QString state; // "on", "asked", "denied"
    bool muted = false;
    qint64 unread = 0;
    QList<ItemRec> items; // oldest first
};

// used turns true once a post holds the key, and createPost then refuses it for another post.
// Deleting the post does not turn it back.
struct MediaRec {
    QString key, ownerId, type;
    QByteArray bytes;
    qint64 w = 0, h = 0;
    bool used = false;
};

struct CommentRec {
    QString id, authorId, text;
    qint64 at = 0;
};

// Deleted and expired posts stay in the list and are filtered by visible(). expires is 0 except
// for videos. A set of likers gives one like per user, and a user in reports no longer sees the
// post.
struct PostRec {
    QString id, authorId, kind, text;
    QStringList media;
    QSet<QString> likers;
    QList<CommentRec> comments;
    qint64 shares = 0;
    QHash<QString, QString> reports; // user -> reason
    qint64 at = 0, expires = 0, seq = 0;
    bool deleted = false;
};

// seq gives the place in the queue and comes from the same counter as posts, so the numbers rise
// but have gaps. file stays empty until the job is done.
struct JobRec {
    QString id, userId, status, step, error, title, format, text;
    qint64 pct = 0, seq = 0;
    double seconds = 0;
    QByteArray file;
};

// Holds all the state. The lookups below return pointers into these lists, so a pointer must not
// be kept across an append or a removal on the same list.
struct SitesFeedVideo::Impl {
    SitesFeedVideo *q = nullptr;
    QList<SiteRec> sites;
    QList<Link> links;
    QHash<QString, MediaRec> media;
    QList<PostRec> posts;
    QList<JobRec> jobs; // in the order they were made
    int nextSite = 1, nextItem = 1, nextPost = 1, nextComment = 1, nextJob = 1;
    qint64 seq = 0;
    int feedPage = 20;
    qint64 maxUpload = 64LL * 1024 * 1024;
    bool ffmpeg = true, magick = true, voiceReady = true, hosted = true;
    QTimer autoAdvance;

    // When the owner sets its now hook, that clock is used for the times of new entries and for
    // video expiry. A test can then pass the 24 hours without waiting.
    qint64 now() const { return q->now ? q->now() : QDateTime::currentMSecsSinceEpoch(); }
    QString nameOf(const QString &userId) const
    {
        const QString n = q->nameOf ? q->nameOf(userId) : QString();
        return n.isEmpty() ? QStringLiteral("User") : n;
    }

    // ---------------------------------------------------------------- sites

    SiteRec *site(const QString &id)
    {
        for (auto &s : sites)
            if (s.id == id) return &s;
        return nullptr;
    }
    Link *link(const QString &userId, const QString &siteId)
    {
        for (auto &l : links)
            if (l.userId == userId && l.siteId == siteId) return &l;
        return nullptr;
    }
    QJsonObject siteJson(const Link &l)
    {
        // s is not checked for null: linkSite refuses an unknown site and nothing here removes
        // one, so each link has its site. Code that removes sites would have to drop their links
        // too.
        const SiteRec *s = site(l.siteId);
        QJsonObject o{{"id", l.siteId}, {"slug", s->slug}, {"name", s->name}, {"url", s->url},
                      {"state", l.state}, {"chat", s->chat}, {"muted", l.muted}, {"unread", l.unread}};
        // Items are oldest first, so the last one is the newest. The field is left out when
        // nothing has been said yet.
        if (!l.items.isEmpty()) o.insert(QStringLiteral("last"), l.items.last().json());
        return o;
    }

    ExtraAnswer sitesCall(const ExtraCall &c, const QStringList &s)
    {
        // s: api cv sites [id [action]]
        if (s.size() == 3) {
            if (c.method != "GET") return notFound();
            QJsonArray out;
            for (const Link &l : links)
                if (l.userId == c.userId && l.state != QLatin1String("denied")) out.append(siteJson(l));
            return ok(QJsonObject{{"sites", out}});
        }
        // Only the bare list and id-plus-action have a meaning, so a path with an id alone is
        // answered with 404.
        if (s.size() != 5) return notFound();
        Link *l = link(c.userId, s[3]);
        // A denied link answers like a missing one, and this comes before the actions. So "allow"
        // works for a site that is "asked", but cannot bring back a denied one; that takes
        // linkSite.
        if (!l || l->state == QLatin1String("denied"))
            return fail(404, QStringLiteral("This site is not linked to your account."));
        const QString action = s[4];
        // A body that is not a JSON object becomes an empty object, so broken JSON ends in the
        // same errors as missing fields.
        const QJsonObject body = QJsonDocument::fromJson(c.body).object();
        if (action == QLatin1String("feed") && c.method == "GET") return siteFeed(c, *l);
        if (c.method != "POST") return notFound();
        if (action == QLatin1String("send")) {
            if (!site(l->siteId)->chat) return fail(403, QStringLiteral("This site does not take messages."));
            if (l->state != QLatin1String("on")) return fail(403, QStringLiteral("Allow this site first."));
            const QJsonValue t = body.value(QLatin1String("text"));
            // A value that is not a string counts as empty and gets the 400 below. The limit is
            // applied after trimming: 2000 UTF-16 units pass, 2001 do not.
            const QString text = t.isString() ? t.toString().trimmed() : QString();
            if (text.isEmpty()) return fail(400, QStringLiteral("Write a message first."));
            if (text.size() > 2000) return fail(400, QStringLiteral("This message is too long."));
            // Messages go in as kind "out", which siteMessages looks for. unread is left alone,
            // since it counts what the site sent.
            ItemRec item{QString::number(nextItem++), QStringLiteral("out"), QString(), text, QString(), now()};
            l->items.append(item);
            // The answer is complete before the hook runs and l is not used after it. The hook may
            // therefore call back into this object, for example with siteNote to reply, without
            // upsetting this call.
            const QJsonObject answer{{"item", item.json()}};
            if (q->onSiteMessage) q->onSiteMessage(c.userId, l->siteId, text);
            return ok(answer);
        }
        if (action == QLatin1String("read")) {
            l->unread = 0;
            return ok(QJsonObject{{"ok", true}});
        }
        if (action == QLatin1String("mute")) {
            const QJsonValue on = body.value(QLatin1String("on"));
            // Needs a real JSON boolean, so a missing value cannot silently unmute the site.
            if (!on.isBool()) return fail(400, QStringLiteral("Say whether to mute the site."));
            l->muted = on.toBool();
            return ok(QJsonObject{{"ok", true}});
        }
        if (action == QLatin1String("allow")) {
            l->state = QStringLiteral("on");
            return ok(QJsonObject{{"ok", true}});
        }
        if (action == QLatin1String("deny")) {
            // Kept as denied, so the site does not come back on the next load.
            l->state = QStringLiteral("denied");
            l->unread = 0;
            return ok(QJsonObject{{"ok", true}});
        }
        if (action == QLatin1String("remove")) {
            // Unlike "deny", this drops the link with its items, and linkSite can later start a
            // fresh one. l points at freed or moved memory after this line, so only c and s are
            // used.
            links.removeIf([&](const Link &x) { return x.userId == c.userId && x.siteId == s[3]; });
            return ok(QJsonObject{{"ok", true}});
        }
        return fail(400, QStringLiteral("Unknown action."));
    }

    ExtraAnswer siteFeed(const ExtraCall &c, const Link &l)
    {
        bool okLimit = false;
        int limit = c.query.queryItemValue(QStringLiteral("limit")).toInt(&okLimit);
        // A missing, unreadable or non-positive limit means 40; larger ones are capped at 100.
        if (!okLimit || limit < 1) limit = 40;
        limit = std::min(limit, 100);
        qsizetype end = l.items.size();
        if (c.query.hasQueryItem(QStringLiteral("before"))) {
            const QString before = c.query.queryItemValue(QStringLiteral("before"), QUrl::FullyDecoded);
            // The page stops just before the named item. An id that is not found leaves end at 0
            // and gives an empty page with more false, so a stale cursor does not start the list
            // again.
            end = 0;
            for (qsizetype i = 0; i < l.items.size(); ++i)
                if (l.items[i].id == before) end = i;
        }
        // With 90 items and the default limit, the first page is indexes 50 to 89 with more true.
        // Asking before item 50 gives 10 to 49, and then 0 to 9 with more false. Each page itself
        // runs oldest first.
        const qsizetype start = std::max<qsizetype>(0, end - limit);
        QJsonArray items;
        for (qsizetype i = start; i < end; ++i) items.append(l.items[i].json());
        return ok(QJsonObject{{"items", items}, {"more", start > 0}});
    }

    // ---------------------------------------------------------------- feed

    PostRec *post(const QString &id)
    {
        for (auto &p : posts)
            if (p.id == id) return &p;
        return nullptr;
    }
    bool visible(const PostRec &p, const QString &viewer) const
    {
        // A report hides the post from the person who reported it and from nobody else.
        if (p.deleted || p.reports.contains(viewer)) return false;
        // A video is gone from the very millisecond expires names. It is checked at each read, so
        // no timer has to clear old videos.
        if (p.kind == QLatin1String("video") && p.expires <= now()) return false;
        return true;
    }
    // A post the viewer can act on, or nothing.
    PostRec *seen(const QString &id, const QString &viewer)
    {
        PostRec *p = post(id);
        return p && visible(*p, viewer) ? p : nullptr;
    }
    QJsonObject author(const QString &userId) const
    {
        return QJsonObject{{"id", userId}, {"name", nameOf(userId)}};
    }
    QJsonObject mediaJson(const QString &key) const
    {
        // An unknown key gives a default record, shown with an empty type and a size of 0 by 0.
        const MediaRec m = media.value(key);
        return QJsonObject{{"key", key}, {"type", m.type}, {"w", m.w}, {"h", m.h}};
    }
    QJsonObject postJson(const PostRec &p, const QString &viewer) const
    {
        QJsonArray ms;
        for (const QString &k : p.media) ms.append(mediaJson(k));
        return QJsonObject{{"id", p.id},
                           {"author", author(p.authorId)},
                           {"text", p.text},
                           {"kind", p.kind},
                           {"media", ms},
                           {"likes", qint64(p.likers.size())},
                           {"comments", qint64(p.comments.size())},
                           {"shares", p.shares},
                           {"liked", p.likers.contains(viewer)},
                           {"mine", p.authorId == viewer},
                           {"at", p.at},
                           {"expires", p.expires}};
    }
    QJsonObject commentJson(const CommentRec &c, const QString &viewer) const
    {
        return QJsonObject{{"id", c.id}, {"author", author(c.authorId)}, {"text", c.text}, {"at", c.at},
                           {"mine", c.authorId == viewer}};
    }
    // Newest first.
    QList<const PostRec *> ordered() const
    {
        // Pointers avoid copying whole posts for the sort. They hold only while posts is
        // unchanged, so use the list before adding anything.
        QList<const PostRec *> out;
        for (const PostRec &p : posts) out.append(&p);
        // The list's own order is not enough, as addPost can give a time in the past. Posts from
        // the same millisecond fall back on seq, which is unique, so pages keep a fixed order.
        std::sort(out.begin(), out.end(), [](const PostRec *a, const PostRec *b) {
            return a->at != b->at ? a->at > b->at : a->seq > b->seq;
        });
        return out;
    }

    QString makePost(const QString &userId, const QString &text, const QString &kind, const QStringList &keys,
                     qint64 at = 0)
    {
        PostRec p;
        p.id = QStringLiteral("p%1").arg(nextPost++);
        p.authorId = userId;
        p.kind = kind;
        p.text = text;
        p.media = keys;
        // Zero, the default, means now; a positive value lets a test place a post in the past. A
        // video's expiry counts from this time, so one placed more than a day back starts out
        // expired.
        p.at = at > 0 ? at : now();
        p.seq = ++seq;
        if (kind == QLatin1String("video")) p.expires = p.at + kVideoStayMs;
        // operator[] creates an empty record for an unknown key. createPost has checked its keys
        // by now, while addPost passes them on as they come.
        for (const QString &k : keys) media[k].used = true;
        posts.append(p);
        return p.id;
    }

    ExtraAnswer feedCall(const ExtraCall &c, const QStringList &s)
    {
        // s: api cv feed [...]
        const QJsonObject body = QJsonDocument::fromJson(c.body).object();
        if (s.size() == 3) {
            if (c.method == "GET") return feedList(c);
            if (c.method == "POST") return createPost(c.userId, body);
            return notFound();
        }
        // "media" and "ilsena" are tried before post ids. They cannot clash, because ids made by
        // makePost are "p" and a number.
        if (s[3] == QLatin1String("media")) {
            if (s.size() == 4 && c.method == "POST") return upload(c);
            if (s.size() == 5 && c.method == "GET") return mediaFile(s[4]);
            return notFound();
        }
        if (s[3] == QLatin1String("ilsena") && s.size() == 4 && c.method == "POST") return poster(c.userId, body);
        // Past this point s[3] is a post id. Unknown, deleted, reported and expired posts share
        // one answer, so every action below works on a post this user can see.
        PostRec *p = seen(s[3], c.userId);
        if (!p) return fail(404, QStringLiteral("This post is not there any more."));
        if (s.size() == 4) {
            if (c.method != "DELETE") return notFound();
            if (p->authorId != c.userId) return fail(403, QStringLiteral("Only the author can delete this post."));
            // Only a flag is set. The record stays, so postGone can tell and a feed cursor naming
            // this post still finds its place.
            p->deleted = true;
            return ok(QJsonObject{{"ok", true}});
        }
        const QString what = s[4];
        if (what == QLatin1String("like") && s.size() == 5 && c.method == "POST") {
            // The same call likes and takes the like back, so sending it twice leaves things as
            // they were. The answer carries the resulting state.
            if (p->likers.contains(c.userId)) p->likers.remove(c.userId);
            else p->likers.insert(c.userId);
            return ok(QJsonObject{{"liked", p->likers.contains(c.userId)}, {"likes", qint64(p->likers.size())}});
        }
        if (what == QLatin1String("share") && s.size() == 5 && c.method == "POST") {
            // Counts calls, not people: one user sharing twice adds two.
            p->shares += 1;
            return ok(QJsonObject{{"shares", p->shares}});
        }
        if (what == QLatin1String("report") && s.size() == 5 && c.method == "POST") {
            const QString reason = body.value(QLatin1String("reason")).toString();
            if (!kReasons.contains(reason)) return fail(400, QStringLiteral("Choose a reason."));
            if (p->authorId == c.userId) return fail(400, QStringLiteral("You cannot report your own post."));
            // From here on seen() hides the post from this user, so a second report by the same
            // person gets the 404 above.
            p->reports.insert(c.userId, reason);
            return ok(QJsonObject{{"ok", true}});
        }
        if (what == QLatin1String("comments")) {
            if (s.size() == 5 && c.method == "GET") {
                QJsonArray out;
                for (const CommentRec &cm : p->comments) out.append(commentJson(cm, c.userId));
                return ok(QJsonObject{{"comments", out}});
            }
            if (s.size() == 5 && c.method == "POST") {
                const QJsonValue t = body.value(QLatin1String("text"));
                const QString text = t.isString() ? t.toString().trimmed() : QString();
                if (text.isEmpty()) return fail(400, QStringLiteral("Write a comment first."));
                if (text.size() > 1000) return fail(400, QStringLiteral("This comment is too long."));
                CommentRec cm{QStringLiteral("c%1").arg(nextComment++), c.userId, text, now()};
                p->comments.append(cm);
                return ok(QJsonObject{{"comment", commentJson(cm, c.userId)}});
            }
            if (s.size() == 6 && c.method == "DELETE") {
                for (qsizetype i = 0; i < p->comments.size(); ++i) {
                    if (p->comments[i].id != s[5]) continue;
                    // The writer of the comment may remove it, and so may the author of the post
                    // it stands under.
                    if (p->comments[i].authorId != c.userId && p->authorId != c.userId)
                        return fail(403, QStringLiteral("Only the writer can delete this comment."));
                    // Removing shifts the later indexes, which does no harm because the loop is
                    // left at once.
                    p->comments.removeAt(i);
                    return ok(QJsonObject{{"ok", true}});
                }
                return fail(404, QStringLiteral("This comment is not there any more."));
            }
        }
        return notFound();
    }

    ExtraAnswer feedList(const ExtraCall &c)
    {
        const QString kind = c.query.queryItemValue(QStringLiteral("kind"));
        if (kind != QLatin1String("photo") && kind != QLatin1String("video"))
            return fail(400, QStringLiteral("Unknown feed."));
        // The "photo" feed takes everything that is not a video, so text posts appear there too.
        const bool videos = kind == QLatin1String("video");
        const QList<const PostRec *> all = ordered();
        qsizetype from = 0;
        if (c.query.hasQueryItem(QStringLiteral("before"))) {
            const QString before = c.query.queryItemValue(QStringLiteral("before"), QUrl::FullyDecoded);
            from = all.size();
            // The cursor is looked up among all posts, hidden ones included. A post deleted or
            // expired since the last page still marks where to go on. An unknown id leaves from at
            // the end and gives an empty page.
            for (qsizetype i = 0; i < all.size(); ++i)
                if (all[i]->id == before) from = i + 1;
        }
        QJsonArray out;
        bool more = false;
        for (qsizetype i = from; i < all.size(); ++i) {
            const PostRec &p = *all[i];
            if ((p.kind == QLatin1String("video")) != videos || !visible(p, c.userId)) continue;
            // The page being full is not enough to set more; another post this viewer can see must
            // turn up. With a page of 20, exactly 20 matches give more false and the 21st makes it
            // true.
            if (out.size() == feedPage) {
                more = true;
                break;
            }
            out.append(postJson(p, c.userId));
        }
        return ok(QJsonObject{{"posts", out}, {"more", more}});
    }

    ExtraAnswer createPost(const QString &userId, const QJsonObject &body)
    {
        const QJsonValue t = body.value(QLatin1String("text"));
        // Leaving the text out or sending null is fine for a post with only media; any other type
        // is refused.
        if (!t.isString() && !t.isUndefined() && !t.isNull()) return fail(400, QStringLiteral("The text is not right."));
        const QString text = t.toString().trimmed();
        if (text.size() > 2000) return fail(400, QStringLiteral("This post is too long."));
        const QJsonValue m = body.value(QLatin1String("media"));
        if (!m.isArray() && !m.isUndefined() && !m.isNull()) return fail(400, QStringLiteral("The media list is not right."));
        QStringList keys;
        int videoCount = 0;
        for (const QJsonValue &k : m.toArray()) {
            const QString key = k.toString();
            const auto it = media.constFind(key);
            // A key must exist, belong to this user, be unused and appear once in the list. One
            // message covers all of these.
            if (!k.isString() || it == media.constEnd() || it->ownerId != userId || it->used || keys.contains(key))
                return fail(400, QStringLiteral("That photo or video was not put up. Please add it again."));
            if (it->type == QLatin1String("video")) ++videoCount;
            keys.append(key);
        }
        if (keys.size() > 10) return fail(400, QStringLiteral("A post holds at most 10 photos."));
        // Catches a video mixed with photos as well as two videos.
        if (videoCount > 0 && keys.size() > 1) return fail(400, QStringLiteral("A video post holds one video."));
        if (text.isEmpty() && keys.isEmpty()) return fail(400, QStringLiteral("Write something or add a photo or video."));
        // A single video makes the whole post a video, which is what gives it an expiry in
        // makePost. Nothing is marked used before this point, so after a refused request the same
        // keys can be sent again.
        const QString kind = videoCount ? QStringLiteral("video") : keys.isEmpty() ? QStringLiteral("text") : QStringLiteral("photo");
        const QString id = makePost(userId, text, kind, keys);
        return ok(postJson(*post(id), userId));
    }

    ExtraAnswer upload(const ExtraCall &c)
    {
        const QString type = c.query.queryItemValue(QStringLiteral("type"));
        // Drops parameters and case, so "Image/JPEG; q=1" compares as "image/jpeg".
        const QByteArray ct = c.contentType.split(';').first().trimmed().toLower();
        const bool video = type == QLatin1String("video");
        // The type in the query and the content type must agree: a photo sent as video/mp4 is
        // refused before its bytes are looked at.
        if ((type != QLatin1String("photo") && !video) || ct != (video ? "video/mp4" : "image/jpeg"))
            return fail(415, QStringLiteral("This kind of file cannot be put up."));
        if (c.body.isEmpty()) return fail(400, QStringLiteral("The file is empty."));
        // A body of exactly maxUpload bytes is still accepted.
        if (c.body.size() > maxUpload) return fail(413, QStringLiteral("This file is too big."));
        MediaRec m;
        m.type = type;
        if (video) {
            if (!looksMp4(c.body)) return fail(415, QStringLiteral("This video could not be read."));
        } else if (!jpegSize(c.body, &m.w, &m.h)) {
            return fail(415, QStringLiteral("This photo could not be read."));
        }
        m.key = randomKey();
        m.ownerId = c.userId;
        m.bytes = c.body;
        media.insert(m.key, m);
        return ok(QJsonObject{{"key", m.key}});
    }

    ExtraAnswer mediaFile(QString key)
    {
        // ".jpg" after a key asks for a still. key is taken by value because the ending is cut off
        // before the lookup.
        const bool still = key.endsWith(QLatin1String(".jpg"));
        if (still) key.chop(4);
        const auto it = media.constFind(key);
        if (it == media.constEnd()) return fail(404, QStringLiteral("That file is not there any more."));
        // A video gives the shared still or its own bytes. For a photo the ending makes no
        // difference.
        if (it->type == QLatin1String("video"))
            return still ? ExtraAnswer{200, stillJpeg(), "image/jpeg"} : ExtraAnswer{200, it->bytes, "video/mp4"};
        return ExtraAnswer{200, it->bytes, "image/jpeg"};
    }

    ExtraAnswer poster(const QString &userId, const QJsonObject &body)
    {
        const QString about = body.value(QLatin1String("about")).toString().trimmed();
        if (about.isEmpty()) return fail(400, QStringLiteral("Tell Ilsena what the poster is about."));
        const QJsonValue sv = body.value(QLatin1String("style"));
        qint64 style = sv.isDouble() ? qint64(sv.toDouble()) : 0;
        // In C++ the remainder of a negative number is negative, so it is shifted up and reduced
        // again: -1 becomes 5, 8 becomes 2. The answer returns this reduced style.
        style = ((style % kPosterStyles) + kPosterStyles) % kPosterStyles;
        MediaRec m;
        m.key = randomKey();
        m.ownerId = userId;
        m.type = QStringLiteral("photo");
        m.bytes = posterPicture(style, about);
        jpegSize(m.bytes, &m.w, &m.h);
        // The poster is stored like an uploaded photo of this user, so createPost accepts its key
        // in the same way.
        media.insert(m.key, m);
        const QString caption = about.left(200) + QStringLiteral(" ✨");
        return ok(QJsonObject{{"key", m.key}, {"caption", caption}, {"style", style}});
    }

    // ---------------------------------------------------------------- video maker

    QJsonArray voices() const
    {
        // checkVoice takes its list of known ids from here. A new voice also needs a line in
        // voiceHz, or it sounds at the 220 Hz of "server".
        return QJsonArray{QJsonObject{{"id", "server"}, {"name", "Ilsena"}},
                          QJsonObject{{"id", "a4"}, {"name", "Ilsena HD"}},
                          QJsonObject{{"id", "a7"}, {"name", "Ilsena Soft"}}};
    }
    static double voiceHz(const QString &id)
    {
        if (id == QLatin1String("a4")) return 262;
        if (id == QLatin1String("a7")) return 294;
        return 220;
    }
    // Nothing when the settings can be used, else the error answer.
    std::optional<ExtraAnswer> checkVoice(const QJsonValue &v) const
    {
        const QJsonObject o = v.toObject();
        const QString id = o.value(QLatin1String("id")).toString();
        bool known = false;
        for (const QJsonValue &x : voices()) known = known || x.toObject().value(QLatin1String("id")).toString() == id;
        // A value that is not an object has no id, and ends up here as well.
        if (!v.isObject() || !known) return fail(400, QStringLiteral("Choose a voice."));
        // With hosted voices off, voices() still lists all of them, but "server" is the only one
        // that can be used.
        if (id != QLatin1String("server") && !hosted) return fail(400, QStringLiteral("This voice is not available right now."));
        const QJsonValue pitch = o.value(QLatin1String("pitch"));
        const QJsonValue speed = o.value(QLatin1String("speed"));
        // Both numbers must be present, and the limits themselves are allowed. The lower bound on
        // speed also keeps the division by speed in videoCall away from zero.
        if (!pitch.isDouble() || !speed.isDouble() || pitch.toDouble() < 0.85 || pitch.toDouble() > 1.25
            || speed.toDouble() < 0.8 || speed.toDouble() > 1.2)
            return fail(400, QStringLiteral("The voice settings are not right."));
        return std::nullopt;
    }
    JobRec *job(const QString &userId, const QString &id)
    {
        for (auto &j : jobs)
            if (j.id == id && j.userId == userId) return &j;
        return nullptr;
    }
    qint64 placeOf(const JobRec &j) const
    {
        // Only a waiting job has a place; working, done and failed ones report 0.
        if (j.status != QLatin1String("queued")) return 0;
        qint64 ahead = 0;
        for (const JobRec &o : jobs)
            if (o.seq < j.seq && (o.status == QLatin1String("queued") || o.status == QLatin1String("working"))) ++ahead;
        return ahead;
    }
    QJsonObject jobJson(const JobRec &j) const
    {
        return QJsonObject{{"id", j.id},       {"status", j.status}, {"step", j.step},
                           {"error", j.error}, {"title", j.title},   {"format", j.format},
                           {"pct", j.pct},     {"place", placeOf(j)}, {"seconds", j.seconds}};
    }

    ExtraAnswer videoCall(const ExtraCall &c, const QStringList &s)
    {
        // s: api video [...]
        const QJsonObject body = QJsonDocument::fromJson(c.body).object();
        if (s.size() == 2 && c.method == "GET") {
            QJsonArray mine;
            // Jobs are kept in the order they were made, so walking backwards lists the newest
            // first.
            for (qsizetype i = jobs.size() - 1; i >= 0; --i)
                if (jobs[i].userId == c.userId) mine.append(jobJson(jobs[i]));
            return ok(QJsonObject{{"ready", QJsonObject{{"ffmpeg", ffmpeg}, {"magick", magick}, {"voice", voiceReady}}},
                                  {"gvoice", hosted},
                                  {"voices", voices()},
                                  {"videos", mine}});
        }
        if (s.size() == 3 && s[2] == QLatin1String("auto") && c.method == "POST") return make(c.userId, body);
        if (s.size() == 3 && s[2] == QLatin1String("voice") && c.method == "POST") {
            // For this call the body itself is the voice settings; make() has them under "voice".
            if (const auto bad = checkVoice(QJsonValue(body))) return *bad;
            const double pitch = body.value(QLatin1String("pitch")).toDouble();
            const double speed = body.value(QLatin1String("speed")).toDouble();
            // Pitch multiplies the frequency and speed shortens the tone: "a4" at pitch 1.25 and
            // speed 1.2 gives 327.5 Hz for half a second.
            return ExtraAnswer{200, toneWav(voiceHz(body.value(QLatin1String("id")).toString()) * pitch, 0.6 / speed), "audio/wav"};
        }
        if (s.size() >= 4 && s[2] == QLatin1String("jobs")) {
            JobRec *j = job(c.userId, s[3]);
            if (!j) return fail(404, QStringLiteral("This video is not there any more."));
            if (s.size() == 4 && c.method == "GET") return ok(jobJson(*j));
            if (s.size() == 4 && c.method == "DELETE") {
                // The id is copied first because j points into jobs, and removeIf moves elements
                // while the comparison still needs it.
                const QString id = j->id;
                jobs.removeIf([&](const JobRec &x) { return x.id == id && x.userId == c.userId; });
                return ok(QJsonObject{{"ok", true}});
            }
            if (s.size() == 5 && s[4] == QLatin1String("file") && c.method == "GET") {
                if (j->status != QLatin1String("done")) return fail(404, QStringLiteral("This video is not ready yet."));
                return ExtraAnswer{200, j->file, "video/mp4"};
            }
        }
        return notFound();
    }

    ExtraAnswer make(const QString &userId, const QJsonObject &body)
    {
        // If any one tool is marked as missing, new jobs are refused. Jobs already in the list
        // still move on.
        if (!(ffmpeg && magick && voiceReady))
            return fail(503, QStringLiteral("The video maker is being set up. Please try a little later."));
        const QString text = body.value(QLatin1String("text")).toString().trimmed();
        if (text.size() < 5) return fail(400, QStringLiteral("Write a script of at least 5 characters."));
        if (text.size() > 450) return fail(400, QStringLiteral("The script can have at most 450 characters."));
        const QString format = body.value(QLatin1String("format")).toString();
        if (!kFormats.contains(format)) return fail(400, QStringLiteral("Choose a size for the video."));
        const QJsonValue photos = body.value(QLatin1String("photos"));
        if (!photos.isArray() && !photos.isUndefined()) return fail(400, QStringLiteral("A photo could not be read."));
        if (photos.toArray().size() > 5) return fail(400, QStringLiteral("Up to 5 photos."));
        for (const QJsonValue &p : photos.toArray()) {
            const QString url = p.toString();
            const QString prefix = QStringLiteral("data:image/jpeg;base64,");
            // The part after the prefix is decoded strictly, so one bad character fails the photo
            // instead of being skipped. The prefix is checked below; a string shorter than it only
            // decodes to nothing here.
            const auto decoded = QByteArray::fromBase64Encoding(url.mid(prefix.size()).toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            qint64 w = 0, h = 0;
            // The size is not used; jpegSize serves to show that the bytes are a JPEG. The photos
            // are checked and then dropped, as JobRec has no place for them.
            if (!p.isString() || !url.startsWith(prefix) || !decoded || !jpegSize(*decoded, &w, &h))
                return fail(400, QStringLiteral("A photo could not be read."));
        }
        if (const auto bad = checkVoice(body.value(QLatin1String("voice")))) return *bad;
        JobRec j;
        j.id = QStringLiteral("v%1").arg(nextJob++);
        j.userId = userId;
        j.status = QStringLiteral("queued");
        j.format = format;
        j.text = text;
        // The title is the first line of the script, cut to 40 characters. It is trimmed after the
        // cut, which may have landed behind a space.
        j.title = text.section(QLatin1Char('\n'), 0, 0).left(40).trimmed();
        j.seq = ++seq;
        jobs.append(j);
        return ok(jobJson(jobs.last()));
    }

    void advance()
    {
        // Moves the queue by one step. At most one job is started by this function at a time, and
        // a working job has to finish or fail before the next queued one begins.
        JobRec *working = nullptr;
        for (auto &j : jobs)
            if (j.status == QLatin1String("working")) {
                working = &j;
                break;
            }
        if (!working) {
            for (auto &j : jobs)
                if (j.status == QLatin1String("queued")) {
                    j.status = QStringLiteral("working");
                    j.step = QStringLiteral("voice");
                    j.pct = 0;
                    // Starting a job uses up the whole call. From queued to done therefore takes
                    // five: one to start, then 25, 50, 75 and 100.
                    return;
                }
            return;
        }
        working->pct += 25;
        static const char *steps[] = {"voice", "pictures", "tour", "video"};
        if (working->pct >= 100) {
            // addVideoJob can set any starting pct, so the sum may pass 100 and is cut back.
            working->pct = 100;
            working->status = QStringLiteral("done");
            working->step.clear();
            const qsizetype words = working->text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
            // Estimates the speaking time, rounded to a tenth: 7 words give 1.5 + 2.94 = 4.44,
            // shown as 4.4. It is a figure for display only; the file below is the ready-made one
            // for the format, whatever the script says.
            working->seconds = std::round((1.5 + 0.42 * double(words)) * 10) / 10;
            working->file = madeVideo(working->format);
        } else {
            // pct is below 100 here, so the index is at most 3: 25 gives "pictures", 50 "tour" and
            // 75 "video". A start at 60 goes to 85 and also lands on "video".
            working->step = QLatin1String(steps[working->pct / 25]);
        }
    }
};

SitesFeedVideo::SitesFeedVideo(QObject *parent) : QObject(parent), d(std::make_unique<Impl>())
{
    // Resources in a static library have to be registered by hand, or madeVideo finds no files.
    // The call sits in a function outside the namespace because Q_INIT_RESOURCE does not work
    // inside one.
    initServiceAssets();
    // Must be set before any call reaches Impl, as now() and nameOf() read the hooks through it.
    d->q = this;
    // The timer is only connected here. Jobs stay still until setAutoAdvance starts it, so tests
    // can step them with advanceVideos.
    connect(&d->autoAdvance, &QTimer::timeout, this, [this] { d->advance(); });
}

// Defined here, where Impl is a complete type, because the unique_ptr needs that to delete it.
SitesFeedVideo::~SitesFeedVideo() = default;

QByteArray SitesFeedVideo::stillJpeg() { return QByteArray(reinterpret_cast<const char *>(kStill), sizeof kStill); }

bool SitesFeedVideo::owns(const QString &path)
{
    for (const char *root : {"/api/cv/sites", "/api/cv/feed", "/api/video"}) {
        const QLatin1String r(root);
        // The slash keeps longer names apart: "/api/cv/feed/p1" matches, "/api/cv/feedback" does
        // not.
        if (path == r || path.startsWith(r + QLatin1Char('/'))) return true;
    }
    return false;
}

ExtraAnswer SitesFeedVideo::answer(const ExtraCall &call)
{
    // The first segment is not looked at below; owns() is what checks that the path starts with
    // "/api".
    const QStringList s = segmentsOf(call.path);
    if (s.size() >= 3 && s[1] == QLatin1String("cv") && s[2] == QLatin1String("sites")) return d->sitesCall(call, s);
    if (s.size() >= 3 && s[1] == QLatin1String("cv") && s[2] == QLatin1String("feed")) return d->feedCall(call, s);
    if (s.size() >= 2 && s[1] == QLatin1String("video")) return d->videoCall(call, s);
    return notFound();
}

bool SitesFeedVideo::control(const QString &path, const QJsonObject &b, ExtraAnswer *out)
{
    // Missing fields and fields of another type read as empty text. The fields below with a
    // default of their own name it where they are read.
    const auto text = [&](const char *k) { return b.value(QLatin1String(k)).toString(); };
    if (path == QLatin1String("/sites")) {
        *out = ok(QJsonObject{{"id", addSite(text("slug"), text("name"), text("url"), b.value(QLatin1String("chat")).toBool())}});
    } else if (path == QLatin1String("/sites/link")) {
        linkSite(text("userId"), text("siteId"), b.value(QLatin1String("state")).toString(QStringLiteral("on")));
        *out = ok(QJsonObject{});
    } else if (path == QLatin1String("/sites/note")) {
        *out = ok(QJsonObject{{"id", siteNote(text("userId"), text("siteId"), text("title"), text("body"), text("url"),
                                              b.value(QLatin1String("kind")).toString(QStringLiteral("note")))}});
    } else if (path == QLatin1String("/feed/posts")) {
        *out = ok(QJsonObject{{"id", addPost(text("userId"), text("text"))}});
    } else if (path == QLatin1String("/video/advance")) {
        // Without "steps" the queue moves by one.
        advanceVideos(b.value(QLatin1String("steps")).toInt(1));
        *out = ok(QJsonObject{});
    } else if (path == QLatin1String("/video/fail")) {
        failVideo(text("id"), text("error"));
        *out = ok(QJsonObject{});
    } else if (path == QLatin1String("/video/ready")) {
        // A switch left out of the body is turned on, not left as it was, so a call with an empty
        // body restores everything.
        setVideoReady(b.value(QLatin1String("ffmpeg")).toBool(true), b.value(QLatin1String("magick")).toBool(true),
                      b.value(QLatin1String("voice")).toBool(true));
        setHostedVoices(b.value(QLatin1String("gvoice")).toBool(true));
        *out = ok(QJsonObject{});
    } else {
        // An unknown path leaves *out untouched, so the caller can try another handler.
        return false;
    }
    return true;
}

QString SitesFeedVideo::addSite(const QString &slug, const QString &name, const QString &url, bool chat)
{
    SiteRec s{QStringLiteral("s%1").arg(d->nextSite++), slug, name, url, chat};
    d->sites.append(s);
    return s.id;
}

void SitesFeedVideo::linkSite(const QString &userId, const QString &siteId, const QString &state)
{
    // An unknown site is ignored. siteJson relies on this to find a site for every link.
    if (!d->site(siteId)) return;
    if (Link *l = d->link(userId, siteId)) {
        // Only the state changes, so items, unread and muted survive. This is also the way a
        // denied site comes back.
        l->state = state;
        return;
    }
    Link l;
    l.userId = userId;
    l.siteId = siteId;
    l.state = state;
    d->links.append(l);
}

QString SitesFeedVideo::siteNote(const QString &userId, const QString &siteId, const QString &title,
                                 const QString &body, const QString &url, const QString &kind, qint64 at)
{
    Link *l = d->link(userId, siteId);
    // An empty id tells the caller that the user has no link to this site and nothing was stored.
    if (!l) return {};
    ItemRec item{QString::number(d->nextItem++), kind, title, body, url, at > 0 ? at : d->now()};
    // Items are appended and not sorted by time, while siteFeed pages by position. Past notes
    // should therefore be added oldest first.
    l->items.append(item);
    l->unread += 1;
    return item.id;
}

void SitesFeedVideo::setSiteLink(const QString &userId, const QString &siteId, bool muted, qint64 unread)
{
    // Without a link this does nothing.
    if (Link *l = d->link(userId, siteId)) {
        l->muted = muted;
        l->unread = unread;
    }
}

QString SitesFeedVideo::siteState(const QString &userId, const QString &siteId) const
{
    for (const Link &l : d->links)
        if (l.userId == userId && l.siteId == siteId) return l.state;
    // Empty means no link at all. A denied link returns "denied" here, although the HTTP calls
    // treat it as missing.
    return {};
}

bool SitesFeedVideo::siteMuted(const QString &userId, const QString &siteId) const
{
    for (const Link &l : d->links)
        if (l.userId == userId && l.siteId == siteId) return l.muted;
    return false;
}

qint64 SitesFeedVideo::siteUnread(const QString &userId, const QString &siteId) const
{
    for (const Link &l : d->links)
        if (l.userId == userId && l.siteId == siteId) return l.unread;
    return 0;
}

QStringList SitesFeedVideo::siteMessages(const QString &userId, const QString &siteId) const
{
    // Collects what the user sent, oldest first, by the kind "out" that the "send" action stores.
    QStringList out;
    for (const Link &l : d->links)
        if (l.userId == userId && l.siteId == siteId)
            for (const ItemRec &i : l.items)
                if (i.kind == QLatin1String("out")) out.append(i.body);
    return out;
}

QString SitesFeedVideo::addPost(const QString &userId, const QString &text, const QString &kind, const QStringList &keys,
                                qint64 at)
{
    // Skips the checks of createPost: text length, owner of the keys and whether they were used
    // before are all up to the caller.
    return d->makePost(userId, text, kind, keys, at);
}

QString SitesFeedVideo::addComment(const QString &postId, const QString &userId, const QString &text, qint64 at)
{
    // Uses post() and not seen(), so a test can also comment on a post that is deleted, expired or
    // reported.
    PostRec *p = d->post(postId);
    if (!p) return {};
    CommentRec cm{QStringLiteral("c%1").arg(d->nextComment++), userId, text, at > 0 ? at : d->now()};
    p->comments.append(cm);
    return cm.id;
}

void SitesFeedVideo::addLike(const QString &postId, const QString &userId)
{
    // Adds and does not toggle, unlike the HTTP call, so repeating it for the same user changes
    // nothing.
    if (PostRec *p = d->post(postId)) p->likers.insert(userId);
}

void SitesFeedVideo::setMediaSize(const QString &key, qint64 w, qint64 h)
{
    // Lets a test give a video a size, which upload leaves at 0 by 0. An unknown key is ignored,
    // and find() avoids creating a record for it.
    const auto it = d->media.find(key);
    if (it == d->media.end()) return;
    it->w = w;
    it->h = h;
}

QStringList SitesFeedVideo::commentTexts(const QString &postId) const
{
    QStringList out;
    for (const PostRec &p : d->posts)
        if (p.id == postId)
            for (const CommentRec &c : p.comments) out << c.text;
    return out;
}

QString SitesFeedVideo::addMedia(const QString &userId, const QString &type, const QByteArray &bytes)
{
    MediaRec m;
    m.key = randomKey();
    m.ownerId = userId;
    m.type = type;
    m.bytes = bytes;
    // The result is not checked: bytes that are not a JPEG, such as a video, are stored all the
    // same with a size of 0 by 0.
    jpegSize(bytes, &m.w, &m.h);
    d->media.insert(m.key, m);
    return m.key;
}

QByteArray SitesFeedVideo::mediaBytes(const QString &key) const { return d->media.value(key).bytes; }
// At least one post per page. With zero, feedList would return no posts and yet say there are
// more, and a client would get no further.
void SitesFeedVideo::setFeedPage(int posts) { d->feedPage = std::max(1, posts); }
void SitesFeedVideo::setMaxUpload(qint64 bytes) { d->maxUpload = bytes; }

QStringList SitesFeedVideo::reportReasons(const QString &postId) const
{
    for (const PostRec &p : d->posts)
        if (p.id == postId) return p.reports.values();
    return {};
}

qint64 SitesFeedVideo::postShares(const QString &postId) const
{
    for (const PostRec &p : d->posts)
        if (p.id == postId) return p.shares;
    return 0;
}

bool SitesFeedVideo::postGone(const QString &postId) const
{
    for (const PostRec &p : d->posts)
        if (p.id == postId) return p.deleted;
    // A post that was never made counts as gone too. One that has expired or was reported does
    // not, as only the deleted flag is read.
    return true;
}

void SitesFeedVideo::setVideoReady(bool ffmpeg, bool magick, bool voice)
{
    // make() alone acts on these three; the video list just reports them.
    d->ffmpeg = ffmpeg;
    d->magick = magick;
    d->voiceReady = voice;
}

void SitesFeedVideo::setHostedVoices(bool on) { d->hosted = on; }

void SitesFeedVideo::advanceVideos(int steps)
{
    // Five steps finish one freshly queued job and ten finish two. Zero or a negative number does
    // nothing.
    for (int i = 0; i < steps; ++i) d->advance();
}

void SitesFeedVideo::failVideo(const QString &jobId, const QString &error)
{
    for (JobRec &j : d->jobs)
        if (j.id == jobId) {
            // pct keeps the value it had. Failing the working job also frees the queue, so the
            // next advance() starts the next queued one.
            j.status = QStringLiteral("failed");
            j.error = error;
            j.step.clear();
        }
}

QString SitesFeedVideo::addVideoJob(const QString &userId, const QJsonObject &o)
{
    JobRec j;
    // The fallback is built even when an id is given, so the counter moves on either way and later
    // ids skip a number.
    j.id = o.value(QLatin1String("id")).toString(QStringLiteral("v%1").arg(d->nextJob++));
    j.userId = userId;
    j.status = o.value(QLatin1String("status")).toString(QStringLiteral("queued"));
    j.step = o.value(QLatin1String("step")).toString();
    j.title = o.value(QLatin1String("title")).toString(QStringLiteral("Video"));
    j.format = o.value(QLatin1String("format")).toString(QStringLiteral("story"));
    // Falls back on the title, so that advance() has words to count when the job finishes.
    j.text = o.value(QLatin1String("text")).toString(j.title);
    j.pct = o.value(QLatin1String("pct")).toInteger();
    j.seconds = o.value(QLatin1String("seconds")).toDouble();
    j.seq = ++d->seq;
    // advance() handles only queued and working jobs, so a job that starts out done has to get its
    // file here.
    if (j.status == QLatin1String("done")) j.file = madeVideo(j.format);
    d->jobs.append(j);
    return j.id;
}

QStringList SitesFeedVideo::videoJobIds(const QString &userId) const
{
    QStringList out;
    for (const JobRec &j : d->jobs)
        if (j.userId == userId) out.append(j.id);
    return out;
}

void SitesFeedVideo::seedDemo(const QStringList &userIds)
{
    // The demo's sites are seeded by seedSitesDemo (demo_sites.h).
    for (const QString &u : userIds) addPost(u, QStringLiteral("Hello from %1!").arg(d->nameOf(u)));
    // The main account's video maker: a finished video, and one the service makes
    // while the demo runs.
    if (!userIds.isEmpty()) {
        addVideoJob(userIds.first(), QJsonObject{{"status", "done"},
                                                 {"title", "Diwali offer: 20% off on PAN card"},
                                                 {"format", "story"},
                                                 {"seconds", 14.6}});
        addVideoJob(userIds.first(), QJsonObject{{"status", "queued"}, {"title", "Naye phone aur EMI, sab ek jagah!"},
                                                 {"format", "square"}});
    }
    // At one step every two seconds, the queued video is done about ten seconds after this.
    setAutoAdvance(2000);
}

void SitesFeedVideo::setAutoAdvance(int ms)
{
    // Any earlier timer stops first, so zero or a negative value simply turns automatic steps off.
    d->autoAdvance.stop();
    if (ms > 0) d->autoAdvance.start(ms);
}

} // namespace quel::service
