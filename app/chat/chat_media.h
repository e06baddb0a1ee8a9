#pragma once
// The media of the chat page: photos in bubbles and on their own page, voice
// rows, file and video tiles, the attach sheet and the flows that send photos,
// documents and videos.
#include "core/msg.h"
#include "photo/photo.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QSize>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

class QuelStore;
class Navigator;
class VoicePlayer;
class AudioPlayer;

// A photo in a bubble is decoded this wide.
inline constexpr int kBubblePhotoWidth = 720;
// The photo page zooms up to this many times the fitted photo.
inline constexpr int kPhotoPageZoom = 5;

// Decodes a received picture to fit inside `most` (never larger than it is),
// scaled while decoding. With `wholeFraction` a JPEG larger than `most` is
// decoded at the largest half, quarter or eighth of its size that fits, which
// the decoder makes without ever holding the whole picture. A null image when
// the picture fails the picture check or cannot be decoded.
QImage decodePicture(const QByteArray &bytes, QSize most, bool wholeFraction = false);
// What a bubble decodes into: 720 wide, at most three times as high.
QSize bubbleDecodeBox();
// What the photo page decodes into: the screen's pixels times the largest zoom.
QSize pageDecodeBox(QSize screenPixels);

// The photo of a message: the thumbnail first, then the picture, with a cover
// or contain fit; what it shows is in `status`.
class PhotoBox : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY sourceChanged)
    Q_PROPERTY(QVariant message READ message WRITE setMessage NOTIFY sourceChanged)
    Q_PROPERTY(bool cover MEMBER cover_ NOTIFY sourceChanged)
    // Corner radius of the drawn photo.
    Q_PROPERTY(qreal radius MEMBER radius_ NOTIFY sourceChanged)
    // True in a bubble (720 wide); false on the photo page (screen × zoom).
    Q_PROPERTY(bool inBubble MEMBER inBubble_ NOTIFY sourceChanged)
    // "loading", "shown", "gone" (no bytes), "broken" (bytes that do not decode).
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QSize pictureSize READ pictureSize NOTIFY statusChanged)
public:
    explicit PhotoBox(QQuickItem *parent = nullptr);
    ~PhotoBox() override;

    QObject *storeObject() const;
    void setStore(QObject *store);
    QVariant message() const { return QVariant::fromValue(msg_); }
    void setMessage(const QVariant &m);
    QString status() const { return status_; }
    QSize pictureSize() const { return picture_.size(); }

    void paint(QPainter *painter) override;
    void componentComplete() override;

signals:
    void sourceChanged();
    void statusChanged();

private:
    void restart();
    QCoro::Task<void> load(quint64 turn);
    void setStatus(const QString &s);

    QPointer<QuelStore> store_;
    Msg msg_;
    bool cover_ = true;
    bool inBubble_ = true;
    qreal radius_ = 0;
    QString status_ = QStringLiteral("loading");
    QImage thumb_;
    QImage picture_;
    quint64 turn_ = 0;
    bool complete_ = false;
};

// The chat page's side of media: what the rows ask for and the sending flows.
class ChatMedia : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QObject *navigator READ navigatorObject WRITE setNavigator NOTIFY storeChanged)
    Q_PROPERTY(QObject *player READ playerObject CONSTANT)
    // True while a picture is being picked and prepared.
    Q_PROPERTY(bool picking READ picking NOTIFY pickingChanged)
public:
    explicit ChatMedia(QObject *parent = nullptr);
    ~ChatMedia() override;

    // How the page's voice player is made; tests give a quiet sink.
    static std::function<std::unique_ptr<AudioPlayer>()> &playerMaker();

    QObject *storeObject() const;
    void setStore(QObject *store);
    QObject *navigatorObject() const;
    void setNavigator(QObject *navigator);
    QObject *playerObject() const;
    VoicePlayer *player() const;
    bool picking() const { return picking_; }

    // The open chat's message by id, as QVariant::fromValue(Msg); null when gone.
    Q_INVOKABLE QVariant messageOf(const QString &id) const;
    // {name, line, color, sign, length, size} of a file or video message.
    Q_INVOKABLE QVariantMap fileInfo(const QString &id) const;
    // The bar heights of a voice message.
    Q_INVOKABLE QVariantList waveOf(const QString &id) const;
    Q_INVOKABLE void download(QQuickItem *context, const QString &id);
    // Downloads a message handed over as QVariant::fromValue(Msg).
    Q_INVOKABLE void downloadMessage(QQuickItem *context, const QVariant &message);
    Q_INVOKABLE void openPhoto(QQuickItem *context, const QString &id);
    Q_INVOKABLE void openVideo(QQuickItem *context, const QString &id);
    Q_INVOKABLE void toggleVoice(QQuickItem *context, const QString &id);
    Q_INVOKABLE void reply(const QString &id);
    // The attach sheet over the page of `context`.
    Q_INVOKABLE void attach(QQuickItem *context, const QString &caption = {});
    Q_INVOKABLE void pickPhoto(QQuickItem *context, const QString &caption = {});
    Q_INVOKABLE void sendDocument(QQuickItem *context);
    Q_INVOKABLE void sendVideo(QQuickItem *context);

