#pragma once
// The thin layer over Qt Quick that the host and the app share. The host makes one
// Engine, registers the platform facilities on it and hands it to the app's entry
// point; the app finds the view, the QML engine and the facilities only here.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWindow>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

class QQmlEngine;
class QQuickView;

namespace quel {

// Facilities by name. A registration that fails is logged with its name and the
// start goes on without that facility.
class Registrar {
public:
    template <class T>
    bool add(const QString &name, const std::function<std::shared_ptr<T>()> &make) {
        return addErased(name, typeid(T).name(), [make]() -> std::shared_ptr<void> { return make(); });
    }
    // The facility registered under `name` as a T, or null when there is none.
    template <class T>
    T *get(const QString &name) const {
        return static_cast<T *>(getErased(name, typeid(T).name()));
    }
    QStringList names() const;
    // Releases every facility, the last registered first.
    void clear();

private:
    struct Entry {
        QString name;
        const char *type;
        std::shared_ptr<void> object;
    };
    bool addErased(const QString &name, const char *type, const std::function<std::shared_ptr<void>()> &make);
    void *getErased(const QString &name, const char *type) const;
    std::vector<Entry> entries_;
};

class Engine : public QObject {
    Q_OBJECT
public:
    // Makes the view (a window with its QML engine), hidden. Needs a QGuiApplication.
    explicit Engine(QObject *parent = nullptr);
    ~Engine() override;

    // The one engine of the process, or null before it is made and after release.
    static Engine *current();

    QQuickView *view() const;
    QQmlEngine *qml() const;
    // The platform window behind the view (made on first request).
    WId nativeWindow() const;
    Registrar &facilities() { return facilities_; }

    // Runs `fn` once, right after the view's first frame; at once when that frame is
    // already behind.
    void onFirstFrame(std::function<void()> fn);
    bool firstFrameDone() const { return firstFrame_; }
    // Shows the window fully transparent, so that its own render loop draws the
    // first frame with the one graphics context it keeps; the window turns opaque
    // right after that frame (and its callbacks), so it never appears blank.
    void showAtFirstFrame();

    // Drops the content, the QML engine and the facilities. Safe to call twice.
    void release();

signals:
    void firstFrame();

private:
    void frameDone();

    QQuickView *view_ = nullptr;
    Registrar facilities_;
    std::vector<std::function<void()>> onFirst_;
    bool firstFrame_ = false;
    bool opaqueAtFirst_ = false;
};

} // namespace quel
