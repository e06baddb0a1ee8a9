#pragma once
// The shared screen building blocks as C++ calls: short notices (toast, say),
// the confirm dialog, the pop-up glass menu and the one-line text dialog. Their
// looks are QML components under qml/; QML reaches the same calls through the
// singleton "Ui" (import Quelmo).
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

#include <qcoro/qcoroqmltask.h>
#include <qcoro/qcorotask.h>

namespace quel {

// One entry of glassMenu. `icon` is "line:" and a line icon's name, an image address (with a scheme such as
// "qrc:") or a short glyph drawn as text.
struct GlassItem {
    QString value;
    QString label;
    QString icon;
    QColor color;
};

// The red of destructive actions.
inline const QColor kDanger = QColor::fromRgba(0xFFEA0038);

// Shows `text` in the message bar at the bottom of the window of `context`,
// replacing any bar that is showing. It goes by itself after toastMs.
void toast(QQuickItem *context, const QString &text);
// How long a notice stays, in ms; tests shorten it.
extern int toastMs;
// Runs a store operation for a page and shows its error text, or `done` when it
// succeeded; nothing when the page has gone meanwhile.
QCoro::Task<void> say(QPointer<QQuickItem> context, QCoro::Task<std::optional<QString>> operation,
                      std::optional<QString> done = std::nullopt);
// True only when the action button (red unless `fill` says otherwise) was pressed.
QCoro::Task<bool> confirmIt(QQuickItem *context, QString title, QString body, QString action,
                            QString cancel = QStringLiteral("Cancel"), QColor fill = kDanger);
// The chosen entry's value, or nothing when the menu was closed without a choice.
QCoro::Task<std::optional<QString>> glassMenu(QQuickItem *context, QList<GlassItem> items);
// The bottom-sheet menu: rows of {value, label, danger, divider}; the chosen
// row's value, or nothing when the sheet was closed without a choice.
QCoro::Task<std::optional<QString>> sheetMenu(QQuickItem *context, QVariantList items);
// Where glassMenu puts its panel for an anchor control in a window of `windowWidth`.
QPointF glassMenuPlace(QQuickItem *context, qreal windowWidth);
// The same for a panel `panelHeight` tall in a window `windowHeight` tall: when it
// does not fit below the control it goes above it, never past the window's edges.
QPointF glassMenuPlace(QQuickItem *context, qreal windowWidth, qreal windowHeight, qreal panelHeight);
// The trimmed text on Save or Enter, "" on Remove, nothing on Cancel or close.
QCoro::Task<std::optional<QString>> askText(QQuickItem *context, QString title, bool removable, QString help,
                                            QString hint, QString start, int max = 40, QStringList choices = {});

// Opens a dialog component (a Popup or a dialog with open() and close(), given a
// DialogAnswer as "answer") on top of the window of `context` and waits for its
// answer; null when it closed without one or could not be made.
QCoro::Task<QVariant> showDialog(QQuickItem *context, QString url, QVariantMap props);
// The same, but nothing when the dialog could not be made at all, and `opened`
// runs with the dialog right after it was asked to open.
QCoro::Task<std::optional<QVariant>> runDialogOf(QPointer<QQuickItem> context, QString url, QVariantMap props,
                                                 std::function<void(QObject *)> opened = {});

// The answer of one dialog: the first give() counts, delivered from the event loop.
class DialogAnswer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void give(const QVariant &value);
    bool given() const { return given_; }
signals:
    void answered(QVariant value);

private:
    bool given_ = false;
};

// The building blocks for QML: import Quelmo, then Ui.toast(item, "…"),
// Ui.confirmIt(item, …).then(function(ok) {…}) and so on.
class UiBlocks : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void toast(QQuickItem *context, const QString &text);
    Q_INVOKABLE QCoro::QmlTask confirmIt(QQuickItem *context, const QString &title, const QString &body,
                                         const QString &action);
    // items: a list of {value, label, icon, color}; resolves to the value or null.
    Q_INVOKABLE QCoro::QmlTask glassMenu(QQuickItem *context, const QVariantList &items);
    // items: a list of {value, label, danger, divider}; resolves to the value or null.
    Q_INVOKABLE QCoro::QmlTask sheetMenu(QQuickItem *context, const QVariantList &items);
    // resolves to the text, or null on Cancel.
    Q_INVOKABLE QCoro::QmlTask askText(QQuickItem *context, const QString &title, bool removable,
                                       const QString &help, const QString &hint, const QString &start,
                                       int max = 40, const QStringList &choices = {});
    Q_INVOKABLE QString initialsOf(const QString &name) const;
    Q_INVOKABLE QColor colorOf(const QString &id) const;
    Q_INVOKABLE QString dayLabel(double ms) const;
    Q_INVOKABLE QString capital(const QString &text) const;
};

// Registers the building blocks' types under "Quelmo 1.0"; safe to call again.
void registerBlockTypes();

} // namespace quel
