#pragma once
// The document window: one file the service keeps for an order or a service
// response (a proof, a deal proof, a response's file), downloaded afresh at each
// opening, told apart by its first bytes, shown as a picture or as the PDF pages
// the service renders, and saved as downloaded wherever the user chooses.
//
// Entry points for other screens: `docPathOf` turns a link or path from a
// service list into a document path, `docNameOf` names it, `docLink` makes the
// tappable link and `showDocument` opens the window.
#include "core/store.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

// The document path of a service value: trimmed, the maker's website origin
// (with or without "www.") taken off, then accepted only when it is a response
// file or an order's proof or deal proof. `site` is the maker's website address.
std::optional<QString> docPathOf(const QString &text, const QString &site);
// The same against the maker's website of the settings.
std::optional<QString> docPathOf(const QString &text);
// The part after the last "/", percent-decoded as UTF-8 ("+" stays); the part
// itself when it is not valid percent-encoding.
QString docNameOf(const QString &path);
// "pdf", "image" or "other", from the first bytes.
QString docKindOf(const QByteArray &bytes);
// The window's size on a screen of `screen` logical pixels; a picture of known
// size makes it fit the picture.
QSizeF docWindowSize(QSizeF screen, const QString &kind, std::optional<QSizeF> picture = std::nullopt);

// A tappable "📎 name" that opens the document; made in `parent`. An empty name
// takes `docNameOf` of the path.
QQuickItem *docLink(QQuickItem *parent, QuelStore *store, const QString &path, const QString &name = {});
// Opens the window over the current screen; completes when it closes. An empty
// name takes `docNameOf` of the path.
QCoro::Task<void> showDocument(QQuickItem *context, QuelStore *store, QString path, QString name = {});

inline const QString kDocUnopenable = QStringLiteral("This file could not be opened.");
inline const QString kDocPdfUnshown = QStringLiteral("This PDF could not be shown here. You can save it.");
inline const QString kDocKindUnshown = QStringLiteral("This kind of file cannot be shown here. You can save it.");
inline const QString kDocPhotoUnshown = QStringLiteral("This photo cannot be shown here. You can save it.");
inline const QString kDocSaved = QStringLiteral("Saved.");
inline const QString kDocSaveFailed = QStringLiteral("It could not be saved.");

// The window's state: the bytes, the kind, the picture or the rendered pages, or
// why nothing can be shown.
class DocWindowState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY changed)
    Q_PROPERTY(QString path MEMBER path_ NOTIFY changed)
    Q_PROPERTY(QString name MEMBER name_ NOTIFY changed)
    Q_PROPERTY(bool hasBytes READ hasBytes NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY changed)
    Q_PROPERTY(int pageTotal READ pageTotal NOTIFY changed)
    Q_PROPERTY(bool hasPages READ hasPages NOTIFY changed)
    Q_PROPERTY(QString moreLine READ moreLine NOTIFY changed)
    Q_PROPERTY(QImage picture READ picture NOTIFY changed)
    Q_PROPERTY(bool pictureKnown READ pictureKnown NOTIFY changed)
    Q_PROPERTY(QString sign READ sign NOTIFY changed)
public:
    using QObject::QObject;
    ~DocWindowState() override;

    QObject *storeObject() const;
    void setStore(QObject *store);
    bool hasBytes() const { return bytes_.has_value(); }
    const std::optional<QByteArray> &bytes() const { return bytes_; }
    QString kind() const { return kind_; }
    QString error() const { return error_.value_or(QString()); }
    bool failed() const { return error_.has_value(); }
    int pageCount() const { return pages_ ? int(pages_->size()) : 0; }
    int pageTotal() const { return total_; }
    bool hasPages() const { return pages_.has_value(); }
    QString moreLine() const;
    QImage picture() const { return picture_; }
    bool pictureKnown() const { return !pictureSize_.isEmpty(); }
    QSizeF pictureSize() const { return pictureSize_; }
    QString sign() const;

    // The window shows: the loading starts, once.
    Q_INVOKABLE void begin(QQuickItem *window);
    // The window closes: what is still under way changes nothing.
    Q_INVOKABLE void end();
    // Page i of the rendered PDF, decoded now; null when it cannot be.
    Q_INVOKABLE QImage pageImage(int i) const;
    // The window's size for the screen.
    Q_INVOKABLE QSizeF sizeFor(qreal screenWidth, qreal screenHeight) const;
    Q_INVOKABLE void save();
    bool closed() const { return closed_; }

signals:
    void changed();
    void saved();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> runSave();

    QPointer<QuelStore> store_;
    QString path_;
    QString name_;
    QPointer<QQuickItem> window_;
    std::optional<QByteArray> bytes_;
    std::optional<QList<QByteArray>> pages_;
    int total_ = 0;
    QString kind_;
    QSizeF pictureSize_;
    QImage picture_;
    std::optional<QString> error_;
    bool begun_ = false;
    bool closed_ = false;
};

// A picture drawn fitted inside (or covering) the item.
class DocPicture : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(bool cover MEMBER cover_ NOTIFY imageChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY imageChanged)
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY imageChanged)
public:
    explicit DocPicture(QQuickItem *parent = nullptr);
    QImage image() const { return image_; }
    void setImage(const QImage &image);
    bool empty() const { return image_.isNull(); }
    QSize imageSize() const { return image_.size(); }
    void paint(QPainter *painter) override;
signals:
    void imageChanged();

private:
    QImage image_;
    bool cover_ = false;
};

// Decodes picture bytes from outside within the picture guard's bounds, at
// most `longSide` pixels on its longer side; null when it cannot.
QImage decodeDocPicture(const QByteArray &bytes, int longSide = 4096);

} // namespace quel
