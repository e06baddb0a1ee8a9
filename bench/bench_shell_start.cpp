// The program's start as the user meets it: from starting quelmo to its first
// frame on screen, each sample a new process. The app starts signed in to the
// local service. Beside it, in the same run and measured the same way, two floors:
// - bare: a QQuickView showing one rectangle (start_floor), the least a Qt Quick
//   program does before its first frame;
// - host: quelmo with a stand-in app module that shows one rectangle, so the
//   host's own share (single instance, desktop theme, facilities) shows apart.
// The first frame is seen from outside, as a compositor sees it: the moment the
// window's _NET_WM_WINDOW_OPACITY turns opaque (every program here keeps its
// window transparent until its first frame is drawn).
// Under X: the display in DISPLAY, else an Xvfb started here; with GL (Mesa's
// llvmpipe under Xvfb) and with the software renderer.
// Cold: a fresh home with an empty cache folder, as at a first start or the first
// after an update (no QML disk cache, no Qt shader cache). Warm: the same home
// again, right after. Mesa's shader cache is the user's, shared by every GL
// program: one folder for the whole run, filled by an unmeasured start of each
// program first.
// Also: the resident memory at the first frame, and the QML files a cold start of
// the app compiled into its disk cache (none when they all come compiled).
#include "bench_base.h"

#include "facilities/file_secure_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern char **environ;

