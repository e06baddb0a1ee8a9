#pragma once
// The video maker's small pure rules: its formats, the voice choice (which
// voices can be used, what is restored, what a make request carries, the key of
// a voice sample) and the texts of the job cards (step, place, percent, length),
// with the name a shared video's file gets.
#include "core/video.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace quel::feed {

struct VideoFormat {
    QString key;   // sent to the service
    QString label; // the chip's label
    QString ratio; // shown under it
};
// "story", "square", "wide", in the order shown.
const QList<VideoFormat> &videoFormats();

inline constexpr int kScriptMax = 450;
inline constexpr int kScriptMin = 5;
inline constexpr int kMakerPhotos = 5;
inline constexpr double kPitchLow = 0.88, kPitchHigh = 1.16;
inline constexpr double kSpeedLow = 0.84, kSpeedHigh = 1.12;
inline constexpr int kSliderSteps = 14;
inline const QString kFreeVoice = QStringLiteral("server");
inline const QString kDefaultVoice = QStringLiteral("a4");
inline constexpr double kFreePitch = 1.0, kFreeSpeed = 0.96;

struct VoiceChoice {
    QString id = kDefaultVoice;
    double pitch = 1.0;
    double speed = 0.96;
    bool operator==(const VoiceChoice &) const = default;
};

// A voice other than the free one needs the service's hosted voices.
bool voiceUsable(const QString &id, bool hosted);
// The kept choice read back over `current`: the id when it is a text, the pitch
// when it is a number from 0.85 to 1.25, the speed when from 0.8 to 1.2; anything
// unreadable leaves `current` as it is.
VoiceChoice restoreVoice(const std::optional<QString> &kept, VoiceChoice current);
// What is kept: {"id", "pitch", "speed"} as JSON text.
QString keptVoiceText(const VoiceChoice &choice);
// After a load: a choice the service does not list, or any choice without
// hosted voices, becomes "a4" with hosted voices and the free voice without.
QString settleVoice(const QString &id, const QStringList &listed, bool hosted);
// The settings a make request carries.
QJsonObject voiceNow(const VoiceChoice &choice, bool hosted);
// The settings a sample of `id` is asked with: the free voice always at 1.0 and 0.96.
QJsonObject sampleSettings(const QString &id, double pitch, double speed);
// A number in its shortest decimal form, a whole one with ".0" ("1.0", "0.96").
QString shortestDecimal(double v);
// "vs_" + id + "_" + pitch + "_" + speed of the settings.
QString sampleKey(const QJsonObject &settings);
// Whether the player's current key is a sample of this voice.
bool sampleOf(const QString &currentKey, const QString &id);
// A value held within a slider's ends.
double sliderValue(double v, double low, double high);

// The job card's kind: "failed", "running" or "done" (any other status).
QString jobKind(const VideoJob &job);
// The text of a working job's step ("Starting…" for one the table lacks).
QString stepText(const QString &step);
// "⏳ " and the place in the queue or the step.
QString runningLine(const VideoJob &job);
// pct held within 4 to 100.
int shownPercent(qint64 pct);
// Seconds to the nearest whole number, halves away from zero.
qint64 roundedSeconds(double seconds);
// "⏱ 12 sec · ✦ Made by Ilsena".
QString madeLine(double seconds);
// The error text of a failed job, or the plain one.
QString failedText(const VideoJob &job);
// Width over height of a finished video: wide 16:9, square 1:1, else 9:16.
double jobRatio(const QString &format);
// "brovenhal_video_" + the id with everything but A-Z, a-z and 0-9 made "_" + ".mp4".
QString sharedVideoName(const QString &jobId);

} // namespace quel::feed
