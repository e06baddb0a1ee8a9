#pragma once
// QuelStore: the one app-wide state of the client. Screens listen to `changed()`,
// which is coalesced: any number of notifyListeners() calls in one synchronous
// stretch give one signal, delivered by a queued call.
//
// This header holds the surface the screens rely on; the store's other fields and
// operations are added beside them as their areas are built.
#include "core/api.h"
#include "core/clock.h"
#include "core/code_sent.h"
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
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

class KeyRing;
class NetWatch;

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

// Downloads of message media and pictures by key, in insertion order, so the
// oldest can go first. Each entry is one shared pending result: bytes or none.
struct MediaCache {
    struct Entry {
        SharedTask<std::optional<QByteArray>> task;
        quint64 serial = 0;
    };
    QHash<QString, Entry> map;
    QStringList order; // keys, oldest first
    quint64 serials = 0;

    bool contains(const QString &key) const { return map.contains(key); }
    qsizetype size() const { return map.size(); }
    // Adds or replaces; gives the entry's serial.
    quint64 put(const QString &key, SharedTask<std::optional<QByteArray>> task);
    void remove(const QString &key);
    // Lets the oldest entries go until at most `most` are left.
    void trim(qsizetype most);
    void clear() {
        map.clear();
        order.clear();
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
    bool videoLoaded = false;                      // false
    bool videoReady = false;                       // false
    bool gvoice = false;                           // false
    QList<Voice> voices;                           // emptied
    QList<VideoJob> videoJobs;                     // emptied
    NotifyingText *notice;                         // kept
    NotifyingReal *fontScale;                      // kept
    bool receipts = true;                          // kept
    qint64 lastTypingAt = 0;                       // kept
    MediaCache mediaCache;                         // emptied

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
    // After a change of ours: a load already under way may have been answered
    // before the change, so wait for it and load again rather than join it.
    QCoro::Task<void> reloadList();
    quint64 listChanges = 0; // our own changes to what the list shows, counted

    // --- the account and the profile (store_account.cpp) ---
    // Operations that give an optional text give nothing on success or the text to
    // show. Build a CodeRequest in a local before awaiting sendCode.
    QCoro::Task<CodeSent> sendCode(CodeRequest request);
    QCoro::Task<std::optional<QString>> verifyCode(QString id, QString code);
    QCoro::Task<std::optional<QString>> savePhone(QString phone);
    QCoro::Task<std::optional<QString>> deleteAccount(QString reason);
    QCoro::Task<std::optional<QString>> setMyName(QString name);
    QCoro::Task<std::optional<QString>> setMyUsername(QString username);
    QCoro::Task<std::optional<QString>> setMyCategory(QString category);
    // A JPEG data address, or nothing to remove the photo.
    QCoro::Task<std::optional<QString>> setMyPhoto(std::optional<QString> image);
    // Takes effect at once; the stored copy is written on the side and never fails.
    QCoro::Task<void> setFontScale(double scale);
    QCoro::Task<std::optional<QString>> setReceipts(bool on);
    // Reads a profile answer into the fields; throws at a rules member that is not
    // a number (what was read before it stays).
    void takeProfile(const QJsonValue &answer);
    // name, else user name, else "+91 " and the phone, else "".
    void deriveDisplayName();

    // The live-line id: `length` characters of a-z and 0-9.
    static QString makeSid(Random &random, int length = 10);

    // ---- the live line, the open chat and the message road ----
    // Waits of the live road; tests shorten them instead of waiting.
    struct RoadTimes {
        std::chrono::milliseconds retryStep{2500};    // reconnection n waits n x step...
        std::chrono::milliseconds retryMax{60000};    // ...but never longer than this
        std::chrono::milliseconds healAfterHello{1500};
        std::chrono::milliseconds typingFor{5000};    // a typing notice lasts this long
        std::chrono::milliseconds typingRepaint{5100};
        std::chrono::milliseconds listSoon{300};
        std::chrono::milliseconds typingGap{3000};    // fewest ms between my typing notices
        std::chrono::milliseconds mediaRetry{5000};   // a failed download is kept this long
        // A line that worked this long and then ended is reopened at once (so never
        // more often than once per this much).
        std::chrono::milliseconds lineLived{2500};
        // While connections get no answer at all (refused, cut before any byte: a
        // service restarting), the next try comes at most this much later, for
        // this many tries in a row; then the growing wait holds again.
        std::chrono::milliseconds quickRetry{1000};
        int quickTries = 30;
    } roadTimes;
    // How the live loop waits before reconnecting; a test may record or shorten it.
    std::function<QCoro::Task<void>(std::chrono::milliseconds)> liveWait;
    // Rises with every openChat: tells one open ChatView from the next.
    quint64 viewTurn = 0;
    // Live messages of the open chat that came while its first page was on its way;
    // the page may have been taken before them, so they join it when it arrives.
    QList<Msg> arrivedEarly;
    // The view whose catch-up runs now (0: none), and whether another was asked for meanwhile.
    quint64 catchUpTurn = 0;
    bool catchUpAgain = false;
    // Live connections are counted from 1 as each brings its first event; `liveUp`
    // while the one counted last is open.
    quint64 liveLineNo = 0;
    bool liveUp = false;
    // The network changed: the live line is given up and the next one opened at
    // once, whatever wait was under way. NetWatch::changed calls it.
    void networkChanged();
    // Follows `watch` (not owned) for the rest of the run.
    void watchNetwork(NetWatch *watch);
    // Read receipts of a chat go one at a time; while one is on its way only the
    // newest id waits, so a busy chat does not queue a request per message.
    struct ReadPost {
        QString waiting;      // the newest id not yet sent, "" for none
        qint64 waitingGen = 0; // the sign-in it belongs to
    };
    QHash<QString, ReadPost> readPosts; // chat -> its receipt on the way
    static constexpr qsizetype kSeenMax = 1000;
    static constexpr qsizetype kMediaMax = 300;
    static constexpr qsizetype kVoiceMax = 7340032;
    static constexpr qsizetype kFileMax = 16777216;

    // The wait before reconnection n (1, 2, ...): min(n x 2500, 60000) ms.
    std::chrono::milliseconds liveRetryDelay(int n) const;
    // The same after a failure that got no answer at all, the `quick`-th of them in
    // a row: at most quickRetry for the first quickTries.
    std::chrono::milliseconds retryDelay(int n, bool noAnswer, int quick) const;
    // Asks for one chat-list reload after a short quiet spell.
    void listSoon();

    QCoro::Task<void> openChat(QString chatId);
    QCoro::Task<void> loadOlder();
    QCoro::Task<QList<Msg>> searchOpen(QString query);
    void typingNow();
    void closeChat(const QString &chatId);
    bool mine(const Msg &m) const { return !userId.isEmpty() && m.from == userId; }

    // Plain bytes of a message's file, or none. Never cached.
    QCoro::Task<std::optional<QByteArray>> fileOf(Msg m);
    // Plain bytes of a photo or voice clip, shared by every caller while cached.
    SharedTask<std::optional<QByteArray>> photoOf(const Msg &m);
    // A user's or chat's picture by its path, or none.
    SharedTask<std::optional<QByteArray>> picture(const QString &path);

    std::optional<QString> sendText(const QString &text);
    std::optional<QString> sendPhoto(const QString &caption, int height, const QByteArray &bytes,
                                     const QString &thumb, int width,
                                     const QString &name = QStringLiteral("photo.jpg"));
    std::optional<QString> sendVoice(const QByteArray &bytes, int seconds, const QList<int> &waveform);
    std::optional<QString> sendFile(const QByteArray &bytes, const QString &kind, const QString &mime,
                                    const QString &name, const std::optional<QString> &ticket = std::nullopt);
    // The virus check; the ticket, or ApiError.
    QCoro::Task<QString> scanFile(QByteArray bytes, QString name);
    void sendAgain(const Msg &m);
    void dropFailed(const Msg &m);
    QCoro::Task<std::optional<QString>> forward(Msg m, QStringList chatIds);

private:
    QPointer<QTimer> lineWaitTimer; // the live loop's wait before its next connection
    bool lineKicked = false;        // the network changed since the line was opened
    QCoro::Task<void> onEvent(LiveEvent event);
    bool takeEventId(const QString &id);
    QCoro::Task<void> receive(QJsonObject data);
    QCoro::Task<void> applyUpd(QJsonObject data, quint64 turn);
    // Fetches what the open chat missed; one at a time, tried again with the
    // reconnection's growing wait while it fails.
    QCoro::Task<void> catchUp();
    QCoro::Task<void> catchUpPass(quint64 turn);
    // Pages back from a chat's newest message until `enough` holds for a page or
    // no older page is left; gives the messages, oldest first, and whether it got
    // that far (false when it gave up after its most pages).
    struct PagesBack {
        QList<Msg> msgs;
        bool reached = false;
    };
    QCoro::Task<PagesBack> pagesBack(QString chatId, std::function<bool(const QList<Msg> &)> enough);
    // Puts a stored message in its place by the service's order: after the last
    // stored message with a lower id, so echoes not yet stored stay below it.
    // False, with nothing changed, when the view shows it already: the same id,
    // or the same sender's message with the same client id (a post that reached
    // the service twice).
    bool place(ChatView &v, Msg m);
    // Takes note of the stored messages of a page put into the view in bulk; gives
    // the page without those the view shows already.
    static QList<Msg> notShown(ChatView &v, QList<Msg> page);
    // The index of my own echo (sending or failed) that `m` stands for, or -1.
    qsizetype echoFor(const ChatView &v, const Msg &m) const;
    // Puts `m` in the echo's place at `at`: keeps its body and its cached media.
    void adoptEcho(ChatView &v, qsizetype at, Msg m);
    QCoro::Task<void> retryWaiting();
    void typing(const QJsonObject &data, quint64 turn);
    void markOpenRead();
    void sendRead(const QString &chatId, const QString &id);
    QCoro::Task<void> readNow(QString chatId, QString id);
    QCoro::Task<void> presence(quint64 turn);
    QCoro::Task<void> openAll(quint64 turn);
    void takeReacts(const QJsonValue &value);
    void postQuietly(QString path, QJsonObject body);
    QCoro::Task<std::optional<QByteArray>> fetchMedia(Msg m, QString cacheKey, quint64 serial);
    QCoro::Task<std::optional<QByteArray>> fetchPicture(QString path, quint64 serial);
    QCoro::Task<std::optional<QByteArray>> openMedia(Msg m, bool *fetched);
    QString newId() const;
    static QString scanName(const Msg &m);
    // Puts the composer's reply target into a new body; gives the answered id.
    std::optional<QString> attachReply(QJsonObject &body, const QString &kind);
    // `_msgs`: the message maps of a page, in order; other elements skipped.
    static QList<Msg> msgsOf(const QJsonValue &value);
    void addEcho(Msg echo, const std::optional<QByteArray> &bytes, bool cacheIt);
    QCoro::Task<void> deliver(ChatView *side, quint64 turn, QString cid, std::optional<QByteArray> bytes, bool fwd,
                              bool again = false);
    QCoro::Task<void> change(QString chatId, QString msgId, QJsonObject body);
    QCoro::Task<void> changeNow(QString chatId, QString msgId, QJsonObject body);
    QCoro::Task<void> sendTo(QString chatId, QString kind, QJsonObject body, std::optional<QByteArray> bytes,
                             std::optional<QString> ticket);
    // The open view when it is still the one of `turn`.
    ChatView *viewOf(quint64 turn);
    void touchList(const Msg &m, bool countUnread);

public:
    // ---- end of the live road

    // ---- message actions and stars (store_actions.cpp), the backup PIN (store_backup.cpp) ----
    static constexpr qsizetype kStarsMax = 300;
    static constexpr qsizetype kStarTextChars = 600;
    // The ids of `stars` in the order they were starred; valid while `stars` is loaded.
    QStringList starOrder;
    // The account whose stars `stars` holds.
    QString starsUser;

    // A stored message that an action may address (no echo, no system line or call record).
    bool settled(const Msg &m) const;
    bool canEdit(const Msg &m) const;
    bool canTakeBack(const Msg &m) const;
    bool canHide(const Msg &m) const;
    // The composer's bar: the reply target, the edit target, neither.
    void startReply(const Msg &m);
    void startEdit(const Msg &m);
    void cancelBar();
    // My reaction to a message; the empty emoji takes mine away. Shown before the service answers.
    QCoro::Task<std::optional<QString>> react(Msg m, QString emoji);
    QCoro::Task<std::optional<QString>> takeBack(Msg m);
    QCoro::Task<std::optional<QString>> hideForMe(Msg m);
    // Whether the message is starred; false until the stars are loaded, which this starts.
    bool starred(const QString &msgId);
    // True when the message is starred after the call.
    QCoro::Task<bool> toggleStar(Msg m);
    // Every star entry, newest message first.
    QCoro::Task<QList<QJsonObject>> starList();
    // Opens the account's key backup with the PIN; the text to show, or none.
    QCoro::Task<std::optional<QString>> openBackup(QString pin);

private:
    QString starKey() const;
    const QJsonObject &loadStars();
    void unstar(const QString &msgId);
    void saveStars();
    QJsonObject starEntry(const Msg &m) const;
    // After a take-back or hide: the message leaves the open chat and the stars.
    void dropMessage(const QString &chatId, const QString &msgId);

public:
    // ---- end of message actions and stars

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

    // Video maker. Its state, and the voice choice kept under kVideoVoiceKey, go
    // at sign-out.
    static inline const QString kVideoVoiceKey = QStringLiteral("video_voice");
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
