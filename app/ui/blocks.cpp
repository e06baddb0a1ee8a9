/*
 * Builds notices, dialogs and menus from QML components and lets C++ coroutines wait for what the
 * user picks. A dialog call passes through runMade, which hands the component a DialogAnswer,
 * opens it over the window and suspends until give() is called or the dialog is destroyed. The
 * functions around it fill in properties and turn the returned variant into a bool, a string or
 * nothing. UiBlocks offers these calls to scripts, with null in place of nothing.
 * registerBlockTypes has to run before QML that imports Quelmo is loaded.
 */
#include "ui/blocks.h"

#include "ui/avatar.h"
#include "ui/card_face.h"
#include "ui/glass.h"
#include "ui/line_icon.h"
#include "ui/navigator.h"
#include "ui/pickers.h"
#include "ui/ui_helpers.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>
#include <memory>

#include <qcoro/qcoroqml.h>
#include <qcoro/qcorosignal.h>

// Resources live in a static library: the linker keeps them only when named.
static void initUiResources() { Q_INIT_RESOURCE(ui); }

namespace quel {

int toastMs = 4000;

namespace {

// Makes one of our QML components in the window of `context`, on top of
// everything there, owned by that window's content.
QObject *makeOnTop(QQuickItem *context, const char *url, const QVariantMap &props) {
    // An item outside a window has nowhere to show anything, and one that QML did not make may
    // have no engine. Both end in null, as load and creation errors do, so callers must check the
    // result.
    if (!context || !context->window()) return nullptr;
    QQmlEngine *engine = qmlEngine(context);
    if (!engine) return nullptr;
    QQuickItem *top = context->window()->contentItem();
    QQmlComponent component(engine, QUrl(QString::fromLatin1(url)));
    // Nothing here waits for loading, so only addresses that load at once, such as qrc: ones, get
    // past this check.
    if (!component.isReady()) {
        for (const auto &e : component.errors()) qWarning("quelmo: %s", qPrintable(e.toString()));
        return nullptr;
    }
    QObject *o = component.createWithInitialProperties(props);
    if (!o) {
        for (const auto &e : component.errors()) qWarning("quelmo: %s", qPrintable(e.toString()));
        return nullptr;
    }
    // Keeps the JavaScript garbage collector from claiming the object while it is open. Its
    // lifetime follows the QObject parent set next: it dies with the window's content unless it is
    // deleted sooner.
    QQmlEngine::setObjectOwnership(o, QQmlEngine::CppOwnership);
    o->setParent(top);
    // The QObject parent settles lifetime only; to be seen, the object also needs a visual parent,
    // which each kind takes in its own way.
    if (auto *item = qobject_cast<QQuickItem *>(o))
        item->setParentItem(top);
    else if (o->metaObject()->indexOfProperty("parentWindow") >= 0)
        o->setProperty("parentWindow", QVariant::fromValue<QWindow *>(context->window())); // a desktop dialog
    else
        o->setProperty("parent", QVariant::fromValue(top)); // a Popup
    return o;
}

// The page content the blurred panels look through: the view's root item, which
// never holds the pop-ups themselves.
QQuickItem *backdropOf(QQuickItem *context) {
    // In a window that is not a QQuickView this is null: glassMenu then passes a null backdrop and
    // textScaleOf falls back to 1.
    if (auto *view = qobject_cast<QQuickView *>(context ? context->window() : nullptr)) return view->rootObject();
    return nullptr;
}

// The app's text scale where the app root states one, else 1.
double textScaleOf(QQuickItem *context) {
    QQuickItem *root = backdropOf(context);
    const QVariant v = root ? root->property("textScale") : QVariant();
    bool ok = false;
    const double scale = v.toDouble(&ok);
    return ok && scale > 0 ? scale : 1.0;
}

// Opens a dialog made from `url` and waits for its answer; nothing when it could
// not be made.
QCoro::Task<std::optional<QVariant>> runMade(QPointer<QQuickItem> context, const char *url, QVariantMap props,
                                             std::function<void(QObject *)> opened) {
    // The coroutine frame owns the answer, so it lives until the wait is over; the dialog only
    // borrows it through its "answer" property.
    auto answer = std::make_unique<DialogAnswer>();
    props.insert(QStringLiteral("answer"), QVariant::fromValue<QObject *>(answer.get()));
    props.insert(QStringLiteral("textScale"), textScaleOf(context));
    QPointer<QObject> dialog = makeOnTop(context, url, props);
    if (!dialog) co_return std::nullopt;
    // A dialog destroyed unanswered, for instance along with its window, would leave the wait
    // hanging, so it gives an invalid variant. After a real answer this call is ignored. The
    // answer is also the connection's context, so the raw pointer is not used once the answer is
    // gone.
    QObject::connect(dialog, &QObject::destroyed, answer.get(), [a = answer.get()] { a->give(QVariant()); });
    // An answer given during open() or `opened` is not missed, although the wait starts only after
    // them: give() delivers it through the event queue.
    QMetaObject::invokeMethod(dialog, "open");
    if (opened && dialog) opened(dialog);
    const QVariant value = co_await qCoro(answer.get(), &DialogAnswer::answered);
    if (dialog) {
        QMetaObject::invokeMethod(dialog, "close");
        dialog->deleteLater();
    }
    co_return value;
}

// The same; null when it closed without an answer or could not be made.
QCoro::Task<QVariant> runDialog(QPointer<QQuickItem> context, const char *url, QVariantMap props) {
    // Folds "could not be made" and "closed unanswered" into one null variant; a caller that must
    // tell them apart uses runDialogOf.
    const std::optional<QVariant> value = co_await runMade(context, url, std::move(props), {});
    co_return value.value_or(QVariant());
}

// A script's undefined arrives as an invalid variant and its null as a null one. An empty string
// is neither, which lets askText return "" as a real answer.
bool isNothing(const QVariant &v) { return !v.isValid() || v.isNull(); }

} // namespace

void DialogAnswer::give(const QVariant &value) {
    // The flag rises at once though the signal comes later, so a second give() in the same handler
    // changes nothing. If this object is deleted before the queued call runs, Qt drops the call.
    if (given_) return;
    given_ = true;
    // From the event loop, so that the waiting code never runs inside a QML handler.
    QMetaObject::invokeMethod(
        this, [this, value] { emit answered(value); }, Qt::QueuedConnection);
}

void toast(QQuickItem *context, const QString &text) {
    if (!context || !context->window()) return;
    QQuickItem *top = context->window()->contentItem();
    // makeOnTop makes the host a direct child of the content item, so one level is enough to
    // search. The component must carry this objectName, or each notice would make another host.
    QQuickItem *host = top->findChild<QQuickItem *>(QStringLiteral("toastHost"), Qt::FindDirectChildrenOnly);
    if (!host) host = qobject_cast<QQuickItem *>(makeOnTop(context, "qrc:/quel/qml/ToastHost.qml", {}));
    if (!host) return;
    // Set on each call, because the host outlives a single notice and toastMs or the text scale
    // may have changed since the last one.
    host->setProperty("duration", toastMs);
    host->setProperty("textScale", textScaleOf(context));
    QMetaObject::invokeMethod(host, "show", Q_ARG(QVariant, text));
}

QCoro::Task<void> say(QPointer<QQuickItem> context, QCoro::Task<std::optional<QString>> operation,
                      std::optional<QString> done) {
    // The operation is awaited to its end whether or not the page survives; only the notice
    // depends on the page. An error wins over `done`, and success without `done` stays silent.
    const std::optional<QString> error = co_await std::move(operation);
    // The page that asked is gone: nobody to tell.
    if (!context || !context->window()) co_return;
    if (error)
        toast(context, *error);
    else if (done)
        toast(context, *done);
}

QCoro::Task<QVariant> showDialog(QQuickItem *context, QString url, QVariantMap props) {
    // Held in this frame because runDialog takes a bare pointer, which must stay valid until the
    // component has been made.
    const QByteArray address = url.toUtf8();
    co_return co_await runDialog(QPointer<QQuickItem>(context), address.constData(), std::move(props));
}

QCoro::Task<std::optional<QVariant>> runDialogOf(QPointer<QQuickItem> context, QString url, QVariantMap props,
                                                 std::function<void(QObject *)> opened) {
    const QByteArray address = url.toUtf8();
    co_return co_await runMade(context, address.constData(), std::move(props), std::move(opened));
}

QCoro::Task<bool> confirmIt(QQuickItem *context, QString title, QString body, QString action, QString cancel,
                            QColor fill) {
    QVariantMap props;
    props.insert(QStringLiteral("cancel"), cancel);
    props.insert(QStringLiteral("fill"), fill);
    props.insert(QStringLiteral("title"), title);
    props.insert(QStringLiteral("body"), body);
    props.insert(QStringLiteral("action"), action);
    const QVariant v = co_await runDialog(QPointer<QQuickItem>(context), "qrc:/quel/qml/ConfirmDialog.qml", props);
    // The type is checked first because toBool() also turns other values into true, such as the
    // string "yes". A dialog closed without an answer gives a null variant and so counts as a
    // refusal.
    co_return v.typeId() == QMetaType::Bool && v.toBool();
}

QPointF glassMenuPlace(QQuickItem *context, qreal windowWidth) {
    QPointF anchor(0, 80);
    if (context && context->width() > 0 && context->height() > 0)
        anchor = context->mapToScene(QPointF(0, context->height()));
    // The panel keeps to the right side whatever the control's own x, and overlaps the control's
    // bottom edge by 6. A window 400 wide with a control ending at y 56 gives (140, 50); without a
    // usable control y is 74.
    return QPointF(windowWidth - 10 - 250, anchor.y() - 6);
}

QPointF glassMenuPlace(QQuickItem *context, qreal windowWidth, qreal windowHeight, qreal panelHeight) {
    QPointF at = glassMenuPlace(context, windowWidth);
    // Below is kept while 10 stays free under the panel. With a window 800 high, a control from y
    // 700 to 740 and a panel of 216, below would end at 734 + 216 = 950, so the panel goes above,
    // at 700 + 6 - 216 = 490.
    if (at.y() + panelHeight <= windowHeight - 10) return at;
    const qreal above = context && context->width() > 0 && context->height() > 0
                            ? context->mapToScene(QPointF(0, 0)).y() + 6 - panelHeight
                            : at.y();
    // The lower limit is applied last, so a panel taller than the window starts at 10 and runs
    // over the bottom edge, keeping its first rows in view.
    at.setY(std::max<qreal>(10, std::min(above, windowHeight - 10 - panelHeight)));
    return at;
}

QCoro::Task<std::optional<QString>> glassMenu(QQuickItem *context, QList<GlassItem> items) {
    if (!context || !context->window()) co_return std::nullopt;
    QVariantList rows;
    for (const GlassItem &i : items) {
        QVariantMap row;
        row.insert(QStringLiteral("value"), i.value);
        row.insert(QStringLiteral("label"), i.label);
        row.insert(QStringLiteral("icon"), i.icon);
        row.insert(QStringLiteral("color"), i.color);
        // An entry counts as destructive by its colour alone, so a red that differs from kDanger
        // in any channel does not set this.
        row.insert(QStringLiteral("danger"), i.color.rgba() == kDanger.rgba());
        rows << row;
    }
    // Rows of 50 (more with a larger text scale) and 8 above and below, as GlassMenu.qml lays them out.
    const qreal panelHeight = std::round(50.0 * std::max(1.0, textScaleOf(context))) * items.size() + 16;
    // Four entries at a text scale of 1.25 give round(62.5) = 63 each, so 4 * 63 + 16 = 268; a
    // scale below 1 still counts 50 a row. A height that differs from the real panel's would spoil
    // the choice between below and above.
    const QPointF at = glassMenuPlace(context, context->window()->width(), context->window()->height(), panelHeight);
    QVariantMap props;
    props.insert(QStringLiteral("items"), rows);
    props.insert(QStringLiteral("panelX"), at.x());
    props.insert(QStringLiteral("panelY"), at.y());
    props.insert(QStringLiteral("backdrop"), QVariant::fromValue<QObject *>(backdropOf(context)));
    const QVariant v = co_await runDialog(QPointer<QQuickItem>(context), "qrc:/quel/qml/GlassMenu.qml", props);
    if (isNothing(v)) co_return std::nullopt;
    co_return v.toString();
}

QCoro::Task<std::optional<QString>> sheetMenu(QQuickItem *context, QVariantList items) {
    if (!context || !context->window()) co_return std::nullopt;
    QVariantMap props;
    props.insert(QStringLiteral("items"), items);
    const QVariant v = co_await runDialog(QPointer<QQuickItem>(context), "qrc:/quel/qml/SheetMenu.qml", props);
    if (isNothing(v)) co_return std::nullopt;
    co_return v.toString();
}

QCoro::Task<std::optional<QString>> askText(QQuickItem *context, QString title, bool removable, QString help,
                                            QString hint, QString start, int max, QStringList choices) {
    QVariantMap props;
    props.insert(QStringLiteral("title"), title);
    props.insert(QStringLiteral("removable"), removable);
    props.insert(QStringLiteral("help"), help);
    props.insert(QStringLiteral("hint"), hint);
    props.insert(QStringLiteral("start"), start);
    props.insert(QStringLiteral("max"), max);
    props.insert(QStringLiteral("choices"), choices);
    const QVariant v = co_await runDialog(QPointer<QQuickItem>(context), "qrc:/quel/qml/AskTextDialog.qml", props);
    if (isNothing(v)) co_return std::nullopt;
    // An answer of spaces alone is trimmed to "", which callers cannot tell from Remove.
    co_return v.toString().trimmed();
}

// ---- the QML face

void UiBlocks::toast(QQuickItem *context, const QString &text) { quel::toast(context, text); }

QCoro::QmlTask UiBlocks::confirmIt(QQuickItem *context, const QString &title, const QString &body,
                                   const QString &action) {
    // The quel:: is needed: without it the name would find this member instead of the free
    // function. The cancel label and the fill keep their defaults.
    return quel::confirmIt(context, title, body, action);
}

namespace {
QCoro::Task<QVariant> menuAsVariant(QPointer<QQuickItem> context, QList<GlassItem> items) {
    const std::optional<QString> v = co_await glassMenu(context, items);
    // A variant holding nullptr reaches the script as null, while an empty QVariant would arrive
    // as undefined.
    if (!v) co_return QVariant::fromValue(nullptr);
    co_return QVariant(*v);
}

QCoro::Task<QVariant> askAsVariant(QPointer<QQuickItem> context, QString title, bool removable, QString help,
                                   QString hint, QString start, int max, QStringList choices) {
    const std::optional<QString> v = co_await askText(context, title, removable, help, hint, start, max, choices);
    // Scripts have to compare with null to notice Cancel, since "" from Remove is falsy as well.
    if (!v) co_return QVariant::fromValue(nullptr);
    co_return QVariant(*v);
}
} // namespace

QCoro::QmlTask UiBlocks::glassMenu(QQuickItem *context, const QVariantList &items) {
    QList<GlassItem> list;
    for (const QVariant &v : items) {
        const QVariantMap m = v.toMap();
        // Missing fields become empty strings and an invalid colour. The colour may also be a
        // string: "#EA0038" converts to the same value as kDanger and marks the row as
        // destructive.
        list << GlassItem{m.value(QStringLiteral("value")).toString(), m.value(QStringLiteral("label")).toString(),
                          m.value(QStringLiteral("icon")).toString(),
                          m.value(QStringLiteral("color")).value<QColor>()};
    }
    return menuAsVariant(QPointer<QQuickItem>(context), list);
}

namespace {
QCoro::Task<QVariant> sheetAsVariant(QPointer<QQuickItem> context, QVariantList items) {
    const std::optional<QString> v = co_await sheetMenu(context, items);
    if (!v) co_return QVariant::fromValue(nullptr);
    co_return QVariant(*v);
}
} // namespace

QCoro::QmlTask UiBlocks::sheetMenu(QQuickItem *context, const QVariantList &items) {
    return sheetAsVariant(QPointer<QQuickItem>(context), items);
}

QCoro::QmlTask UiBlocks::askText(QQuickItem *context, const QString &title, bool removable, const QString &help,
                                 const QString &hint, const QString &start, int max, const QStringList &choices) {
    return askAsVariant(QPointer<QQuickItem>(context), title, removable, help, hint, start, max, choices);
}

QString UiBlocks::initialsOf(const QString &name) const { return quel::initialsOf(name); }
QColor UiBlocks::colorOf(const QString &id) const { return quel::colorOf(id); }
// Script numbers arrive as doubles; the cast drops any fraction of a millisecond.
QString UiBlocks::dayLabel(double ms) const { return quel::dayLabel(qint64(ms)); }
QString UiBlocks::capital(const QString &text) const { return quel::capital(text); }

void registerBlockTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    // Has to come before any qrc: component is loaded. The helper stands outside the namespace
    // because Q_INIT_RESOURCE cannot be used inside one.
    initUiResources();
    // Lets scripts use the QmlTask results, for example through then().
    QCoro::Qml::registerTypes();
    qmlRegisterType<DialogAnswer>("Quelmo", 1, 0, "DialogAnswer");
    registerPickerTypes();
    qmlRegisterType<AvatarPicture>("Quelmo", 1, 0, "AvatarPicture");
    qmlRegisterType<GlassFill>("Quelmo", 1, 0, "GlassFill");
    qmlRegisterType<GlowPainter>("Quelmo", 1, 0, "GlowPainter");
    qmlRegisterType<LineIcon>("Quelmo", 1, 0, "LineIcon");
    qmlRegisterType<CardFace>("Quelmo", 1, 0, "CardFace");
    qmlRegisterUncreatableType<Navigator>("Quelmo", 1, 0, "Navigator", QStringLiteral("made by the app's start"));
    // The function runs once for each engine that uses Ui, and that engine owns the object
    // returned.
    qmlRegisterSingletonType<UiBlocks>("Quelmo", 1, 0, "Ui", [](QQmlEngine *, QJSEngine *) -> QObject * {
        return new UiBlocks;
    });
}

} // namespace quel
