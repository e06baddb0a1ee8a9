#pragma once
// QuelStore: the one app-wide state of the client. Screens listen to `changed()`,
// which is coalesced: any number of notifyListeners() calls in one synchronous
// stretch give one signal, delivered by a queued call.
//
// This header holds the surface the screens rely on; the store's other fields and
// operations are added beside them as their areas are built.
#include "core/api.h"
#include "core/clock.h"
#include "core/msg.h"
#include "core/records.h"
#include "core/shared_task.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

class KeyRing;

enum class Phase { starting, needPhone, ready, signedOut };

// A change-notifying number (the text scale).
class NotifyingReal : public QObject {
    Q_OBJECT
public:
    explicit NotifyingReal(double v, QObject *parent = nullptr) : QObject(parent), value_(v) {}
    double value() const { return value_; }
    void set(double v) {
        if (v == value_) return;
        value_ = v;
        emit changed();
    }
signals:
    void changed();

private:
    double value_;
};

// A change-notifying optional text (short notices of background operations).
class NotifyingText : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::optional<QString> value() const { return value_; }
    void set(std::optional<QString> v) {
        value_ = std::move(v);
        emit changed();
    }
signals:
    void changed();

private:
    std::optional<QString> value_;
};

// The last live-event ids taken, oldest first, with an index for lookups.
struct SeenIds {
    QStringList order;
    QSet<QString> index;
    void clear() {
        order.clear();
        index.clear();
    }
};

class QuelStore : public QObject {
    Q_OBJECT
public:
    QuelStore(Api *api, KeyRing *ring, QObject *parent = nullptr);
    ~QuelStore() override;

    // --- fields the screens read; reset = what a sign-out does to them ---
    bool notifyPending = false;                    // kept
    Api *api;                                      // kept
    KeyRing *ring;                                 // kept
    Phase phase = Phase::starting;                 // set by each transition
    std::optional<QString> startError;             // kept
    std::optional<QString> signedOutNote;          // kept
    bool closing = false;                          // kept
    QString userId;                                // ""
    QString displayName;                           // ""
    QList<Chat> chats;                             // emptied
    bool chatsLoaded = false;                      // false
    QList<QuelList> lists;                         // kept
    std::optional<ChatView> view;                  // none
    QSet<QString> blocked;                         // emptied
    QStringList reactions;                         // kept
    qint64 editMs = 900000;                        // kept
    qint64 takeBackMs = 900000;                    // kept
    int listsMax = 20;                             // kept
    qint64 gen = 0;                                // raised by start, logout, signedOut
    QString lastEventId;                           // ""
    SeenIds seenIds;                               // emptied
    QTimer *listTimer = nullptr;                   // cancelled by logout only
    QTimer *healTimer = nullptr;                   // cancelled by every sign-out
    QString sid;                                   // kept: the live-line id
    QString email;                                 // ""
    std::optional<QString> photo;                  // none
    std::optional<QString> phone;                  // none
    std::optional<QString> username;               // none
    std::optional<QString> name;                   // none
    std::optional<QString> category;               // none
    QStringList categories;                        // kept
    int categoryMax = 60;                          // kept
    int userMin = 3;                               // kept
    int userMax = 30;                              // kept
    // Installed from outside (call manager, notification front); never cleared.
    std::function<void(const QString &event, const QJsonObject &data)> callHook;
    std::function<void(const Msg &)> messageHook;
    std::optional<SharedTask<void>> listLoad;      // kept
    QList<Site> sites;                             // emptied
    bool sitesLoaded = false;                      // false
    qint64 sitesAt = 0;                            // 0
    std::optional<SharedTask<void>> sitesLoad;     // kept
    QList<FeedPost> photoPosts;                    // emptied
    QList<FeedPost> videoPosts;                    // emptied
    bool photoPostsLoaded = false;                 // false
    bool photoPostsMore = false;                   // false
    bool videoPostsLoaded = false;                 // false
    bool videoPostsMore = false;                   // false
    std::optional<SharedTask<void>> photoPostsLoad; // kept
    std::optional<SharedTask<void>> videoPostsLoad; // kept
    QHash<QString, QByteArray> pendingBytes;       // emptied
    QHash<QString, QString> scanTickets;           // kept
    std::optional<QJsonObject> stars;              // none
    bool videoLoaded = false;                      // kept
    bool videoReady = false;                       // kept
    bool gvoice = false;                           // kept
    QList<Voice> voices;                           // kept
    QList<VideoJob> videoJobs;                     // kept
    NotifyingText *notice;                         // kept
    NotifyingReal *fontScale;                      // kept
    bool receipts = true;                          // kept
    qint64 lastTypingAt = 0;                       // kept
    QHash<QString, std::optional<SharedTask<QByteArray>>> mediaCache; // emptied