signals:
    void storeChanged();
    void pickingChanged();
    // A photo was handed to the store: the list goes to its newest end.
    void photoSent();

private:
    std::optional<Msg> find(const QString &id) const;
    QCoro::Task<void> runAttach(QPointer<QQuickItem> context, QString caption);
    QCoro::Task<void> runPick(QPointer<QQuickItem> context, QString caption);
    QCoro::Task<void> runVoice(QPointer<QQuickItem> context, Msg m);

    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
    mutable std::unique_ptr<VoicePlayer> player_;
    bool picking_ = false;
};

// What the pickers list: the endings a picture or a document may have.
inline const QStringList kPictureEndings{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                         QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("bmp")};
inline const QStringList kDocumentEndings{
    QStringLiteral("pdf"), QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("xls"), QStringLiteral("xlsx"),
    QStringLiteral("ppt"), QStringLiteral("pptx"), QStringLiteral("txt"), QStringLiteral("csv"), QStringLiteral("zip"),
    QStringLiteral("rar"), QStringLiteral("7z"), QStringLiteral("apk")};

inline const QString kFilesCannotOpen = QStringLiteral("Files could not be opened on this device.");
inline const QString kVideosCannotOpen = QStringLiteral("Videos could not be opened on this device.");
inline const QString kFileUnreadable = QStringLiteral("That file could not be read.");
inline const QString kPhotoCannotOpen = QStringLiteral("The photo could not be opened. Please try again.");
inline const QString kScanFailed = QStringLiteral("The file could not be checked. Please try again.");

QCoro::Task<void> pickAndSendFile(QPointer<QQuickItem> context, QPointer<QuelStore> store);
QCoro::Task<void> pickAndSendVideo(QPointer<QQuickItem> context, QPointer<QuelStore> store);
// The scan dialog over the page of `context`: the virus-check ticket, or none.
QCoro::Task<std::optional<QString>> scanDialog(QPointer<QQuickItem> context, QPointer<QuelStore> store,
                                               QByteArray bytes, QString name);
// The name a picked picture is sent under: its name without the last ending, or
// "photo", followed by ".jpg".
QString photoSendName(const QString &fileName);

// The scan dialog's state: runs the check when shown.
class ScanDialogState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY changed)
    Q_PROPERTY(QByteArray bytes MEMBER bytes_ NOTIFY changed)
    Q_PROPERTY(QString name MEMBER name_ NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(bool virus READ virus NOTIFY changed)
    Q_PROPERTY(QString ticket READ ticket NOTIFY changed)
    Q_PROPERTY(QColor kindColor READ kindColor NOTIFY changed)
    Q_PROPERTY(QString kindSign READ kindSign NOTIFY changed)
public:
    explicit ScanDialogState(QObject *parent = nullptr);
    ~ScanDialogState() override;
    QObject *storeObject() const;
    void setStore(QObject *store);
    bool checking() const { return !failure_ && !done_; }
    QString failure() const { return failure_.value_or(QString()); }
    bool virus() const { return virus_; }
    QString ticket() const { return ticket_; }
    QColor kindColor() const;
    QString kindSign() const;
    Q_INVOKABLE void start();

signals:
    void changed();
    // The check passed; the dialog closes with the ticket.
    void passed(QString ticket);

private:
    QCoro::Task<void> run();
    QPointer<QuelStore> store_;
    QByteArray bytes_;
    QString name_;
    std::optional<QString> failure_;
    bool virus_ = false;
    bool done_ = false;
    bool started_ = false;
    QString ticket_;
};

// The photo-send page's state: the prepared photo and its sending.
class PhotoSendState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY changed)
    Q_PROPERTY(QByteArray bytes READ bytes NOTIFY changed)
    // The prepared JPEG as an image address.
    Q_PROPERTY(QString source READ source NOTIFY changed)
    Q_PROPERTY(QString name MEMBER name_ NOTIFY changed)
    Q_PROPERTY(QString caption MEMBER caption_ NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(QQuickItem *page MEMBER page_ NOTIFY changed)
public:
    explicit PhotoSendState(QObject *parent = nullptr);
    ~PhotoSendState() override;
    QObject *storeObject() const;
    void setStore(QObject *store);
    QByteArray bytes() const { return photo_.bytes; }
    QString source() const {
        return photo_.bytes.isEmpty() ? QString()
                                      : QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(photo_.bytes.toBase64());
    }
    void setPhoto(const ReadyPhoto &p) {
        photo_ = p;
        emit changed();
    }
    bool sending() const { return sending_; }
    // Hands the photo to the store with `text` as its caption.
    Q_INVOKABLE void send(const QString &text);
    // Closed without sending.
    Q_INVOKABLE void close();

signals:
    void changed();
    // The page closes: true when the photo went to the store.
    void finished(bool sent);

private:
    void finish(bool sent);
    QPointer<QuelStore> store_;
    ReadyPhoto photo_;
    QString name_;
    QString caption_;
    QQuickItem *page_ = nullptr;
    bool sending_ = false;
    bool finished_ = false;
};

} // namespace quel
