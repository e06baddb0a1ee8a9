/*
 * Drives the saving of files end to end: real bytes, a real window and a save dialog worked by the
 * test. Sending runs through sendDocument, which has the bytes scanned, sends them with the ticket
 * and waits for the peer's copy. Saving is a coroutine that stays suspended while its dialog is
 * open, so each test starts it through track, works the dialog, then waits for the Done flag
 * before it looks at the disk or the toast. The two clients and the temporary home last for the
 * whole run, while the window is made anew for each test.
 */
#include "media/files.h"
#include "core/api.h"
#include "core/private_dir.h"
#include "core/road_rig.h"
#include "shell/main.h"
#include "ui/blocks.h"
#include "ui/file_dialog_driver.h"
#include "ui/screen_support.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

using namespace quel;
using namespace quel::road;
using namespace quel::screens;

namespace {

const char *kPage = R"(
import QtQuick
Rectangle { width: 480; height: 360; color: "white" }
)";

// Shared between a test and its coroutine, so the flag stays valid even if a failed check makes
// the test return while the dialog is still open.
struct Done {
    bool done = false;
};
// Task and flag are taken by value and so live in the coroutine's frame. The callers drop the
// returned task; the coroutine still runs on with the event loop. An exception from the awaited
// task leaves done false.
QCoro::Task<void> track(QCoro::Task<void> t, std::shared_ptr<Done> d) {
    co_await std::move(t);
    d->done = true;
}

// The status of a virus check: 200 with a ticket, else the refusal's.
QCoro::Task<int> scanStatus(QuelStore *store, QByteArray bytes) {
    try {
        // An empty ticket gives -1, which matches no HTTP status, so a scan that passed without a
        // ticket can't be taken for 200.
        const QString ticket = co_await store->scanFile(bytes, QStringLiteral("x.txt"));
        co_return ticket.isEmpty() ? -1 : 200;
    } catch (const ApiError &e) {
        co_return e.status;
    }
}

} // namespace

// A document goes from one client to the other through the local service and is
// saved where the receiving user chooses in the save dialog.
class TestScreenFiles : public QObject {
    Q_OBJECT

    QTemporaryDir saveDir_;
    // Stands in for the user's home; downloads() builds its paths below it.
    QTemporaryDir home_;
    std::unique_ptr<Road> road_;
    std::unique_ptr<QQuickView> view_;

    QQuickItem *page() const { return view_->rootObject(); }
    QQuickWindow *win() const { return view_.get(); }
    QString downloads(const QString &name = {}) const {
        return home_.filePath(QStringLiteral("Downloads")) + (name.isEmpty() ? QString() : QLatin1Char('/') + name);
    }
    QString toastShown() const {
        for (QQuickItem *i : view_->contentItem()->findChildren<QQuickItem *>(QStringLiteral("toastText")))
            if (i->isVisible()) return i->property("text").toString();
        return {};
    }
    // Clears the ground for tests that read the toast: a 1 ms toast is shown and waited out until
    // no toast is visible. The long duration then comes back, so that a later toast is still there
    // when it is checked.
    void noToast() {
        toastMs = 1;
        toast(page(), QStringLiteral("."));
        QTRY_VERIFY(toastShown().isEmpty());
        toastMs = 60000;
    }
    std::unique_ptr<QQuickView> makeView(const QStringList &importPaths = {}) {
        auto view = std::make_unique<QQuickView>();
        // The import paths must be in place before the component below is compiled, as its imports
        // are resolved then.
        if (!importPaths.isEmpty()) view->engine()->setImportPathList(importPaths);
        QQmlComponent c(view->engine());
        c.setData(kPage, QUrl());
        view->setContent(QUrl(), &c, c.create());
        view->resize(640, 520);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get())) return nullptr;
        return view;
    }
    // Asha sends `bytes` as a checked document; Bela's copy once her list has it.
    std::optional<Msg> sendDocument(const QByteArray &bytes, const QString &name) {
        // A refused scan throws ApiError, which is not caught here; only a refusal by sendFile
        // itself becomes nullopt.
        const QString ticket = QCoro::waitFor(road_->a1->store->scanFile(bytes, name));
        const auto refused = road_->a1->store->sendFile(bytes, QStringLiteral("file"),
                                                        documentMime(endingOf(name)), name, ticket);
        if (refused) return std::nullopt;
        std::optional<Msg> got;
        eventually(
            [&] {
                // The match is by name alone, so each document needs a name not yet used in this
                // chat, or an earlier message could be returned. The body is tested before the
                // name is read from it.
                if (const QList<Msg> *l = road_->b1->msgs())
                    for (const Msg &m : *l)
                        if (m.kind == QLatin1String("file") && m.body && fileNameOf(m) == name) got = m;
                return got.has_value();
            },
            10000);
        return got;
    }

