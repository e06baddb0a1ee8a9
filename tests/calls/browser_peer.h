/*
 * Connects the call logic's peer interface to a page in a browser process: each peer method
 * becomes a JavaScript expression, sent as a numbered command down one pipe, and the coroutine
 * that sent it sleeps until the reply with that number comes up the other. What the page reports
 * by itself travels back through onReport to BrowserMedia, which finds the peer by its id and lets
 * it emit the matching signal. Replies and reports are delivered by queued calls, so a running Qt
 * event loop is needed throughout. Browser::start() has to succeed before peers are made, and the
 * Browser must outlive the BrowserMedia and the peers, which hold plain pointers to it.
 */
#pragma once
// Headless Chromium as a second WebRTC stack for the call tests. The browser runs
// with its fake camera and microphone and loads a small page of ours
// (tests/data/browser_peer.html) from a server on 127.0.0.1; the test drives the
// page over the DevTools protocol on a pipe of its own (no port another program
// could reach). BrowserMedia hands the call logic peers that are the browser's own
// RTCPeerConnections, so the whole call road runs unchanged on that side.
#include "facilities/call_media.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <coroutine>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

namespace quel::calltest {

// Serves one page at "/" on 127.0.0.1; everything else is 404.
class PageServer {
public:
    explicit PageServer(QByteArray page) : page_(std::move(page)) {
        // Port 0 lets the system choose a free port, so test programs can run side by side; url()
        // reads the chosen one back.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied.
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()); }

private:
    void serve(QTcpSocket *s) {
        // A request may arrive in pieces. What has come so far is kept as a property on the socket
        // itself, so each connection has its own, and nothing is answered before the blank line
        // that ends the headers.
        QByteArray head = s->property("head").toByteArray() + s->readAll();
        s->setProperty("head", head);
        if (!head.contains("\r\n\r\n")) return;
        // The space after the slash matters: "GET /favicon.ico" begins with "GET /" too, but gets
        // the 404.
        const bool page = head.startsWith("GET / ");
        const QByteArray body = page ? page_ : QByteArray("not here");
        s->write((page ? "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                       : "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n") +
                 QByteArray("Cache-Control: no-store\r\nConnection: close\r\nContent-Length: ") +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // This closes only after the pending bytes are written; the disconnected signal then
        // deletes the socket.
        s->disconnectFromHost();
    }

    QByteArray page_;
    QTcpServer server_;
};

// A step of the browser that failed (a JavaScript exception, a protocol error, no answer).
struct BrowserFailed : std::exception {
    // The text is owned here because what() hands out a pointer into it.
    QByteArray why;
    explicit BrowserFailed(QByteArray w) : why(std::move(w)) {}
    const char *what() const noexcept override { return why.constData(); }
};

// One headless Chromium with one page, driven over --remote-debugging-pipe.
class Browser {
public:
    // The browser's own program; empty when it is not installed.
    static QString program() {
        // The fixed paths go first; the search path is asked only when neither holds an
        // executable, and gives an empty string when it finds nothing.
        for (const QString &p : {QStringLiteral("/usr/lib/chromium/chromium"), QStringLiteral("/usr/lib/chromium-browser/chromium-browser")})
            if (QFileInfo(p).isExecutable()) return p;
        return QStandardPaths::findExecutable(QStringLiteral("chromium"));
    }

    // What the page reports (candidates, tracks, connection states).
    std::function<void(const QJsonObject &)> onReport;
    // Replies and page loads longer than this count as failures.
    int stepMs = 20000;

    ~Browser() { stop(); }

    // Starts the browser on a fresh profile and opens the page; false with a reason
    // when either fails.
    bool start(const QString &pageUrl, QString *why) {
        const QString exe = program();
        if (exe.isEmpty()) return fail(why, "chromium is not installed");
        if (!profile_.isValid()) return fail(why, "no temporary folder for the profile");
        int in[2], out[2];
        // Close-on-exec keeps these four descriptors out of other programs this process starts.
        // The browser gets its two ends through the copies made in the child below.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return fail(why, "no pipe");
        const int childIn = in[0], childOut = out[1];
        toBrowser_ = in[1];
        fromBrowser_ = out[0];
        // readBrowser() reads until nothing is left. On a blocking descriptor its last read would
        // hang the whole event loop.
        fcntl(fromBrowser_, F_SETFL, fcntl(fromBrowser_, F_GETFL) | O_NONBLOCK);
        const QStringList args{
            QStringLiteral("--headless"),
            QStringLiteral("--no-sandbox"),
            QStringLiteral("--disable-gpu"),
            QStringLiteral("--disable-quic"),
            QStringLiteral("--no-first-run"),
            QStringLiteral("--disable-background-networking"),
            QStringLiteral("--disable-component-update"),
            QStringLiteral("--disable-sync"),
            QStringLiteral("--disable-extensions"),
            QStringLiteral("--no-default-browser-check"),
            QStringLiteral("--user-data-dir=") + profile_.path(),
            QStringLiteral("--remote-debugging-pipe"),
            QStringLiteral("--use-fake-device-for-media-stream"),
            QStringLiteral("--use-fake-ui-for-media-stream"),
            QStringLiteral("--autoplay-policy=no-user-gesture-required"),
            // Everything stays on this machine: names resolve to nothing, host
            // candidates are plain loopback addresses (no mDNS announcements).
            QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"),
            QStringLiteral("--allow-loopback-in-peer-connection"),
            QStringLiteral("--disable-features=WebRtcHideLocalIpsWithMdns"),
            QStringLiteral("about:blank")};
        process_.setProgram(exe);
        process_.setArguments(args);
        process_.setStandardOutputFile(QProcess::nullDevice());
        // QUELMO_BROWSER_LOG=<file> keeps the browser's own log of its WebRTC
        // transports there, for looking into a failure.
        const QString log = qEnvironmentVariable("QUELMO_BROWSER_LOG");
        process_.setStandardErrorFile(log.isEmpty() ? profile_.filePath(QStringLiteral("stderr.txt")) : log);
        if (!log.isEmpty())
            process_.setArguments(QStringList{QStringLiteral("--enable-logging=stderr"),
                                              QStringLiteral("--vmodule=*dtls*=2,*jsep_transport*=2,*p2p_transport_channel*=1")} +
                                  args);
        // Runs in the child between fork and exec. Both ends are first copied to numbers from 10
        // up, since they may themselves be 3 or 4: with childIn 5 and childOut 3, a direct dup2(5,
        // 3) would close the reply end before it was moved. The copies made by dup2 have no
        // close-on-exec flag, so they survive into the browser.
        process_.setChildProcessModifier([childIn, childOut] {
            // The protocol's pipe is fds 3 (commands in) and 4 (replies out).
            const int a = fcntl(childIn, F_DUPFD, 10), b = fcntl(childOut, F_DUPFD, 10);
            if (a < 0 || b < 0 || dup2(a, 3) < 0 || dup2(b, 4) < 0) _exit(127);
        });
        // The child has its own copies after the fork, so this process drops both of the child's
        // ends right away. If it kept the writing end of the reply pipe, reading would never
        // report the end when the browser exits.
        process_.start();
        ::close(childIn);
        ::close(childOut);
        if (!process_.waitForStarted(10000)) return fail(why, "chromium did not start");
        notifier_ = std::make_unique<QSocketNotifier>(fromBrowser_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readBrowser(); });
        try {
            // waitFor() runs a nested event loop, in which the notifier and the queued replies do
            // their work; the notifier must therefore exist already.
            QCoro::waitFor(open(pageUrl));
        } catch (const std::exception &e) {
            return fail(why, QByteArray("the page did not open: ") + e.what() + "\n" + errors());
        }
        return true;
    }

    // May be called again: a process that is not running is skipped, and closed descriptors are
    // marked with -1.
    void stop() {
        if (process_.state() != QProcess::NotRunning) {
            // No waiter is registered for this number, so finish() would ignore a reply to it.
            write(QJsonObject{{QStringLiteral("id"), ++nextId_}, {QStringLiteral("method"), QStringLiteral("Browser.close")}});
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
        // The notifier goes before the descriptor it watches is closed. The reply timers that use
        // it as their context go with it, so it falls to failAll() to release the coroutines still
        // waiting.
        notifier_.reset();
        for (int *fd : {&toBrowser_, &fromBrowser_})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        failAll("the browser stopped");
    }

    // The last lines the browser wrote on stderr.
    QByteArray errors() const {
        // With QUELMO_BROWSER_LOG set, stderr goes to that file instead, so this one does not
        // exist and the result is empty.
        QFile f(profile_.filePath(QStringLiteral("stderr.txt")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QByteArray all = f.readAll();
        return all.right(3000);
    }

    // Runs one expression in the page; a promise is awaited. Throws BrowserFailed.
    QCoro::Task<QJsonValue> evaluate(QString expression) {
        QJsonObject params;
        params.insert(QStringLiteral("expression"), expression);
        params.insert(QStringLiteral("awaitPromise"), true);
        // The value itself comes back as JSON, not a handle to an object inside the page.
        params.insert(QStringLiteral("returnByValue"), true);
        const QJsonObject r = co_await send(QStringLiteral("Runtime.evaluate"), params, true);
        const QJsonObject res = r.value(QStringLiteral("result")).toObject();
        // An exception in the page arrives as a successful protocol reply, so send() does not
        // catch it and it has to be looked for here.
        if (res.contains(QStringLiteral("exceptionDetails"))) {
            const QJsonObject ex = res.value(QStringLiteral("exceptionDetails")).toObject();
            // A thrown Error has a description; for other thrown values this can be empty, and
            // then the general text is used.
            const QString text = ex.value(QStringLiteral("exception")).toObject().value(QStringLiteral("description")).toString();
            throw BrowserFailed((expression.left(60) + QStringLiteral(": ") +
                                 (text.isEmpty() ? ex.value(QStringLiteral("text")).toString() : text)).toUtf8());
        }
        co_return res.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
    }

    // The same without waiting: steps whose failure the call logic ignores.
    void post(const QString &expression) {
        // The browser and the expression are parameters, not captures: the lambda object is gone
        // at the end of this statement, while parameters live in the coroutine's own frame. The
        // task starts at once and runs up to its first wait, so the command is already written
        // when post() returns, and a series of calls reaches the browser in order.
        [](Browser *b, QString e) -> QCoro::Task<void> {
            try {
                co_await b->evaluate(e);
            } catch (const std::exception &) {
            }
        }(this, expression);
    }

    // A value as a JavaScript literal.
    static QString js(const QJsonValue &v) {
        // The value is wrapped in an array to make a valid document, and the two brackets are cut
        // off again: ["x"] is 5 bytes, and the 3 from position 1 are "x" with its quotes. Line
        // breaks and quotes inside a string come out escaped, so even a whole session description
        // fits into an expression.
        const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(a.mid(1, a.size() - 2));
    }

private:
    // One command on its way. It is shared between pending_, the sleeping coroutine and the queued
    // wake-up, and done goes from false to true once.
    struct Reply {
        std::coroutine_handle<> waiter;
        bool done = false;
        QJsonObject message;
    };
    struct ReplyAwait {
        std::shared_ptr<Reply> r;
        // When the write failed, the reply is done before anyone waits; the coroutine then goes
        // straight on, and the queued wake-up finds no waiter.
        bool await_ready() const noexcept { return r->done; }
        void await_suspend(std::coroutine_handle<> h) noexcept { r->waiter = h; }
        QJsonObject await_resume() const { return r->message; }
    };

    // Returns false so that callers can report and leave in one statement; why may be null.
    static bool fail(QString *why, const QByteArray &text) {
        if (why) *why = QString::fromUtf8(text);
        return false;
    }

    QCoro::Task<void> open(QString url) {
        // (Parameters go into locals first: GCC 12 miscompiles braced lists in co_await.)
        QJsonObject target;
        target.insert(QStringLiteral("url"), QStringLiteral("about:blank"));
        // The first two commands address the browser as a whole, because the session that page
        // commands name comes only from attaching.
        const QJsonObject t = co_await send(QStringLiteral("Target.createTarget"), target, false);
        QJsonObject attach;
        attach.insert(QStringLiteral("targetId"), t.value(QStringLiteral("result")).toObject().value(QStringLiteral("targetId")));
        // In flat mode the page's messages share this pipe and are told apart by a sessionId
        // field.
        attach.insert(QStringLiteral("flatten"), true);
        const QJsonObject a = co_await send(QStringLiteral("Target.attachToTarget"), attach, false);
        session_ = a.value(QStringLiteral("result")).toObject().value(QStringLiteral("sessionId")).toString();
        if (session_.isEmpty()) throw BrowserFailed("no page session");
        const QJsonObject none;
        co_await send(QStringLiteral("Runtime.enable"), none, true);
        QJsonObject binding;
        binding.insert(QStringLiteral("name"), QStringLiteral("quelmoReport"));
        // The binding is in place before the page is loaded, so the page's scripts can report from
        // their first line.
        co_await send(QStringLiteral("Runtime.addBinding"), binding, true);
        QJsonObject navigate;
        navigate.insert(QStringLiteral("url"), url);
        co_await send(QStringLiteral("Page.navigate"), navigate, true);
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // The blank page can be complete as well. Asking for make() too tells the wanted page,
            // with its script run, from the blank one.
            const QString probe = QStringLiteral("document.readyState === 'complete' && typeof make === 'function'");
            const QJsonValue ready = co_await evaluate(probe);
            if (ready.toBool()) break;
            if (clock.elapsed() > stepMs) throw BrowserFailed("the page did not load");
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        }
    }

    QCoro::Task<QJsonObject> send(QString method, QJsonObject params, bool page) {
        const int id = ++nextId_;
        auto reply = std::make_shared<Reply>();
        // Registered before the command is written, so finish() can find it even when the write
        // itself fails.
        pending_.insert(id, reply);
        QJsonObject m{{QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
        if (page) m.insert(QStringLiteral("sessionId"), session_);
        if (!write(m)) finish(id, error("the browser's pipe is closed"));
        // The timer holds the reply weakly: an answered command does not stay in memory for the
        // rest of stepMs, and a late timer finds nothing to do.
        std::weak_ptr<Reply> weak = reply;
        QTimer::singleShot(stepMs, notifierContext(), [this, id, weak] {
            if (auto r = weak.lock(); r && !r->done) finish(id, error("no reply in time"));
        });
        const QJsonObject got = co_await ReplyAwait{reply};
        if (got.contains(QStringLiteral("error")))
            throw BrowserFailed((method + QStringLiteral(": ") +
                                 got.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString()).toUtf8());
        co_return got;
    }

    // The timer's lambda uses this object, so it is tied to the notifier, which stop() destroys.
    // The application stands in when there is no notifier.
    QObject *notifierContext() { return notifier_ ? static_cast<QObject *>(notifier_.get()) : QCoreApplication::instance(); }

    static QJsonObject error(const char *text) {
        return QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), QString::fromUtf8(text)}}}};
    }

