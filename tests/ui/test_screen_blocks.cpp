// The shared building blocks on screen: notices, the confirm dialog, the glass
// menu, the text dialog and avatars, driven by real clicks and keys.
#include "ui/screen_support.h"
#include "ui/task_outcome.h"

#include "ui/avatar.h"
#include "ui/blocks.h"
#include "shell/main.h"
#include "core/store.h"
#include "tests/photo/pictures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QQmlEngine>
#include <QQuickView>
#include <QTemporaryDir>
#include <QThreadPool>

#include <qcoro/qcorotimer.h>

using namespace quel;
using namespace quel::screens;
using namespace std::chrono_literals;

namespace {

// The page the tests share. The menu test relies on the button's place (its bottom edge is at 200
// + 40 = 240) and on the 800 by 600 size. In the Row an avatar's parent is the Row and
// parent.parent the root, where the store is. The photo ending in a's gets a picture, the one in
// c's unreadable bytes, and the one in b's is never seeded.
const char *kScene = R"(
import QtQuick
import Quelmo
import "qrc:/quel/qml"

Item {
    width: 800
    height: 600
    property QtObject store: null
    property real textScale: 1

    GlowBackground { objectName: "glow"; anchors.fill: parent }
    Rectangle { objectName: "anchorButton"; x: 100; y: 200; width: 120; height: 40; color: "#008069" }
    Item { objectName: "noSize"; x: 300; y: 300 }
    Rectangle {
        objectName: "countingButton"
        x: 500; y: 120; width: 100; height: 40
        property int clicks: 0
        MouseArea { anchors.fill: parent; onClicked: parent.clicks++ }
    }
    Row {
        x: 40; y: 420; spacing: 16
        Avatar { objectName: "initialsAvatar"; name: "blue_sky.team"; personId: "42"; size: 56 }
        Avatar { objectName: "groupAvatar"; name: "Team"; personId: "g1"; group: true; size: 56 }
        PersonAvatar { objectName: "photoAvatar"; name: "Asha"; personId: "u1"; photo: "/api/quel/photo/aaaaaaaaaaaaaaaaaaaaaaaa"; size: 56; store: parent.parent.store }
        PersonAvatar { objectName: "missingAvatar"; name: "Ravi"; personId: "u2"; photo: "/api/quel/photo/bbbbbbbbbbbbbbbbbbbbbbbb"; size: 56; store: parent.parent.store }
        Avatar { objectName: "groupPhotoAvatar"; name: "Crew"; personId: "g2"; group: true; photo: "/api/quel/photo/aaaaaaaaaaaaaaaaaaaaaaaa"; size: 56; store: parent.parent.store }
        PersonAvatar { objectName: "brokenAvatar"; name: "Meera"; personId: "u3"; photo: "/api/quel/photo/cccccccccccccccccccccccc"; size: 56; store: parent.parent.store }
    }
}
)";

// A picture of one colour, so that a single pixel tells which picture is shown. JPEG may shift
// colours a little, hence the tests compare channels with a threshold and not exact values.
QByteArray jpegOf(QColor colour, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return out;
}

// Taken by value: the coroutine's frame then owns the bytes over the wait. The 10 ms keep the task
// unfinished when it is put into the cache, like a fetch.
QCoro::Task<std::optional<QByteArray>> bytesLater(QByteArray bytes) {
    co_await QCoro::sleepFor(10ms);
    co_return bytes;
}

QCoro::Task<std::optional<QString>> resultLater(std::optional<QString> result, std::chrono::milliseconds wait) {
    co_await QCoro::sleepFor(wait);
    co_return result;
}

} // namespace