private slots:
    void initTestCase() {
        // The save dialog starts in the user's Downloads: ours.
        qputenv("HOME", home_.path().toUtf8());
        // Qt looks for the user's folder settings here. With none in the temporary home, Downloads
        // falls back to the folder of that name under HOME.
        qputenv("XDG_CONFIG_HOME", home_.filePath(QStringLiteral(".config")).toUtf8());
        QVERIFY(QDir().mkpath(downloads()));
        setPrivateMediaDir(saveDir_.filePath(QStringLiteral("private")));
        registerQmlTypes();
        road_ = std::make_unique<Road>();
        QVERIFY(road_->startAll());
        // Both sides open the same chat before any test, as sendDocument looks for arrivals in the
        // second client's message list.
        road_->a1->open(road_->chat);
        road_->b1->open(road_->chat);
        toastMs = 60000;
    }
    void init() {
        view_ = makeView();
        QVERIFY(view_);
    }
    void cleanup() { view_.reset(); }
    // Ends the clients while the temporary directories, members of this class, still exist.
    void cleanupTestCase() { road_.reset(); }

    // First: once a dialog has loaded the folder model, the process keeps it.
    void withoutAnyDialogSavingSaysSo() {
        QTemporaryDir qml;
        // The window from init() serves only to supply the engine's import paths; a second one
        // then takes its place with the folder model left out.
        const QStringList paths = importPathsWithout(view_->engine(), qml.path(), QStringLiteral("Qt/labs/folderlistmodel"));
        QVERIFY(!paths.isEmpty());
        view_ = makeView(paths);
        QVERIFY(view_);
        auto done = std::make_shared<Done>();
        track(saveBytes(page(), QByteArray("x"), QStringLiteral("x.txt")), done);
        QTRY_VERIFY(done->done);
        QCOMPARE(toastShown(), kSaveFailed);
        QVERIFY(!QFile::exists(downloads(QStringLiteral("x.txt"))));
    }

    void aDocumentArrivesAndIsSavedWhole() {
        // 24 bytes of text and 5000 of filler make 5024, the size the message must report and the
        // length of the old file below.
        const QByteArray bytes = QByteArray("%PDF-1.4 quarterly plan\n") + QByteArray(5000, 'q');
        const std::optional<Msg> got = sendDocument(bytes, QStringLiteral("Plan Q3.pdf"));
        QVERIFY(got);
        QCOMPARE(fileSizeOf(*got), bytes.size());
        const QString target = downloads(QStringLiteral("Plan Q3.pdf"));
        // A file of the same length with other bytes is replaced, not left alone.
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(bytes.size(), 'z'));
        old.close();
        auto done = std::make_shared<Done>();
        // The receiver's store fetches the document. The call returns at the first suspension,
        // which leaves the test free to work the dialog.
        track(downloadMsg(page(), road_->b1->store.get(), *got), done);
        QVERIFY(waitFileDialog(win()));
        QCOMPARE(fileDialogTitle(win()), QStringLiteral("Save Plan Q3.pdf"));
        QTRY_COMPARE(textOf(fileDialogNameField(win())), QStringLiteral("Plan Q3.pdf"));
        QVERIFY(fileDialogButton(win(), QStringLiteral("Save")));
        QVERIFY(screenshot(win(), QStringLiteral("file_save_dialog")));
        QVERIFY(saveInFileDialog(win()));
        QTRY_VERIFY_WITH_TIMEOUT(done->done, 10000);
        QCOMPARE(toastShown(), QStringLiteral("Saved: Plan Q3.pdf"));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), bytes);
        QVERIFY(screenshot(win(), QStringLiteral("file_saved")));
    }

    void aPeersFileNameCannotChooseWhereItGoes() {
        const std::optional<Msg> got = sendDocument(QByteArray("hello"), QStringLiteral("../../.bashrc.txt"));
        QVERIFY(got);
        auto done = std::make_shared<Done>();
        track(downloadMsg(page(), road_->b1->store.get(), *got), done);
        QVERIFY(waitFileDialog(win()));
        // The name travels unchanged, as sendDocument matched it, and is made harmless on saving.
        // With slashes as underscores it reads .._.._.bashrc.txt, and without the leading dots
        // _.._.bashrc.txt, a plain name inside Downloads.
        QTRY_COMPARE(textOf(fileDialogNameField(win())), QStringLiteral("_.._.bashrc.txt"));
        QVERIFY(saveInFileDialog(win()));
        QTRY_VERIFY_WITH_TIMEOUT(done->done, 10000);
        QVERIFY(QFile::exists(downloads(QStringLiteral("_.._.bashrc.txt"))));
        QVERIFY(!QFile::exists(home_.filePath(QStringLiteral(".bashrc.txt"))));
    }

    void aTypedNameIsWhereItGoes() {
        noToast();
        auto done = std::make_shared<Done>();
        track(saveBytes(page(), QByteArray("minutes of the meeting"), QStringLiteral("notes.txt")), done);
        QVERIFY(saveInFileDialog(win(), QStringLiteral("minutes.txt")));
        QTRY_VERIFY(done->done);
        QFile saved(downloads(QStringLiteral("minutes.txt")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("minutes of the meeting"));
        // The notice names the file as it was offered.
        QCOMPARE(toastShown(), QStringLiteral("Saved: notes.txt"));
    }

    void withoutDownloadsItSavesAtHome() {
        QVERIFY(QDir(downloads()).removeRecursively());
        auto done = std::make_shared<Done>();
        track(saveBytes(page(), QByteArray("kept"), QStringLiteral("kept.txt")), done);
        QVERIFY(saveInFileDialog(win()));
        QTRY_VERIFY(done->done);
        QCOMPARE(toastShown(), QStringLiteral("Saved: kept.txt"));
        QVERIFY(QFile::exists(home_.filePath(QStringLiteral("kept.txt"))));
        // Later tests expect the folder again.
        QVERIFY(QDir().mkpath(downloads()));
    }

    void cancelledSavesNothingAndSaysNothing() {
        noToast();
        auto done = std::make_shared<Done>();
        track(saveBytes(page(), QByteArray("x"), QStringLiteral("cancelled.txt")), done);
        QVERIFY(escapeFileDialog(win()));
        QTRY_VERIFY(done->done);
        // Nothing signals that a toast did not come, so a short wait gives a late one time to
        // show.
        QTest::qWait(50);
        QVERIFY(toastShown().isEmpty());
        QVERIFY(!QFile::exists(downloads(QStringLiteral("cancelled.txt"))));
    }

    void aPlaceThatCannotBeWrittenSaysSo() {
        auto done = std::make_shared<Done>();
        track(saveBytes(page(), QByteArray("x"), QStringLiteral("x.txt")), done);
        // A name longer than any file system takes.
        QVERIFY(saveInFileDialog(win(), QString(300, QLatin1Char('n')) + QStringLiteral(".txt")));
        QTRY_VERIFY(done->done);
        QCOMPARE(toastShown(), kSaveFailed);
    }

    void theVirusCheckRefusesTheTestString() {
        const QByteArray virus = QByteArray("X5O!P%@AP[4\\PZX54(P^)7CC)7}$") + "EICAR-STANDARD-" +
                                 "ANTIVIRUS-TEST-FILE!$H+H*";
        // The EICAR string is a harmless standard sample that scanners report as a virus. The
        // refusal arrives as an exception, which scanStatus turns into 422; the plain bytes after
        // it show that the check does not refuse everything.
        QCOMPARE(QCoro::waitFor(scanStatus(road_->a1->store.get(), virus)), 422);
        QCOMPARE(QCoro::waitFor(scanStatus(road_->a1->store.get(), QByteArray("clean"))), 200);
    }
};

QTEST_MAIN(TestScreenFiles)
#include "test_screen_files.moc"