    bool write(const QJsonObject &m) {
        if (toBrowser_ < 0) return false;
        // Each message on the pipe ends with a zero byte, in both directions.
        const QByteArray bytes = QJsonDocument(m).toJson(QJsonDocument::Compact) + '\0';
        qsizetype done = 0;
        // A pipe may take only part of a long message, so the rest is sent from where it stopped;
        // a call broken off by a signal is repeated.
        while (done < bytes.size()) {
            const ssize_t n = ::write(toBrowser_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += n;
        }
        return true;
    }

    // A reply goes to its waiter on the next turn of the event loop, never from
    // inside the reading loop.
    void finish(int id, const QJsonObject &message) {
        // Taking the entry out makes the first outcome final: a reply after the timeout, or one
        // that nobody registered, finds nothing and is dropped.
        const auto r = pending_.take(id);
        if (!r || r->done) return;
        r->done = true;
        r->message = message;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [r] {
            // The handle is cleared before it is resumed, so a coroutine cannot be woken twice
            // through the same reply.
            if (auto h = std::exchange(r->waiter, {})) h.resume();
        }, Qt::QueuedConnection);
    }

    void failAll(const char *why) {
        // keys() is a copy, which is needed because finish() removes entries from the hash during
        // the loop.
        for (int id : pending_.keys()) finish(id, error(why));
    }

