#pragma once
// The video maker, the "Make video" segment of the POST page: the script, the
// video's shape, up to five photos and the voice with its sample, the make
// request, and under them the account's video jobs, followed every two seconds
// while any waits or works, with the finished videos' actions (post to the
// feed, delete). The page is laid out by VideoMakerScreen.qml; its state and
// every rule live here.
#include "core/video.h"
#include "feed/maker_rules.h"
#include "ui/keyed_rows.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace quel {

class AudioPlayer;
class QuelStore;
class VoicePlayer;

// One-shot timers the maker arms. The system's run on the event loop; tests
// hold them and fire them by hand.
class MakerTimers {
public:
    virtual ~MakerTimers() = default;
    // Runs `fire` once after `ms`, unless the handle is dropped first.
    virtual std::unique_ptr<QObject> after(int ms, std::function<void()> fire) = 0;
    static MakerTimers *system();
};

// What one job card shows.
struct JobRow {
    QString id;
    QString kind;     // "failed", "running", "done"
    QString line;     // failed: the error; running: "⏳ …"; done: "✅ " + title
    int percent = 0;  // running: 4 to 100
    QString made;     // done: "⏱ … sec · ✦ Made by Ilsena"
    QString title;
    double ratio = 9.0 / 16.0;
    QString fileUrl;  // done: the finished file's address
    bool posting = false;     // this job is being posted
    bool postEnabled = false; // no post under way
    bool operator==(const JobRow &) const = default;
};
JobRow jobRowOf(const QuelStore &store, const VideoJob &job, const QString &postingId);

// Rows keep their delegates by job id.
class JobCardModel : public KeyedRowModel<JobRow> {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, KindRole, LineRole, PercentRole, MadeRole, TitleRole, RatioRole,
                FileUrlRole, PostingRole, PostEnabledRole };
    using KeyedRowModel::KeyedRowModel;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

class VideoMakerScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY storeChanged)
    // The page item, for notices and dialogs.
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY storeChanged)
    Q_PROPERTY(QString script READ script WRITE setScript NOTIFY shownChanged)
    Q_PROPERTY(QString counter READ counter NOTIFY shownChanged)
    Q_PROPERTY(QString format READ format NOTIFY shownChanged)
    Q_PROPERTY(QVariantList formats READ formats CONSTANT)
    Q_PROPERTY(int photoCount READ photoCount NOTIFY shownChanged)
    Q_PROPERTY(QVariantList voices READ voices NOTIFY shownChanged)
    Q_PROPERTY(QString voiceId READ voiceId NOTIFY shownChanged)
    Q_PROPERTY(double pitch READ pitch NOTIFY shownChanged)
    Q_PROPERTY(double speed READ speed NOTIFY shownChanged)
    Q_PROPERTY(double pitchShown READ pitchShown NOTIFY shownChanged)
    Q_PROPERTY(double speedShown READ speedShown NOTIFY shownChanged)
    Q_PROPERTY(bool slidersOff READ slidersOff NOTIFY shownChanged)
    Q_PROPERTY(bool making READ making NOTIFY shownChanged)
    Q_PROPERTY(bool locked READ locked NOTIFY shownChanged)
    Q_PROPERTY(bool canMake READ canMake NOTIFY shownChanged)
    Q_PROPERTY(QString note READ note NOTIFY shownChanged)
    Q_PROPERTY(bool noteBad READ noteBad NOTIFY shownChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY shownChanged)
    Q_PROPERTY(bool settingUp READ settingUp NOTIFY shownChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY shownChanged)
    Q_PROPERTY(JobCardModel *jobs READ jobs CONSTANT)
    Q_PROPERTY(QString postingId READ postingId NOTIFY shownChanged)