    // Injected: where the text scale is kept, the time, and how often keys heal.
    SecureStore *secure;
    Clock *clock;
    std::chrono::milliseconds healEvery{60000};

    void notifyListeners();
    // (Re)starts the sign-in; nothing to await for the caller.
    QCoro::Task<void> start();
    // The user's own sign-out; never fails.
    QCoro::Task<void> logout();
    std::optional<QString> takeSignedOutNote();
    // Runs one service operation; gives nothing on success or the text to show.
    using Operation = std::function<QCoro::Task<void>()>;
    QCoro::Task<std::optional<QString>> ask(Operation operation);

    // ---- the chat list and folders (store_list.cpp), opening bodies (store_messages.cpp) ----
    // The answer of a people search: the failure text, or the people found.
    struct PeopleFound {
        std::optional<QString> error;
        QList<Person> found;
    };
    // The answer of opening a direct chat: the failure text, or the chat's id.
    struct DirectChat {
        std::optional<QString> error;
        std::optional<QString> id;
    };
    // The account whose folders `lists` holds; another account's sign-in clears them.
    QString listsUser;
    // The generation the load in `listLoad` belongs to: a load from before a
    // sign-out is never joined by the next account's callers.
    qint64 listLoadGen = -1;

    // The first chat of the list with that id; null when there is none. Valid until
    // the list changes.
    Chat *chatOf(const QString &id);
    const Chat *chatOf(const QString &id) const;
    // Chats a message may be forwarded to: not left, not blocked, not gone; in list order.
    QList<Chat> forwardable() const;
    // One member of my settings for a chat ({"muted"}, {"marked"} or {"pinned"}).
    QCoro::Task<std::optional<QString>> setMine(QString chat, QJsonObject settings);
    // ms > 0: muted for that long; 0: notifications on; -1: muted until turned on.
    QCoro::Task<std::optional<QString>> muteFor(QString chat, qint64 ms);
    QCoro::Task<std::optional<QString>> markRead(Chat chat);
    QCoro::Task<std::optional<QString>> block(QString user, bool on);
    QCoro::Task<std::optional<QString>> exitGroup(QString chat);
    QCoro::Task<std::optional<QString>> saveName(QString user, QString name);
    QCoro::Task<std::optional<QString>> report(QString chat, QString reason, QString note,
                                               std::optional<QString> anchor);
    QCoro::Task<std::optional<QString>> moveTo(QString list, QString chat, bool on);
    QCoro::Task<std::optional<QString>> saveList(QStringList chats, std::optional<QString> id, QString name);
    QCoro::Task<std::optional<QString>> deleteList(QString id);
    QCoro::Task<PeopleFound> findPeople(QString q);
    QCoro::Task<DirectChat> openDirect(QString user);
    // Internal. Opens a message's sealed body into `msg.body`; true when it has one
    // afterwards. `msg` must outlive the wait: pass a message of the caller's own
    // frame, never an element of a store list. With `fetch`, a missing key is
    // looked for once in the chat's key state.
    QCoro::Task<bool> openMsg(Msg &msg, bool fetch = true);
    // Internal. Refreshes the open chat's info; never fails.
    QCoro::Task<void> reloadInfo();
    // Internal. Forgets the folders when `user` is not the account they belong to.
    void keepListsFor(const QString &user);
    static constexpr int kReportMsgs = 5;
    static constexpr int kReportChars = 600;
    // ---- end of the chat list

    // The profile and the chat list; their areas fill in what they fetch.
    QCoro::Task<std::optional<QString>> loadMe();
    SharedTask<void> loadList();

    // The live-line id: `length` characters of a-z and 0-9.
    static QString makeSid(Random &random, int length = 10);