    void readBrowser() {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fromBrowser_, chunk, sizeof chunk);
            if (n > 0) {
                buffer_.append(chunk, n);
                continue;
            }
            if (n == 0) {
                // A pipe at its end stays readable for good, so the notifier would fire without
                // pause if it were left on.
                notifier_->setEnabled(false);
                failAll("the browser closed its pipe");
            }
            break;
        }
        qsizetype end;
        // One read can hold several messages and a part of the next. Whole ones are cut off at
        // their zero byte, and an unfinished tail stays in buffer_ until more arrives.
        while ((end = buffer_.indexOf('\0')) >= 0) {
            const QJsonObject m = QJsonDocument::fromJson(buffer_.left(end)).object();
            buffer_.remove(0, end + 1);
            // Only replies carry an id; whatever comes without one is an event.
            if (m.contains(QStringLiteral("id"))) {
                finish(m.value(QStringLiteral("id")).toInt(), m);
                continue;
            }
            const QString method = m.value(QStringLiteral("method")).toString();
            const QJsonObject params = m.value(QStringLiteral("params")).toObject();
            if (method == QLatin1String("Runtime.bindingCalled") && onReport) {
                const QJsonObject report = QJsonDocument::fromJson(params.value(QStringLiteral("payload")).toString().toUtf8()).object();
                // The handler is queued like the replies are, so it never runs inside this loop
                // and may itself send commands. Reports keep their order.
                QMetaObject::invokeMethod(QCoreApplication::instance(), [f = onReport, report] { f(report); }, Qt::QueuedConnection);
            } else if (method == QLatin1String("Runtime.exceptionThrown")) {
                qWarning("browser page: %s", qPrintable(QJsonDocument(params).toJson(QJsonDocument::Compact).left(800)));
            }
        }
    }

    // Declared before the process, so it is destroyed after it: the folder is removed only when
    // stop() has ended the browser that writes there.
    QTemporaryDir profile_;
    QProcess process_;
    int toBrowser_ = -1, fromBrowser_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray buffer_;
    QHash<int, std::shared_ptr<Reply>> pending_;
    int nextId_ = 0;
    QString session_;
};