// One window, store and scene serve all the tests, which run in the order declared. What a test
// leaves changed, such as toastMs, textScale, an avatar's photo or an open pop-up, is seen by the
// ones after it.
class TestScreenBlocks : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Declared before the store, so it would be destroyed after it; cleanupTestCase resets the
    // three by hand so that the scene, which points at the store, goes first.
    std::unique_ptr<QQuickView> view_;
    // Pictures not seeded below are fetched from a service that is not there.
    MemorySecureStore secure_;
    std::unique_ptr<Api> api_;
    std::unique_ptr<QuelStore> store_;

    QQuickItem *root() const { return view_->rootObject(); }
    // Finds a scene item whether or not it is visible. Pop-ups and notices are looked for from the
    // window's content item instead.
    QQuickItem *named(const QString &name) const { return root()->findChild<QQuickItem *>(name); }
    // More than one object may bear the name, such as a pop-up that is closing; only one whose
    // opened is true counts, so null means none is open.
    QObject *popup(const QString &name) const {
        for (QObject *o : view_->contentItem()->findChildren<QObject *>(name))
            if (o->property("opened").toBool()) return o;
        return nullptr;
    }
    // Finds only items that are visible and in a window, so null also serves as proof that a part
    // is not shown.
    QQuickItem *onTop(const QString &name) const { return shown(view_->contentItem(), name); }
    QList<QQuickItem *> visibleBars() const {
        QList<QQuickItem *> out;
        for (QQuickItem *i : view_->contentItem()->findChildren<QQuickItem *>(QStringLiteral("toastBar")))
            if (i->isVisible()) out << i;
        return out;
    }
    // Clears the screen through toast itself: a new notice takes the place of the one showing, and
    // with 1 ms to live it soon goes too. Afterwards notices last 60 s again.
    void noBars() {
        toastMs = 1;
        toast(root(), QStringLiteral("."));
        QTRY_VERIFY(visibleBars().isEmpty());
        toastMs = 60000;
    }

