p='/work/wt/i41/app/feed/qml/JobVideoArea.qml'
s=open(p).read()
s=s.replace('''    readonly property real shownHeight: Math.min(420, width / ratio)''','''    readonly property real shownHeight: Math.min(420, width / ratio)
    readonly property alias player: st

    JobVideoState {
        id: st
        store: area.store
        jobId: area.jobId
    }''')
s=s.replace('''        Rectangle {
            objectName: "jobPlaySymbol"
            anchors.centerIn: parent''','''        Text {
            objectName: "jobVideoFailed"
            anchors.centerIn: parent
            width: parent.width - 24
            visible: st.failed
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "This video could not be played."
            textFormat: Text.PlainText
            font.family: "Inter"
            font.pixelSize: Math.round(14 * area.textScale)
            color: "#ffffff"
        }
        Spinner {
            objectName: "jobVideoSpinner"
            anchors.centerIn: parent
            visible: st.hasPlayer && !st.failed
            color: "#ffffff"
        }
        MouseArea {
            anchors.fill: parent
            enabled: !st.failed
            onClicked: st.play()
        }
        Rectangle {
            objectName: "jobPlaySymbol"
            visible: !st.hasPlayer && !st.failed
            anchors.centerIn: parent''')
s=s.replace('''// The player area of a finished video: the video's shape (at most 420 high),
// curved corners, a dark diagonal gradient and a large play symbol. No moving
// picture is drawn on the computer.''','''// The player area of a finished video: the video's shape (at most 420 high),
// curved corners, a dark diagonal gradient and a large play symbol; a tap plays
// it (the sound; no moving picture is drawn on the computer), a spinner stands
// while the player exists, and a video that cannot be played says so.''')
open(p,'w').write(s)
p='/work/wt/i41/app/feed/qml/MakerJobCard.qml'
s=open(p).read()
old='''            TextAction {
                objectName: "jobDelete"
                text: "Delete"
                tint: "#ea0038"
                textScale'''
assert old in s
s=s.replace(old,'''            OutlinedAction {
                objectName: "jobShare"
                text: "Save / Share"
                textScale: card.textScale
                leftPadding: 16
                rightPadding: 16
                onClicked: card.maker.share(card.jobId)
            }
'''+old)
open(p,'w').write(s)
p='/work/wt/i41/app/feed/video_maker.h'
s=open(p).read()
s=s.replace('''    Q_INVOKABLE void deleteJob(const QString &jobId);''','''    Q_INVOKABLE void deleteJob(const QString &jobId);
    // Hands the finished file to other apps with its title.
    Q_INVOKABLE void share(const QString &jobId);''')
s=s.replace('''    QCoro::Task<void> runDelete(QString jobId);''','''    QCoro::Task<void> runDelete(QString jobId);
    QCoro::Task<void> runShare(QString jobId);''')
open(p,'w').write(s)
p='/work/wt/i41/app/feed/video_maker.cpp'
s=open(p).read()
s=s.replace('''#include "feed/picture_pick.h"''','''#include "core/private_dir.h"
#include "feed/picture_pick.h"
#include "feed/share_out.h"''')
s=s.replace('''// ---------------------------------------------------------------- thumbnails''','''void VideoMakerScreenState::share(const QString &jobId) { runShare(jobId); }

QCoro::Task<void> VideoMakerScreenState::runShare(QString jobId)
{
    QPointer<VideoMakerScreenState> self(this);
    if (!store_) co_return;
    const std::optional<VideoJob> job = jobOf(jobId);
    if (!job) co_return;
    const QString failed = QStringLiteral("The video could not be shared. Please try again.");
    toastText(QStringLiteral("Getting the video ready…"));
    QPointer<QuelStore> store = store_;
    const QString words = job->title + QStringLiteral("\\n🌐 ") + store->api->settings().siteUrl;
    QByteArray bytes;
    bool got = true;
    try {
        bytes = co_await store->api->bytes(QStringLiteral("/api/video/jobs/") + seg(jobId) + QStringLiteral("/file"));
    } catch (...) {
        got = false;
    }
    if (!self) co_return;
    // The file goes to the private folder under a name made of the id's letters
    // and digits only, so no id can reach another place.
    const QString folder = privateMediaDir();
    const QString path = folder.isEmpty() ? QString() : folder + QLatin1Char('/') + feed::sharedVideoName(jobId);
    if (!got || path.isEmpty() || !writePrivateFile(path, bytes)) {
        self->toastText(failed);
        co_return;
    }
    QList<feed::SharedFile> files;
    files.append(feed::SharedFile{path, QStringLiteral("video/mp4")});
    const bool shared = co_await feed::shareToApps(words, files);
    if (!self) co_return;
    if (!shared) self->toastText(failed);
}

// ---------------------------------------------------------------- thumbnails''')
open(p,'w').write(s)