// One RTCPeerConnection of the page behind the call logic's peer interface.
class BrowserPeer final : public CallPeer {
public:
    BrowserPeer(Browser *browser, int id, const CallConfig &config) : browser_(browser), id_(id), config_(config) {
        // Not waited for, but written at once, so the page is told to make the connection before
        // any later step of this peer names its id.
        browser_->post(QStringLiteral("make(%1, %2)").arg(id_).arg(Browser::js(config.peer)));
    }
    ~BrowserPeer() override { close(); }

    int id() const { return id_; }

    QCoro::Task<void> capture(bool video) override {
        // The peer can be deleted while the page is still opening its devices. The guard is
        // checked after the wait, before any member is touched again.
        QPointer<BrowserPeer> self(this);
        QJsonValue kinds;
        const QString e = QStringLiteral("capture(%1, %2, %3)")
                              .arg(id_)
                              .arg(Browser::js(config_.audio), video ? Browser::js(config_.video) : QStringLiteral("false"));
        try {
            kinds = co_await browser_->evaluate(e);
        } catch (const BrowserFailed &e) {
            qWarning("browser capture: %s", e.what());
            throw CaptureFailed();
        }
        if (!self || closed_) co_return;
        kinds_.clear();
        for (const QJsonValue &k : kinds.toArray()) kinds_ << k.toString();
    }
    QStringList senderKinds() const override { return kinds_; }
    void limitSender(int index, const SenderLimit &l) override {
        browser_->post(QStringLiteral("limitSender(%1, %2, %3, %4, %5, %6)")
                           .arg(id_)
                           .arg(index)
                           .arg(l.maxBitrate)
                           .arg(l.maxFramerate)
                           .arg(l.highPriority ? "true" : "false", l.balanced ? "true" : "false"));
    }
    QCoro::Task<QString> offer(bool receiveVideo, bool iceRestart) override {
        QJsonObject options;
        options.insert(QStringLiteral("offerToReceiveAudio"), true);
        options.insert(QStringLiteral("offerToReceiveVideo"), receiveVideo);
        options.insert(QStringLiteral("iceRestart"), iceRestart);
        const QString e = QStringLiteral("offer(%1, %2)").arg(id_).arg(Browser::js(options));
        const QJsonValue v = co_await step(e);
        co_return v.toString();
    }
    QCoro::Task<QString> answer() override {
        const QString e = QStringLiteral("answer(%1)").arg(id_);
        const QJsonValue v = co_await step(e);
        co_return v.toString();
    }
    QCoro::Task<void> setLocal(QString type, QString sdp) override {
        const QString e = QStringLiteral("setLocal(%1, %2, %3)").arg(id_).arg(Browser::js(type), Browser::js(sdp));
        co_await step(e);
    }
    QCoro::Task<void> setRemote(QString type, QString sdp) override {
        const QString e = QStringLiteral("setRemote(%1, %2, %3)").arg(id_).arg(Browser::js(type), Browser::js(sdp));
        co_await step(e);
        // Noted only after the browser has taken the description; a refused one has thrown before
        // this.
        remoteSdps << sdp;
    }
    void addCandidate(const CallCandidate &c) override {
        // A closed peer is reported to the caller, whereas a candidate the browser refuses goes
        // unnoticed, as post() swallows the failure.
        if (closed_) throw MediaFailed("closed");
        browser_->post(QStringLiteral("addCandidate(%1, %2, %3, %4)")
                           .arg(id_)
                           .arg(Browser::js(c.candidate),
                                c.mid ? Browser::js(*c.mid) : QStringLiteral("null"),
                                c.mline ? QString::number(*c.mline) : QStringLiteral("null")));
    }
    QCoro::Task<CallStats> stats() override {
        const QString e = QStringLiteral("stats(%1)").arg(id_);
        const QJsonValue v = co_await step(e);
        const QJsonObject s = v.toObject();
        CallStats out;
        // A figure that is not yet a number in the page's answer is left as CallStats sets it, not
        // turned into zero.
        if (s.value(QStringLiteral("rtt")).isDouble()) out.rtt = s.value(QStringLiteral("rtt")).toDouble();
        if (s.value(QStringLiteral("outBitrate")).isDouble()) out.outBitrate = s.value(QStringLiteral("outBitrate")).toDouble();
        co_return out;
    }
    void setAudioEnabled(bool on) override { browser_->post(QStringLiteral("enable(%1, 'audio', %2)").arg(id_).arg(on ? "true" : "false")); }
    void setVideoEnabled(bool on) override { browser_->post(QStringLiteral("enable(%1, 'video', %2)").arg(id_).arg(on ? "true" : "false")); }
    // Depends on what capture() brought back, so it is false until a capture with video has
    // finished.
    bool hasVideoTrack() const override { return kinds_.contains(QStringLiteral("video")); }
    QCoro::Task<bool> switchCamera() override { co_return false; }
    void close() override {
        if (closed_) return;
        // Set before the command goes out. From here on step() refuses, reports are dropped, and
        // the destructor's own close() does nothing more.
        closed_ = true;
        browser_->post(QStringLiteral("close(%1)").arg(id_));
    }

