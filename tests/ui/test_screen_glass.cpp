// The frosted panel and the glass menu as a real scene graph draws them: blur,
// rounded clip and shadows. The offscreen platform draws no effects, so this runs
// only on a display (CTest runs it under xvfb-run) and skips elsewhere.
#include "ui/screen_support.h"
#include "ui/task_outcome.h"

#include "ui/blocks.h"
#include "shell/main.h"

#include <QFile>
#include <QGuiApplication>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTemporaryDir>

using namespace quel;
using namespace quel::screens;

namespace {

const char *kScene = R"(
import QtQuick
import Quelmo
import "qrc:/quel/qml"

Item {
    width: 800
    height: 600

    Rectangle { anchors.fill: parent; color: "#ffffff" }
    // Sharp black and white stripes: a blur over them turns grey.
    Item {
        id: stripes
        objectName: "stripes"
        x: 0; y: 0; width: 400; height: 300
        Row {
            Repeater {
                model: 100
                Rectangle { width: 4; height: 300; color: index % 2 ? "#000000" : "#ffffff" }
            }
        }
    }
    GlassBox {
        objectName: "blurBox"
        x: 100; y: 60; width: 200; height: 160
        blur: true
        backdrop: stripes
        tint: ["#33ffffff", "#33ffffff"]
    }
    GlassBox {
        objectName: "plainBox"
        x: 480; y: 340; width: 200; height: 120
    }
    Rectangle { objectName: "menuAnchor"; x: 60; y: 400; width: 100; height: 36; color: "#008069" }
}
)";

int luma(QRgb p) { return (qRed(p) * 30 + qGreen(p) * 59 + qBlue(p) * 11) / 100; }

// The spread of brightness along a horizontal run of pixels.
int spread(const QImage &img, int x0, int x1, int y) {
    int lo = 255, hi = 0;
    for (int x = x0; x < x1; ++x) {
        const int l = luma(img.pixel(x, y));
        lo = std::min(lo, l);
        hi = std::max(hi, l);
    }
    return hi - lo;
}

} // namespace

class TestScreenGlass : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<QQuickView> view_;

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() == QLatin1String("offscreen") || qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs a display with a GPU scene graph (CTest runs this under xvfb-run)");
        registerQmlTypes();
        QFile scene(dir_.filePath(QStringLiteral("glass.qml")));
        QVERIFY(scene.open(QIODevice::WriteOnly));
        scene.write(kScene);
        scene.close();
        view_ = std::make_unique<QQuickView>();
        view_->setSource(QUrl::fromLocalFile(scene.fileName()));
        QVERIFY2(view_->status() == QQuickView::Ready, qPrintable(view_->errors().value(0).toString()));
        view_->show();
        QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
        if (view_->rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
            QSKIP("the software scene graph draws no effects");
    }

    void cleanupTestCase() { view_.reset(); }

    void blurShadowsAndRoundedClip() {
        QImage img = view_->grabWindow();
        img = img.scaled(view_->size()); // one pixel per logical pixel
        QVERIFY(screenshot(view_.get(), QStringLiteral("glass_box_xvfb")));
        // Outside the panel the stripes are sharp; inside they are blurred to grey.
        QVERIFY2(spread(img, 20, 60, 150) > 200, "the backdrop is not striped");
        const int inside = spread(img, 180, 220, 140);
        QVERIFY2(inside < 60, qPrintable(QStringLiteral("stripes through the panel vary by %1").arg(inside)));
        // Grey inside; at the very corner, outside the rounded edge, the black
        // stripe under x = 100..103 shows unblurred.
        const int grey = luma(img.pixel(200, 140));
        QVERIFY2(grey > 60 && grey < 200, qPrintable(QString::number(grey)));
        QVERIFY2(luma(img.pixel(101, 61)) < 40, qPrintable(QString::number(luma(img.pixel(101, 61)))));
        // Shadows fall below the plain panel on white; far away it stays white.
        const QRgb below = img.pixel(580, 470);
        QVERIFY2(luma(below) < 252, qPrintable(QStringLiteral("no shadow under the panel: %1").arg(luma(below))));
        QCOMPARE(luma(img.pixel(780, 580)), 255);
    }

    void glassMenuDrawsBlurred() {
        QQuickItem *anchor = view_->rootObject()->findChild<QQuickItem *>(QStringLiteral("menuAnchor"));
        QVERIFY(anchor);
        auto out = std::make_shared<Outcome<std::optional<QString>>>();
        const QList<GlassItem> items{
            {QStringLiteral("mute"), QStringLiteral("Mute"), QStringLiteral("M"), QColor::fromRgba(0xFF7C3AED)},
            {QStringLiteral("block"), QStringLiteral("Block"), QStringLiteral("B"), kDanger},
        };
        keep(glassMenu(anchor, items), out);
        QQuickItem *panel = nullptr;
        QTRY_VERIFY((panel = shown(view_->contentItem(), QStringLiteral("menuPanel"))));
        QTRY_COMPARE(panel->scale(), 1.0);
        QVERIFY(shown(panel, QStringLiteral("glassBlur")));
        QVERIFY(screenshot(view_.get(), QStringLiteral("glass_menu_xvfb")));
        clickAt(view_.get(), QPoint(400, 40)); // the backdrop
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value, std::nullopt);
    }
};

QTEST_MAIN(TestScreenGlass)
#include "test_screen_glass.moc"
