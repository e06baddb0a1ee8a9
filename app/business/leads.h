#pragma once
// Leads: tasks the service sends to the user, with files shown as page images
// and answer slots. `LeadsPanelState` lists them (LeadsPanel.qml), and
// `LeadSheetState` shows one lead in the centred popup (LeadSheet.qml), keeps
// the answers on the service (Save) and hands the lead back as done (Finish).
// Nothing is stored on the device.
#include "core/store.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QTimeZone>
#include <QVariantList>
#include <array>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

// A count or index as the service sends it: a number cut to a whole number, a
// text holding a whole number (optionally signed, blanks around allowed), else 0.
qint64 leadNumber(const QJsonValue &v);
// "5 Mar 2025" in `zone` for an ISO 8601 date-time, "" when it does not parse.
QString leadDate(const QJsonValue &sentAt, const QTimeZone &zone);
QString leadDate(const QJsonValue &sentAt);

// What a lead's card shows.
struct LeadCard {
    QString title;
    QString from;
    QString date;
    QString message;
    bool isNew = false;
    QString state; // "New", "In progress" or "Ready to finish"
    QColor color;
    qint64 count = 0;
    qint64 needed = 0;
    QString progressText; // "Responses: 2 of 3" or "Nothing to fill in"
    double progress = -1; // 0..1, or -1 for no bar
};
LeadCard leadCard(const QJsonObject &lead, const QTimeZone &zone);
// "From: sender" and, when there is a date, "  ·  date".
QString leadFromLine(const LeadCard &card);

inline const QColor kLeadNew = QColor::fromRgba(0xFFF59E0B);
inline const QColor kLeadProgress = QColor::fromRgba(0xFF0EA5E9);
inline const QColor kLeadReady = QColor::fromRgba(0xFF00A884);

// One answer as the service takes it: {"name", "description", "thinking"}.
using LeadBoxes = std::array<QString, 3>;
QJsonObject leadAnswer(const LeadBoxes &boxes);
// At least one of the three, in text form and trimmed, is not empty.
bool leadAnswerFilled(const QJsonObject &answer);
// The boxes a slot starts with: entry i of "responses" when it is an object.
LeadBoxes leadStartBoxes(const QJsonObject &lead, int i);
// Finish may be pressed: not busy, and no slots or every slot filled.
bool leadCanFinish(bool busy, int slotList, int filled);

// What slot i of a lead shows.
struct LeadSlotView {
    QString head;         // "name  ·  whole file" or "name  ·  page 2 of 3"
    QString fileMessage;  // shown only on the first slot of its file
    QStringList pages;    // page paths, in order
    QStringList earlier;  // up to three lines of "How others answered this page"
};
LeadSlotView leadSlotView(const QJsonObject &lead, const QList<QJsonObject> &files, const QList<QJsonObject> &slotList,
                          int i);

// The address a page image is fetched from: the service's base followed by the
// path. None for a path that does not start with "/" or an address that would
// leave the service's scheme, host and port: the sign-in cookie goes nowhere else.
std::optional<QUrl> leadPageAddress(const QString &base, const QString &path);

inline const QString kLeadsLoadFailed = QStringLiteral("The leads could not be loaded. Pull down to try again.");
inline const QString kLeadsNone = QStringLiteral("No leads right now. New leads sent to you show here.");
inline const QString kLeadNotSaved = QStringLiteral("Not saved. Please try again.");
inline const QString kLeadNotFinished = QStringLiteral("Not finished. Please try again.");

// The panel's state: the leads as the service last sent them, the error text of
// the last failed load. It reloads on pull, after every sheet and on every return
// of the app to the foreground.
class LeadsPanelState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    // One map per card: title, fromLine, message, isNew, state, color, progressText, progress.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
public:
    explicit LeadsPanelState(QObject *parent = nullptr);
    QObject *storeObject() const;
    void setStore(QObject *store);
    bool loaded() const { return leads_.has_value(); }
    QString error() const { return error_.value_or(QString()); }
    bool refreshing() const { return pulls_ > 0; }
    QVariantList cards() const;
    QList<QJsonObject> leads() const { return leads_.value_or(QList<QJsonObject>()); }
    int loads() const { return started_; }

    // The panel shows: it loads.
    Q_INVOKABLE void begin();
    Q_INVOKABLE void reload();
    // The user pulled the list down: the indicator stays until this load ends.
    Q_INVOKABLE void pull();
    // Opens lead i in the sheet; the panel loads again when the sheet closes.
    Q_INVOKABLE void open(QQuickItem *context, int index);