    // What the browser's own statistics say of this connection.
    QJsonObject browserStats() {
        // Waits in a nested event loop, for tests that are not coroutines. It goes to the browser
        // directly and not through step(), so it asks even after close(); a failure gives an empty
        // object.
        try {
            return QCoro::waitFor(browser_->evaluate(QStringLiteral("stats(%1)").arg(id_))).toObject();
        } catch (const std::exception &e) {
            qWarning("browser stats: %s", e.what());
            return {};
        }
    }

    void reported(const QJsonObject &r) {
        // QUELMO_BROWSER_TRACE=1 prints what the page reports and the descriptions.
        if (qEnvironmentVariableIsSet("QUELMO_BROWSER_TRACE"))
            qInfo("browser reports %s", QJsonDocument(r).toJson(QJsonDocument::Compact).constData());
        // Reports are queued, so some can still arrive after the peer was closed.
        if (closed_) return;
        const QString kind = r.value(QStringLiteral("kind")).toString();
        if (kind == QLatin1String("candidate")) {
            const QString text = r.value(QStringLiteral("candidate")).toString();
            // Only loopback candidates leave the browser: the engine listens on 127.0.0.1.
            if (!text.contains(QStringLiteral(" 127.0.0.1 "))) return;
            CallCandidate c{text, std::nullopt, std::nullopt};
            if (r.value(QStringLiteral("mid")).isString()) c.mid = r.value(QStringLiteral("mid")).toString();
            if (r.value(QStringLiteral("mline")).isDouble()) c.mline = r.value(QStringLiteral("mline")).toInt();
            emit localCandidate(c);
        } else if (kind == QLatin1String("track")) {
            emit remoteTrack(r.value(QStringLiteral("track")).toString());
        } else if (kind == QLatin1String("state")) {
            static const QHash<QString, CallLink> links{{QStringLiteral("new"), CallLink::New},
                                                        {QStringLiteral("connecting"), CallLink::Connecting},
                                                        {QStringLiteral("connected"), CallLink::Connected},
                                                        {QStringLiteral("disconnected"), CallLink::Disconnected},
                                                        {QStringLiteral("failed"), CallLink::Failed},
                                                        {QStringLiteral("closed"), CallLink::Closed}};
            // A state name that is not in the table counts as New.
            emit linkState(links.value(r.value(QStringLiteral("state")).toString(), CallLink::New));
        }
    }

