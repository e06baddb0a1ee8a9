#include "media/files.h"
#include "core/api.h"
#include "core/private_dir.h"
#include "core/road_rig.h"
#include "shell/main.h"
#include "ui/blocks.h"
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

QCoro::Task<QString> chooseNothing(QPointer<QQuickItem>, QString, QString) { co_return QString(); }

struct Done {
    bool done = false;
};
QCoro::Task<void> track(QCoro::Task<void> t, std::shared_ptr<Done> d) {
    co_await std::move(t);
    d->done = true;
}

// The status of a virus check: 200 with a ticket, else the refusal's.
QCoro::Task<int> scanStatus(QuelStore *store, QByteArray bytes) {
    try {
        const QString ticket = co_await store->scanFile(bytes, QStringLiteral("x.txt"));
        co_return ticket.isEmpty() ? -1 : 200;
    } catch (const ApiError &e) {
        co_return e.status;
    }
}

} // namespace

// A document goes from one client to the other through the local service and is
// saved where the receiving user chooses.
class TestScreenFiles : public QObject {
    Q_OBJECT

    QTemporaryDir saveDir_;
    std::unique_ptr<Road> road_;
    std::unique_ptr<QQuickView> view_;
    QStringList asked_; // the save dialog's titles and names

    QQuickItem *page() const { return view_->rootObject(); }
    QString toastShown() const {
        for (QQuickItem *i : view_->contentItem()->findChildren<QQuickItem *>(QStringLiteral("toastText")))
            if (i->isVisible()) return i->property("text").toString();
        return {};
    }
    void saveTo(const QString &path) {
        saveChooser() = [this, path](QPointer<QQuickItem>, QString title, QString name) -> QCoro::Task<QString> {
            asked_ << title << name;
            co_return path;
        };
    }
    // Asha sends `bytes` as a checked document; Bela's copy once her list has it.
    std::optional<Msg> sendDocument(const QByteArray &bytes, const QString &name) {
        const QString ticket = QCoro::waitFor(road_->a1->store->scanFile(bytes, name));
        const auto refused = road_->a1->store->sendFile(bytes, QStringLiteral("file"),
                                                        documentMime(endingOf(name)), name, ticket);
        if (refused) return std::nullopt;
        std::optional<Msg> got;
        eventually(
            [&] {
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
        setPrivateMediaDir(saveDir_.filePath(QStringLiteral("private")));
        registerQmlTypes();
        road_ = std::make_unique<Road>();
        QVERIFY(road_->startAll());
        road_->a1->open(road_->chat);
        road_->b1->open(road_->chat);
        view_ = std::make_unique<QQuickView>();
        QQmlComponent c(view_->engine());
        c.setData(kPage, QUrl());
        view_->setContent(QUrl(), &c, c.create());
        view_->show();
        QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
        toastMs = 60000;
    }
    void cleanupTestCase() {
        view_.reset();
        road_.reset();
    }

    void aDocumentArrivesAndIsSavedWhole() {
        const QByteArray bytes = QByteArray("%PDF-1.4 quarterly plan\n") + QByteArray(5000, 'q');
        const std::optional<Msg> got = sendDocument(bytes, QStringLiteral("Plan Q3.pdf"));
        QVERIFY(got);
        QCOMPARE(fileSizeOf(*got), bytes.size());
        const QString target = saveDir_.filePath(QStringLiteral("Plan Q3.pdf"));
        // A file of the same length with other bytes is replaced, not left alone.
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(bytes.size(), 'z'));
        old.close();
        saveTo(target);
        auto done = std::make_shared<Done>();
        track(downloadMsg(page(), road_->b1->store.get(), *got), done);
        QTRY_VERIFY_WITH_TIMEOUT(done->done, 10000);
        QCOMPARE(asked_, (QStringList{QStringLiteral("Save Plan Q3.pdf"), QStringLiteral("Plan Q3.pdf")}));
        QCOMPARE(toastShown(), QStringLiteral("Saved: Plan Q3.pdf"));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), bytes);
        QVERIFY(screenshot(view_.get(), QStringLiteral("file_saved")));
    }

    void aPeersFileNameCannotChooseWhereItGoes() {
        asked_.clear();
        const std::optional<Msg> got = sendDocument(QByteArray("hello"), QStringLiteral("../../.bashrc.txt"));
        QVERIFY(got);
        saveTo(saveDir_.filePath(QStringLiteral("chosen.txt")));
        auto done = std::make_shared<Done>();
        track(downloadMsg(page(), road_->b1->store.get(), *got), done);
        QTRY_VERIFY_WITH_TIMEOUT(done->done, 10000);
        QCOMPARE(asked_.value(1), QStringLiteral("_.._.bashrc.txt"));
        QVERIFY(QFile::exists(saveDir_.filePath(QStringLiteral("chosen.txt"))));
    }

    void cancelledSavesNothingAndSaysNothing() {
        const std::optional<Msg> got = sendDocument(QByteArray("notes"), QStringLiteral("notes.txt"));
        QVERIFY(got);
        toastMs = 1;
        toast(page(), QStringLiteral("."));
        QTRY_VERIFY(toastShown().isEmpty());
        toastMs = 60000;
        saveChooser() = chooseNothing;
        auto done = std::make_shared<Done>();
        track(saveBytes(page(), QByteArray("x"), QStringLiteral("notes.txt")), done);
        QTRY_VERIFY(done->done);
        QTest::qWait(50);
        QVERIFY(toastShown().isEmpty());
    }

    void aPlaceThatCannotBeWrittenSaysSo() {
        saveTo(saveDir_.filePath(QStringLiteral("no/such/folder/x.txt")));
        auto done = std::make_shared<Done>();
        track(saveBytes(page(), QByteArray("x"), QStringLiteral("x.txt")), done);
        QTRY_VERIFY(done->done);
        QCOMPARE(toastShown(), kSaveFailed);
    }

    void theVirusCheckRefusesTheTestString() {
        const QByteArray virus = QByteArray("X5O!P%@AP[4\\PZX54(P^)7CC)7}$") + "EICAR-STANDARD-" +
                                 "ANTIVIRUS-TEST-FILE!$H+H*";
        QCOMPARE(QCoro::waitFor(scanStatus(road_->a1->store.get(), virus)), 422);
        QCOMPARE(QCoro::waitFor(scanStatus(road_->a1->store.get(), QByteArray("clean"))), 200);
    }
};

QTEST_MAIN(TestScreenFiles)
#include "test_screen_files.moc"