private slots:
    void initTestCase() {
        // The types must be registered before the scene is loaded, since it imports Quelmo.
        registerQmlTypes();
        // Far longer than the 5 s a QTRY check waits by default, so a bar goes only when a test
        // makes it go.
        toastMs = 60000;
        api_ = std::make_unique<Api>(&secure_, Settings{QStringLiteral("http://127.0.0.1:9"), {}, {}});
        store_ = std::make_unique<QuelStore>(api_.get(), nullptr);
        // Seeded before the scene loads, so the avatars find these entries when they first ask for
        // their photos.
        store_->mediaCache.put(QStringLiteral("/api/quel/photo/aaaaaaaaaaaaaaaaaaaaaaaa"),
                               SharedTask<std::optional<QByteArray>>(bytesLater(jpegOf(QColor(200, 40, 40), QSize(300, 200)))));
        store_->mediaCache.put(QStringLiteral("/api/quel/photo/cccccccccccccccccccccccc"),
                               SharedTask<std::optional<QByteArray>>(bytesLater(QByteArray("not a picture"))));
        QFile scene(dir_.filePath(QStringLiteral("scene.qml")));
        QVERIFY(scene.open(QIODevice::WriteOnly));
        scene.write(kScene);
        scene.close();
        view_ = std::make_unique<QQuickView>();
        // Initial properties must be set before setSource, which creates the scene; the store then
        // is there as the root is made. The value is wrapped as QObject * to fit the QtObject
        // property.
        view_->setInitialProperties({{QStringLiteral("store"), QVariant::fromValue<QObject *>(store_.get())}});
        view_->setSource(QUrl::fromLocalFile(scene.fileName()));
        QVERIFY2(view_->status() == QQuickView::Ready, qPrintable(view_->errors().value(0).toString()));
        view_->show();
        QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    }

    void cleanupTestCase() {
        view_.reset();
        store_.reset();
        api_.reset();
    }

    void twoNoticesLeaveOnlyTheSecond() {
        noBars();
        toast(named(QStringLiteral("anchorButton")), QStringLiteral("First notice"));
        toast(named(QStringLiteral("anchorButton")), QStringLiteral("Second notice"));
        QCOMPARE(visibleBars().size(), 1);
        QCOMPARE(textOf(shown(visibleBars().first(), QStringLiteral("toastText"))), QStringLiteral("Second notice"));
        settle(view_.get());
        QVERIFY(screenshot(view_.get(), QStringLiteral("toast")));
        // The bar goes by itself once its time is up.
        toastMs = 50;
        // The lifetime is set before the call. No event is handled between this call and the
        // count, so the bar is still there although it lives just 50 ms.
        toast(root(), QStringLiteral("Short notice"));
        QCOMPARE(visibleBars().size(), 1);
        QTRY_VERIFY(visibleBars().isEmpty());
        toastMs = 60000;
    }

    void sayShowsTheResult_data() {
        QTest::addColumn<QString>("error"); // "" none
        QTest::addColumn<QString>("done");  // "" none
        QTest::addColumn<bool>("pageGone");
        QTest::addColumn<QString>("shown"); // "" nothing
        // An error wins: with both texts given, only the error is shown.
        QTest::newRow("error") << "No connection. Please try again." << "Saved." << false
                               << "No connection. Please try again.";
        QTest::newRow("done") << "" << "Saved." << false << "Saved.";
        QTest::newRow("nothing to say") << "" << "" << false << "";
        // The page is deleted while the result is on its way, so even an error is not shown.
        QTest::newRow("page gone") << "That username is taken." << "" << true << "";
    }
    void sayShowsTheResult() {
        QFETCH(QString, error);
        QFETCH(QString, done);
        QFETCH(bool, pageGone);
        QFETCH(QString, shown);
        noBars();
        // A page of its own, since say watches it through a QPointer and one row deletes it. Its
        // parent is the root, which places it in the window.
        auto *page = new QQuickItem(root());
        page->setSize(QSizeF(100, 100));
        std::optional<QString> result;
        // An empty column becomes no value at all: for the result that means no error, for
        // doneText nothing to say on success.
        if (!error.isEmpty()) result = error;
        std::optional<QString> doneText;
        if (!done.isEmpty()) doneText = done;
        auto out = std::make_shared<Outcome<bool>>();
        // keep cannot be used here: it stores the awaited value, and a void task has none. The
        // lambda captures nothing and takes its arguments by value, because a coroutine's frame
        // keeps its parameters but not the lambda's captures.
        auto run = [](QCoro::Task<void> t, std::shared_ptr<Outcome<bool>> o) -> QCoro::Task<void> {
            co_await std::move(t);
            o->done = true;
        };
        // The result comes after 30 ms, so the deletion on the next line happens while say is
        // suspended, and the QPointer turns null before it resumes.
        run(say(QPointer<QQuickItem>(page), resultLater(result, 30ms), doneText), out);
        if (pageGone) delete page;
        QTRY_VERIFY(out->done);
        if (shown.isEmpty()) {
            QVERIFY(visibleBars().isEmpty());
        } else {
            QCOMPARE(visibleBars().size(), 1);
            QCOMPARE(textOf(shown_(visibleBars().first())), shown);
        }
        if (!pageGone) delete page;
    }

    void confirmAnswers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("result");
        QTest::newRow("red button") << "action" << true;
        QTest::newRow("cancel") << "cancel" << false;
        QTest::newRow("tap outside") << "outside" << false;
        QTest::newRow("escape") << "escape" << false;
    }
    void confirmAnswers() {
        QFETCH(QString, how);
        QFETCH(bool, result);
        auto out = std::make_shared<Outcome<bool>>();
        // Starts as the opposite of what is expected, so the comparison passes only if the dialog
        // wrote its answer.
        out->value = !result;
        keep(confirmIt(named(QStringLiteral("anchorButton")), QStringLiteral("Delete this chat?"),
                       QStringLiteral("Messages go from this device."), QStringLiteral("Delete")),
             out);
        QTRY_VERIFY(popup(QStringLiteral("confirmDialog")));
        QTRY_VERIFY(onTop(QStringLiteral("confirmAction")));
        QCOMPARE(textOf(onTop(QStringLiteral("confirmTitle"))), QStringLiteral("Delete this chat?"));
        QCOMPARE(textOf(onTop(QStringLiteral("confirmBody"))), QStringLiteral("Messages go from this device."));
        QCOMPARE(textOf(onTop(QStringLiteral("confirmAction"))), QStringLiteral("Delete"));
        QCOMPARE(onTop(QStringLiteral("confirmAction"))->property("fill").value<QColor>(), QColor(0xea, 0x00, 0x38));
        QCOMPARE(textOf(onTop(QStringLiteral("confirmCancel"))), QStringLiteral("Cancel"));
        if (how == QLatin1String("action")) {
            QVERIFY(screenshot(view_.get(), QStringLiteral("confirm_dialog")));
            click(view_.get(), onTop(QStringLiteral("confirmAction")));
        } else if (how == QLatin1String("cancel")) {
            click(view_.get(), onTop(QStringLiteral("confirmCancel")));
        } else if (how == QLatin1String("outside")) {
            clickAt(view_.get(), QPoint(10, 10));
        } else {
            QTest::keyClick(view_.get(), Qt::Key_Escape);
        }
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value, result);
        QTRY_VERIFY(!popup(QStringLiteral("confirmDialog")));
        // The first click after it reaches the page.
        QQuickItem *counting = named(QStringLiteral("countingButton"));
        // The counter runs on through the rows and is not reset, so the click is measured against
        // its value before.
        const int before = counting->property("clicks").toInt();
        click(view_.get(), counting);
        QTRY_COMPARE(counting->property("clicks").toInt(), before + 1);
    }

    void dialogsFollowTheTextScale() {
        // The pop-ups take their scale from the scene's root. At 1.5 a title of 20 px becomes 30,
        // and body and notice texts of 14 px become 21.
        root()->setProperty("textScale", 1.5);
        auto out = std::make_shared<Outcome<bool>>();
        keep(confirmIt(named(QStringLiteral("anchorButton")), QStringLiteral("Leave?"), QStringLiteral("Sure?"),
                       QStringLiteral("Leave")),
             out);
        QTRY_VERIFY(onTop(QStringLiteral("confirmTitle")));
        QCOMPARE(onTop(QStringLiteral("confirmTitle"))->property("font").value<QFont>().pixelSize(), 30);
        QCOMPARE(onTop(QStringLiteral("confirmBody"))->property("font").value<QFont>().pixelSize(), 21);
        QTest::keyClick(view_.get(), Qt::Key_Escape);
        QTRY_VERIFY(out->done);
        toast(root(), QStringLiteral("Scaled"));
        QCOMPARE(shown(visibleBars().value(0), QStringLiteral("toastText"))->property("font").value<QFont>().pixelSize(), 21);
        root()->setProperty("textScale", 1.0);
        noBars();
    }

    void glassMenuSitsAtTheRightEdgeAndAnswers() {
        // The first text is the key that the menu answers with and that names its row
        // (menuRow_delete); the second is the label shown.
        const QList<GlassItem> items{
            {QStringLiteral("edit"), QStringLiteral("Edit"), QStringLiteral("E"), QColor::fromRgba(0xFF008069)},
            {QStringLiteral("delete"), QStringLiteral("Delete"), QStringLiteral("D"), kDanger},
        };
        // Across, the panel's width of 250 and a gap of 10 are taken from the window: 800 - 250 -
        // 10 = 540. Down, the panel starts 6 above the anchor: 240 - 6 = 234 for this button, 80 -
        // 6 = 74 for an item with no size.
        QQuickItem *anchor = named(QStringLiteral("anchorButton"));
        // A control with a size: its bottom edge is the anchor.
        QCOMPARE(glassMenuPlace(anchor, 800), QPointF(540, 234));
        // A control with no size: (0, 80).
        QCOMPARE(glassMenuPlace(named(QStringLiteral("noSize")), 800), QPointF(540, 74));
        // Near the window's bottom the panel goes above the control, and never past the top.
        const qreal top = anchor->mapToScene(QPointF(0, 0)).y();
        // The last two numbers are the window's and the panel's height. 234 + 116 = 350 fits into
        // 600, so the panel stays below.
        QCOMPARE(glassMenuPlace(anchor, 800, 600, 116), QPointF(540, 234));
        // 350 does not fit into 300, so the panel ends 6 below the button's top: 200 + 6 - 116 =
        // 90.
        QCOMPARE(glassMenuPlace(anchor, 800, 300, 116), QPointF(540, top + 6 - 116));
        // Going above would give 200 + 6 - 500 = -294, so the place is held at 10.
        QCOMPARE(glassMenuPlace(anchor, 800, 300, 500), QPointF(540, 10));

        auto out = std::make_shared<Outcome<std::optional<QString>>>();
        keep(glassMenu(anchor, items), out);
        QTRY_VERIFY(popup(QStringLiteral("glassMenu")));
        QQuickItem *panel = onTop(QStringLiteral("menuPanel"));
        QVERIFY(panel);
        // The panel's scale changes as it opens and mapToScene takes it into account, so its place
        // can be read only at full size.
        QTRY_COMPARE(panel->scale(), 1.0);
        QCOMPARE(panel->mapToScene(QPointF(0, 0)), QPointF(540, 234));
        QCOMPARE(panel->width(), 250.0);
        // The menu covers the whole window.
        QQuickItem *backdrop = onTop(QStringLiteral("menuBackdrop"));
        QVERIFY(backdrop);
        QCOMPARE(backdrop->size(), QSizeF(800, 600));
        QCOMPARE(backdrop->property("color").value<QColor>(), QColor::fromRgba(0x1A000000));
        QQuickItem *deleteRow = onTop(QStringLiteral("menuRow_delete"));
        QQuickItem *editRow = onTop(QStringLiteral("menuRow_edit"));
        QVERIFY(deleteRow && editRow);
        QVERIFY(editRow->mapToScene(QPointF(0, 0)).y() < deleteRow->mapToScene(QPointF(0, 0)).y());
        // The danger item's label takes its colour, but the edit item's label is dark and does not
        // take the colour it was given.
        QCOMPARE(shown(deleteRow, QStringLiteral("menuLabel"))->property("color").value<QColor>(), QColor(0xea, 0x00, 0x38));
        QCOMPARE(shown(editRow, QStringLiteral("menuLabel"))->property("color").value<QColor>(), QColor(0x11, 0x1b, 0x21));
        QVERIFY(screenshot(view_.get(), QStringLiteral("glass_menu")));
        click(view_.get(), deleteRow);
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value, std::optional<QString>(QStringLiteral("delete")));
        QTRY_VERIFY(!popup(QStringLiteral("glassMenu")));

        // A tap on the backdrop closes it without a choice.
        auto none = std::make_shared<Outcome<std::optional<QString>>>();
        // A fresh outcome already holds no value, the very answer expected here; the marker shows
        // that the menu wrote it.
        none->value = QStringLiteral("unset");
        keep(glassMenu(anchor, items), none);
        QTRY_VERIFY(popup(QStringLiteral("glassMenu")));
        clickAt(view_.get(), QPoint(20, 20));
        QTRY_VERIFY(none->done);
        QCOMPARE(none->value, std::nullopt);
    }

    // An empty answer and no answer differ: saving blanks or removing gives the empty text,
    // cancelling or tapping outside gives nothing, whatever was typed.
    void askTextAnswers_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("removable");
        QTest::addColumn<QString>("typed");   // replaces the field's text; "-" leaves it
        QTest::addColumn<QString>("how");     // save, enter, remove, cancel, outside, chip
        QTest::addColumn<QString>("answer");  // "<none>" for nothing
        QTest::newRow("save trims") << "Asha" << true << "  Asha V  " << "save" << "Asha V";
        QTest::newRow("enter trims the same") << "" << false << "  Ravi  " << "enter" << "Ravi";
        QTest::newRow("blanks give the empty text") << "Asha" << true << "   " << "save" << "";
        QTest::newRow("remove") << "Asha" << true << "-" << "remove" << "";
        QTest::newRow("cancel") << "Asha" << true << "Other" << "cancel" << "<none>";
        QTest::newRow("tap outside") << "Asha" << true << "Other" << "outside" << "<none>";
        QTest::newRow("chip then save") << "" << false << "-" << "chip" << "Tutor";
        QTest::newRow("forty characters at most") << "" << false << QString(45, QLatin1Char('x')) << "save"
                                                  << QString(40, QLatin1Char('x'));
    }
    void askTextAnswers() {
        QFETCH(QString, start);
        QFETCH(bool, removable);
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(QString, answer);
        auto out = std::make_shared<Outcome<std::optional<QString>>>();
        out->value = QStringLiteral("unset");
        const QStringList choices{QStringLiteral("Tutor"), QStringLiteral("Tailor")};
        keep(askText(named(QStringLiteral("anchorButton")), QStringLiteral("Your name"), removable,
                     QStringLiteral("People see this name."), QStringLiteral("Name"), start, 40,
                     how == QLatin1String("chip") ? choices : QStringList()),
             out);
        QTRY_VERIFY(popup(QStringLiteral("askTextDialog")));
        QQuickItem *field = onTop(QStringLiteral("askField"));
        QVERIFY(field);
        // Keys sent to the window go to the item with the focus, so typing must wait until the
        // field has it.
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(textOf(field), start);
        QCOMPARE(textOf(onTop(QStringLiteral("askTitle"))), QStringLiteral("Your name"));
        QCOMPARE(textOf(onTop(QStringLiteral("askHelp"))), QStringLiteral("People see this name."));
        QCOMPARE(onTop(QStringLiteral("askRemove")) != nullptr, removable);
        if (typed != QLatin1String("-")) {
            QTest::keyClick(view_.get(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(view_.get(), Qt::Key_Backspace);
            typeText(view_.get(), typed);
        }
        if (how == QLatin1String("chip")) {
            QVERIFY(screenshot(view_.get(), QStringLiteral("ask_text")));
            click(view_.get(), onTop(QStringLiteral("askChip_Tutor")));
            QCOMPARE(textOf(field), QStringLiteral("Tutor"));
            QVERIFY(!out->done); // a chip only fills the field
            click(view_.get(), onTop(QStringLiteral("askSave")));
        } else if (how == QLatin1String("save")) {
            click(view_.get(), onTop(QStringLiteral("askSave")));
        } else if (how == QLatin1String("enter")) {
            pressEnter(view_.get());
        } else if (how == QLatin1String("remove")) {
            click(view_.get(), onTop(QStringLiteral("askRemove")));
        } else if (how == QLatin1String("cancel")) {
            click(view_.get(), onTop(QStringLiteral("askCancel")));
        } else {
            clickAt(view_.get(), QPoint(5, 5));
        }
        QTRY_VERIFY(out->done);
        if (answer == QLatin1String("<none>"))
            QCOMPARE(out->value, std::nullopt);
        else
            QCOMPARE(out->value, std::optional<QString>(answer));
        QTRY_VERIFY(!popup(QStringLiteral("askTextDialog")));
    }

    void avatarsShowInitialsOrThePicture() {
        // The name splits at the underscore and the dot into blue, sky and team; the first and
        // last words give BT.
        QQuickItem *initials = named(QStringLiteral("initialsAvatar"));
        QCOMPARE(textOf(shown(initials, QStringLiteral("avatarInitials"))), QStringLiteral("BT"));
        QCOMPARE(shown(initials, QStringLiteral("avatarDisc"))->property("color").value<QColor>(),
                 QColor::fromRgba(0xFF0F7B5F));
        const QFont font = shown(initials, QStringLiteral("avatarInitials"))->property("font").value<QFont>();
        QCOMPARE(font.family(), QStringLiteral("Poppins"));
        QCOMPARE(font.pixelSize(), 20); // 0.36 x 56

        QQuickItem *group = named(QStringLiteral("groupAvatar"));
        QVERIFY(!shown(group, QStringLiteral("avatarInitials")));
        QVERIFY(shown(group, QStringLiteral("avatarGroup")));
        QCOMPARE(shown(group, QStringLiteral("avatarDisc"))->property("color").value<QColor>(), QColor::fromRgba(0xFFDFE5E7));

        // Bytes from the store: the picture, decoded at the size shown.
        QQuickItem *photo = named(QStringLiteral("photoAvatar"));
        QTRY_VERIFY(photo->property("showsPicture").toBool());
        auto *picture = photo->findChild<AvatarPicture *>(QStringLiteral("avatarPicture"));
        QVERIFY(picture);
        // The picture is decoded in device pixels: 56 at a ratio of 1, 112 at a ratio of 2.
        const int side = qRound(56 * view_->devicePixelRatio());
        QCOMPARE(picture->image().size(), QSize(side, side));
        QVERIFY(!shown(photo, QStringLiteral("avatarInitials")));
        // A group with a picture shows it too, in place of the group sign.
        QQuickItem *groupPhoto = named(QStringLiteral("groupPhotoAvatar"));
        QTRY_VERIFY(groupPhoto->property("showsPicture").toBool());
        QVERIFY(!shown(groupPhoto, QStringLiteral("avatarGroup")));

        // No bytes, or bytes that are no picture: the initials stay.
        QTRY_VERIFY(store_->mediaCache.map.constFind(QStringLiteral("/api/quel/photo/cccccccccccccccccccccccc"))->task.done());
        // A finished task means only that the bytes are there; a round of events lets the avatar
        // act on them before it is checked.
        QCoreApplication::processEvents();
        QVERIFY(!named(QStringLiteral("missingAvatar"))->property("showsPicture").toBool());
        QCOMPARE(textOf(shown(named(QStringLiteral("missingAvatar")), QStringLiteral("avatarInitials"))), QStringLiteral("R"));
        QVERIFY(!named(QStringLiteral("brokenAvatar"))->property("showsPicture").toBool());
        QCOMPARE(textOf(shown(named(QStringLiteral("brokenAvatar")), QStringLiteral("avatarInitials"))), QStringLiteral("M"));
        QVERIFY(screenshot(view_.get(), QStringLiteral("avatars")));

        // A new picture replaces the old one with no blank frame between.
        const QString next = QStringLiteral("/api/quel/photo/dddddddddddddddddddddddd");
        store_->mediaCache.put(next, SharedTask<std::optional<QByteArray>>(bytesLater(jpegOf(QColor(30, 60, 220), QSize(80, 80)))));
        photo->setProperty("photo", next);
        // No event has been handled since the change, so the new bytes cannot have arrived: the
        // old picture must still be up.
        QVERIFY(photo->property("showsPicture").toBool());
        // 150 parts the two pictures: red is 200 in the old and 30 in the new, blue 40 and 220.
        QVERIFY(QColor(picture->image().pixel(side / 2, side / 2)).red() > 150); // still the old one
        QTRY_VERIFY(QColor(picture->image().pixel(side / 2, side / 2)).blue() > 150);
        QVERIFY(photo->property("showsPicture").toBool());
    }

    void decodingCoversTheSquare_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<int>("side");
        // Covering scales by the larger of the two ratios: 300x200 becomes 84x56 for a side of 56,
        // and the square takes 56 of the 84 columns. The small one, 20x30, grows by 3.2 to 64x96.
        QTest::newRow("wide") << QSize(300, 200) << 56;
        QTest::newRow("tall") << QSize(120, 400) << 112;
        QTest::newRow("small picture grows") << QSize(20, 30) << 64;
    }
    void decodingCoversTheSquare() {
        QFETCH(QSize, source);
        QFETCH(int, side);
        const QImage image = decodeCovering(jpegOf(QColor(10, 120, 200), source), side);
        QCOMPARE(image.size(), QSize(side, side));
        // Covered edge to edge: no empty corner.
        QCOMPARE(QColor(image.pixel(0, 0)).blue() > 150, true);
        QCOMPARE(QColor(image.pixel(side - 1, side - 1)).blue() > 150, true);
        QVERIFY(decodeCovering(QByteArray("nope"), side).isNull());
    }

    // Pictures from peers that declare a huge size or hold no picture data are
    // never decoded: the initials stay.
    void hostilePicturesAreNotDecoded_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The sizes claimed are 100.5 million pixels here and 1.936 billion in the next row, about
        // 402 MB and 7.7 GB at 4 bytes a pixel.
        QTest::newRow("progressive JPEG claiming 10050x10000") << pictures::progressiveJpeg(10050, 10000);
        QTest::newRow("JPEG claiming 44000x44000") << pictures::progressiveJpeg(44000, 44000);
        QTest::newRow("JPEG headers only") << pictures::jpegHeadersOnly(jpegOf(QColor(10, 120, 200), QSize(80, 80)), true);
    }
    void hostilePicturesAreNotDecoded() {
        QFETCH(QByteArray, bytes);
        // A progressive JPEG of the default size does decode, so the refusals come from the
        // claimed size or the missing data, not from the format.
        QVERIFY(!decodeCovering(pictures::progressiveJpeg(), 56).isNull());
        QVERIFY(decodeCovering(bytes, 56).isNull());

        QQuickItem *avatar = named(QStringLiteral("missingAvatar"));
        auto *picture = avatar->findChild<AvatarPicture *>(QStringLiteral("avatarPicture"));
        QVERIFY(picture);
        const QString path = QStringLiteral("/api/quel/photo/eeeeeeeeeeeeeeeeeeeeeeee");
        // Every row uses this path, so the entry of the row before is removed and cannot answer
        // for the new bytes.
        store_->mediaCache.map.remove(path);
        store_->mediaCache.put(path, SharedTask<std::optional<QByteArray>>(bytesLater(bytes)));
        avatar->setProperty("photo", path);
        QTRY_VERIFY(store_->mediaCache.map.constFind(path)->task.done());
        // Every decode started has ended and handed its result back.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
        // The pool's results reach the UI thread as events, and one may post another. Without
        // these rounds the checks below could pass merely because nothing had been delivered yet.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        QVERIFY(!avatar->property("showsPicture").toBool());
        QVERIFY(picture->image().isNull());
        QCOMPARE(textOf(shown(avatar, QStringLiteral("avatarInitials"))), QStringLiteral("R"));
        avatar->setProperty("photo", QStringLiteral("/api/quel/photo/bbbbbbbbbbbbbbbbbbbbbbbb"));
    }

    // Bytes already at hand are decoded on a worker, not inside the call that
    // sets the photo: the UI thread never waits for a decoder.
    void avatarDecodesOffTheUiThread() {
        const QString path = QStringLiteral("/api/quel/photo/ffffffffffffffffffffffff");
        store_->mediaCache.put(path, SharedTask<std::optional<QByteArray>>(bytesLater(jpegOf(QColor(30, 200, 60), QSize(900, 700)))));
        // The bytes must be there before the photo is set; otherwise the picture would be unready
        // just because it was still waiting for them.
        QTRY_VERIFY(store_->mediaCache.map.constFind(path)->task.done());
        QQuickItem *avatar = named(QStringLiteral("brokenAvatar"));
        auto *picture = avatar->findChild<AvatarPicture *>(QStringLiteral("avatarPicture"));
        QVERIFY(picture);
        QVERIFY(!picture->ready());
        avatar->setProperty("photo", path);
        // Decoding inside setProperty would make the picture ready here already. A worker's result
        // needs the event loop, which has not run since.
        QVERIFY(!picture->ready());
        QTRY_VERIFY(picture->ready());
        QVERIFY(QColor(picture->image().pixel(10, 10)).green() > 150);
        // Bytes that cannot be decoded take the picture away again, so the avatar ends as it
        // began.
        avatar->setProperty("photo", QStringLiteral("/api/quel/photo/cccccccccccccccccccccccc"));
        QTRY_VERIFY(!picture->ready());
    }

private:
    static QQuickItem *shown_(QQuickItem *bar) { return shown(bar, QStringLiteral("toastText")); }
};

QTEST_MAIN(TestScreenBlocks)
#include "test_screen_blocks.moc"
