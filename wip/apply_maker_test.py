p='/work/wt/i41/tests/feed/test_screen_video_maker.cpp'
s=open(p).read()
s=s.replace('#include "facilities/gst_audio.h"\n','#include "facilities/gst_audio.h"\n#include "facilities/gst_net_video.h"\n#include "feed/job_video.h"\n#include "feed/share_out.h"\n#include "feed/video_playback.h"\n')
s=s.replace('''    void aFinishedVideoIsPostedOnPost() {''','''    void aFinishedVideoPlaysInPlace() {
        // The real player over the local service, its sound going nowhere.
        const QString ca = rig_.data.filePath(QStringLiteral("ca.pem"));
        VideoPlayback::factory() = [ca](const QUrl &url, const QMap<QString, QString> &headers) {
            return std::unique_ptr<NetworkVideoPlayer>(std::make_unique<GstNetworkVideo>(url, headers, ca, "fakesink"));
        };
        const QString id = rig_.store()->videoJobs.first().id;
        QQuickItem *area = shown(card(id), QStringLiteral("jobVideo"));
        QVERIFY(shown(area, QStringLiteral("jobPlaySymbol")));
        clickIn(shown(area, QStringLiteral("jobVideoBox")));
        auto *player = area->findChild<JobVideoState *>();
        QVERIFY(player);
        QTRY_VERIFY(player->playing());
        QVERIFY(shown(area, QStringLiteral("jobVideoSpinner")));
        QVERIFY(!shown(area, QStringLiteral("jobPlaySymbol")));
        QCOMPARE(rig_.service->requestCount(QStringLiteral("/api/video/jobs/") + id + QStringLiteral("/file")) > 0, true);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("maker_playing")));
        // Tapped again: paused.
        clickIn(shown(area, QStringLiteral("jobVideoBox")));
        QTRY_VERIFY(!player->playing());
    }

    void aFinishedVideoIsSharedWithItsTitle() {
        QString words;
        QList<feed::SharedFile> files;
        bool answer = true;
        feed::shareToAppsHook() = [&](QString w, QList<feed::SharedFile> f) -> QCoro::Task<bool> {
            words = w;
            files = f;
            co_return answer;
        };
        QQuickItem *old = card(QStringLiteral("old/1"));
        QVERIFY(old);
        clickIn(shown(old, QStringLiteral("jobShare")));
        QTRY_COMPARE(files.size(), 1);
        QCOMPARE(words, QStringLiteral("Diwali sale at Dhelan Mobile\\n🌐 https://brovenhal.example"));
        QCOMPARE(files.first().mime, QStringLiteral("video/mp4"));
        // The id's slash became "_" and the file stays in the private folder.
        QCOMPARE(QFileInfo(files.first().path).fileName(), QStringLiteral("brovenhal_video_old_1.mp4"));
        QFile shared(files.first().path);
        QVERIFY(shared.open(QIODevice::ReadOnly));
        QFile made(QStringLiteral(":/quel_service/made_square.mp4"));
        QVERIFY(made.open(QIODevice::ReadOnly));
        QCOMPARE(shared.readAll(), made.readAll());
        QCOMPARE(toastText(), QStringLiteral("Getting the video ready…"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("maker_shared")));
        // The desktop would not take it.
        answer = false;
        files.clear();
        clickIn(shown(card(QStringLiteral("old/1")), QStringLiteral("jobShare")));
        QTRY_COMPARE(toastText(), QStringLiteral("The video could not be shared. Please try again."));
        feed::shareToAppsHook() = {};
    }

    void aFinishedVideoIsPostedOnPost() {''')
open(p,'w').write(s)
