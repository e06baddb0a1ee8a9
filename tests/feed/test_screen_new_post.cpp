// Making posts on screen, signed in to the demo world: the chooser from the
// Community's "Share something…", a text post through the community rules gate,
// photos picked several at once in the desktop's file chooser (a portal of the
// test's own on a private bus answers as the user would), a poster from Ilsena,
// the upload status, a refused upload, and a video post from the POST page's
// "New video" streamed from its file. Real clicks and typing; a screenshot of each
// state.
#include "chat/home_rig.h"
#include "dbus/private_bus.h"
#include "ui/file_dialog_driver.h"

#include "facilities/portal_files.h"
#include "feed/new_post.h"
#include "feed/picture_pick.h"
#include "service/local_service.h"
#include "service/sites_feed_video.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QImage>
#include <QTimer>

using namespace quel;
using namespace quel::screens;

#undef QTRY_VERIFY
// Polls the expression for up to 20 s before it fails. It is evaluated again and again, so it must
// have no side effects and must cope with items that are not there yet.
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)

// The desktop's file chooser: the user picks `chosen` (or cancels when empty).
class Chooser : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    QStringList chosen;
    // Grows with each call of OpenFile and is not set back between tests. The photos test waits
    // for exactly 1, so a test that asks the portal before it would break that check.
    int asked = 0;
    bool lastMultiple = false;
    explicit Chooser(QDBusConnection bus) : bus_(std::move(bus))
    {
        // The && stops at the first failure, so the object is not registered without the service
        // name. The default false of `registered`, declared below, is set before this body runs,
        // so the result assigned here stands.
        registered = bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))
                     && bus_.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                            QDBusConnection::ExportAllSlots);
    }
    bool registered = false;
