#pragma once
// The poster sheet of the post editor: Ilsena makes a square poster from what the
// post is about, in one style after another, and "Use this" hands its media key
// and caption back. The picture is made and kept by the service; the sheet shows
// it by its key. PosterSheet.qml lays it out.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

class QuelStore;

namespace feed {
// The style asked for: the first poster's style, then the one after the poster shown.
qint64 nextPosterStyle(bool posterShown, qint64 style);
inline constexpr int kAboutMax = 300;
} // namespace feed

struct PosterChoice {
    QString caption;
    QString key;
};

class IlsenaPosterState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString key READ key NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
    Q_PROPERTY(qint64 style READ style NOTIFY changed)
    // The poster's address (a photo with its key), "" while none is shown.
    Q_PROPERTY(QString posterUrl READ posterUrl NOTIFY changed)
    // "Ilsena is making it…", "Make poster" or "Another style".
    Q_PROPERTY(QString makeLabel READ makeLabel NOTIFY changed)
public:
    explicit IlsenaPosterState(QObject *parent = nullptr);

    QObject *storeObject() const;
    void setStore(QObject *store);
    bool busy() const { return busy_; }
    QString key() const { return key_.value_or(QString()); }
    QString caption() const { return caption_; }
    qint64 style() const { return style_; }
    QString posterUrl() const;
    QString makeLabel() const;

    // Asks for a poster about the field's text.
    Q_INVOKABLE void make(const QString &about);
    QCoro::Task<void> runMake(QString about);

signals:
    void changed();
    // A notice for the bottom of the window.
    void noticed(const QString &text);

private:
    QPointer<QuelStore> store_;
    std::optional<QString> key_;
    QString caption_;
    qint64 style_ = 0;
    bool busy_ = false;
};

// Opens the sheet over the page of `context`, "about" taken from the editor; the
// poster chosen with "Use this", or none.
QCoro::Task<std::optional<PosterChoice>> showIlsenaPoster(QPointer<QQuickItem> context, QPointer<QuelStore> store,
                                                         QString about);

} // namespace quel
