/*
 * Drives one app run through its real window and checks which page the gate shows as the store's
 * phase and start error change. The engine, the run and the store are built once and shared by the
 * slots, which Qt Test runs in the order they are declared, so each slot starts from the state the
 * one before it left. A slot usually sets fields on the store, calls notifyListeners, and then
 * waits for the gate's page key, page item and stack depth to settle. A recorder on pageChanged
 * notes each page as it comes in, which catches passing states that a later look would miss.
 */
#include "ui/blocks.h"
#include "shell/gate.h"
#include "shell/main.h"
#include "ui/navigator.h"
#include "shell/quel_app.h"
#include "core/store.h"
#include "engine/engine.h"
#include "facilities/secure_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace quel;

namespace {

// A port on which nothing listens.
quint16 closedPort() {
    // Port 0 lets the system pick a free port. The number is read before close, because serverPort
    // gives 0 once the server has stopped listening.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// settings.json pointing at a local port.
QByteArray serviceSettings(quint16 port) {
    QJsonObject o{{QStringLiteral("baseUrl"), QStringLiteral("http:/") + QStringLiteral("/127.0.0.1:%1").arg(port)},
                  {QStringLiteral("siteUrl"), QStringLiteral("https:/") + QStringLiteral("/brovenhal.example")},
                  {QStringLiteral("caFile"), QString()}};
    return QJsonDocument(o).toJson();
}

// A null root gives null, so a caller can pass the result of gatePage() straight in. During a
// cross-fade two pages can hold items of the same name, so hidden ones are passed over. Opacity
// does not count as visibility in Qt Quick: an item on a page still at opacity 0 is found, which
// the pageChanged recorder relies on.
QQuickItem *findVisible(QQuickItem *root, const QString &name) {
    if (!root) return nullptr;
    for (QQuickItem *item : root->findChildren<QQuickItem *>(name))
        if (item->isVisible()) return item;
    return nullptr;
}

// Waits for a confirm dialog's answer and notes it.
QCoro::Task<void> noteAnswer(QCoro::Task<bool> asked, bool *finished, bool *answer) {
    *answer = co_await std::move(asked);
    *finished = true;
}

// Dialogs and menus shown over the window's pages.
int dialogsShown(QQuickWindow *window) {
    // Only direct QObject children of the content item are looked at. One without an "answer"
    // property, or with something else in it, casts to null and is not counted.
    int n = 0;
    for (QObject *o : window->contentItem()->children())
        if (qobject_cast<DialogAnswer *>(o->property("answer").value<QObject *>())) ++n;
    return n;
}

// The view's scene and window coordinates are the same, so the mapped point can go straight to
// QTest::mouseClick.
QPoint centreInWindow(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

class TestScreenGate : public QObject {
    Q_OBJECT

    QTemporaryDir data_;
    // The engine is owned here. The two pointers below are borrowed: gate_ is a child of the
    // view's root object, and neither is used once cleanupTestCase has reset the engine.
    std::unique_ptr<Engine> engine_;
    AppRun *run_ = nullptr;
    GateState *gate_ = nullptr;
    QStringList keys_;           // every page key the gate went through
    QList<bool> iconShown_;      // whether that page showed the app icon
    QList<qreal> opacity_;       // the new page's opacity as it came in

    QQuickView *view() const { return engine_->view(); }
    // Asks the gate item for its current page each time instead of keeping it, since the page item
    // is replaced when the key changes.
    QQuickItem *gatePage() const {
        QQuickItem *gate = view()->rootObject()->findChild<QQuickItem *>(QStringLiteral("gate"));
        return gate ? qvariant_cast<QQuickItem *>(gate->property("page")) : nullptr;
    }
    // A start page's key is "start-" plus its error text, or plus this marker when there is no
    // error, so clearing an error changes the key and brings in a new page.
    QString noError() const { return QStringLiteral("start-") + GateState::noErrorMarker(); }
    // How many pages the gate holds: exactly the one it shows, once a change has settled.
    int gateDepth() const {
        // A missing stack gives -1, which no expected depth equals, so the comparison fails with a
        // telling number.
        QQuickItem *stack = view()->rootObject()->findChild<QQuickItem *>(QStringLiteral("gateStack"));
        return stack ? stack->property("depth").toInt() : -1;
    }

private slots:
    void initTestCase() {
        // Cleared before appMain so that values from the surrounding shell cannot take part in the
        // run.
        qunsetenv("QUELMO_BASE_URL");
        qunsetenv("QUELMO_SITE_URL");
        qunsetenv("QUELMO_CA_FILE");
        QFile settings(data_.filePath(QStringLiteral("settings.json")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(serviceSettings(closedPort()));
        settings.close();

        engine_ = std::make_unique<Engine>();
        // Registered before appMain, so the run finds an in-memory store with no saved cookies
        // instead of depending on the machine's own.
        engine_->facilities().add<SecureStore>(QStringLiteral("secure_store"),
                                               [] { return std::make_shared<MemorySecureStore>(); });
        view()->resize(900, 640);
        run_ = appMain(engine_.get(), data_.path());
        QVERIFY(run_);
        gate_ = view()->rootObject()->findChild<GateState *>();
        QVERIFY(gate_);
        // One handler fills all three lists, so the same index in each speaks of the same page. It
        // runs while the signal is being emitted, before the fade has moved on, which is why a new
        // page is noted at opacity 0. An opacity of -1 stands for no page at all.
        connect(gate_, &GateState::pageChanged, this, [this] {
            keys_ << gate_->pageKey();
            QQuickItem *page = gatePage();
            QQuickItem *icon = page ? findVisible(page, QStringLiteral("appIcon")) : nullptr;
            iconShown_ << (icon && icon->width() == 96 && icon->height() == 96);
            opacity_ << (page ? page->opacity() : -1);
        });
        view()->show();
        QVERIFY(QTest::qWaitForWindowExposed(view()));
    }

    void cleanupTestCase() {
        engine_.reset();
    }

    void unreachableServiceShowsTheErrorAndTryAgain() {
        // The long limit leaves room for a real connection attempt to the closed port to fail.
        QTRY_COMPARE_WITH_TIMEOUT(gate_->pageKey(), QStringLiteral("start-No internet connection."), 20000);
        QVERIFY(!keys_.isEmpty());
        QQuickItem *page = gatePage();
        QVERIFY(page);
        QCOMPARE(gateDepth(), 1); // no second, hidden start page left from the first frame
        QTRY_VERIFY(findVisible(page, QStringLiteral("startErrorText")));
        QCOMPARE(findVisible(page, QStringLiteral("startErrorText"))->property("text").toString(),
                 QStringLiteral("No internet connection."));
        QQuickItem *button = findVisible(page, QStringLiteral("tryAgain"));
        QVERIFY(button);
        QCOMPARE(button->property("text").toString(), QStringLiteral("Try again"));
        QVERIFY(!findVisible(page, QStringLiteral("appIcon")));
        // The button sits 16 px below the error text.
        QQuickItem *text = findVisible(page, QStringLiteral("startErrorText"));
        // Measured from the text's bottom edge to the button's top edge, both in scene
        // coordinates, because the two items need not share a parent.
        const qreal gap = button->mapToScene(QPointF(0, 0)).y() - text->mapToScene(QPointF(0, text->height())).y();
        QCOMPARE(gap, 16.0);
        // The column keeps 24 px from the page's sides, no more.
        QCOMPARE(text->mapToItem(page, QPointF(0, 0)).x(), 24.0);
        // 48 is the 24 px margin on both sides: a page 900 px wide leaves a text of 852 px.
        QCOMPARE(text->width(), page->width() - 48);

        // Let the cross-fade end before the picture.
        QTRY_COMPARE(page->opacity(), 1.0);
        QDir().mkpath(QStringLiteral(QUEL_BUILD_DIR "/screenshots"));
        QVERIFY(view()->grabWindow().save(QStringLiteral(QUEL_BUILD_DIR "/screenshots/start_error.png")));
    }

    void tryAgainClearsTheErrorAtOnceThenFailsAgain() {
        QQuickItem *page = gatePage();
        QQuickItem *button = findVisible(page, QStringLiteral("tryAgain"));
        QVERIFY(button);
        // Emptied so that the lists hold just what the click sets off: first the page with the
        // error cleared, which shows the icon, then the error page again after the new attempt
        // fails.
        keys_.clear();
        iconShown_.clear();
        opacity_.clear();
        QTest::mouseClick(view(), Qt::LeftButton, {}, centreInWindow(button));
        QTRY_COMPARE_WITH_TIMEOUT(keys_.size(), 2, 20000);
        QCOMPARE(keys_, (QStringList{noError(), QStringLiteral("start-No internet connection.")}));
        QCOMPARE(iconShown_, (QList<bool>{true, false}));
        // Each new page fades in rather than cutting in.
        QCOMPARE(opacity_, (QList<qreal>{0.0, 0.0}));
        QTRY_VERIFY(findVisible(gatePage(), QStringLiteral("tryAgain")));
        QTRY_COMPARE(gateDepth(), 1);
    }

    void otherStoreChangesDoNotRebuildTheGate() {
        QuelStore *store = run_->store;
        QQuickItem *page = gatePage();
        QVERIFY(page);
        keys_.clear();
        // Both notifyListeners calls end in a single changed signal that comes later from the
        // event loop. That is why the spy can still wait for it after the calls, and why the count
        // is 1 and not 2.
        QSignalSpy changed(store, &QuelStore::changed);
        store->chatsLoaded = true;
        store->notice->set(QStringLiteral("Saved"));
        store->notifyListeners();
        store->notifyListeners();
        QVERIFY(changed.wait(2000));
        QCOMPARE(changed.count(), 1);
        // Gives any gate update still queued a chance to run before the absence of one is checked.
        // Comparing the item pointer afterwards also rules out a rebuild under the same key.
        QCoreApplication::processEvents();
        QVERIFY(keys_.isEmpty());
        QCOMPARE(gatePage(), page);
    }

    void leavingReadyClosesEveryPageAboveTheFirst_data() {
        // The phase travels as an int and is cast back to Phase where it is used.
        QTest::addColumn<int>("leaveTo");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("page");
        QTest::newRow("signed out") << int(Phase::signedOut) << "login" << "loginScreen";
        QTest::newRow("needs phone") << int(Phase::needPhone) << "phone" << "addPhoneScreen";
        QTest::newRow("restart") << int(Phase::starting) << noError() << "startScreen";
    }
    void leavingReadyClosesEveryPageAboveTheFirst() {
        QFETCH(int, leaveTo);
        QFETCH(QString, key);
        QFETCH(QString, page);
        QuelStore *store = run_->store;
        Navigator *nav = run_->navigator;
        // Each row has to climb back to ready first, since the row before it ended in another
        // phase. The error is cleared too, so that the restart row lands on the key without an
        // error.
        store->phase = Phase::ready;
        store->startError.reset();
        store->notifyListeners();
        QTRY_COMPARE(gate_->pageKey(), QStringLiteral("home"));
        QTRY_COMPARE(gatePage()->objectName(), QStringLiteral("homeScreen"));

        const QVariantMap props{{QStringLiteral("store"), QVariant::fromValue<QObject *>(store)}};
        QVERIFY(nav->push(QUrl(QStringLiteral("qrc:/quel/qml/HomeScreen.qml")), props));
        QQuickItem *top = nav->push(QUrl(QStringLiteral("qrc:/quel/qml/LoginScreen.qml")), props);
        QVERIFY(top);
        // The first page plus the two pushed ones.
        QCOMPARE(nav->depth(), 3);
        // A dialog open over the top page.
        bool answered = false;
        // Starts as true so that a false at the end can only have been written by the dialog's
        // answer.
        bool answer = true;
        auto waiting = noteAnswer(confirmIt(top, QStringLiteral("Delete this chat?"), QStringLiteral("It goes for good."),
                                            QStringLiteral("Delete")),
                                  &answered, &answer);
        QTRY_COMPARE(dialogsShown(view()), 1);
        // Staying in ready, or a change elsewhere, closes nothing.
        store->notifyListeners();
        // The spy may be made after the call because changed is delivered later. Once it has
        // arrived, the pages and the dialog have had their chance to react.
        QSignalSpy changed(store, &QuelStore::changed);
        QVERIFY(changed.wait(2000));
        QCOMPARE(nav->depth(), 3);
        QCOMPARE(dialogsShown(view()), 1);

        // This one change has to pop both pushed pages, dismiss the dialog and swap the gate's
        // page. These settle at their own pace, so each is waited for separately.
        store->phase = Phase(leaveTo);
        store->notifyListeners();
        QTRY_COMPARE(nav->depth(), 1);
        // The dialog went too, answered as dismissed.
        QTRY_VERIFY(answered);
        QVERIFY(!answer);
        QTRY_COMPARE(dialogsShown(view()), 0);
        QTRY_COMPARE(gate_->pageKey(), key);
        QTRY_COMPARE(gatePage()->objectName(), page);
        QTRY_COMPARE(gateDepth(), 1);
    }

    void textScaleFollowsTheUserChoice() {
        QuelStore *store = run_->store;
        auto *state = view()->rootObject()->findChild<QuelAppState *>();
        QVERIFY(state);
        // An error is set so that the start page has a text whose font can be measured.
        store->phase = Phase::starting;
        store->startError = QStringLiteral("Something went wrong. Please try again.");
        store->notifyListeners();
        QTRY_VERIFY(findVisible(gatePage(), QStringLiteral("startErrorText")));
        QQuickItem *text = findVisible(gatePage(), QStringLiteral("startErrorText"));
        QCOMPARE(qvariant_cast<QFont>(text->property("font")).pixelSize(), 15);
        state->setSystemTextScale(1.25);
        store->fontScale->set(1.3);
        // The two scales multiply: 1.25 * 1.3 = 1.625. The 15 px text then comes to 24.375, seen
        // as a pixel size of 24.
        QCOMPARE(state->textScale(), 1.625);
        QCOMPARE(view()->rootObject()->property("textScale").toDouble(), 1.625);
        QTRY_COMPARE(qvariant_cast<QFont>(text->property("font")).pixelSize(), 24);
        store->fontScale->set(1.0);
        state->setSystemTextScale(1.0);
        QTRY_COMPARE(qvariant_cast<QFont>(text->property("font")).pixelSize(), 15);
    }

    void outgoingStartPageKeepsItsTextWhileItFades() {
        // A cleared error cross-fades from the text to the icon: the page going out
        // keeps showing what it was made for.
        QuelStore *store = run_->store;
        store->phase = Phase::starting;
        store->startError = QStringLiteral("No internet connection.");
        store->notifyListeners();
        QTRY_COMPARE(gate_->pageKey(), QStringLiteral("start-No internet connection."));
        // Waits out any running cross-fade, so that the page picked up next is the one settled
        // page.
        QTRY_COMPARE(gateDepth(), 1);
        // The old page may be deleted as soon as its fade ends. The QPointer then turns null, and
        // the checks on its content below are skipped.
        QPointer<QQuickItem> old = gatePage();
        QVERIFY(old);
        auto *oldState = old->findChild<StartScreenState *>();
        QVERIFY(oldState);
        QList<bool> oldShowsError;
        connect(oldState, &StartScreenState::errorChanged, this,
                [&] { oldShowsError << oldState->hasError(); });

        store->startError.reset();
        store->notifyListeners();
        QTRY_COMPARE(gate_->pageKey(), noError());
        if (old && old != gatePage()) {
            QQuickItem *text = findVisible(old, QStringLiteral("startErrorText"));
            QVERIFY(text);
            QCOMPARE(text->property("text").toString(), QStringLiteral("No internet connection."));
            QVERIFY(!findVisible(old, QStringLiteral("appIcon")));
        }
        // An empty list passes as well: the old page may stay silent or report its error again,
        // but must not report that the error is gone.
        QVERIFY(!oldShowsError.contains(false));
        QTRY_VERIFY(findVisible(gatePage(), QStringLiteral("appIcon")));
        // The app icon's picture really loaded (Image.Ready).
        QTRY_COMPARE(findVisible(gatePage(), QStringLiteral("appIcon"))->property("status").toInt(), 1);
        QTRY_COMPARE(gateDepth(), 1);
    }
};

QTEST_MAIN(TestScreenGate)
#include "test_screen_gate.moc"
