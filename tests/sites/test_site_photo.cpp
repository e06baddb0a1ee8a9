// A catalogue card's background photo: fetched from the service, decoded on a
// worker and painted faintly behind the card; a path that changes on the way
// shows only the newest picture.
#include "core/road_rig.h"
#include "service/accounts.h"
#include "sites/catalogue_box.h"

#include <QBuffer>
#include <QPainter>
#include <QTest>

using namespace quel;
using namespace quel::road;

namespace {

// One flat colour, so JPEG compression barely shifts the pixels and the tests can compare colour
// ranges.
QByteArray jpegOf(QColor colour)
{
    QImage img(320, 200, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return out;
}

// Paints straight onto a white canvas of the card's size, without a window. What the photo leaves
// unpainted stays white.
QImage painted(SitePhoto &photo)
{
    QImage canvas(200, 120, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    photo.paint(&p);
    return canvas;
}

} // namespace

// One service and one signed-in client serve the whole run; each test makes its own SitePhoto.
class TestSitePhoto : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Declared before the client, so the service outlives it, as in cleanupTestCase.
    std::unique_ptr<service::LocalService> svc;
    std::unique_ptr<Gadget> asha;
    QString ashaId, belaId;

private slots:
    void initTestCase()
    {
        svc = std::make_unique<service::LocalService>();
        QVERIFY(svc->listen());
        const QString ca = test::writeCa(dir, svc->caPem());
        ashaId = svc->addUser(QStringLiteral("asha@example.com"), QStringLiteral("Asha"));
        belaId = svc->addUser(QStringLiteral("bela@example.com"), QStringLiteral("Bela"));
        svc->accounts().setPhotoBytes(ashaId, jpegOf(Qt::red));
        svc->accounts().setPhotoBytes(belaId, jpegOf(Qt::blue));
        asha = std::make_unique<Gadget>(*svc, ca, ashaId);
    }
    void cleanupTestCase()
    {
        asha.reset();
        svc.reset();
    }

    void aPhotoComesFromTheServiceAndIsPaintedFaintly()
    {
        SitePhoto photo;
        photo.setSize(QSizeF(200, 120));
        photo.setStore(asha->store.get());
        photo.setPath(svc->accounts().photoPathOf(ashaId));
        QVERIFY(eventually([&] { return photo.ready(); }, 15000));
        // At 12 % red stays at 255 while green falls to about 255 × 0.88 = 224, inside 200 to 240.
        // Above 240 nothing was painted; below 200 the photo is too strong.
        const QColor c = painted(photo).pixelColor(100, 60);
        // Red at 12 % over white.
        QVERIFY2(c.red() > 240 && c.green() < 240 && c.green() > 200, qPrintable(c.name()));
    }

    void aPathChangedOnTheWayShowsOnlyTheNewest()
    {
        SitePhoto photo;
        photo.setSize(QSizeF(200, 120));
        photo.setStore(asha->store.get());
        photo.setPath(svc->accounts().photoPathOf(ashaId));
        // Set with no turn of the event loop in between, so the first photo cannot have arrived
        // yet.
        photo.setPath(svc->accounts().photoPathOf(belaId));
        QVERIFY(eventually([&] { return photo.ready(); }, 15000));
        QTest::qWait(300); // the first answer, had it been kept, would be in by now
        const QColor c = painted(photo).pixelColor(100, 60);
        // Blue over white keeps blue at 255 and lowers red to about 224; the red photo would give
        // the reverse and fail both checks.
        QVERIFY2(c.blue() > 240 && c.red() < 240, qPrintable(c.name()));
    }

    void noPictureLeavesTheCardPlain()
    {
        SitePhoto photo;
        photo.setSize(QSizeF(200, 120));
        photo.setStore(asha->store.get());
        photo.setPath(QStringLiteral("/api/quel/photo/ffffffffffffffffffffffff"));
        // There is no signal to wait for when no picture comes, so the test gives the answer time
        // to arrive.
        QTest::qWait(500);
        QVERIFY(!photo.ready());
        QCOMPARE(painted(photo).pixelColor(100, 60), QColor(Qt::white));
    }
};

QTEST_MAIN(TestSitePhoto)
#include "test_site_photo.moc"
