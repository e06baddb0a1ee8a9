/*
 * Answers the HTTP requests for signing up and in with an emailed code, and for reading and
 * changing a profile, its photo and its phone number. Users, sessions, emails, names and phone
 * numbers sit in LocalService, while usernames, categories, photos and waiting codes sit in this
 * object's own containers, joined by the user id. Signing in takes two calls: start stores a
 * waiting code under a key made from the typed id, and verify uses it up, creates the account if
 * needed and sets the session cookie. The remaining handlers take a user id that the caller has
 * already settled.
 */
#include "service/accounts.h"

#include "service/local_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace quel::service {

namespace {

const QString kTryAgain = QStringLiteral("Something went wrong. Please try again.");
const QString kIdText = QStringLiteral("Enter your email or 10-digit mobile number.");
const QString kPhoneText = QStringLiteral("Enter your 10-digit mobile number.");
const QString kUsernameText =
    QStringLiteral("A username has 3 to 30 letters: a-z, 0-9, . and _ (starts with a letter, no spaces).");
const QString kPhoneTaken = QStringLiteral("This mobile number is already on another account.");
const QString kUsernameTaken = QStringLiteral("That username is taken.");
const QString kEmailTaken = QStringLiteral("An account with this email already exists. Sign in instead.");
// Lengths are compared with QString::size(), which counts UTF-16 units, so an emoji can use up
// two. The refusal texts in setProfile spell out 40 and 60 by hand and have to change together
// with these constants.
constexpr int kNameMax = 40;
constexpr int kCategoryMax = 60;
constexpr int kUserMin = 3;
constexpr int kUserMax = 30;
// Measured on the decoded bytes: 5,242,880 of them, which arrive as roughly 7 million base64
// characters.
constexpr qsizetype kPhotoMax = 5 * 1024 * 1024;
constexpr qint64 kKeepSeconds = 30LL * 24 * 3600;

// Suggestions sent along with the profile; setProfile takes other text too, up to kCategoryMax.
const QStringList kCategories{
    QStringLiteral("Beautician"), QStringLiteral("Designer"),    QStringLiteral("Developer"),
    QStringLiteral("Electrician"), QStringLiteral("Photographer"), QStringLiteral("Plumber"),
    QStringLiteral("Tailor"),      QStringLiteral("Tutor"),
};

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

AccountAnswer ok(const QJsonObject &o) { return AccountAnswer{200, json(o), "application/json", {}}; }

AccountAnswer fail(int status, const QString &text) {
    return AccountAnswer{status, json(QJsonObject{{QStringLiteral("error"), text}}), "application/json", {}};
}

// A missing key and a value of another type both read as "", so callers handle them the same way
// as an empty entry.
QString text(const QJsonObject &b, const char *key) {
    const QJsonValue v = b.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

bool matches(const QString &pattern, const QString &s) {
    const QRegularExpression re(pattern);
    return re.match(s).hasMatch();
}

bool validEmail(const QString &s) { return matches(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"), s); }

// Ten digits behind an optional "+91", "91" or "0", with blanks, dashes, dots and
// brackets allowed between them; "" when it is no Indian mobile number.
QString tenDigits(const QString &typed) {
    QString d = typed;
    d.remove(QRegularExpression(QStringLiteral("[\\s\\-().]")));
    // The prefix is optional and the pattern backtracks, so a plain number that itself starts with
    // 91 stays whole: "9123456789" gives all ten digits, and "+91 91234-56789" gives the same
    // result.
    const QRegularExpression re(QStringLiteral("^(?:\\+?91|0)?([6-9][0-9]{9})$"));
    const auto m = re.match(d);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Lower-casing here is what makes usernames unique regardless of case, since userByUsername
// compares exactly. " @Tutor_1 " becomes "tutor_1"; a second "@" stays and is then refused by
// validUsername.
QString cleanUsername(QString u) {
    u = u.trimmed().toLower();
    if (u.startsWith(QLatin1Char('@'))) u.remove(0, 1);
    return u;
}

bool validUsername(const QString &u) {
    return u.size() >= kUserMin && u.size() <= kUserMax && matches(QStringLiteral("^[a-z][a-z0-9._]*$"), u);
}

QByteArray randomBytes(int n) {
    QByteArray out(n, Qt::Uninitialized);
    // The buffer starts uninitialised, so a failed draw ends the process rather than letting
    // predictable bytes become a code or a photo id.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), n) != 1) qFatal("RAND_bytes failed");
    return out;
}

} // namespace

Accounts::Accounts(LocalService *service) : service_(service) {}

// sendCode and verify both read the time here, so a change of offsetMs_ between them ages the
// codes that are waiting.
qint64 Accounts::now() const { return QDateTime::currentMSecsSinceEpoch() + offsetMs_; }

QString Accounts::freshCode() const {
    // Uniform over 000000..999999: draws at or above the last whole multiple of a
    // million are thrown away instead of folded in.
    constexpr quint32 kRange = 1000000;
    // The integer division gives 4294, so the limit is 4,294,000,000. A draw of 4,000,000,042 is
    // accepted and becomes "000042"; about one draw in 4,400 is repeated.
    constexpr quint32 kLimit = quint32(0xFFFFFFFFu / kRange) * kRange;
    for (;;) {
        const QByteArray r = randomBytes(4);
        quint32 v = 0;
        // The cast to quint8 matters where char is signed: a byte such as 0xFF would otherwise
        // widen to all ones and overwrite the bits already gathered.
        for (char c : r) v = (v << 8) | quint8(c);
        if (v < kLimit) return QStringLiteral("%1").arg(v % kRange, 6, 10, QLatin1Char('0'));
    }
}

// Turns a typed id into the key of codes_, or "" when it is neither a valid email nor a mobile
// number. start, verify and codeFor all go through it, so different spellings of one address or
// number meet the same entry. The "e:" and "p:" prefixes keep the two kinds apart and tell start
// which one it has.
QString Accounts::idKey(const QString &id) {
    const QString t = id.trimmed();
    if (t.contains(QLatin1Char('@'))) return validEmail(t) ? QStringLiteral("e:") + t.toLower() : QString();
    const QString d = tenDigits(t);
    return d.isEmpty() ? QString() : QStringLiteral("p:") + d;
}

QString Accounts::masked(const QString &email) {
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    if (at <= 0) return email;
    return email.left(std::min<qsizetype>(2, at)) + QStringLiteral("***") + email.mid(at);
}

// Looks at the path alone; an owned path with a method that has no handler ends in the 405 at the
// bottom of answer.
bool Accounts::owns(const QString &p) {
    return p == QLatin1String("/api/accounts/app/start") || p == QLatin1String("/api/accounts/app/verify") ||
           p == QLatin1String("/api/accounts/app/phone") || p == QLatin1String("/api/quel/profile") ||
           p == QLatin1String("/api/quel/profile/photo") || p == QLatin1String("/api/quel/prefs") ||
           p == QLatin1String("/api/cv-account/delete") || p.startsWith(QLatin1String("/api/quel/photo/")) ||
           p.startsWith(QLatin1String("/api/profile/photo/"));
}

// The two sign-in steps run before a session exists. For other paths the caller must resolve the
// user first, because answer passes userId on without checking it.
bool Accounts::needsSession(const QString &p) {
    return p != QLatin1String("/api/accounts/app/start") && p != QLatin1String("/api/accounts/app/verify");
}

AccountAnswer Accounts::answer(const QByteArray &method, const QString &p, const QByteArray &body,
                               const QString &userId) {
    // A body that is not a JSON object becomes an empty object, so handlers report missing fields
    // instead of a parse error.
    const QJsonObject b = QJsonDocument::fromJson(body).object();
    const bool post = method == "POST";
    if (p == QLatin1String("/api/accounts/app/start") && post) return start(b);
    if (p == QLatin1String("/api/accounts/app/verify") && post) return verify(b);
    if (p == QLatin1String("/api/accounts/app/phone") && post) return savePhone(userId, b);
    if (p == QLatin1String("/api/quel/profile") && method == "GET") return profile(userId);
    if (p == QLatin1String("/api/quel/profile") && post) return setProfile(userId, b);
    if (p == QLatin1String("/api/quel/profile/photo") && post) return setPhoto(userId, b);
    if (p == QLatin1String("/api/quel/profile/photo") && method == "DELETE") {
        // operator[] creates an empty profile for a user who has none yet. Removing an empty
        // photoId then does nothing.
        Profile &me = profiles_[userId];
        photos_.remove(me.photoId);
        me.photoId.clear();
        return profile(userId);
    }
    if (p == QLatin1String("/api/quel/prefs") && post) {
        Profile &me = profiles_[userId];
        const QJsonValue r = b.value(QLatin1String("receipts"));
        // A value that is not a boolean leaves the setting as it was, and the answer reports the
        // current state.
        if (r.isBool()) me.receipts = r.toBool();
        return ok(QJsonObject{{QStringLiteral("prefs"), QJsonObject{{QStringLiteral("receipts"), me.receipts}}}});
    }
    if (p == QLatin1String("/api/cv-account/delete") && post) {
        deleteReasons_ << text(b, "reason");
        // The photo has to go before the profile, because the profile holds the id under which the
        // photo is stored.
        photos_.remove(profiles_.value(userId).photoId);
        profiles_.remove(userId);
        service_->removeUser(userId);
        AccountAnswer a = ok(QJsonObject{{QStringLiteral("ok"), true}});
        // Max-Age=0 makes the browser drop the cookie. Name and path must equal those set in
        // verify, or the browser would treat it as a different cookie.
        a.cookies << QByteArray("qsid=; Path=/; Max-Age=0; HttpOnly");
        return a;
    }
    // The catalogue names a provider's photo by this second path.
    if ((p.startsWith(QLatin1String("/api/quel/photo/")) || p.startsWith(QLatin1String("/api/profile/photo/"))) &&
        method == "GET") {
        // The id is whatever follows the last slash, so both path prefixes lead to the same stored
        // picture.
        const QString id = p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
        if (!photos_.contains(id)) return fail(404, QStringLiteral("That picture is not there."));
        return AccountAnswer{200, photos_.value(id), "image/jpeg", {}};
    }
    return fail(405, QStringLiteral("This request is not offered here."));
}

// Completes the entry with a fresh code, its expiry and a zeroed count of wrong tries, then stores
// it under key. The caller fills in the email and the account details beforehand.
QString Accounts::sendCode(const QString &key, Pending p) {
    p.code = freshCode();
    p.expires = now() + kCodeLifetimeMs;
    p.wrong = 0;
    // Copied out because p is moved into codes_ before the callback and the return need these
    // values.
    const QString email = p.email;
    const QString code = p.code;
    codes_.insert(key, std::move(p)); // a new code replaces the old one
    // Runs after the insert, so a handler that looks the code up at once finds it. The callback
    // may be unset.
    if (onCode) onCode(email, code);
    return code;
}

// With "create" set, the details are checked and kept in the waiting entry; no account is made and
// no name reserved until verify. Otherwise "id" is an email or a mobile number to sign in with.
AccountAnswer Accounts::start(const QJsonObject &b) {
    if (b.value(QLatin1String("create")).toBool()) {
        const QString username = cleanUsername(text(b, "username"));
        const QString phone = tenDigits(text(b, "phone"));
        const QString email = text(b, "email").trimmed();
        if (!validUsername(username)) return fail(400, kUsernameText);
        if (phone.isEmpty()) return fail(400, kPhoneText);
        if (!validEmail(email)) return fail(400, QStringLiteral("Enter a valid email address."));
        if (!userByUsername(username).isEmpty()) return fail(409, kUsernameTaken);
        if (!service_->userIdByEmail(email).isEmpty()) return fail(409, kEmailTaken);
        if (!service_->userIdByPhone(phone).isEmpty()) return fail(409, kPhoneTaken);
        Pending p;
        p.email = email;
        p.create = true;
        p.username = username;
        p.phone = phone;
        // A sign-up waits under its email key, so verify must be given the email as "id", not the
        // phone number. A later sign-in request for the same email replaces it.
        sendCode(idKey(email), std::move(p));
        return ok(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("to"), email}});
    }

    const QString id = text(b, "id").trimmed();
    const QString key = idKey(id);
    if (key.isEmpty()) return fail(400, kIdText);
    Pending p;
    QString to;
    if (key.startsWith(QLatin1String("e:"))) {
        // An address without an account gets one when its code is checked.
        p.userId = service_->userIdByEmail(id);
        // A known account gets the code at its stored address. The answer echoes the typed one, so
        // it looks the same whether or not the email has an account.
        p.email = p.userId.isEmpty() ? id : service_->emailOf(p.userId);
        to = id;
    } else {
        // mid(2) cuts off "p:" and leaves the ten digits.
        p.userId = service_->userIdByPhone(key.mid(2));
        if (p.userId.isEmpty())
            return fail(404, QStringLiteral("No Quelmo account has this mobile number. "
                                            "Sign in with your email or create an account."));
        p.email = service_->emailOf(p.userId);
        // Whoever typed the number learns no more of the address than this.
        to = masked(p.email);
    }
    sendCode(key, std::move(p));
    return ok(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("to"), to}});
}