signals:
    void changed();

private:
    QCoro::Task<void> load(bool pulled);
    QCoro::Task<void> openSheet(QPointer<QQuickItem> context, QJsonObject lead);

    QPointer<QuelStore> store_;
    std::optional<QList<QJsonObject>> leads_;
    std::optional<QString> error_;
    int pulls_ = 0;
    int started_ = 0;
    int applied_ = 0;
    bool begun_ = false;
    bool active_ = true;
};

// The sheet's state. The files, slots and boxes are set once when it opens.
class LeadSheetState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY changed)
    Q_PROPERTY(QVariantMap lead READ lead WRITE setLead NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString fromLine READ fromLine NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(int slotCount READ slotCount NOTIFY changed)
    // One map per slot: head, fileMessage, pages, earlier.
    Q_PROPERTY(QVariantList slotViews READ slotViews NOTIFY changed)
    Q_PROPERTY(int filled READ filled NOTIFY changed)
    Q_PROPERTY(int left READ left NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool edited READ edited NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(bool noteIsError READ noteIsError NOTIFY changed)
    Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool canFinish READ canFinish NOTIFY changed)
public:
    explicit LeadSheetState(QObject *parent = nullptr);
    QObject *storeObject() const;
    void setStore(QObject *store);
    QVariantMap lead() const { return lead_.toVariantMap(); }
    void setLead(const QVariantMap &lead);
    QString title() const;
    QString fromLine() const;
    QString message() const;
    int slotCount() const { return int(slots_.size()); }
    QVariantList slotViews() const;
    int filled() const;
    int left() const { return int(left_); }
    bool busy() const { return busy_; }
    bool edited() const { return changed_; }
    QString note() const { return note_.value_or(QString()); }
    bool noteIsError() const { return noteIsError_; }
    QString countLine() const;
    QString statusLine() const;
    bool canSave() const { return !busy_ && changed_; }
    bool canFinish() const { return leadCanFinish(busy_, slotCount(), filled()); }
    QJsonArray answers() const;

    // The sheet shows: boxes filled from the lead, an unread lead marked read.
    Q_INVOKABLE void begin();
    Q_INVOKABLE QString box(int slot, int which) const;
    Q_INVOKABLE void setBox(int slot, int which, const QString &text);
    Q_INVOKABLE bool slotFilled(int slot) const;
    Q_INVOKABLE void save();
    // Asks first; on yes sends the answers and closes the popup of `context`.
    Q_INVOKABLE void finish(QQuickItem *context);
    // Shows page `path` alone in a zoom popup.
    Q_INVOKABLE void zoom(QQuickItem *context, const QString &path);

signals:
    void changed();
    // The service accepted Finish: the popup closes.
    void finished();

private:
    QCoro::Task<void> runSave();
    QCoro::Task<void> runFinish(QPointer<QQuickItem> context);
    QString idPath(const QString &rest) const;

    QPointer<QuelStore> store_;
    QJsonObject lead_;
    QList<QJsonObject> files_;
    QList<QJsonObject> slots_;
    QList<LeadBoxes> boxes_;
    qint64 left_ = 0;
    bool busy_ = false;
    bool changed_ = false;
    std::optional<QString> note_;
    bool noteIsError_ = false;
    bool begun_ = false;
};

// One page image of a lead, fetched from the service with the sign-in cookie
// and drawn fitted inside the item. `status`: "loading", "ready" or "failed".
class LeadPicture : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY changed)
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY changed)
public:
    explicit LeadPicture(QQuickItem *parent = nullptr);
    QObject *storeObject() const;
    void setStore(QObject *store);
    QString path() const { return path_; }
    void setPath(const QString &path);
    QString status() const { return status_; }
    QSize imageSize() const { return image_.size(); }
    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    void start();
    QCoro::Task<void> fetch(QString path, int turn);

    QPointer<QuelStore> store_;
    QString path_;
    QString status_ = QStringLiteral("loading");
    QImage image_;
    int turn_ = 0;
};

} // namespace quel
