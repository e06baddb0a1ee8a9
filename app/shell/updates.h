#pragma once
// The check for a newer build: now and then the maker's website is asked for the
// newest build number; a newer one is offered once per run in a dialog, and
// "Update" opens the archive's download address in the browser.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include "core/build.h"

namespace quel {

class Navigator;
class QuelStore;

// This build's number (the same as the host program's version information).
inline constexpr int kBuildNumber = QUELMO_BUILD_NUMBER;

// The build number a manifest body announces for the desktop build, or 0.
int manifestBuild(const QByteArray &body);

class Updates : public QObject {
    Q_OBJECT
public:
    // The first call makes the one checker of the run: a check after firstDelayMs,
    // then one every repeatMs counted from this call. Later calls do nothing.
    static void start(QuelStore *store, Navigator *navigator);
    // The run's checker, or null before start.
    static Updates *instance();

    // Tests shorten these; they count from start.
    static inline int firstDelayMs = 8000;
    static inline int repeatMs = 21600 * 1000;
    // The website's limits: the connection, then the answer's head after it.
    static inline int connectMs = 10000;
    static inline int headMs = 15000;
    // The body within bodyMs of the head, and at most kMaxManifestBytes of it.
    static inline int bodyMs = 15000;
    static constexpr qint64 kMaxManifestBytes = 64 * 1024;

    // One check (public for tests).
    QCoro::Task<void> check();
    // The newest build number that the website announces, or 0.
    QCoro::Task<int> newest();

    bool dialogOpen() const { return dialogOpen_; }
    QSet<int> offered() const { return offered_; }

    // Ends the run's checker (tests only, so each test starts anew).
    static void reset();

private:
    Updates(QuelStore *store, Navigator *navigator);

    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
    QSet<int> offered_;
    bool dialogOpen_ = false;
    QTimer first_;
    QTimer repeat_;
};

} // namespace quel