// Checks run in a fixed order: entry present, not expired, code equal. After that the code is used
// up, the account found or created, and the session opened.
AccountAnswer Accounts::verify(const QJsonObject &b) {
    const QString key = idKey(text(b, "id"));
    const QString code = text(b, "code").trimmed();
    auto it = key.isEmpty() ? codes_.end() : codes_.find(key);
    if (it == codes_.end()) return fail(400, QStringLiteral("No code is waiting for this address. Ask for a new one."));
    // The moment of expiry itself already counts as too late.
    if (now() >= it->expires) {
        codes_.erase(it);
        return fail(400, QStringLiteral("This code has expired. Ask for a new one."));
    }
    const QByteArray want = it->code.toLatin1();
    const QByteArray got = code.toLatin1();
    // The sizes must agree first, since CRYPTO_memcmp reads want.size() bytes from both buffers.
    // Its running time does not reveal how many leading digits were right.
    if (got.size() != want.size() || CRYPTO_memcmp(got.constData(), want.constData(), size_t(want.size())) != 0) {
        // The count lives in the entry, so a new code starts again from zero. Once the limit is
        // reached the entry is gone, and even the right code is then refused.
        if (++it->wrong >= kWrongTries) {
            codes_.erase(it);
            return fail(400, QStringLiteral("Too many wrong codes. Ask for a new one."));
        }
        return fail(400, QStringLiteral("That code is not right. Check the email and try again."));
    }
    // A copy, because erasing invalidates the iterator. The code is spent from here on: a sign-up
    // refused below for a taken detail has to begin again with start.
    const Pending p = *it;
    codes_.erase(it);

    QString userId = p.userId;
    if (p.create) {
        // Someone may have taken a detail while the code was on its way.
        if (!userByUsername(p.username).isEmpty()) return fail(409, kUsernameTaken);
        if (!service_->userIdByEmail(p.email).isEmpty()) return fail(409, kEmailTaken);
        if (!service_->userIdByPhone(p.phone).isEmpty()) return fail(409, kPhoneTaken);
        userId = service_->addUser(p.email, QString(), p.phone);
        profiles_[userId].username = p.username;
    } else if (userId.isEmpty()) {
        // Looked up again because an account with this email may have appeared since start;
        // signing in to it avoids adding a second one.
        userId = service_->userIdByEmail(p.email);
        if (userId.isEmpty()) userId = service_->addUser(p.email);
    } else if (!service_->hasUser(userId)) {
        // The account was removed between start and verify.
        return fail(400, QStringLiteral("No code is waiting for this address. Ask for a new one."));
    }
    const QString token = service_->newSession(userId);
    // HttpOnly keeps the token out of reach of page scripts.
    QByteArray cookie = "qsid=" + token.toLatin1() + "; Path=/; HttpOnly; SameSite=Lax";
    if (secureCookies) cookie += "; Secure";
    // Without Max-Age the cookie lasts for the browser session; "keep" stretches it to 2,592,000
    // seconds, which is 30 days.
    if (b.value(QLatin1String("keep")).toBool()) cookie += "; Max-Age=" + QByteArray::number(kKeepSeconds);
    // needPhone is true for an account made from an email alone, which tells the client that a
    // number is still to be given through savePhone.
    AccountAnswer a = ok(QJsonObject{{QStringLiteral("ok"), true},
                                     {QStringLiteral("needPhone"), service_->phoneOf(userId).isEmpty()}});
    a.cookies << cookie;
    return a;
}