public slots:
    // Answers in two steps, as the portal protocol asks: the call returns the path of a request at
    // once, and the choice follows later as a Response signal on that path.
    QDBusObjectPath OpenFile(const QString &, const QString &, const QVariantMap &options)
    {
        ++asked;
        lastMultiple = options.value(QStringLiteral("multiple")).toBool();
        // The caller's unique name loses its colon and its dots become underscores: ":1.7" with
        // the handle token "abc" gives a path ending in "request/1_7/abc". The caller can work out
        // the same path itself and listen there before it calls.
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/')
                             + options.value(QStringLiteral("handle_token")).toString();
        QStringList uris;
        for (const QString &f : chosen) uris << QUrl::fromLocalFile(f).toString();
        // In a Response, 0 means the user chose and 1 means the user cancelled. An empty `chosen`
        // gives 1 with an empty list of uris.
        const uint code = chosen.isEmpty() ? 1 : 0;
        // The 50 ms let the method's reply leave before the signal. The caller's name is copied
        // into `to` now, because message() belongs to the call being handled. With `this` as
        // context, the timer is dropped if the Chooser is destroyed first.
        QTimer::singleShot(50, this, [this, path, uris, code, to = message().service()] {
            QDBusMessage signal = QDBusMessage::createTargetedSignal(to, path, QStringLiteral("org.freedesktop.portal.Request"),
                                                                     QStringLiteral("Response"));
            // The types matter: a uint and a QVariantMap go out as the D-Bus signature ua{sv},
            // which is that of Response. An int here would change the signature.
            signal << code << QVariantMap{{QStringLiteral("uris"), uris}};
            bus_.send(signal);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection bus_;
};

// The app's portal ask, on the test's own bus.
static QCoro::Task<PortalPick> askPortal(QPointer<PortalFiles> portal, QString title, bool multiple)
{
    // The answer when the portal object is gone: a failed pick instead of a call through a null
    // pointer. The parameters are taken by value, so the coroutine's frame keeps them alive while
    // it waits for the user.
    PortalPick none;
    none.failed = true;
    if (!portal) co_return none;
    const QStringList patterns{QString::fromLatin1("*.jpg")};
    co_return co_await portal->open(title, QString::fromLatin1("Pictures"), patterns, multiple);
}

// The tests run in the order written and share one running app. The first opens the Community tab
// and agrees to the rules, which the next two build on; the refused upload uses a picture written
// by the photos test; the last expects the POST page to be open.
class TestScreenNewPost : public QObject {
    Q_OBJECT
    HomeRig rig_;
    QTemporaryDir home_;
    std::unique_ptr<quel::test::PrivateBus> bus_;
    std::unique_ptr<Chooser> chooser_;
    // Watches without owning: initTestCase makes the PortalFiles a child of the test object, which
    // deletes it.
    QPointer<PortalFiles> portal_;

    QString me() const { return rig_.demo.users.at(0); }
    service::SitesFeedVideo &sfv() const { return rig_.service->sitesFeedVideo(); }
    QQuickItem *item(const QString &name) const { return rig_.item(name); }
    QString home(const QString &rel) const { return home_.filePath(rel); }
    QObject *popup(const QString &name) const { return rig_.popup(name); }
    QList<QQuickItem *> all(const QString &name) const { return rig_.all(name); }
    // The tiles share one object name, so `value` tells them apart. The result is nullptr when
    // none fits, which serves both to wait for a tile and to check that one is not offered.
    QQuickItem *tile(const QString &value) const {
        for (QQuickItem *t : all(QStringLiteral("newPostTile")))
            if (t->property("value").toString() == value) return t;
        return nullptr;
    }
    // Looked up afresh at each call, because the page comes and goes. It is nullptr while no
    // editor is open, so `!editor()` is how the tests see that it has closed.
    CreatePostScreenState *editor() const {
        QQuickItem *page = item(QStringLiteral("createPostScreen"));
        return page ? page->findChild<CreatePostScreenState *>() : nullptr;
    }
    QString toastText() const { return textOf(item(QStringLiteral("toastText"))); }
    // A frame drawn first, so the picture shows the state just reached.
    bool shot(const QString &name) {
        settle(rig_.view());
        return screenshot(rig_.view(), name);
    }
    // The editor is there and has stopped sliding in.
    bool editorInPlace() {
        // Returns false instead of failing, as QTRY_VERIFY calls this again until the page is
        // there, the chooser is gone and the stack is at rest.
        QQuickItem *page = item(QStringLiteral("createPostScreen"));
        if (!page || !editor()) return false;
        // The chooser has faded out and gone.
        if (!rig_.view()->contentItem()->findChildren<QObject *>(QStringLiteral("newPostBox")).isEmpty()) return false;
        // Frames are drawn on demand here; the stack takes no input while it moves.
        settle(rig_.view());
        QObject *stack = rig_.view()->contentItem()->findChild<QObject *>(QStringLiteral("rootStack"));
        return stack && !stack->property("busy").toBool();
    }
    void goTab(int index) { rig_.goTab(index); }
    static QByteArray jpeg(QSize size, QColor colour) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "JPEG", 90);
        return out;
    }
    static bool write(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        // True only when the file opened and took all the bytes. The file closes as `f` goes out
        // of scope, before the caller hands its path on.
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    int posts(const QString &kind) const {
        int n = 0;
        for (const FeedPost &p : kind == QLatin1String("video") ? rig_.store()->videoPosts : rig_.store()->photoPosts)
            n += p.authorId == me() ? 1 : 0;
        return n;
    }
    void agreeToTheRules() {
        // Belongs right after the first press on "Post" by a user who has not agreed yet. Once
        // that user agrees, the later posts go through without this page.
        QTRY_VERIFY(popup(QStringLiteral("rulesScreen")));
        QVERIFY(shot(QStringLiteral("new_post_rules")));
        click(rig_.view(), item(QStringLiteral("rulesAgree")));
    }

private slots:
    void initTestCase() {
        QVERIFY(home_.isValid());
        // The folder is made here because write() creates files but no folders.
        QVERIFY(QDir().mkpath(home(QStringLiteral("Pictures"))));
        // Both variables are set before the app starts, so that lookups of the home and settings
        // folders that go by them lead into the temporary folder.
        qputenv("HOME", home(QString()).toUtf8());
        qputenv("XDG_CONFIG_HOME", home(QStringLiteral(".config")).toUtf8());
        bus_ = std::make_unique<quel::test::PrivateBus>();
        QVERIFY(bus_->ok());
        // The portal and the app each get their own connection to the same bus, so a request
        // travels over the bus and its answer comes back to the app's unique name.
        chooser_ = std::make_unique<Chooser>(bus_->connect(QStringLiteral("portal")));
        QVERIFY(chooser_->registered);
        portal_ = new PortalFiles(bus_->connect(QStringLiteral("app")), this);
        // The lambda below takes this local copy, so it does not hold the test object itself. The
        // copy turns null when the PortalFiles is deleted, and askPortal then reports a failed
        // pick.
        QPointer<PortalFiles> portal = portal_;
        feed::portalPicker() = [portal](QString title, bool multiple) { return askPortal(portal, title, multiple); };
        QVERIFY(rig_.start(QSize(1000, 900)));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("homeScreen")), 30000);
        QTRY_COMPARE(item(QStringLiteral("homeScreen"))->opacity(), 1.0);
    }
    void cleanupTestCase() { rig_.stop(); }

    void aTextPostPassesTheRulesGate() {
        goTab(1);
        QTRY_VERIFY(item(QStringLiteral("feedShare")));
        QTRY_VERIFY(rig_.store()->photoPostsLoaded);
        click(rig_.view(), item(QStringLiteral("feedShare")));
        QTRY_VERIFY(popup(QStringLiteral("newPostBox")));
        QCOMPARE(textOf(item(QStringLiteral("newPostTitle"))), QStringLiteral("New post"));
        QCOMPARE(all(QStringLiteral("newPostTile")).size(), 3);
        QVERIFY(!tile(QStringLiteral("make")));
        QTest::qWait(300); // the opening
        QVERIFY(shot(QStringLiteral("new_post_chooser")));
        // Closed without a choice: nothing opens.
        click(rig_.view(), item(QStringLiteral("newPostClose")));
        QTRY_VERIFY(!popup(QStringLiteral("newPostBox")));
        // Something that must not happen cannot be polled for, so the test gives a wrongly opened
        // editor 300 ms to appear before it checks that there is none.
        QTest::qWait(300);
        QVERIFY(!editor());

        click(rig_.view(), item(QStringLiteral("feedShare")));
        QTRY_VERIFY(tile(QStringLiteral("write")));
        click(rig_.view(), tile(QStringLiteral("write")));
        QTRY_VERIFY(editorInPlace());
        QCOMPARE(textOf(item(QStringLiteral("editorTitle"))), QStringLiteral("New post"));
        // "Write" puts the keyboard in the text.
        QTRY_VERIFY(item(QStringLiteral("postText"))->hasActiveFocus());
        // Nothing yet: refused.
        QVERIFY(shot(QStringLiteral("new_post_write")));

        click(rig_.view(), item(QStringLiteral("postButton")));
        QTRY_COMPARE(toastText(), QStringLiteral("Write something or add a photo."));
        // Back into the words, as a person would after pressing "Post".
        click(rig_.view(), item(QStringLiteral("postText")));
        typeText(rig_.view(), QStringLiteral("Shop open till 9 tonight"));
        QTRY_COMPARE(editor()->text(), QStringLiteral("Shop open till 9 tonight"));
        QVERIFY(shot(QStringLiteral("new_post_text")));
        // Taken just before the press, so earlier loads of the feed do not count. The check
        // afterwards asks for more than this, not for exactly one more, so a reload of the feed
        // does not upset it.
        const int before = rig_.service->requestCount(QStringLiteral("/api/cv/feed"));
        click(rig_.view(), item(QStringLiteral("postButton")));
        agreeToTheRules();
        QTRY_COMPARE(toastText(), QStringLiteral("Posted in the Community."));
        QTRY_VERIFY(!editor());
        QVERIFY(rig_.service->requestCount(QStringLiteral("/api/cv/feed")) > before);
        QCOMPARE(rig_.store()->photoPosts.first().text, QStringLiteral("Shop open till 9 tonight"));
        QVERIFY(rig_.store()->photoPosts.first().media.isEmpty());
        QVERIFY(shot(QStringLiteral("new_post_posted")));
    }

    void photosAndAPosterArePutUpOneByOne() {
        QStringList files;
        for (int i = 0; i < 3; ++i) {
            // The three pictures get the hues 0, 60 and 120. Their names hold a space, so the way
            // through file URIs and back is tried with one.
            files << home(QStringLiteral("Pictures/stall %1.jpg").arg(i));
            QVERIFY(write(files.last(), jpeg(QSize(1200, 900), QColor::fromHsv(60 * i, 200, 220))));
        }
        // Set before the click, since the chooser opens by itself and reads the list at once.
        // Files 0 and 1 are picked; file 2 is left for the refused upload.
        chooser_->chosen = files.mid(0, 2);
        click(rig_.view(), item(QStringLiteral("feedShare")));
        QTRY_VERIFY(tile(QStringLiteral("photos")));
        click(rig_.view(), tile(QStringLiteral("photos")));
        QTRY_VERIFY(editorInPlace());
        // The chooser opens by itself, for several photos at once.
        QTRY_COMPARE(chooser_->asked, 1);
        QVERIFY(chooser_->lastMultiple);
        QTRY_COMPARE(all(QStringLiteral("pickThumb")).size(), 2);
        // The add buttons come back once the photos are ready.
        QTRY_VERIFY(item(QStringLiteral("addPoster"))->isEnabled());
        QVERIFY(shot(QStringLiteral("new_post_photos")));

        // A poster from Ilsena: the text is empty, so it takes the caption.
        click(rig_.view(), item(QStringLiteral("addPoster")));
        QTRY_VERIFY(popup(QStringLiteral("posterSheet")));
        typeInto(rig_.view(), item(QStringLiteral("posterAbout")), QStringLiteral("Mehendi stall at the fair"));
        click(rig_.view(), item(QStringLiteral("posterMake")));
        // The button does not exist until there is a poster, so the null test must come before
        // isEnabled().
        QTRY_VERIFY(item(QStringLiteral("posterUse")) && item(QStringLiteral("posterUse"))->isEnabled());
        click(rig_.view(), item(QStringLiteral("posterUse")));
        QTRY_COMPARE(all(QStringLiteral("pickThumb")).size(), 3);
        QVERIFY(editor()->text().contains(QStringLiteral("Mehendi stall at the fair")));
        QTRY_VERIFY(textOf(item(QStringLiteral("postText"))).contains(QStringLiteral("Mehendi stall at the fair")));
        QVERIFY(shot(QStringLiteral("new_post_poster")));

        // Put up one by one: photo 1 of 3, photo 2 of 3; the poster is on the service already.
        rig_.service->delayHead(QStringLiteral("/api/cv/feed/media"), 700, 2);
        // The post ends with three pictures but `uploads + 2` requests: two photos are sent, and
        // the poster needs no upload of its own.
        const int uploads = rig_.service->requestCount(QStringLiteral("/api/cv/feed/media"));
        click(rig_.view(), item(QStringLiteral("postButton")));
        QTRY_COMPARE(textOf(item(QStringLiteral("postButton"))), QStringLiteral("Putting up photo 1 of 3…"));
        // While the photos go up the button is off, so a second press cannot start the same post
        // again.
        QVERIFY(!item(QStringLiteral("postButton"))->isEnabled());
        QVERIFY(shot(QStringLiteral("new_post_uploading")));
        QTRY_COMPARE(textOf(item(QStringLiteral("postButton"))), QStringLiteral("Putting up photo 2 of 3…"));
        // The editor closes on success (the toast of the text post may still be up).
        QTRY_VERIFY(!editor());
        QCOMPARE(toastText(), QStringLiteral("Posted in the Community."));
        QCOMPARE(rig_.service->requestCount(QStringLiteral("/api/cv/feed/media")), uploads + 2);
        // The reference points into the store's list. The checks after it do not run the event
        // loop, so the list stays as it is while they read.
        const FeedPost &p = rig_.store()->photoPosts.first();
        QCOMPARE(p.media.size(), 3);
        QVERIFY(p.text.contains(QStringLiteral("Mehendi stall at the fair")));
    }

    void aRefusedUploadKeepsEverythingForAnotherTry() {
        chooser_->chosen = {home(QStringLiteral("Pictures/stall 2.jpg"))};
        click(rig_.view(), item(QStringLiteral("feedShare")));
        QTRY_VERIFY(tile(QStringLiteral("photos")));
        click(rig_.view(), tile(QStringLiteral("photos")));
        QTRY_VERIFY(editorInPlace());
        QTRY_COMPARE(all(QStringLiteral("pickThumb")).size(), 1);
        QTRY_VERIFY(item(QStringLiteral("postButton"))->isEnabled());
        // Nothing takes this failure back before the second press, so the test relies on the first
        // upload using it up. The toast must show the words found under "error" in the answer.
        rig_.service->failWith(QStringLiteral("/api/cv/feed/media"), 413, QByteArrayLiteral("{\"error\":\"This file is too big.\"}"));
        click(rig_.view(), item(QStringLiteral("postButton")));
        QTRY_COMPARE(toastText(), QStringLiteral("This file is too big."));
        QVERIFY(editor());
        QCOMPARE(all(QStringLiteral("pickThumb")).size(), 1);
        QTRY_COMPARE(textOf(item(QStringLiteral("postButton"))), QStringLiteral("Post"));
        QVERIFY(shot(QStringLiteral("new_post_refused")));
        // Tried again: put up again and posted.
        click(rig_.view(), item(QStringLiteral("postButton")));
        QTRY_COMPARE(toastText(), QStringLiteral("Posted in the Community."));
        QTRY_VERIFY(!editor());
    }

    void aVideoPostFromThePostPage() {
        // A real MP4 in Pictures, and a file that is no MP4.
        QFile made(QStringLiteral(":/quel_service/made_wide.mp4"));
        QVERIFY(made.open(QIODevice::ReadOnly));
        // Kept in memory as well as written out, so the end of the test can compare it with what
        // the service received.
        const QByteArray mp4 = made.readAll();
        QVERIFY(write(home(QStringLiteral("Pictures/Diwali.MP4")), mp4));
        goTab(2);
        QTRY_VERIFY(item(QStringLiteral("postPage")));
        const QList<QQuickItem *> segs = all(QStringLiteral("segment"));
        QCOMPARE(segs.size(), 3);
        click(rig_.view(), segs.at(2)); // "New video"
        QTRY_VERIFY(popup(QStringLiteral("newPostBox")));
        QCOMPARE(textOf(item(QStringLiteral("newPostTitle"))), QStringLiteral("New video"));
        QVERIFY(tile(QStringLiteral("make")));
        QTest::qWait(300);
        QVERIFY(shot(QStringLiteral("new_video_chooser")));
        click(rig_.view(), tile(QStringLiteral("video")));
        QTRY_VERIFY(editorInPlace());
        QCOMPARE(textOf(item(QStringLiteral("editorTitle"))), QStringLiteral("New video"));
        // Picked by name through the file dialog driver, not through the Chooser, whose `chosen`
        // still names the picture of the test before. The ending in capitals must be accepted too.
        QVERIFY(pickInFileDialog(rig_.view(), QStringLiteral("Diwali.MP4")));
        QTRY_COMPARE(all(QStringLiteral("pickThumb")).size(), 1);
        // One video only.
        click(rig_.view(), item(QStringLiteral("addVideo")));
        QTRY_COMPARE(toastText(), QStringLiteral("A post has one video. Remove it to choose another."));
        typeInto(rig_.view(), item(QStringLiteral("postText")), QStringLiteral("Diwali lights at the shop"));
        rig_.service->delayHead(QStringLiteral("/api/cv/feed/media"), 700);
        click(rig_.view(), item(QStringLiteral("postButton")));
        QTRY_COMPARE(textOf(item(QStringLiteral("postButton"))), QStringLiteral("Putting up the video…"));
        QVERIFY(shot(QStringLiteral("new_video_uploading")));
        QTRY_COMPARE(toastText(), QStringLiteral("Posted on POST. The video stays for 24 hours."));
        QTRY_VERIFY(!editor());
        // Video posts have a list of their own in the store. Waiting until it is filled keeps
        // first() from being called on an empty list.
        QTRY_VERIFY(!rig_.store()->videoPosts.isEmpty());
        const FeedPost &v = rig_.store()->videoPosts.first();
        QCOMPARE(v.text, QStringLiteral("Diwali lights at the shop"));
        QCOMPARE(v.media.size(), 1);
        // What reached the service is the file, byte for byte.
        QCOMPARE(sfv().mediaBytes(v.media.first().key), mp4);
    }

    void makeWithIlsenaGoesToTheMaker() {
        // There is no goTab here: the video test left the POST page open, and its segments are
        // used again.
        const QList<QQuickItem *> segs = all(QStringLiteral("segment"));
        QCOMPARE(segs.size(), 3);
        click(rig_.view(), segs.at(2));
        QTRY_VERIFY(tile(QStringLiteral("make")));
        click(rig_.view(), tile(QStringLiteral("make")));
        QTRY_VERIFY(item(QStringLiteral("videoMakerScreen")));
        QVERIFY(!editor());
    }
};

// The .moc file is included below because the classes with Q_OBJECT are defined in this .cpp and
// not in a header.
QTEST_MAIN(TestScreenNewPost)
#include "test_screen_new_post.moc"
