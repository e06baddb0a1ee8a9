/*
 * Holds the video maker's decisions on voices, samples and job cards as functions without state of
 * their own. A kept voice is read by restoreVoice, checked against the offered ones by settleVoice
 * and turned into request settings by voiceNow. Samples are told apart by a key built from their
 * settings. For a job, jobKind names the kind of card, and the line and text functions word its
 * contents.
 */
#include "feed/maker_rules.h"

#include <QJsonDocument>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace quel::feed {

const QList<VideoFormat> &videoFormats()
{
    static const QList<VideoFormat> formats{
        {QStringLiteral("story"), QStringLiteral("📱 Status / Reels"), QStringLiteral("9:16")},
        {QStringLiteral("square"), QStringLiteral("⬜ Square"), QStringLiteral("1:1")},
        {QStringLiteral("wide"), QStringLiteral("🖥 Wide"), QStringLiteral("16:9")},
    };
    return formats;
}

bool voiceUsable(const QString &id, bool hosted) { return id == kFreeVoice || hosted; }

// Lays the kept text over `current`, which comes back unchanged unless the text is a JSON object
// with a string id. Pitch and speed are then judged separately: with pitch 2 and speed 1.1 the id
// and speed are taken and the pitch stays as it was.
VoiceChoice restoreVoice(const std::optional<QString> &kept, VoiceChoice current)
{
    if (!kept) return current;
    const QJsonDocument doc = QJsonDocument::fromJson(kept->toUtf8());
    if (!doc.isObject()) return current;
    const QJsonObject o = doc.object();
    const QJsonValue id = o.value(QLatin1String("id"));
    if (!id.isString()) return current;
    current.id = id.toString();
    const QJsonValue pitch = o.value(QLatin1String("pitch"));
    if (pitch.isDouble() && pitch.toDouble() >= 0.85 && pitch.toDouble() <= 1.25) current.pitch = pitch.toDouble();
    const QJsonValue speed = o.value(QLatin1String("speed"));
    if (speed.isDouble() && speed.toDouble() >= 0.8 && speed.toDouble() <= 1.2) current.speed = speed.toDouble();
    return current;
}

QString keptVoiceText(const VoiceChoice &choice)
{
    // These keys must match the ones restoreVoice reads.
    const QJsonObject o{{QStringLiteral("id"), choice.id},
                        {QStringLiteral("pitch"), choice.pitch},
                        {QStringLiteral("speed"), choice.speed}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Without hosted voices the result is the free voice, whatever is listed. With them, a listed id
// stays and an unlisted one gives way to the default.
QString settleVoice(const QString &id, const QStringList &listed, bool hosted)
{
    if (listed.contains(id) && hosted) return id;
    return hosted ? kDefaultVoice : kFreeVoice;
}

QJsonObject voiceNow(const VoiceChoice &choice, bool hosted)
{
    // The free voice has a fixed pitch and speed, so those in the choice are ignored here.
    if (choice.id == kFreeVoice || !hosted)
        return QJsonObject{{QStringLiteral("id"), kFreeVoice},
                           {QStringLiteral("pitch"), kFreePitch},
                           {QStringLiteral("speed"), kFreeSpeed}};
    return QJsonObject{{QStringLiteral("id"), choice.id},
                       {QStringLiteral("pitch"), choice.pitch},
                       {QStringLiteral("speed"), choice.speed}};
}

QJsonObject sampleSettings(const QString &id, double pitch, double speed)
{
    // Going through voiceNow swaps in the fixed pitch and speed, so every slider position gives
    // the free voice the same settings and the same sample key.
    if (id == kFreeVoice) return voiceNow(VoiceChoice{kFreeVoice, pitch, speed}, true);
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("pitch"), pitch}, {QStringLiteral("speed"), speed}};
}