AccountAnswer Accounts::savePhone(const QString &userId, const QJsonObject &b) {
    const QString phone = text(b, "phone").trimmed();
    // Stricter than start: tenDigits is not used here, so a prefix or inner dashes are refused and
    // the client must send ten bare digits.
    if (!matches(QStringLiteral("^[6-9][0-9]{9}$"), phone)) return fail(400, kPhoneText);
    const QString holder = service_->userIdByPhone(phone);
    // Saving one's own number again is allowed.
    if (!holder.isEmpty() && holder != userId) return fail(409, kPhoneTaken);
    service_->setPhone(userId, phone);
    return ok(QJsonObject{{QStringLiteral("phone"), phone}});
}

AccountAnswer Accounts::profile(const QString &userId) const {
    // value() yields an empty profile for a user without an entry and adds nothing to the
    // container, so the answer then carries empty fields.
    const Profile me = profiles_.value(userId);
    QJsonObject o{
        {QStringLiteral("photo"), me.photoId.isEmpty() ? QString() : QStringLiteral("/api/quel/photo/") + me.photoId},
        {QStringLiteral("username"), me.username},
        {QStringLiteral("name"), service_->nameOf(userId)},
        {QStringLiteral("category"), me.category},
        {QStringLiteral("phone"), service_->phoneOf(userId)},
        {QStringLiteral("categories"), QJsonArray::fromStringList(kCategories)},
        {QStringLiteral("rules"), QJsonObject{{QStringLiteral("categoryMax"), kCategoryMax},
                                              {QStringLiteral("userMin"), kUserMin},
                                              {QStringLiteral("userMax"), kUserMax}}},
    };
    return ok(o);
}

