#pragma once
// Making a post: the new-post chooser (newPost) and the post editor page
// (CreatePostScreen.qml, its state here): the words and either up to ten photos
// and posters or one MP4 video, the community rules gate, the uploads one by one
// with their status, and the post. A video is streamed from its file when it is
// put up, never held whole in memory.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

class Navigator;
class QuelStore;

namespace feed {

struct NewPostChoice {
    QString value;
    QString label;
    QString line;
};
// The chooser's tiles, in the order shown.
QList<NewPostChoice> newPostChoices(bool video, bool withMake);

inline constexpr qint64 kPostVideoMax = 41943040; // 40 MiB, that size included
inline constexpr int kPostPhotos = 10;
inline constexpr int kPostTextMax = 2000;
inline const QStringList kVideoFileEndings{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
                                           QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("3gp"),
                                           QStringLiteral("avi")};

// Why a chosen video cannot be posted, or none.
std::optional<QString> videoFileProblem(const QString &path, qint64 size);
// "Putting up the video…" or "Putting up photo i of n…".
QString uploadStatus(bool video, int i, int n);
// How many more photos a post with `picks` can take.
int photoRoom(int picks);

} // namespace feed

// One chosen file of a post.
struct PostPick {
    bool video = false;
    QByteArray bytes;           // a prepared photo's JPEG
    QString path;               // a video's file, streamed when put up
    std::optional<QString> key; // a poster already on the service
};

class CreatePostScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY shownChanged)
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY shownChanged)
    Q_PROPERTY(bool video READ video WRITE setVideo NOTIFY shownChanged)
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY shownChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY shownChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY shownChanged)
    Q_PROPERTY(QString status READ status NOTIFY shownChanged)
    // {video, key, url} per pick, in order.
    Q_PROPERTY(QVariantList picks READ picks NOTIFY shownChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY shownChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY shownChanged)
    Q_PROPERTY(QString userPhoto READ userPhoto NOTIFY shownChanged)
public:
    explicit CreatePostScreenState(QObject *parent = nullptr);

    QObject *storeObject() const;
    void setStore(QObject *store);
    QQuickItem *page() const { return page_; }
    void setPage(QQuickItem *page);
    bool video() const { return video_; }
    void setVideo(bool on);
    QString mode() const { return mode_; }
    void setMode(const QString &mode);
    QString text() const { return text_; }
    void setText(const QString &text);
    bool busy() const { return busy_; }
    QString status() const { return status_; }
    QVariantList picks() const;
    QString userId() const;
    QString userName() const;
    QString userPhoto() const;
    const QList<PostPick> &pickList() const { return picks_; }
    Q_INVOKABLE QByteArray thumbBytes(int index) const;

    // The page was drawn: act on the mode it was opened for.
    Q_INVOKABLE void opened();
    Q_INVOKABLE void photos();
    Q_INVOKABLE void chooseVideo();
    Q_INVOKABLE void ilsena();
    Q_INVOKABLE void removePick(int index);
    Q_INVOKABLE void post();

    QCoro::Task<void> runPhotos();
    QCoro::Task<void> addPhotos(QStringList paths);
    QCoro::Task<void> runVideo();
    QCoro::Task<void> addVideo(QString path);
    QCoro::Task<void> runIlsena();
    QCoro::Task<void> runPost();

signals:
    void shownChanged();
    void noticed(const QString &text);
    // The text input takes the keyboard focus ("write").
    void focusText();
    // The text input's text is replaced (a poster's caption, or cleared).
    void textReplaced(const QString &text);
    // The post is made: the page closes.
    void done();

private:
    void toastText(const QString &text);
    bool shown() const;

    QPointer<QuelStore> store_;
    QPointer<QQuickItem> page_;
    bool video_ = false;
    QString mode_ = QStringLiteral("write");
    QString text_;
    bool busy_ = false;
    QString status_;
    QList<PostPick> picks_;
};

// A chosen photo's thumbnail, decoded from the bytes its page keeps (a maker's or
// an editor's: anything with thumbBytes(index) and shownChanged()).
class BytesThumb : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QObject *source READ source WRITE setSource NOTIFY changed)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY changed)
    Q_PROPERTY(int decodeWidth READ decodeWidth WRITE setDecodeWidth NOTIFY changed)
public:
    explicit BytesThumb(QQuickItem *parent = nullptr);
    QObject *source() const { return source_; }
    void setSource(QObject *source);
    int index() const { return index_; }
    void setIndex(int index);
    int decodeWidth() const { return decodeWidth_; }
    void setDecodeWidth(int width);
    QImage image() const { return image_; }
    void paint(QPainter *painter) override;
public slots:
    void reload();
signals:
    void changed();

private:
    QPointer<QObject> source_;
    int index_ = -1;
    int decodeWidth_ = 200;
    QByteArray shownBytes_;
    QImage image_;
};

// The chooser, then the editor or the caller's make action. `video` and `onMake`
// as the Part's named parameters; completes when the editor has closed.
QCoro::Task<void> newPost(QPointer<QQuickItem> context, QPointer<QuelStore> store, QPointer<Navigator> navigator,
                          bool video = false, std::function<void()> onMake = {});

// newPost for QML: Feed.newPost(context, store, navigator, video, withMake) and
// the signal makeChosen when "Make with Ilsena" is picked.
class NewPostStarter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void start(QQuickItem *context, QObject *store, QObject *navigator, bool video, bool withMake);
signals:
    void makeChosen();
};

} // namespace quel
