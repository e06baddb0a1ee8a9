// The centred popup on screen: its place in the window, closing by the backdrop,
// by Escape and by the page, a page that declines to close, a popup that fits
// its content, and one that shows only once its page is made.
#include "business/screen_rig.h"

#include "business/popup.h"

#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <qcoro/qcorotask.h>

using namespace quel;
using namespace quel::screens;

namespace {

// The tests reach into this page by name: canGoBack and tall are overridden through the properties
// given to open(), popup is filled in from outside, and the button hands "done" to its close().
// implicitHeight follows tall, which gives a fitting popup a content height to take.
// initTestCase() finds the root's colour line by its exact text to build the big page, so the two
// must change together.
const char *kPageQml = R"(
import QtQuick
Rectangle {
    id: page
    objectName: "testPage"
    property Item popup: null
    property bool canGoBack: true
    property real tall: 240
    implicitHeight: tall
    color: "#ffffff"
    Text { anchors.top: parent.top; anchors.topMargin: 24; anchors.horizontalCenter: parent.horizontalCenter
           text: "Inside the popup"; font.pixelSize: 22 }
    Rectangle {
        objectName: "doneButton"
        anchors.centerIn: parent
        width: 160; height: 48; radius: 24; color: "#00a884"
        Text { anchors.centerIn: parent; text: "Done"; color: "white"; font.pixelSize: 16 }
        MouseArea { anchors.fill: parent; onClicked: page.popup.close("done") }
    }
}
)";

} // namespace

class TestScreenPopup : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QUrl page_;
    // A page of many parts, made over several frames.
    QUrl bigPage_;

    // What the popup has reported so far. done is needed beside result because a popup closed
    // without an answer also leaves result null.
    struct Open {
        bool done = false;
        QVariant result;
    };

    // Starts a popup and returns at once; the state fills in when the popup closes. It is shared
    // with the callback, so it stays valid whichever of the test and the popup lets go first. An
    // empty page URL stands for page_.
    std::shared_ptr<Open> open(Window &w, qreal maxWidth, bool fit, const QVariantMap &props = {},
                               bool pageFirst = false, const QUrl &page = {})
    {
        auto state = std::make_shared<Open>();
        const QUrl url = page.isEmpty() ? page_ : page;
        QCoro::connect(showPopup(w.root, url, props, maxWidth, fit, pageFirst), w.root, [state](QVariant v) {
            state->done = true;
            state->result = v;
        });
        return state;
    }
    static QQuickItem *panel(Window &w) { return w.item(QStringLiteral("popupPanel")); }
    // The corner is mapped through a scale that may still be running, while width and height are
    // the unscaled ones, so exact comparisons retry until the two fit together.
    static QRectF placeOf(QQuickItem *item)
    {
        // The scale animation has ended: the item's own box is where it shows.
        return QRectF(item->mapToScene(QPointF(0, 0)), QSizeF(item->width(), item->height()));
    }
    // False while no frame exists yet, so it can be polled from the moment open() returns.
    static bool settled(Window &w)
    {
        QQuickItem *f = w.item(QStringLiteral("popupFrame"));
        return f && f->opacity() >= 1.0;
    }

