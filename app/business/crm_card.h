#pragma once
// The CRM plan card: the account's CRM plan on the maker's platform as a status
// pill and the plan's facts, or whose CRM team the user belongs to. It reads
// GET /api/crm and changes nothing.
#include "core/store.h"

#include <QColor>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QVariantList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

inline const QColor kCrmGreen = QColor::fromRgba(0xFF00A884);
inline const QColor kCrmRed = QColor::fromRgba(0xFFEA0038);
inline const QColor kCrmAmber = QColor::fromRgba(0xFFF59E0B);
inline const QColor kCrmGrey = QColor::fromRgba(0xFF667781);

// A field as a whole number: a number's integer part, else the integer its text
// spells, else 0 ("12.5" gives 0).
qint64 crmNumber(const QJsonValue &v);
// "5 Mar 2025" for an epoch-ms time in `zone`.
QString crmDate(qint64 ms, const QTimeZone &zone);
// Days left of a plan ending at `end`: -1 when it has no end, else the ceiling of
// the days from now to the end.
qint64 crmDaysLeft(qint64 end, qint64 nowMs);

struct CrmFact {
    QString label;
    QString value;
    std::optional<QColor> color;
    bool link = false; // the website row
};

struct CrmView {
    QString pill;
    QColor pillColor;
    // "member", "none" or "facts".
    QString mode;
    QString memberName;
    QString joined; // "" when there is no joining date
    QList<CrmFact> facts;
    QString site; // as it came, for opening
};
CrmView crmView(const QJsonValue &map, qint64 nowMs, const QTimeZone &zone);

inline const QString kCrmLoadFailed = QStringLiteral("The CRM plan could not be loaded.");
inline const QString kCrmNotOn =
    QStringLiteral("CRM is not on for this account. Ask for it on Brovenhal (CRM page).");

class CrmPlanCardState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString pill READ pill NOTIFY changed)
    Q_PROPERTY(QColor pillColor READ pillColor NOTIFY changed)
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(QString memberName READ memberName NOTIFY changed)
    Q_PROPERTY(QString joined READ joined NOTIFY changed)
    // {label, value, color ("" for the normal text colour), link}.
    Q_PROPERTY(QVariantList facts READ facts NOTIFY changed)
public:
    explicit CrmPlanCardState(QObject *parent = nullptr);
    QObject *storeObject() const;
    void setStore(QObject *store);
    bool loaded() const { return map_.has_value(); }
    QString error() const { return error_.value_or(QString()); }
    QString pill() const { return view().pill; }
    QColor pillColor() const { return view().pillColor; }
    QString mode() const { return view().mode; }
    QString memberName() const { return view().memberName; }
    QString joined() const { return view().joined; }
    QVariantList facts() const;
    CrmView view() const;

    Q_INVOKABLE void begin();
    Q_INVOKABLE void load();
    // Opens the website of the card in the outside browser.
    Q_INVOKABLE void openSite();

    // The clock the dates and days left are counted from; tests set it.
    std::function<qint64()> now;

signals:
    void changed();

private:
    QCoro::Task<void> run();

    QPointer<QuelStore> store_;
    std::optional<QJsonObject> map_;
    std::optional<QString> error_;
    bool begun_ = false;
    bool active_ = true;
};

} // namespace quel
