#pragma once
// What the screen tests share: finding shown items, real clicks and typing on
// the window, and screenshots under the build folder.
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace quel::screens {

// The first item of that name that is visible on screen (its whole chain shown),
// looked for among both the object children (items made in QML) and the visual
// children (items a Repeater or a pop-up put there).
inline QQuickItem *shownIn(QQuickItem *root, const QString &name, int depth = 0) {
    if (!root || depth > 200) return nullptr;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name && child->isVisible() && child->window()) return child;
        if (QQuickItem *found = shownIn(child, name, depth + 1)) return found;
    }
    return nullptr;
}
inline QQuickItem *shown(QObject *root, const QString &name) {
    if (!root) return nullptr;
    for (QQuickItem *item : root->findChildren<QQuickItem *>(name))
        if (item->isVisible() && item->window()) return item;
    return shownIn(qobject_cast<QQuickItem *>(root), name);
}

inline QPoint centreOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Lays the window out and draws it, so that items sit where they are shown.
inline void settle(QQuickWindow *w) { w->grabWindow(); }

inline void click(QQuickWindow *w, QQuickItem *item) {
    if (!item) {
        qWarning("click: no such item on screen");
        return;
    }
    settle(w);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, centreOf(item));
}

inline void clickAt(QQuickWindow *w, QPoint p) {
    settle(w);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, p);
}

// Types `text` key by key into whatever has the focus (ASCII only).
inline void typeText(QQuickWindow *w, const QString &text) {
    for (QChar c : text) QTest::keyClick(w, c.toLatin1());
}

// Clicks into a text field, empties it with the keyboard and types `text`.
inline void typeInto(QQuickWindow *w, QQuickItem *field, const QString &text) {
    if (!field) {
        qWarning("typeInto: no such field on screen");
        return;
    }
    click(w, field);
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Backspace);
    typeText(w, text);
}

inline void pressEnter(QQuickWindow *w) { QTest::keyClick(w, Qt::Key_Return); }

inline QString textOf(QQuickItem *item) { return item ? item->property("text").toString() : QString(); }

// Saves what the window shows as QUEL_BUILD_DIR/screenshots/<name>.png.
inline bool screenshot(QQuickWindow *w, const QString &name) {
    const QString dir = QStringLiteral(QUEL_BUILD_DIR "/screenshots");
    QDir().mkpath(dir);
    // A second run of one test (under Xvfb, say) keeps its pictures apart.
    const QString suffix = qEnvironmentVariable("QUEL_SCREENSHOT_SUFFIX");
    return w->grabWindow().save(dir + QLatin1Char('/') + name + suffix + QStringLiteral(".png"));
}

} // namespace quel::screens