    // --- sites, feed and video maker (store_sites.cpp, store_feed.cpp, store_video.cpp) ---
    struct SiteFeed {
        QList<SiteItem> items; // oldest first
        bool more = false;
    };
    struct SiteSent {
        std::optional<QString> error;
        std::optional<SiteItem> item;
    };
    struct CommentAdded {
        std::optional<FeedComment> comment;
        std::optional<QString> error;
    };
    struct Upload {
        std::optional<QString> error;
        std::optional<QString> key;
    };
    struct Poster {
        QString caption;
        std::optional<QString> error;
        std::optional<QString> key;
        qint64 style = 0;
    };
    struct VideoMade {
        std::optional<QString> error;
        std::optional<VideoJob> job;
    };
    static constexpr qint64 kSitesFreshMs = 15000;
    static constexpr int kVideoJobsKept = 5;

    // Sites. Ids go into paths as one encoded segment each.
    SharedTask<void> loadSites(bool force = false);
    QCoro::Task<SiteFeed> siteFeed(QString siteId, std::optional<QString> before = std::nullopt); // raises ApiError
    QCoro::Task<SiteSent> siteSend(QString siteId, QString text);
    QCoro::Task<void> siteRead(QString siteId);
    QCoro::Task<std::optional<QString>> siteMute(QString siteId, bool on);
    QCoro::Task<std::optional<QString>> siteSet(QString siteId, QString action); // "allow", "deny", "remove"
    bool isBrovenhal(const Site &site) const;

    // Feed. One load per kind at a time; posts change in place by id.
    SharedTask<void> loadFeed(bool older = false, bool videos = false);
    QCoro::Task<void> likePost(QString postId);
    QCoro::Task<void> sharedPost(QString postId);
    QCoro::Task<std::optional<QString>> reportPost(QString postId, QString reason);
    QCoro::Task<std::optional<QString>> deletePost(QString postId);
    QCoro::Task<QList<FeedComment>> feedComments(QString postId); // raises ApiError
    QCoro::Task<CommentAdded> addComment(QString postId, QString text);
    QCoro::Task<std::optional<QString>> deleteComment(QString postId, QString commentId);
    QCoro::Task<std::optional<QString>> createPost(QString text, QStringList mediaKeys);
    QCoro::Task<Upload> uploadFeedFile(QByteArray bytes, bool video);
    QCoro::Task<Poster> ilsenaPoster(QString about, qint64 style);
    QString feedMediaUrl(const FeedMedia &media, bool poster = false) const;

    // Video maker. Its state outlives a sign-out, but only for the same account.
    QString videoUser; // the account whose video-maker state is held
    // The generation each load in flight belongs to: a load from before a sign-out
    // is never joined by the next account's callers.
    qint64 sitesLoadGen = -1;
    qint64 photoPostsLoadGen = -1;
    qint64 videoPostsLoadGen = -1;
    QCoro::Task<std::optional<QString>> loadVideo();
    QCoro::Task<VideoMade> makeVideo(QString format, QStringList photos, QString text, QJsonObject voice);
    QCoro::Task<std::optional<QString>> videoStatus(QString jobId);
    QCoro::Task<std::optional<QString>> deleteVideo(QString jobId);
    QCoro::Task<std::optional<QString>> shareVideoToPost(VideoJob job, QString text);
    QCoro::Task<QByteArray> voiceSample(QJsonObject voice); // raises ApiError
    QString videoUrl(const QString &jobId) const;

signals:
    void changed();

private:
    void ready(qint64 generation);
    void signedOut();
    void closed(const QString &message);
    void reset();
    QCoro::Task<void> closeOut();
    QCoro::Task<void> loadListNow();
    QCoro::Task<void> live(qint64 generation);
    void cancelTimer(QTimer *&timer);

    // --- sites, feed and video maker ---
    QCoro::Task<void> loadSitesNow();
    QCoro::Task<void> loadFeedNow(bool older, bool videos);
    QCoro::Task<QString> uploadNow(QByteArray bytes, bool video); // the key, or raises
    void forEachPost(const QString &postId, const std::function<void(FeedPost &)> &change);
    // Another account signed in: the video-maker state of the previous one goes.
    void keepVideoForUser();
    QMetaObject::Connection videoGuard_ =
        connect(this, &QuelStore::changed, this, [this] { keepVideoForUser(); });
};

} // namespace quel