// A key that is absent leaves its field alone, while an empty value clears it; the optionals carry
// that difference from the checks to the writes.
AccountAnswer Accounts::setProfile(const QString &userId, const QJsonObject &b) {
    // Check every change first, so a refused request changes nothing.
    std::optional<QString> name, username, category;
    if (b.contains(QLatin1String("name"))) {
        name = text(b, "name").trimmed();
        if (name->size() > kNameMax) return fail(400, QStringLiteral("A name has at most 40 characters."));
    }
    if (b.contains(QLatin1String("username"))) {
        username = cleanUsername(text(b, "username"));
        // An empty username skips the checks and gives the name up. userByUsername does not match
        // empty names, so many users can be without one.
        if (!username->isEmpty()) {
            if (!validUsername(*username)) return fail(400, kUsernameText);
            const QString holder = userByUsername(*username);
            if (!holder.isEmpty() && holder != userId) return fail(409, kUsernameTaken);
        }
    }
    if (b.contains(QLatin1String("category"))) {
        category = text(b, "category").trimmed();
        if (category->size() > kCategoryMax) return fail(400, QStringLiteral("A category has at most 60 characters."));
    }
    if (name) service_->setName(userId, *name);
    if (username) profiles_[userId].username = *username;
    if (category) profiles_[userId].category = *category;
    return profile(userId);
}

