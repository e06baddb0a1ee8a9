#pragma once
// QuelStore: the one app-wide state of the client. Screens listen to `changed()`,
// which is coalesced: any number of notifyListeners() calls in one synchronous
// stretch give one signal, delivered by a queued call.
//
// This header holds the surface the screens rely on; the store's other fields and
// operations are added beside them as their areas are built.
#include "core/api.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

class KeyRing;
struct Msg;

enum class Phase { starting, needPhone, ready, signedOut };

// A change-notifying number (the text scale).
class NotifyingReal : public QObject {
    Q_OBJECT
public:
    explicit NotifyingReal(double v, QObject *parent = nullptr) : QObject(parent), value_(v) {}
    double value() const { return value_; }
    void set(double v) {
        if (v == value_) return;
        value_ = v;
        emit changed();
    }
signals:
    void changed();

private:
    double value_;
};

// A change-notifying optional text (short notices of background operations).
class NotifyingText : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::optional<QString> value() const { return value_; }
    void set(std::optional<QString> v) {
        value_ = std::move(v);
        emit changed();
    }
signals:
    void changed();

private:
    std::optional<QString> value_;
};

class QuelStore : public QObject {
    Q_OBJECT
public:
    QuelStore(Api *api, KeyRing *ring, QObject *parent = nullptr);
    ~QuelStore() override;

    // --- fields the screens read (see the .cpp for the rest) ---
    Api *api;
    KeyRing *ring;
    Phase phase = Phase::starting;
    std::optional<QString> startError;
    std::optional<QString> signedOutNote;
    NotifyingReal *fontScale;
    NotifyingText *notice;
    // Installed from outside (call manager, notification front); never cleared.
    std::function<void(const QString &event, const QJsonObject &data)> callHook;
    std::function<void(const Msg &)> messageHook;

    void notifyListeners();
    QCoro::Task<void> start();
    QCoro::Task<void> logout();
    std::optional<QString> takeSignedOutNote();

signals:
    void changed();
};

} // namespace quel