QString shortestDecimal(double v)
{
    if (!std::isfinite(v)) return QStringLiteral("0.0");
    // The shortest text that reads back as the same number.
    QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    // Exponent forms such as 1e-07 are written out with 17 decimals instead, and whole numbers
    // gain ".0", so 1 reads "1.0".
    if (s.contains(QLatin1Char('e')) || s.contains(QLatin1Char('E'))) s = QString::number(v, 'f', 17);
    if (!s.contains(QLatin1Char('.'))) s += QStringLiteral(".0");
    return s;
}

// Equal settings must give equal text: id "a", pitch 1 and speed 1.1 make "vs_a_1.0_1.1". A
// missing number reads as 0.
QString sampleKey(const QJsonObject &settings)
{
    return QStringLiteral("vs_") + settings.value(QLatin1String("id")).toString() + QLatin1Char('_')
        + shortestDecimal(settings.value(QLatin1String("pitch")).toDouble()) + QLatin1Char('_')
        + shortestDecimal(settings.value(QLatin1String("speed")).toDouble());
}

bool sampleOf(const QString &currentKey, const QString &id)
{
    // The closing underscore keeps id "a" from matching a key made for "ab".
    return currentKey.startsWith(QStringLiteral("vs_") + id + QLatin1Char('_'));
}

double sliderValue(double v, double low, double high)
{
    if (!(v >= low)) return low; // NaN too
    return std::min(v, high);
}

QString jobKind(const VideoJob &job)
{
    if (job.status == QLatin1String("failed")) return QStringLiteral("failed");
    if (job.running()) return QStringLiteral("running");
    // A status that is neither failed, queued nor working lands here too.
    return QStringLiteral("done");
}

QString stepText(const QString &step)
{
    if (step == QLatin1String("voice")) return QStringLiteral("Ilsena is speaking the lines…");
    if (step == QLatin1String("pictures")) return QStringLiteral("Making the scenes…");
    if (step == QLatin1String("tour")) return QStringLiteral("Animating the screen scenes…");
    if (step == QLatin1String("video")) return QStringLiteral("Putting the video together…");
    return QStringLiteral("Starting…");
}

QString runningLine(const VideoJob &job)
{
    if (job.status == QLatin1String("queued"))
        return QStringLiteral("⏳ Waiting — %1 ahead of you").arg(job.place <= 0 ? 1 : job.place);
    return QStringLiteral("⏳ ") + stepText(job.step);
}

// 0 shows as 4 and 250 as 100. Clamping comes before the narrowing to int, so a huge value cannot
// wrap.
int shownPercent(qint64 pct) { return int(std::clamp<qint64>(pct, 4, 100)); }

qint64 roundedSeconds(double seconds)
{
    if (!std::isfinite(seconds)) return 0;
    const double r = std::round(seconds); // halves away from zero
    // Converting a double outside the range of qint64 is undefined, so values are cut off at
    // 9.0e18, a little below the type's limit of about 9.22e18.
    if (r >= 9.0e18) return std::numeric_limits<qint64>::max();
    if (r <= -9.0e18) return std::numeric_limits<qint64>::min();
    return qint64(r);
}

QString madeLine(double seconds)
{
    return QStringLiteral("⏱ %1 sec · ✦ Made by Ilsena").arg(roundedSeconds(seconds));
}

QString failedText(const VideoJob &job)
{
    return job.error.isEmpty() ? QStringLiteral("The video could not be made.") : job.error;
}

double jobRatio(const QString &format)
{
    if (format == QLatin1String("wide")) return 16.0 / 9.0;
    if (format == QLatin1String("square")) return 1.0;
    // Serves "story" and any unknown format alike.
    return 9.0 / 16.0;
}

// Keeps ASCII letters and digits and puts an underscore for everything else, so "a/b.1" becomes
// "a_b_1" and no separator or dot from the id reaches the file name.
QString sharedVideoName(const QString &jobId)
{
    QString safe;
    safe.reserve(jobId.size());
    for (const QChar c : jobId) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        safe.append(ok ? c : QLatin1Char('_'));
    }
    return QStringLiteral("brovenhal_video_") + safe + QStringLiteral(".mp4");
}

} // namespace quel::feed
