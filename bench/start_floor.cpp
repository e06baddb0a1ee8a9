// The start benchmark's floor: the least a Qt Quick program does before its first
// frame. A bare QQuickView the size of the app's window shows one rectangle, kept
// transparent until its first frame as the app's window is, then ends.
#include <QGuiApplication>
#include <QQuickView>
#include <QTimer>
#include <QUrl>

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) return 2;
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(Qt::white);
    view.setGeometry(60, 40, 1100, 760);
    view.setOpacity(0.0);
    bool first = true;
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [&] {
            if (!first) return;
            first = false;
            view.setOpacity(1.0);
            QTimer::singleShot(300, &app, &QCoreApplication::quit);
        },
        Qt::QueuedConnection);
    view.setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    if (view.status() != QQuickView::Ready) return 1;
    view.show();
    return QGuiApplication::exec();
}