AccountAnswer Accounts::setPhoto(const QString &userId, const QJsonObject &b) {
    const QString image = text(b, "image");
    const QString prefix = QStringLiteral("data:image/jpeg;base64,");
    if (!image.startsWith(prefix)) return fail(400, QStringLiteral("That picture could not be read."));
    // With this option a stray character makes the whole decoding fail instead of being skipped,
    // so a damaged upload is not stored in part.
    const auto decoded =
        QByteArray::fromBase64Encoding(image.mid(prefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A JPEG begins with the bytes FF D8 FF. Just this start is checked; the image itself is not
    // decoded.
    if (!decoded || decoded.decoded.size() < 4 || !decoded.decoded.startsWith("\xFF\xD8\xFF"))
        return fail(400, QStringLiteral("That picture could not be read."));
    if (decoded.decoded.size() > kPhotoMax) return fail(400, QStringLiteral("That picture is too large."));
    Profile &me = profiles_[userId];
    // Removed while the old id is still known; afterwards nothing would point to the old bytes and
    // they would stay in photos_.
    photos_.remove(me.photoId);
    // Twelve random bytes give 24 hex characters. The path changes with each upload, so a cached
    // copy of the old picture is not shown for the new one.
    me.photoId = QString::fromLatin1(randomBytes(12).toHex());
    photos_.insert(me.photoId, decoded.decoded);
    return profile(userId);
}

QString Accounts::photoPathOf(const QString &userId) const {
    const QString id = profiles_.value(userId).photoId;
    return id.isEmpty() ? QString() : QStringLiteral("/api/quel/photo/") + id;
}

// Same id as photoPathOf, under the second prefix that answer serves.
QString Accounts::profilePhotoPathOf(const QString &userId) const {
    const QString id = profiles_.value(userId).photoId;
    return id.isEmpty() ? QString() : QStringLiteral("/api/profile/photo/") + id;
}

// Stores the bytes without the format and size checks of setPhoto. They are served as image/jpeg,
// so the caller must pass JPEG data.
void Accounts::setPhotoBytes(const QString &userId, const QByteArray &jpeg) {
    Profile &me = profiles_[userId];
    photos_.remove(me.photoId);
    me.photoId = QString::fromLatin1(randomBytes(12).toHex());
    photos_.insert(me.photoId, jpeg);
}

// A linear scan with an exact comparison, so callers pass a name already run through
// cleanUsername. Profiles whose user is gone from the service are skipped, which frees their
// names.
QString Accounts::userByUsername(const QString &username) const {
    for (auto it = profiles_.constBegin(); it != profiles_.constEnd(); ++it)
        if (!username.isEmpty() && it->username == username && service_->hasUser(it.key())) return it.key();
    return {};
}

// Gives "" when the id is invalid or nothing is waiting. Expiry is not looked at: a late code is
// still returned until verify drops it or a new one replaces it.
QString Accounts::codeFor(const QString &id) const {
    const QString key = idKey(id);
    return key.isEmpty() ? QString() : codes_.value(key).code;
}

// Returns true with *out filled when the path is handled; otherwise returns false and leaves *out
// untouched.
bool Accounts::control(const QString &p, const QJsonObject &b, const QString &queryId, AccountAnswer *out) {
    if (p == QLatin1String("/code")) {
        *out = ok(QJsonObject{{QStringLiteral("code"), codeFor(queryId)}});
        return true;
    }
    if (p == QLatin1String("/clock")) {
        // JSON numbers are doubles, so a fraction of a millisecond is cut off, and a missing "ms"
        // counts as 0.
        advanceClock(qint64(b.value(QLatin1String("ms")).toDouble()));
        *out = ok(QJsonObject{});
        return true;
    }
    return false;
}

} // namespace quel::service
