#pragma once
// The video maker's records: jobs the service runs and the voices it offers.
#include <QJsonObject>
#include <QString>

namespace quel {

struct VideoJob {
    QString id;
    QString status; // "queued", "working", "done", "failed", or another
    QString step;   // the stage the service reports
    QString error;
    QString title = QStringLiteral("Video");
    QString format = QStringLiteral("story");
    qint64 pct = 0;   // progress in percent
    qint64 place = 0; // place in the service's queue
    double seconds = 0;

    bool running() const { return status == QLatin1String("queued") || status == QLatin1String("working"); }

    // Never fails: numbers of the wrong type read as 0.
    static VideoJob fromJson(const QJsonObject &o);
};

// A voice the video maker offers.
struct Voice {
    QString id;
    QString name;
};

} // namespace quel