namespace {

using namespace quel;

const QString kBin = QStringLiteral(QUEL_BIN_DIR);
const QString kProbe = QStringLiteral(QUEL_BUILD_DIR "/tests/probe/libapp.so");
const QString kFloor = QStringLiteral(QUEL_BUILD_DIR "/bench/start_floor");

// A child process with its own environment; output goes to `log`.
pid_t spawn(const QString &program, const QStringList &args, const QStringList &env, const QString &log) {
    std::vector<QByteArray> keep;
    keep.push_back(program.toLocal8Bit());
    for (const QString &a : args) keep.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &k : keep) argv.push_back(k.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envKeep;
    for (const QString &e : env) envKeep.push_back(e.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &e : envKeep) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const QByteArray logPath = log.toLocal8Bit();
    posix_spawn_file_actions_addopen(&fa, 1, logPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Ends `pid`: it may end by itself within `graceMs`, else it is asked to, then made to.
void finish(pid_t pid, int graceMs) {
    QElapsedTimer t;
    t.start();
    int status = 0;
    bool term = false;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        if (!term && t.elapsed() > graceMs) {
            kill(pid, SIGTERM);
            term = true;
        }
        if (t.elapsed() > graceMs + 3000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        usleep(5000);
    }
}

// The X display: the one in DISPLAY, or an Xvfb of our own.
class Display {
public:
    Display() {
        name_ = qgetenv("DISPLAY");
        if (!name_.isEmpty()) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        const QString fd = QString::number(fds[1]);
        QStringList env;
        for (char **e = environ; *e; ++e) env << QString::fromLocal8Bit(*e);
        std::vector<QByteArray> args{"Xvfb", "-displayfd", fd.toLatin1(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
        std::vector<char *> argv;
        for (QByteArray &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&xvfb_, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) {
            xvfb_ = -1;
            return;
        }
        close(fds[1]);
        char buf[32] = {};
        pollfd p{fds[0], POLLIN, 0};
        QByteArray number;
        while (poll(&p, 1, 10000) > 0) {
            const ssize_t n = read(fds[0], buf, sizeof buf - 1);
            if (n <= 0) break;
            number.append(buf, int(n));
            if (number.contains('\n')) break;
        }
        close(fds[0]);
        if (!number.trimmed().isEmpty()) name_ = ":" + number.trimmed();
    }
    ~Display() {
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
    }
    QByteArray name() const { return name_; }

private:
    QByteArray name_;
    pid_t xvfb_ = -1;
};

// Watches the display for a new top-level window turning opaque.
class OpaqueWatch {
public:
    explicit OpaqueWatch(const QByteArray &display) {
        c_ = xcb_connect(display.constData(), &screen_);
        if (xcb_connection_has_error(c_)) return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screen_; ++i) xcb_screen_next(&it);
        root_ = it.data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        const char *name = "_NET_WM_WINDOW_OPACITY";
        xcb_intern_atom_reply_t *a = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr);
        if (a) opacity_ = a->atom;
        free(a);
        xcb_flush(c_);
        ok_ = opacity_ != XCB_ATOM_NONE;
    }
    ~OpaqueWatch() {
        if (c_) xcb_disconnect(c_);
    }
    bool ok() const { return ok_; }

    // Forgets what happened so far.
    void drain() {
        while (xcb_generic_event_t *e = xcb_poll_for_event(c_)) free(e);
    }

    // The clock's nanoseconds when a window made from now on turned opaque, or -1
    // after `timeoutMs`. `seen` runs at that moment.
    qint64 wait(const QElapsedTimer &clock, int timeoutMs, const std::function<void()> &seen) {
        const int fd = xcb_get_file_descriptor(c_);
        while (clock.elapsed() < timeoutMs) {
            while (xcb_generic_event_t *e = xcb_poll_for_event(c_)) {
                const qint64 at = clock.nsecsElapsed();
                const bool opaque = opaqueBy(e);
                free(e);
                if (opaque) {
                    seen();
                    return at;
                }
            }
            if (xcb_connection_has_error(c_)) return -1;
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 20);
        }
        return -1;
    }

private:
    bool opaqueBy(xcb_generic_event_t *e) {
        switch (e->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const auto *c = reinterpret_cast<xcb_create_notify_event_t *>(e);
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c_, c->window, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(c_);
            return false;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto *p = reinterpret_cast<xcb_property_notify_event_t *>(e);
            if (p->atom != opacity_) return false;
            if (p->state == XCB_PROPERTY_DELETE) return true;
            xcb_get_property_reply_t *r = xcb_get_property_reply(
                c_, xcb_get_property(c_, 0, p->window, opacity_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            bool opaque = false;
            if (r && xcb_get_property_value_length(r) >= 4)
                opaque = *static_cast<const uint32_t *>(xcb_get_property_value(r)) == 0xffffffffu;
            free(r);
            return opaque;
        }
        default:
            return false;
        }
    }

    xcb_connection_t *c_ = nullptr;
    int screen_ = 0;
    xcb_window_t root_ = 0;
    xcb_atom_t opacity_ = XCB_ATOM_NONE;
    bool ok_ = false;
};

double rssMb(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

int qmlCacheFiles(const QString &home) {
    int n = 0;
    QDirIterator it(home + QStringLiteral("/.cache"), {QStringLiteral("*.qmlc")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

enum class Kind { bare, host, app };
const char *kindName(Kind k) {
    return k == Kind::bare ? "bare" : k == Kind::host ? "host" : "app";
}

struct Sample {
    double ms = -1;
    double rss = -1;
};

class Bench {
public:
    bool ready() const { return ready_; }
    QString why() const { return why_; }

    Bench() : service_(true) {
        if (display_.name().isEmpty()) {
            why_ = QStringLiteral("no X display (DISPLAY unset and Xvfb did not start)");
            return;
        }
        watch_ = std::make_unique<OpaqueWatch>(display_.name());
        if (!watch_->ok()) {
            why_ = QStringLiteral("could not watch the display");
            return;
        }
        for (const QString &f : {kBin + QStringLiteral("/quelmo"), kBin + QStringLiteral("/data/libapp.so"), kProbe, kFloor})
            if (!QFile::exists(f)) {
                why_ = f + QStringLiteral(" is not built");
                return;
            }
        service_.on([this] { base_ = service_.svc()->baseUrl().toString(); });
        QFile ca(tmp_.filePath(QStringLiteral("ca.pem")));
        QByteArray pem;
        service_.on([this, &pem] { pem = service_.svc()->caPem(); });
        if (!ca.open(QIODevice::WriteOnly) || ca.write(pem) != pem.size()) {
            why_ = QStringLiteral("could not write the CA file");
            return;
        }
        ca_ = ca.fileName();
        // The host with the stand-in module, beside a copy of the program.
        hostDir_ = tmp_.filePath(QStringLiteral("host"));
        QDir().mkpath(hostDir_ + QStringLiteral("/data"));
        bool copied = QFile::copy(kBin + QStringLiteral("/quelmo"), hostDir_ + QStringLiteral("/quelmo")) &&
                      QFile::copy(kBin + QStringLiteral("/libquel_engine.so"), hostDir_ + QStringLiteral("/libquel_engine.so")) &&
                      QFile::copy(kProbe, hostDir_ + QStringLiteral("/data/libapp.so"));
        QFile probe(hostDir_ + QStringLiteral("/data/probe.qml"));
        copied = copied && probe.open(QIODevice::WriteOnly) &&
                 probe.write("import QtQuick\nRectangle { color: \"white\" }\n") > 0;
        probe.close();
        floorQml_ = probe.fileName();
        if (!copied) {
            why_ = QStringLiteral("could not copy the host");
            return;
        }
        QFile::setPermissions(hostDir_ + QStringLiteral("/quelmo"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        ready_ = true;
    }

    // A fresh home; for the app, signed in as a new account with a phone.
    QString newHome(Kind kind) {
        const QString home = tmp_.filePath(QStringLiteral("home%1").arg(++homes_));
        for (const char *d : {"/.cache", "/.config", "/.local/share", "/run"}) QDir().mkpath(home + QLatin1String(d));
        QFile::setPermissions(home + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (kind == Kind::app) {
            QString sid;
            service_.on([this, &sid] {
                const QString user = service_.svc()->addUser(QStringLiteral("start%1@demo.quelmo.test").arg(homes_),
                                                             QStringLiteral("Asha"), QStringLiteral("98765%1").arg(10000 + homes_));
                sid = service_.svc()->newSession(user);
            });
            FileSecureStore::Options o;
            o.folder = home + QStringLiteral("/.local/share/Brovenhal/Quelmo");
            o.useKeyring = false;
            FileSecureStore store(o);
            store.write(QStringLiteral("cookies"),
                        QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("qsid"), sid}}).toJson(QJsonDocument::Compact)));
        }
        return home;
    }

    Sample start(Kind kind, const QString &home, bool software) {
        QStringList env;
        for (char **e = environ; *e; ++e) {
            const QString v = QString::fromLocal8Bit(*e);
            static const char *const dropped[] = {"DISPLAY=", "HOME=", "XDG_", "QT_", "QML", "QUELMO_", "MESA_SHADER_CACHE_DIR=",
                                                 "DBUS_SESSION_BUS_ADDRESS="};
            if (std::none_of(std::begin(dropped), std::end(dropped), [&v](const char *p) { return v.startsWith(QLatin1String(p)); }))
                env << v;
        }
        env << QStringLiteral("DISPLAY=") + QString::fromLatin1(display_.name()) << QStringLiteral("QT_QPA_PLATFORM=xcb")
            << QStringLiteral("HOME=") + home << QStringLiteral("XDG_CACHE_HOME=") + home + QStringLiteral("/.cache")
            << QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/.config")
            << QStringLiteral("XDG_DATA_HOME=") + home + QStringLiteral("/.local/share")
            << QStringLiteral("XDG_RUNTIME_DIR=") + home + QStringLiteral("/run")
            << QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent")
            << QStringLiteral("QUELMO_BASE_URL=") + base_ << QStringLiteral("QUELMO_SITE_URL=") + base_
            << QStringLiteral("QUELMO_CA_FILE=") + ca_
            << QStringLiteral("MESA_SHADER_CACHE_DIR=") + tmp_.filePath(QStringLiteral("mesa"));
        if (software) env << QStringLiteral("QT_QUICK_BACKEND=software");
        const QString program = kind == Kind::bare ? kFloor
                                : kind == Kind::host ? hostDir_ + QStringLiteral("/quelmo")
                                                     : kBin + QStringLiteral("/quelmo");
        const QStringList args = kind == Kind::bare ? QStringList{floorQml_} : QStringList{};
        watch_->drain();
        QElapsedTimer clock;
        clock.start();
        const pid_t pid = spawn(program, args, env, home + QStringLiteral("/output.log"));
        if (pid <= 0) return {};
        Sample s;
        const qint64 at = watch_->wait(clock, 30000, [&s, pid] { s.rss = rssMb(pid); });
        if (at >= 0) s.ms = at / 1e6;
        finish(pid, kind == Kind::app ? 300 : 2000);
        if (at < 0) {
            QFile log(home + QStringLiteral("/output.log"));
            log.open(QIODevice::ReadOnly);
            std::fprintf(stderr, "%s: no first frame within 30 s; its output:\n%s\n", kindName(kind), log.readAll().right(2000).constData());
        }
        return s;
    }

private:
    QTemporaryDir tmp_;
    Display display_;
    bench::ServiceThread service_;
    std::unique_ptr<OpaqueWatch> watch_;
    QString base_, ca_, hostDir_, floorQml_, why_;
    int homes_ = 0;
    bool ready_ = false;
};

Bench *g_bench = nullptr;

double median(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
double lowest(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    return v.empty() ? -1 : *std::min_element(v.begin(), v.end());
}
double highest(const std::vector<double> &v) {
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}

// One benchmark per renderer; each iteration starts each program cold and then
// warm, the programs in turn, so that a change of load on a shared machine falls
// on all of them alike.
void start(benchmark::State &state, bool software) {
    Bench &b = *g_bench;
    if (!b.ready()) return state.SkipWithError(b.why().toUtf8().constData());
    std::map<std::string, std::vector<double>> ms, rss;
    std::vector<double> compiled;
    for (Kind kind : {Kind::bare, Kind::host, Kind::app}) b.start(kind, b.newHome(kind), software);
    for (auto _ : state) {
        for (Kind kind : {Kind::bare, Kind::host, Kind::app}) {
            const QString home = b.newHome(kind);
            for (const char *temp : {"cold", "warm"}) {
                const Sample s = b.start(kind, home, software);
                const std::string key = std::string(kindName(kind)) + "_" + temp;
                ms[key].push_back(s.ms);
                rss[key].push_back(s.rss);
                if (kind == Kind::app && std::strcmp(temp, "cold") == 0) compiled.push_back(qmlCacheFiles(home));
                if (kind == Kind::app && std::strcmp(temp, "cold") == 0 && s.ms >= 0) state.SetIterationTime(s.ms / 1000);
            }
        }
    }
    for (const auto &[key, v] : ms) {
        state.counters[key + "_ms"] = median(v);
        state.counters[key + "_min_ms"] = lowest(v);
        state.counters[key + "_max_ms"] = highest(v);
        state.counters[key + "_rss_mb"] = median(rss[key]);
    }
    state.counters["qml_compiled_at_start"] = highest(compiled);
}

void glStart(benchmark::State &state) { start(state, false); }
void softwareStart(benchmark::State &state) { start(state, true); }

} // namespace

BENCHMARK(glStart)->Iterations(7)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(softwareStart)->Iterations(7)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Bench b;
    g_bench = &b;
    bench::Collector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    for (const char *r : {"glStart", "softwareStart"}) {
        const std::string p = std::string(r) + ".";
        if (c((p + "app_cold_ms").c_str()) < 0) continue;
        std::printf("\nstart to first frame, %s (median of 7 [min-max], ms; RSS MB)\n",
                    std::strcmp(r, "glStart") == 0 ? "GL (llvmpipe)" : "software renderer");
        std::printf("%-8s %28s %28s\n", "", "cold", "warm");
        for (const char *k : {"bare", "host", "app"}) {
            auto f = [&](const char *temp, const char *what) { return c((p + k + "_" + temp + what).c_str()); };
            std::printf("%-8s %8.1f [%5.0f-%5.0f] %5.0f MB %8.1f [%5.0f-%5.0f] %5.0f MB%s\n", k, f("cold", "_ms"),
                        f("cold", "_min_ms"), f("cold", "_max_ms"), f("cold", "_rss_mb"), f("warm", "_ms"),
                        f("warm", "_min_ms"), f("warm", "_max_ms"), f("warm", "_rss_mb"),
                        std::strcmp(k, "app") == 0 && std::strcmp(r, "glStart") == 0 ? "   (goal: under 150)" : "");
        }
        std::printf("QML files compiled at a cold start of the app: %.0f\n", c((p + "qml_compiled_at_start").c_str()));
    }
    g_bench = nullptr;
    return 0;
}
