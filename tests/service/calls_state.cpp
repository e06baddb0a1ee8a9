/*
 * Keeps one-to-one calls between the two members of a chat and answers the requests that take them
 * from ringing through talking to ended. answer() finds the call, checks that the user is a party
 * to it, changes its state and pushes events through notify. A ringing call is bounded by its own
 * one-shot timer, which leads to miss(); a talking one by the shared sweep_ timer, which runs
 * expire(). Calls that were ringing or talking end through finish(), and ended calls stay in
 * calls_ so they can still be read. membersOf has to be set first, because without it no call can
 * be created.
 */
#include "service/calls_state.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUrl>

namespace quel::service {
namespace {

ExtraAnswer json(int status, const QJsonObject &o) {
    return ExtraAnswer{status, QJsonDocument(o).toJson(QJsonDocument::Compact)};
}

ExtraAnswer error(int status, const QString &text) {
    return json(status, QJsonObject{{QStringLiteral("error"), text}});
}

const QString kPrefix = QStringLiteral("/api/quel/calls");

} // namespace

CallsState::CallsState(QObject *parent) : QObject(parent) {
    // A default clock that can be replaced; the times compared in expire() all come from it.
    now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // The sweep is only set up here. It starts when a call is answered and stops itself once
    // nobody is talking.
    sweep_.setInterval(1000);
    connect(&sweep_, &QTimer::timeout, this, &CallsState::expire);
}

// The slash is part of the test, so a longer name that merely begins with the prefix is not
// claimed.
bool CallsState::owns(const QString &path) {
    return path == kPrefix || path.startsWith(kPrefix + QLatin1Char('/'));
}

// The pointer leads into calls_, so it should not be kept across the creation of another call,
// which may move the entries.
const CallsState::Call *CallsState::call(const QString &id) const {
    auto it = calls_.constFind(id);
    return it == calls_.constEnd() ? nullptr : &*it;
}

void CallsState::expire() {
    const qint64 t = now();
    bool talking = false;
    for (Call &c : calls_) {
        if (c.state != QLatin1String("talking")) continue;
        // The side that has been silent longer decides. With aliveForMs at 60000, a caller last
        // seen at 100000 and a callee at 130000, the call survives at 160000 and ends at 160001.
        if (t - std::min(c.callerSeen, c.calleeSeen) > aliveForMs) finish(c, QString());
        else talking = true;
    }
    if (!talking) sweep_.stop();
}

// Expires silent calls first, so a call whose device died does not keep its user busy. Ringing
// calls do not count, only talking ones.
bool CallsState::busy(const QString &user) {
    expire();
    for (const Call &c : calls_)
        if (c.state == QLatin1String("talking") && (c.from == user || c.to == user)) return true;
    return false;
}

void CallsState::finish(Call &c, const QString &reason) {
    // The first ending wins: a later one neither changes the reason nor sends the event again.
    if (c.state == QLatin1String("ended")) return;
    c.state = QStringLiteral("ended");
    c.reason = reason;
    if (c.missTimer) {
        // miss() arrives here from this very timer's timeout, so the timer must not be destroyed
        // on the spot; deleteLater() waits until the signal has returned.
        c.missTimer->deleteLater();
        c.missTimer = nullptr;
    }
    QJsonObject e{{QStringLiteral("id"), c.id}, {QStringLiteral("state"), QStringLiteral("ended")}};
    if (!reason.isEmpty()) e.insert(QStringLiteral("reason"), reason);
    if (notify) {
        notify(c.from, QStringLiteral("call"), e);
        notify(c.to, QStringLiteral("call"), e);
    }
}

void CallsState::miss(const QString &id) {
    auto it = calls_.find(id);
    // The state is checked again because the call may have been answered or ended in the meantime.
    if (it != calls_.end() && it->state == QLatin1String("ringing")) finish(*it, QStringLiteral("missed"));
}

ExtraAnswer CallsState::answer(const ExtraCall &r) {
    // A body that is not a JSON object becomes an empty one, so the field checks below refuse it
    // where a field is required.
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    // Has to come before the lookup by id, which would take "ice" for the id of a call.
    if (r.path == kPrefix + QLatin1String("/ice") && r.method == "GET")
        return json(200, QJsonObject{{QStringLiteral("iceServers"), iceServers}});

    if (r.path == kPrefix && r.method == "POST") {
        const QString chat = body.value(QLatin1String("chat")).toString();
        const QStringList members = membersOf ? membersOf(chat) : QStringList();
        // Someone outside the chat gets the same answer as for an unknown chat.
        if (!members.contains(r.userId)) return error(404, QStringLiteral("That chat is not there."));
        QString to;
        for (const QString &m : members)
            if (m != r.userId) to = m;
        if (members.size() != 2 || to.isEmpty()) return error(400, QStringLiteral("Calls are one to one."));
        if (!body.value(QLatin1String("offer")).isObject()) return error(400, QStringLiteral("No offer."));
        Call c;
        c.id = QStringLiteral("call%1").arg(next_++);
        c.chat = chat;
        c.from = r.userId;
        c.to = to;
        c.video = body.value(QLatin1String("video")).toBool();
        c.offer = body.value(QLatin1String("offer")).toObject();
        c.at = now();
        const QString id = c.id;
        // Busy calls are listed too, so ids() holds each call created, in order.
        order_.append(id);
        // A busy call is stored as already ended: it has no miss timer, and the person called is
        // told nothing. The caller still gets 200 with an id and learns the outcome from the later
        // event.
        if (busy(to) || busy(r.userId)) {
            c.state = QStringLiteral("ended");
            c.reason = QStringLiteral("busy");
            calls_.insert(id, c);
            // The caller hears of it on its live line, after it has read the id.
            QTimer::singleShot(250, this, [this, id, from = r.userId] {
                if (notify)
                    notify(from, QStringLiteral("call"),
                           QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("state"), QStringLiteral("ended")},
                                       {QStringLiteral("reason"), QStringLiteral("busy")}});
            });
            return json(200, QJsonObject{{QStringLiteral("id"), id}});
        }
        // The timer must be in c before the insert, which stores a copy. It captures the id rather
        // than a reference, since entries may move when the hash grows.
        c.missTimer = new QTimer(this);
        c.missTimer->setSingleShot(true);
        connect(c.missTimer, &QTimer::timeout, this, [this, id] { miss(id); });
        c.missTimer->start(ringForMs);
        calls_.insert(id, c);
        if (notify)
            notify(to, QStringLiteral("call"),
                   QJsonObject{{QStringLiteral("id"), id},
                               {QStringLiteral("state"), QStringLiteral("ringing")},
                               {QStringLiteral("at"), c.at},
                               {QStringLiteral("chat"), chat},
                               {QStringLiteral("name"), nameOf ? nameOf(r.userId) : QString()},
                               {QStringLiteral("from"), r.userId},
                               {QStringLiteral("video"), c.video}});
        return json(200, QJsonObject{{QStringLiteral("id"), id}});
    }

    // /api/quel/calls/<id>[/<tail>]
    const QStringList parts = r.path.mid(kPrefix.size() + 1).split(QLatin1Char('/'));
    // For the bare prefix with a method other than POST the id is empty, which ends in the 404
    // below.
    const QString id = QUrl::fromPercentEncoding(parts.value(0).toUtf8());
    const QString tail = parts.value(1);
    auto it = calls_.find(id);
    // An outsider and an unknown id get the same 404, so the answer does not reveal that a call
    // exists.
    if (parts.size() > 2 || it == calls_.end() || (it->from != r.userId && it->to != r.userId))
        return error(404, QStringLiteral("That call is not there."));
    // The reference stays valid for the rest of the method because nothing below inserts into
    // calls_.
    Call &c = *it;
    const bool caller = c.from == r.userId;
    const QString other = caller ? c.to : c.from;

    // Works in each state and for both parties. A callee that opens the call late finds the offer
    // here with the caller's candidates gathered so far.
    if (tail.isEmpty() && r.method == "GET")
        return json(200, QJsonObject{{QStringLiteral("id"), c.id},
                                     {QStringLiteral("state"), c.state},
                                     {QStringLiteral("rang"), c.rang},
                                     {QStringLiteral("chat"), c.chat},
                                     {QStringLiteral("video"), c.video},
                                     {QStringLiteral("offer"), c.offer},
                                     {QStringLiteral("c"), c.callerIce}});
    if (r.method != "POST") return error(404, QStringLiteral("Not found."));

    if (tail == QLatin1String("answer")) {
        if (caller) return error(403, QStringLiteral("You placed this call."));
        // Also refuses a second answer: once one device of the callee has picked up, the state is
        // talking and the next gets 410.
        if (c.state != QLatin1String("ringing")) return error(410, QStringLiteral("This call has ended."));
        if (!body.value(QLatin1String("answer")).isObject()) return error(400, QStringLiteral("No answer."));
        c.state = QStringLiteral("talking");
        // Both sides start as just seen. Left at 0, they would look long silent and the next
        // expire() would end the call.
        c.callerSeen = c.calleeSeen = now();
        if (!sweep_.isActive()) sweep_.start();
        if (c.missTimer) {
            c.missTimer->deleteLater();
            c.missTimer = nullptr;
        }
        if (notify) {
            notify(c.from, QStringLiteral("call"),
                   QJsonObject{{QStringLiteral("id"), c.id}, {QStringLiteral("state"), QStringLiteral("talking")},
                               {QStringLiteral("answer"), body.value(QLatin1String("answer"))}});
            // The callee's other devices stop ringing.
            notify(c.to, QStringLiteral("call"),
                   QJsonObject{{QStringLiteral("id"), c.id}, {QStringLiteral("state"), QStringLiteral("answered")}});
        }
        return json(200, QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (tail == QLatin1String("ice")) {
        QJsonArray list = body.value(QLatin1String("c")).toArray();
        // Filtering comes before storing and forwarding, so the callee sees the same candidates by
        // either way.
        if (iceFilter) list = iceFilter(r.userId, list);
        icePosts_[id] += 1;
        // The batch has already been counted, so icePosts() includes those that come after the
        // end.
        if (c.state == QLatin1String("ended")) return json(200, QJsonObject{{QStringLiteral("ok"), false}});
        // The caller's candidates are kept because the callee may not have read the call yet; the
        // callee's are just passed on.
        if (caller)
            for (const QJsonValue &v : list) c.callerIce.append(v);
        if (notify) notify(other, QStringLiteral("callice"), QJsonObject{{QStringLiteral("id"), c.id}, {QStringLiteral("c"), list}});
        return json(200, QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (tail == QLatin1String("sdp")) {
        // Recorded before the state check, so sdpPosts() also shows the posts refused with 410.
        sdpPosts_[id].append(body);
        if (c.state != QLatin1String("talking")) return error(410, QStringLiteral("This call has ended."));
        if (notify)
            notify(other, QStringLiteral("callsdp"),
                   QJsonObject{{QStringLiteral("id"), c.id}, {QStringLiteral("s"), body.value(QLatin1String("s"))}});
        return json(200, QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (tail == QLatin1String("end")) {
        endPosts_[id] += 1;
        if (c.state == QLatin1String("ringing")) {
            // Declined needs both the callee and the reason "decline". A callee ending a ringing
            // call without that reason leaves it missed.
            const bool decline = !caller && body.value(QLatin1String("reason")).toString() == QLatin1String("decline");
            // A caller who gives up leaves a missed call behind.
            finish(c, decline ? QStringLiteral("declined") : QStringLiteral("missed"));
        } else {
            // A talking call ends without a reason. For one already ended finish() does nothing,
            // and the request still succeeds.
            finish(c, QString());
        }
        return json(200, QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (tail == QLatin1String("rang")) {
        // The caller is told once, at the callee's first report while ringing; repeats and late
        // reports get a plain ok.
        if (!caller && !c.rang && c.state == QLatin1String("ringing")) {
            c.rang = true;
            if (notify)
                notify(c.from, QStringLiteral("call"),
                       QJsonObject{{QStringLiteral("id"), c.id}, {QStringLiteral("state"), QStringLiteral("rang")}});
        }
        return json(200, QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (tail == QLatin1String("alive")) {
        // Runs before the time is renewed, so a sign of life that comes too late cannot revive the
        // call; the reply then says ok false and ended.
        expire();
        if (c.state == QLatin1String("talking")) (caller ? c.callerSeen : c.calleeSeen) = now();
        return json(200, QJsonObject{{QStringLiteral("ok"), c.state != QLatin1String("ended")}, {QStringLiteral("state"), c.state}});
    }
    return error(404, QStringLiteral("Not found."));
}

} // namespace quel::service