private slots:
    void initTestCase()
    {
        QFile f(dir_.filePath(QStringLiteral("TestPage.qml")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kPageQml);
        f.close();
        page_ = QUrl::fromLocalFile(f.fileName());
        // 1200 squares in 40 columns make 30 rows, 480 by 360 pixels, which is more than the 460
        // by 300 popup that shows this page; clip keeps them inside it. With z -1 they lie behind
        // the page's own fill, so they add work to the making of the page and leave its look
        // alone.
        QByteArray big = QByteArray(kPageQml).replace("color: \"#ffffff\"", "color: \"#ffffff\"\n    clip: true");
        QByteArray parts = "    Grid {\n        columns: 40\n        z: -1\n";
        for (int i = 0; i < 1200; ++i)
            parts += "        Rectangle { width: 12; height: 12; radius: 3; color: \"#e9edef\" }\n";
        parts += "    }\n";
        // The last brace closes the root Rectangle, so the grid goes in as a child of the page and
        // not of the button.
        big.insert(big.lastIndexOf('}'), parts);
        QFile b(dir_.filePath(QStringLiteral("BigPage.qml")));
        QVERIFY(b.open(QIODevice::WriteOnly));
        b.write(big);
        b.close();
        bigPage_ = QUrl::fromLocalFile(b.fileName());
    }

    void placedInTheMiddle_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<QString>("shot");
        QTest::newRow("desk window") << QSize(1100, 760) << 580.0 << "popup_desk";
        QTest::newRow("narrower than the panel") << QSize(520, 700) << 580.0 << "popup_narrow";
        QTest::newRow("tall window") << QSize(1000, 1100) << 680.0 << "popup_tall";
    }
    void placedInTheMiddle()
    {
        QFETCH(QSize, window);
        QFETCH(double, maxWidth);
        QFETCH(QString, shot);
        Window w;
        QVERIFY(w.show(window));
        auto state = open(w, maxWidth, false);
        QTRY_VERIFY(settled(w));
        const QRectF expected = popupPanel(window.width(), window.height(), 0, 0, 0, maxWidth, false);
        QTRY_COMPARE(placeOf(panel(w)), expected);
        // The width is also worked out here, apart from popupPanel(): 580 in the 1100 window, 500
        // in the 520 one where the margins win, and 680 in the 1000 one.
        QCOMPARE(placeOf(panel(w)).width(), std::min<double>(maxWidth, window.width() - 20));
        QVERIFY(w.item(QStringLiteral("testPage")));
        QVERIFY(screenshot(w.win(), shot));
        QVERIFY(!state->done);
    }

    void aTapOnTheBackdropClosesWithoutAResult()
    {
        Window w;
        QVERIFY(w.show());
        auto state = open(w, 580, false);
        QTRY_VERIFY(settled(w));
        // A tap inside the panel does nothing.
        clickAt(w.win(), placeOf(panel(w)).toRect().topLeft() + QPoint(20, 100));
        // That nothing happens cannot be polled for, so the event loop gets a short while in which
        // a wrong close would show.
        QTest::qWait(50);
        QVERIFY(!state->done);
        // The default window is 1100 wide, so a centred panel of 580 begins at x 260 and this
        // point is on the backdrop.
        clickAt(w.win(), QPoint(30, 30));
        QTRY_VERIFY(state->done);
        QVERIFY(state->result.isNull());
        // The result may arrive before the frame is taken down, hence a second wait.
        QTRY_VERIFY(!w.item(QStringLiteral("popupFrame")));
    }

    void thePageClosesItWithAResult()
    {
        Window w;
        QVERIFY(w.show());
        auto state = open(w, 580, false);
        QTRY_VERIFY(settled(w));
        click(w.win(), w.item(QStringLiteral("doneButton")));
        QTRY_VERIFY(state->done);
        QCOMPARE(state->result.toString(), QStringLiteral("done"));
    }

    void escapeIsTheBackAction()
    {
        Window w;
        QVERIFY(w.show());
        auto state = open(w, 580, false);
        QTRY_VERIFY(settled(w));
        QTest::keyClick(w.win(), Qt::Key_Escape);
        QTRY_VERIFY(state->done);
        QVERIFY(state->result.isNull());
    }

    void aPageThatDeclinesStaysOpen()
    {
        Window w;
        QVERIFY(w.show());
        auto state = open(w, 580, false, {{QStringLiteral("canGoBack"), false}});
        QTRY_VERIFY(settled(w));
        // Both ways of going back are tried before the one check, so either of them closing the
        // popup fails the test.
        clickAt(w.win(), QPoint(30, 30));
        QTest::keyClick(w.win(), Qt::Key_Escape);
        QTest::qWait(100);
        QVERIFY(!state->done);
        // canGoBack false holds off only the backdrop and Escape; the page's own close() still
        // works.
        click(w.win(), w.item(QStringLiteral("doneButton")));
        QTRY_VERIFY(state->done);
    }

    void aFittingPopupIsAsHighAsItsContent_data()
    {
        QTest::addColumn<double>("tall");
        QTest::addColumn<QString>("shot");
        QTest::newRow("short") << 300.0 << "popup_fit_short";
        // 2000 is far more than the 760 high window, so this row covers the limit on the height
        // and the other one the plain content height.
        QTest::newRow("too tall") << 2000.0 << "popup_fit_capped";
    }
    void aFittingPopupIsAsHighAsItsContent()
    {
        QFETCH(double, tall);
        QFETCH(QString, shot);
        Window w;
        QVERIFY(w.show());
        auto state = open(w, 460, true, {{QStringLiteral("tall"), tall}});
        QTRY_VERIFY(settled(w));
        QTRY_COMPARE(placeOf(panel(w)), popupPanel(1100, 760, 0, 0, 0, 460, true, tall));
        QVERIFY(screenshot(w.win(), shot));
    }

    // Every frame that draws the popup already holds its whole page; a page
    // that cannot be made still shows its popup, which closes.
    void aPopupThatWaitsForItsPageShowsItWhole_data()
    {
        QTest::addColumn<bool>("broken");
        QTest::addColumn<QString>("shot");
        QTest::newRow("page") << false << "popup_page_first";
        QTest::newRow("page that cannot be made") << true << "popup_page_first_broken";
    }
    void aPopupThatWaitsForItsPageShowsItWhole()
    {
        QFETCH(bool, broken);
        QFETCH(QString, shot);
        Window w;
        QVERIFY(w.show());
        // Read while the frame is synchronised (the scene stands still then, on
        // either render loop): what it holds is what that frame draws.
        std::atomic<int> drawn = 0, drawnWithoutPage = 0;
        // With a threaded render loop this signal comes from the render thread while the main
        // thread stands blocked. The direct connection makes the lambda run in that moment, and
        // the counters are atomic because the test reads them from the main thread. The lambda
        // refers to locals of this test.
        auto watch = connect(w.win(), &QQuickWindow::afterSynchronizing, this, [&] {
            QQuickItem *f = w.item(QStringLiteral("popupFrame"));
            // Frames in which the popup is absent or fully transparent show nothing of it and are
            // not counted.
            if (!f || !(f->opacity() > 0)) return;
            ++drawn;
            QQuickItem *page = w.item(QStringLiteral("testPage"));
            // A page counts as present only once its popup property is set too, since its button
            // cannot close anything before that.
            if (!page || !page->property("popup").value<QQuickItem *>()) ++drawnWithoutPage;
        }, Qt::DirectConnection);
        const QUrl page = broken ? QUrl::fromLocalFile(dir_.filePath(QStringLiteral("Missing.qml"))) : bigPage_;
        auto state = open(w, 460, true, {{QStringLiteral("tall"), 300.0}}, true, page);
        QTRY_VERIFY(settled(w));
        // The fade can end before a frame is out on a loaded machine.
        QTRY_VERIFY(drawn > 0);
        // The counters must stand still before they are compared with each other.
        disconnect(watch);
        // The broken page never appears, so there each counted frame lacks it and both counters
        // are equal; for the big page not one frame may lack it.
        QCOMPARE(drawnWithoutPage.load(), broken ? drawn.load() : 0);
        QVERIFY(screenshot(w.win(), shot));
        if (broken) {
            QTest::keyClick(w.win(), Qt::Key_Escape);
            QTRY_VERIFY(state->done);
            QVERIFY(state->result.isNull());
        } else {
            click(w.win(), w.item(QStringLiteral("doneButton")));
            QTRY_VERIFY(state->done);
            QCOMPARE(state->result.toString(), QStringLiteral("done"));
        }
        QTRY_VERIFY(!w.item(QStringLiteral("popupFrame")));
    }

    void aSecondPopupBlursTheFirst()
    {
        Window w;
        QVERIFY(w.show());
        auto first = open(w, 580, false);
        QTRY_VERIFY(settled(w));
        // Taken before the second popup opens, because afterwards two items carry this name and a
        // lookup by name could give either.
        QQuickItem *lower = w.item(QStringLiteral("popupFrame"));
        auto second = open(w, 460, true, {{QStringLiteral("tall"), 200.0}});
        QList<QQuickItem *> frames;
        QTRY_VERIFY((frames = w.top()->findChildren<QQuickItem *>(QStringLiteral("popupFrame"))).size() == 2);
        // The order of the found children is not relied on; the upper frame is whichever is not
        // the one remembered.
        QQuickItem *upper = frames.first() == lower ? frames.last() : frames.first();
        // The backdrops form a chain: the upper popup has the lower one behind it, and the lower
        // one has the window's root.
        QCOMPARE(upper->property("backdrop").value<QQuickItem *>(), lower);
        QCOMPARE(lower->property("backdrop").value<QQuickItem *>(), w.root);
        // settled() looks up one frame by name and could find the lower one, which is already
        // opaque, so the upper one is asked directly.
        QTRY_VERIFY(upper->opacity() >= 1.0);
        QVERIFY(screenshot(w.win(), QStringLiteral("popup_nested")));
        // One Escape must close just the topmost popup, so the first one has to be still waiting
        // afterwards.
        QTest::keyClick(w.win(), Qt::Key_Escape);
        QTRY_VERIFY(second->done);
        QVERIFY(!first->done);
    }
};

QTEST_MAIN(TestScreenPopup)
#include "test_screen_popup.moc"
