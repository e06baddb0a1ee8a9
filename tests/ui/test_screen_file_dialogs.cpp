// The file dialogs on screen, driven as a user drives them: Qt's own dialog
// (the one shown without a desktop) opens in the right folder, lists pictures
// whatever the case of their endings, picks a file by its row, saves under the
// suggested name, a typed name or in another folder, and Escape cancels. When
// the dialog cannot load at all, the caller hears so instead of a crash.
#include "ui/file_dialog_driver.h"
#include "ui/screen_support.h"
#include "ui/task_outcome.h"

#include "shell/main.h"
#include "ui/file_dialogs.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickView>
#include <QTemporaryDir>

using namespace quel;
using namespace quel::screens;

namespace {

// Written to disk by initTestCase and loaded by each view. Its root item is what page() returns
// and what the choosers are given as their place in the window.
const char *kScene = R"(
import QtQuick
Rectangle { width: 720; height: 560; color: "#f0f2f5"; objectName: "page" }
)";

// True only when the file opens and every byte is accepted, so a short write counts as a failure.
// An existing file is truncated. The default single byte is enough for tests that look at names
// alone.
bool touch(const QString &path, const QByteArray &bytes = "x") {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// The temporary home and the scene file last for the whole run, while the folders and the view are
// rebuilt by init for each test or data row. The usual path of a test is to start a chooser with
// an Outcome to fill, drive the dialog through the view, wait for done, then compare the path with
// one built by at().
class TestScreenFileDialogs : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    QString scene_;
    std::unique_ptr<QQuickView> view_;

    // The view owns this item, so the pointer dies when view_ is reset and must be fetched again
    // from a new view.
    QQuickItem *page() const { return view_->rootObject(); }
    QString at(const QString &rel) const { return home_.filePath(rel); }

    // Builds a shown, exposed window on the scene, or returns null if the scene does not load or
    // the window never appears; callers check for null. An empty list keeps the engine's own
    // import paths.
    std::unique_ptr<QQuickView> makeView(const QStringList &importPaths = {}) {
        auto view = std::make_unique<QQuickView>();
        // Must come before setSource, because loading the scene already resolves its imports
        // through this list.
        if (!importPaths.isEmpty()) view->engine()->setImportPathList(importPaths);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setSource(QUrl::fromLocalFile(scene_));
        // A local file loads synchronously, so the status is final here and needs no waiting.
        if (view->status() != QQuickView::Ready) return nullptr;
        view->resize(720, 560);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get())) return nullptr;
        return view;
    }