public:
    explicit VideoMakerScreenState(QObject *parent = nullptr);
    ~VideoMakerScreenState() override;

    // How the sample player is made and how timers run; tests set their own.
    static std::function<std::unique_ptr<AudioPlayer>()> &playerMaker();
    static MakerTimers *&timers();
    static constexpr int kPollMs = 2000;

    QObject *storeObject() const;
    void setStore(QObject *store);
    QQuickItem *page() const { return page_; }
    void setPage(QQuickItem *page);
    QString script() const { return script_; }
    void setScript(const QString &text);
    QString counter() const;
    QString format() const { return format_; }
    QVariantList formats() const;
    int photoCount() const { return int(photoUrls_.size()); }
    QVariantList voices() const;
    QString voiceId() const { return choice_.id; }
    double pitch() const { return choice_.pitch; }
    double speed() const { return choice_.speed; }
    double pitchShown() const { return feed::sliderValue(choice_.pitch, feed::kPitchLow, feed::kPitchHigh); }
    double speedShown() const { return feed::sliderValue(choice_.speed, feed::kSpeedLow, feed::kSpeedHigh); }
    bool slidersOff() const;
    bool making() const { return making_; }
    bool locked() const;
    bool canMake() const;
    QString note() const { return note_; }
    bool noteBad() const { return noteBad_; }
    bool loaded() const;
    bool settingUp() const;
    bool refreshing() const { return refreshing_; }
    JobCardModel *jobs() { return &jobs_; }
    QString postingId() const { return postingId_; }
    VoicePlayer *voicePlayer() const { return voicePlayer_.get(); }
    const QList<QByteArray> &photoBytes() const { return photoBytes_; }
    const QStringList &photoUrls() const { return photoUrls_; }
    bool following() const { return armed_; }
    bool polling() const { return rounding_; }

    // Restores the voice, loads, settles the voice and follows the jobs; also the pull-down.
    Q_INVOKABLE void start();
    Q_INVOKABLE void make();
    Q_INVOKABLE void setFormat(const QString &key);
    Q_INVOKABLE void chooseVoice(const QString &id);
    Q_INVOKABLE void hear(const QString &id);
    Q_INVOKABLE void setPitch(double v);
    Q_INVOKABLE void setSpeed(double v);
    // The end of a slider's drag.
    Q_INVOKABLE void keepVoice();
    Q_INVOKABLE void addPhotos();
    Q_INVOKABLE void removePhoto(int index);
    Q_INVOKABLE void toPost(const QString &jobId);
    Q_INVOKABLE void deleteJob(const QString &jobId);
    // (Re)starts following the running jobs.
    void follow();

    QCoro::Task<void> runStart();
    QCoro::Task<void> runMake();
    QCoro::Task<void> runHear(QString id);
    QCoro::Task<void> runAddPhotos();
    QCoro::Task<void> runToPost(QString jobId);
    QCoro::Task<void> runDelete(QString jobId);
    // Adds prepared photos from these files, as a pick of them does.
    QCoro::Task<void> addPhotoFiles(QStringList paths);

signals:
    void storeChanged();
    void shownChanged();
    // A finished video was posted: the POST page shows its video feed.
    void posted();
    // Every notice the page shows at the bottom of the window.
    void noticed(const QString &text);

private:
    void changed();
    void redraw();
    void say(const QString &text, bool bad = false);
    void toastText(const QString &text);
    QCoro::Task<void> round(QStringList watched);
    std::optional<VideoJob> jobOf(const QString &id) const;
    void accountChanged();

    QPointer<QuelStore> store_;
    QMetaObject::Connection storeLink_;
    QPointer<QQuickItem> page_;
    QString owner_; // the account this page's state belongs to
    QString script_;
    std::unique_ptr<VoicePlayer> voicePlayer_;
    bool making_ = false;
    bool noteBad_ = false;
    QString format_ = QStringLiteral("story");
    QString note_;
    QStringList photoUrls_;
    QList<QByteArray> photoBytes_;
    feed::VoiceChoice choice_;
    std::unique_ptr<QObject> pollTimer_;
    QString postingId_;
    bool rounding_ = false;
    bool armed_ = false;
    bool refreshing_ = false;
    bool picking_ = false;
    bool started_ = false;
    JobCardModel jobs_;
};

// A chosen photo's thumbnail, decoded from the bytes the maker keeps.
class MakerThumb : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QObject *maker READ maker WRITE setMaker NOTIFY changed)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY changed)
public:
    explicit MakerThumb(QQuickItem *parent = nullptr);
    QObject *maker() const { return maker_; }
    void setMaker(QObject *maker);
    int index() const { return index_; }
    void setIndex(int index);
    QImage image() const { return image_; }
    void paint(QPainter *painter) override;
    static constexpr int kDecodeWidth = 162;
signals:
    void changed();

private:
    void reload();
    QPointer<VideoMakerScreenState> maker_;
    int index_ = -1;
    QByteArray shownBytes_;
    QImage image_;
};

} // namespace quel
