#include "engine/engine.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>

#include <exception>

namespace quel {
namespace {
Engine *g_current = nullptr;
}

QStringList Registrar::names() const {
    QStringList out;
    for (const auto &e : entries_) out << e.name;
    return out;
}

bool Registrar::addErased(const QString &name, const char *type, const std::function<std::shared_ptr<void>()> &make) {
    QString why;
    std::shared_ptr<void> object;
    for (const auto &e : entries_)
        if (e.name == name) why = QStringLiteral("the name is taken");
    if (why.isEmpty()) {
        try {
            object = make ? make() : nullptr;
            if (!object) why = QStringLiteral("it could not be made");
        } catch (const std::exception &ex) {
            why = QString::fromLocal8Bit(ex.what());
        } catch (...) {
            why = QStringLiteral("it could not be made");
        }
    }
    if (!why.isEmpty()) {
        qWarning("quelmo: facility \"%s\" was not registered: %s", qPrintable(name), qPrintable(why));
        return false;
    }
    entries_.push_back(Entry{name, type, std::move(object)});
    return true;
}

void *Registrar::getErased(const QString &name, const char *type) const {
    for (const auto &e : entries_)
        // Type names are compared as text: the host and the app module each have their own copy of the type info.
        if (e.name == name && qstrcmp(e.type, type) == 0) return e.object.get();
    return nullptr;
}

void Registrar::clear() {
    while (!entries_.empty()) entries_.pop_back();
}

Engine::Engine(QObject *parent) : QObject(parent) {
    Q_ASSERT(qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
    view_ = new QQuickView;
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    // The threaded render loop emits this on its own thread; the callbacks belong on ours.
    connect(view_, &QQuickWindow::frameSwapped, this, &Engine::frameDone, Qt::QueuedConnection);
    g_current = this;
}

Engine::~Engine() {
    release();
}

Engine *Engine::current() {
    return g_current;
}

QQuickView *Engine::view() const {
    return view_;
}

QQmlEngine *Engine::qml() const {
    return view_ ? view_->engine() : nullptr;
}

WId Engine::nativeWindow() const {
    return view_ ? view_->winId() : 0;
}

void Engine::onFirstFrame(std::function<void()> fn) {
    if (firstFrame_) {
        fn();
        return;
    }
    onFirst_.push_back(std::move(fn));
}

void Engine::showAtFirstFrame() {
    if (!view_) return;
    if (!firstFrame_) {
        // Transparent until its first frame is drawn: no blank or white window, and
        // no separate offscreen drawing of that frame with a context of its own.
        opaqueAtFirst_ = true;
        view_->setOpacity(0.0);
    }
    view_->show();
}

void Engine::frameDone() {
    if (firstFrame_) return;
    firstFrame_ = true;
    auto pending = std::move(onFirst_);
    onFirst_.clear();
    for (auto &fn : pending) fn();
    emit firstFrame();
    if (opaqueAtFirst_ && view_) {
        opaqueAtFirst_ = false;
        view_->setOpacity(1.0);
    }
}

void Engine::release() {
    if (view_) {
        QQuickView *v = view_;
        view_ = nullptr;
        v->hide();
        v->setSource(QUrl());
        delete v;
    }
    onFirst_.clear();
    facilities_.clear();
    if (g_current == this) g_current = nullptr;
}

} // namespace quel