    // Every remote description this connection took, in order.
    QStringList remoteSdps;

private:
    // The common road of the steps whose failure matters: it refuses a closed peer and turns the
    // browser's error into the MediaFailed that the call logic's side uses. The expression is
    // taken by value, because the coroutine needs it after the caller's temporary may be gone.
    QCoro::Task<QJsonValue> step(QString expression) {
        if (closed_) throw MediaFailed("closed");
        try {
            const QJsonValue v = co_await browser_->evaluate(expression);
            co_return v;
        } catch (const BrowserFailed &e) {
            qWarning("browser: %s", e.what());
            throw MediaFailed(e.why);
        }
    }

    // Not owned. It is used even in the destructor, which sends the closing command.
    Browser *browser_;
    int id_;
    CallConfig config_;
    QStringList kinds_;
    bool closed_ = false;
};

// The browser as one device's media stack.
class BrowserMedia final : public CallMedia {
public:
    explicit BrowserMedia(Browser *browser) : browser_(browser) {
        // The browser has a single report handler, so one BrowserMedia at a time can serve it.
        browser_->onReport = [this](const QJsonObject &r) {
            // An unknown id and a peer already deleted both give null here, and the report is
            // dropped.
            if (BrowserPeer *p = peers_.value(r.value(QStringLiteral("id")).toInt())) p->reported(r);
        };
    }
    // The handler refers to this object and must not stay behind in the browser.
    ~BrowserMedia() override { browser_->onReport = nullptr; }
    void start() override {}
    std::unique_ptr<CallPeer> peer(const CallConfig &config) override {
        // Ids start at 1 and are not used again by this object, so a late report for a deleted
        // peer cannot reach a newer one.
        auto p = std::make_unique<BrowserPeer>(browser_, ++next_, config);
        peers_.insert(next_, p.get());
        return p;
    }

private:
    Browser *browser_;
    // The caller owns the peers. Entries are not removed; each turns null by itself when its peer
    // is deleted.
    QHash<int, QPointer<BrowserPeer>> peers_;
    int next_ = 0;
};

} // namespace quel::calltest