private slots:
    void initTestCase() {
        QVERIFY(home_.isValid());
        // The dialogs' folders come from the user's home and XDG folders: ours.
        qputenv("HOME", home_.path().toUtf8());
        // Set along with HOME so that settings on the developer's machine cannot move the folders
        // the tests expect.
        qputenv("XDG_CONFIG_HOME", at(QStringLiteral(".config")).toUtf8());
        registerQmlTypes();
        scene_ = at(QStringLiteral("scene.qml"));
        QVERIFY(touch(scene_, kScene));
    }
    void init() {
        // Data rows of startFolders remove or add these folders, so each test starts from a clean
        // set. Documents is deliberately not made again below: documentsFolder() then falls back
        // to the home folder.
        for (const QString &d : {QStringLiteral("Pictures"), QStringLiteral("Downloads"), QStringLiteral("Documents")})
            QDir(at(d)).removeRecursively();
        QVERIFY(QDir().mkpath(at(QStringLiteral("Pictures/Trips"))));
        QVERIFY(QDir().mkpath(at(QStringLiteral("Downloads/Orders"))));
        for (const char *name : {"IMG_0001.JPG", "holiday.final.PNG", "beach.jpeg", "notes.txt", "scan.Pdf"})
            QVERIFY(touch(at(QStringLiteral("Pictures/") + QLatin1String(name))));
        view_ = makeView();
        QVERIFY(view_);
    }
    // QTest calls this after a failed test too, so a dialog left open goes away with its window
    // before the next test.
    void cleanup() { view_.reset(); }

    // First of all: once any dialog has loaded the folder model, the process keeps it.
    void withoutTheFolderModelNoDialogIsShown() {
        QTemporaryDir qml;
        // Needs the engine of the view that init made, so the old view is reset only after the
        // list has been worked out.
        const QStringList paths = importPathsWithout(view_->engine(), qml.path(), QStringLiteral("Qt/labs/folderlistmodel"));
        QVERIFY(!paths.isEmpty());
        view_.reset();
        view_ = makeView(paths);
        QVERIFY(view_);
        auto out = std::make_shared<Outcome<FileChoice>>();
        keep(chooseFileToOpen(page(), QStringLiteral("Choose a photo"),
                              nameFilter(QStringLiteral("Pictures"), {QStringLiteral("jpg")}), picturesFolder()),
             out);
        QTRY_VERIFY(out->done);
        // A dialog that cannot load is reported as failed, which keeps it apart from a cancel,
        // where failed is false and the path is empty.
        QVERIFY(out->value.failed);
        QVERIFY(!fileDialogShown(view_.get()));
    }

    void startFolders_data() {
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("pictures");
        QTest::addColumn<QString>("downloads");
        QTest::addColumn<QString>("documents");
        // The first column names the folders to create, the others the expected answers relative
        // to home, where an empty text means home itself. With only Pictures made, saving and
        // documents both fall back to home.
        QTest::newRow("all there") << "Pictures Downloads Documents" << "Pictures" << "Downloads" << "Documents";
        QTest::newRow("none there") << "" << "" << "" << "";
        QTest::newRow("only pictures") << "Pictures" << "Pictures" << "" << "";
    }
    void startFolders() {
        QFETCH(QString, made);
        QFETCH(QString, pictures);
        QFETCH(QString, downloads);
        QFETCH(QString, documents);
        // init has already made Pictures and Downloads, so they must go before the row's own set
        // is created.
        for (const QString &d : {QStringLiteral("Pictures"), QStringLiteral("Downloads"), QStringLiteral("Documents")})
            QDir(at(d)).removeRecursively();
        // Skipping empty parts turns the empty text of "none there" into no folders at all,
        // instead of one empty name.
        for (const QString &d : made.split(QLatin1Char(' '), Qt::SkipEmptyParts)) QVERIFY(QDir().mkpath(at(d)));
        // Both sides are cleaned, so a trailing or doubled slash does not fail the comparison.
        const auto expect = [&](const QString &rel) { return QDir::cleanPath(rel.isEmpty() ? home_.path() : at(rel)); };
        QCOMPARE(QDir::cleanPath(picturesFolder()), expect(pictures));
        QCOMPARE(QDir::cleanPath(saveFolder()), expect(downloads));
        QCOMPARE(QDir::cleanPath(documentsFolder()), expect(documents));
    }

    void answersBecomePaths_data() {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("path");
        // The escape is decoded on the way: a%20b.pdf becomes "a b.pdf".
        QTest::newRow("file address") << QUrl(QStringLiteral("file:///home/u/a%20b.pdf")) << "/home/u/a b.pdf";
        // Qt's own dialog answers a typed name as a bare path.
        QTest::newRow("bare path") << QUrl(QStringLiteral("/home/u/Downloads/report.pdf")) << "/home/u/Downloads/report.pdf";
        // Without a leading slash there is no folder to resolve the name against, so the answer is
        // empty, as it is for an address that is not local.
        QTest::newRow("relative") << QUrl(QStringLiteral("report.pdf")) << "";
        QTest::newRow("web address") << QUrl(QStringLiteral("https://example.org/a.pdf")) << "";
        QTest::newRow("empty") << QUrl() << "";
    }
    void answersBecomePaths() {
        QFETCH(QUrl, url);
        QFETCH(QString, path);
        QCOMPARE(localPathOf(url), path);
    }

    void picksAPictureWhateverTheCaseOfItsEnding_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("capitals") << "IMG_0001.JPG";
        QTest::newRow("two points") << "holiday.final.PNG";
        QTest::newRow("small letters") << "beach.jpeg";
    }
    void picksAPictureWhateverTheCaseOfItsEnding() {
        QFETCH(QString, name);
        auto out = std::make_shared<Outcome<FileChoice>>();
        keep(chooseFileToOpen(page(), QStringLiteral("Choose a photo"),
                              nameFilter(QStringLiteral("Pictures"), {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")}),
                              picturesFolder()),
             out);
        // The names can be read only once the dialog is up, and the folder model fills in the
        // background, hence the retrying comparison that follows.
        QVERIFY(waitFileDialog(view_.get()));
        // It opens in Pictures, lists the folder and the pictures only.
        QTRY_COMPARE(fileDialogNames(view_.get()).size(), 4);
        // Three pictures plus the folder Trips make four; notes.txt and scan.Pdf are filtered out.
        // Sorting without regard to case puts IMG_0001.JPG after the holiday picture, where a
        // plain sort would put it first.
        QStringList names = fileDialogNames(view_.get());
        names.sort(Qt::CaseInsensitive);
        QCOMPARE(names, QStringList({"beach.jpeg", "holiday.final.PNG", "IMG_0001.JPG", "Trips"}));
        QCOMPARE(textOf(fileDialogButton(view_.get(), QStringLiteral("Open"))), QStringLiteral("Open"));
        QVERIFY(screenshot(view_.get(), QStringLiteral("file_dialog_open_pictures")));
        QVERIFY(pickInFileDialog(view_.get(), name));
        QTRY_VERIFY(out->done);
        QVERIFY(!out->value.failed);
        // The path keeps the file's own spelling, capitals included, though the filter was given
        // in small letters.
        QCOMPARE(out->value.path, at(QStringLiteral("Pictures/") + name));
    }

    void escapeCancels() {
        auto out = std::make_shared<Outcome<FileChoice>>();
        keep(chooseFileToOpen(page(), QStringLiteral("Choose a document"),
                              nameFilter(QStringLiteral("Documents"), {QStringLiteral("pdf")}), documentsFolder()),
             out);
        QVERIFY(escapeFileDialog(view_.get()));
        QTRY_VERIFY(out->done);
        // A cancel is an ordinary answer: not failed, and no path.
        QVERIFY(!out->value.failed);
        QVERIFY(out->value.path.isEmpty());
    }

    void savesUnderTheSuggestedName() {
        auto out = std::make_shared<Outcome<FileChoice>>();
        keep(chooseWhereToSave(page(), QStringLiteral("Save Tile order.PDF"), QStringLiteral("Tile order.PDF"), saveFolder()), out);
        QVERIFY(waitFileDialog(view_.get()));
        // Retried because the name field may be filled a moment after the dialog appears.
        QTRY_COMPARE(textOf(fileDialogNameField(view_.get())), QStringLiteral("Tile order.PDF"));
        QVERIFY(fileDialogButton(view_.get(), QStringLiteral("Save")));
        // The missing Open button shows that the dialog is in its saving mode, not merely that a
        // Save button exists.
        QVERIFY(!fileDialogButton(view_.get(), QStringLiteral("Open")));
        QVERIFY(screenshot(view_.get(), QStringLiteral("file_dialog_save_suggested")));
        QVERIFY(saveInFileDialog(view_.get()));
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value.path, at(QStringLiteral("Downloads/Tile order.PDF")));
    }

    void savesUnderATypedName() {
        auto out = std::make_shared<Outcome<FileChoice>>();
        keep(chooseWhereToSave(page(), QStringLiteral("Save photo.jpg"), QStringLiteral("photo.jpg"), saveFolder()), out);
        // The typed name takes the place of photo.jpg, while the folder stays the one from
        // saveFolder().
        QVERIFY(saveInFileDialog(view_.get(), QStringLiteral("harbour at dusk.jpg")));
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value.path, at(QStringLiteral("Downloads/harbour at dusk.jpg")));
    }

    void savesInAnotherFolder() {
        auto out = std::make_shared<Outcome<FileChoice>>();
        keep(chooseWhereToSave(page(), QStringLiteral("Save invoice.pdf"), QStringLiteral("invoice.pdf"), saveFolder()), out);
        QVERIFY(waitFileDialog(view_.get()));
        QVERIFY(enterFolderInFileDialog(view_.get(), QStringLiteral("Orders")));
        // Downloads lists Orders, and Orders itself is empty, so an empty list proves that the
        // dialog has really moved into it. Checking the name field earlier could still see the old
        // folder's state.
        QTRY_VERIFY(fileDialogNames(view_.get()).isEmpty());
        // The suggested name stays, and goes with the new folder.
        QCOMPARE(textOf(fileDialogNameField(view_.get())), QStringLiteral("invoice.pdf"));
        QVERIFY(screenshot(view_.get(), QStringLiteral("file_dialog_save_other_folder")));
        QVERIFY(saveInFileDialog(view_.get()));
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value.path, at(QStringLiteral("Downloads/Orders/invoice.pdf")));
    }

};

// Supplies main with an application object and runs the slots in the order they are declared,
// which the folder model test relies on to be first.
QTEST_MAIN(TestScreenFileDialogs)
#include "test_screen_file_dialogs.moc"
