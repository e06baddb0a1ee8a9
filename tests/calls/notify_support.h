#pragma once
// What the notification tests share: a stand-in for the application root that
// records the pages pushed on it, and a notifications facility that records calls.
#include "facilities/notifications.h"

#include <QList>
#include <QQuickItem>
#include <QUrl>
#include <QVariantMap>

namespace quel::test {

// Offers what the root navigator calls on the application root.
class RootRecorder : public QQuickItem {
    Q_OBJECT
public:
    struct Push {
        QUrl url;
        QVariantMap properties;
    };
    QList<Push> pushes;
    int popsToFirst = 0;

    Q_INVOKABLE QVariant pushPage(const QVariant &url, const QVariant &properties) {
        pushes << Push{url.toUrl(), properties.toMap()};
        return QVariant::fromValue<QQuickItem *>(nullptr);
    }
    Q_INVOKABLE void popToFirst() { ++popsToFirst; }
};

// Keeps the facility's contract (started once, shows and cancels fail before) and
// records what the app asked of it.
class RecordingNotifications final : public Notifications {
public:
    struct Shown {
        int id;
        QString title;
        QString body;
        QString payload;
    };
    QList<Shown> shown;
    QList<int> cancelled;
    int inits = 0;
    bool answers = true;  // the desktop has a notification service
    bool started = false;

    QCoro::Task<bool> init(QString) override {
        ++inits;
        started = answers;
        co_return answers;
    }
    void show(int id, const QString &title, const QString &body, const QString &payload) override {
        if (!started) throw NotificationError("not started");
        shown << Shown{id, title, body, payload};
    }
    void cancel(int id) override {
        if (!started) throw NotificationError("not started");
        cancelled << id;
    }
};

} // namespace quel::test
