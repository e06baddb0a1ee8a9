#pragma once
// The local service's sites, feed and video maker: per-user site links with
// their notes and messages, the photo and video feeds with likes, comments,
// reports, shares, uploads and new posts, and video jobs that progress when told
// to (a control call in tests, a timer in the demo program).
#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <functional>
#include <memory>

namespace quel::service {

// One signed-in request, as the service's front hands it over.
struct ExtraCall {
    QByteArray method;
    QString path; // percent-encoding kept
    QUrlQuery query;
    QByteArray contentType;
    QByteArray body;
    QString userId;
};

struct ExtraAnswer {
    int status = 200;
    QByteArray body;
    QByteArray type = "application/json";
};

class SitesFeedVideo : public QObject {
    Q_OBJECT
public:
    explicit SitesFeedVideo(QObject *parent = nullptr);
    ~SitesFeedVideo() override;

    // Set by the service: a user's shown name, and the time (epoch ms).
    std::function<QString(const QString &userId)> nameOf;
    std::function<qint64()> now;

    // Whether a path belongs here (sites, feed, video maker).
    static bool owns(const QString &path);
    ExtraAnswer answer(const ExtraCall &call);
    // A control path (without its "/_test" prefix); false when it is not ours.
    bool control(const QString &path, const QJsonObject &body, ExtraAnswer *out);

    // ---- sites
    QString addSite(const QString &slug, const QString &name, const QString &url, bool chat = false);
    // Links a site to a user: "on" (allowed) or "asked" (waits for allow or deny).
    void linkSite(const QString &userId, const QString &siteId, const QString &state = QStringLiteral("on"));
    // The site sends the user a note ("note") or a chat reply ("in"), at `at` (epoch
    // ms; 0 for now); gives the item id, a number.
    QString siteNote(const QString &userId, const QString &siteId, const QString &title, const QString &body,
                     const QString &url = {}, const QString &kind = QStringLiteral("note"), qint64 at = 0);
    // Sets a link's mute and unread count as they are.
    void setSiteLink(const QString &userId, const QString &siteId, bool muted, qint64 unread);
    // Told of every text a user sends to a site, after it is stored (a site that answers).
    std::function<void(const QString &userId, const QString &siteId, const QString &text)> onSiteMessage;
    // "on", "asked", "denied", or "" when not linked.
    QString siteState(const QString &userId, const QString &siteId) const;
    bool siteMuted(const QString &userId, const QString &siteId) const;
    qint64 siteUnread(const QString &userId, const QString &siteId) const;
    // What the user wrote to the site, oldest first.
    QStringList siteMessages(const QString &userId, const QString &siteId) const;

    // ---- feed
    // A post made directly; `kind` "text", "photo" or "video". Gives the post id.
    // `at`: when it was posted (epoch ms; 0 for now); a video post stays 24 hours from then.
    QString addPost(const QString &userId, const QString &text, const QString &kind = QStringLiteral("text"),
                    const QStringList &mediaKeys = {}, qint64 at = 0);
    // A comment written directly (`at` 0 for now); gives its id.
    QString addComment(const QString &postId, const QString &userId, const QString &text, qint64 at = 0);
    // A like given directly.
    void addLike(const QString &postId, const QString &userId);
    void setMediaSize(const QString &key, qint64 w, qint64 h);
    QStringList commentTexts(const QString &postId) const;
    // A file put up directly ("photo" or "video"); gives its key.
    QString addMedia(const QString &userId, const QString &type, const QByteArray &bytes);
    QByteArray mediaBytes(const QString &key) const;
    void setFeedPage(int posts);
    void setMaxUpload(qint64 bytes);
    QStringList reportReasons(const QString &postId) const;
    qint64 postShares(const QString &postId) const;
    bool postGone(const QString &postId) const;

    // ---- video maker
    void setVideoReady(bool ffmpeg, bool magick, bool voice);
    void setHostedVoices(bool on);
    // Moves the queue on by `steps`: one job works at a time; each step adds 25 %.
    void advanceVideos(int steps = 1);
    void failVideo(const QString &jobId, const QString &error);
    // A job seeded with the given members (its "id" is kept); gives the id.
    QString addVideoJob(const QString &userId, const QJsonObject &job);
    QStringList videoJobIds(const QString &userId) const;
    // The demo program lets jobs progress by themselves; 0 stops it.
    void setAutoAdvance(int ms);

    // A few posts for the demo accounts, and jobs that move on
    // every two seconds, so the program can be tried by hand.
    void seedDemo(const QStringList &userIds);

    // A small JPEG, the still shown for videos and the look of made posters.
    static QByteArray stillJpeg();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace quel::service
