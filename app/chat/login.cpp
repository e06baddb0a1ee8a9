/*
 * Runs sign-in and account creation in two steps: the details are checked locally and a code is
 * requested, then the code is verified. send and verify both go through run, which sets busy_
 * around the work and emits stateChanged before and after it; sendNow and verifyNow therefore just
 * set error_, info_ and step_. The checks in login work on plain strings, and sendNow cleans the
 * input first, because the patterns allow no spaces around it. codeTarget_ carries the address or
 * number from the first step to the second.
 */
#include "chat/login.h"

#include <QRegularExpression>

namespace quel {

namespace login {

namespace {

// White space as the patterns mean it: every Unicode space separator, the line
// and paragraph separators and the byte-order mark, not only ASCII.
const QString kSpace = QStringLiteral(
    "\\t\\n\\x{0B}\\f\\r \\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");

// hasMatch also accepts a match inside the text, so each pattern passed in has to bring its own ^
// and $.
bool whole(const QString &pattern, const QString &s) {
    const QRegularExpression re(pattern);
    return re.match(s).hasMatch();
}

} // namespace

bool isEmail(const QString &s) {
    // kSpace has no brackets of its own and is meant for use inside a character class. The pattern
    // wants one @ and, after it, a dot with text on both sides.
    const QString notSpaceOrAt = QStringLiteral("[^@") + kSpace + QStringLiteral("]+");
    return whole(QStringLiteral("^") + notSpaceOrAt + QStringLiteral("@") + notSpaceOrAt + QStringLiteral("\\.") +
                     notSpaceOrAt + QStringLiteral("$"),
                 s);
}

// The prefix +91, 91 or 0 may be left out; ten digits starting with 6 to 9 must follow.
bool isIndianMobile(const QString &s) { return whole(QStringLiteral("^(\\+?91|0)?[6-9][0-9]{9}$"), s); }

// One letter and 2 to 29 more characters make 3 to 30. Capitals fail, so sendNow lowers the case
// first.
bool isUsername(const QString &s) { return whole(QStringLiteral("^[a-z][a-z0-9._]{2,29}$"), s); }

bool isGmail(const QString &s) {
    const QRegularExpression re(QStringLiteral("^[^@") + kSpace + QStringLiteral("]+@([^@]*)$"));
    const auto m = re.match(s);
    if (!m.hasMatch()) return false;
    // Letters compared as ASCII only, so no look-alike folds into a match.
    const QString domain = m.captured(1);
    auto asciiLower = [](QString d) {
        // Capitals lie 32 below their small letters in ASCII: A is 65 and becomes 97.
        for (QChar &c : d)
            if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
        return d;
    };
    const QString d = asciiLower(domain);
    return d == QLatin1String("gmail.com") || d == QLatin1String("googlemail.com");
}

bool isCode(const QString &s) { return whole(QStringLiteral("^[0-9]{6}$"), s); }

QString digitsOf(const QString &s) {
    QString out = s;
    // White space, hyphens, round brackets and dots go: "98-76 (5)" becomes 98765. A plus or a
    // letter stays for isIndianMobile to judge.
    out.remove(QRegularExpression(QStringLiteral("[") + kSpace + QStringLiteral("\\-().]")));
    return out;
}

} // namespace login

namespace {

// Trimmed as the page means it: the same white space as the patterns.
QString trimmedText(const QString &s) {
    // The characters repeat those of kSpace, so a change there belongs here too. remove drops both
    // matches, one at each end; space inside the text stays.
    static const QRegularExpression ends(QStringLiteral(
        "^[\\t\\n\\x{0B}\\f\\r \\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]+|"
        "[\\t\\n\\x{0B}\\f\\r \\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]+$"));
    QString out = s;
    out.remove(ends);
    return out;
}

} // namespace

void LoginScreenState::setStore(QObject *store) {
    auto *s = qobject_cast<QuelStore *>(store);
    if (s == store_) return;
    store_ = s;
    // A note from the service (a closed or deleted account) shows once, at first sight.
    if (store_ && !noteTaken_) {
        // Set once, so a store assigned later is not asked for a note.
        noteTaken_ = true;
        error_ = store_->takeSignedOutNote();
        emit stateChanged();
    }
    emit storeChanged();
}

QString LoginScreenState::keepNotice() const {
    switch (store_ && store_->secure ? store_->secure->closed() : SecureStore::Closed::no) {
    case SecureStore::Closed::keyringLocked:
        return QStringLiteral("The keyring is locked, so signing in will not work until you unlock it and start "
                              "Quelmo again.");
    case SecureStore::Closed::unwritable:
        return QStringLiteral("Quelmo cannot open its secure store, so signing in will not work this time.");
    case SecureStore::Closed::no:
        break;
    }
    return {};
}

// An unchanged value returns early, so a two-way binding does not go round in circles.
#define QUEL_FIELD_SETTER(Name, member)                                                                                \
    void LoginScreenState::Name(const QString &v) {                                                                   \
        if (v == member) return;                                                                                       \
        member = v;                                                                                                    \
        emit fieldsChanged();                                                                                          \
    }
QUEL_FIELD_SETTER(setSignInId, signInId_)
QUEL_FIELD_SETTER(setUsername, username_)
QUEL_FIELD_SETTER(setMobile, mobile_)
QUEL_FIELD_SETTER(setGmail, gmail_)
QUEL_FIELD_SETTER(setCode, code_)
#undef QUEL_FIELD_SETTER

void LoginScreenState::send() {
    if (busy_) return;
    run(false);
}

void LoginScreenState::verify() {
    if (busy_) return;
    run(true);
}

QCoro::Task<void> LoginScreenState::run(bool verifying) {
    QPointer<LoginScreenState> self(this);
    busy_ = true;
    error_.reset();
    emit stateChanged();
    if (verifying)
        co_await verifyNow();
    else
        co_await sendNow();
    // The page may have gone while the store worked (a successful sign-in ends it).
    if (!self) co_return;
    busy_ = false;
    emit stateChanged();
}

QCoro::Task<void> LoginScreenState::sendNow() {
    QPointer<LoginScreenState> self(this);
    CodeRequest request;
    QString target;
    if (create_) {
        // " @Sam_1 " becomes "sam_1"; just one leading @ is dropped.
        QString user = trimmedText(username_).toLower();
        if (user.startsWith(QLatin1Char('@'))) user.remove(0, 1);
        const QString phone = login::digitsOf(mobile_);
        const QString email = trimmedText(gmail_);
        if (!login::isUsername(user)) {
            error_ = QStringLiteral(
                "A username has 3 to 30 letters: a-z, 0-9, . and _ (starts with a letter, no spaces).");
            co_return;
        }
        if (!login::isIndianMobile(phone)) {
            error_ = QStringLiteral("Enter your 10-digit mobile number.");
            co_return;
        }
        if (!login::isGmail(email)) {
            error_ = QStringLiteral("Enter your Gmail address (\u2026@") + QLatin1String(login::kGmailDomain) +
                     QStringLiteral(") -- the code is sent there.");
            co_return;
        }
        request.username = user;
        request.email = email;
        request.phone = phone;
        target = email;
    } else {
        const QString id = trimmedText(signInId_);
        // An @ anywhere makes it an email; anything else has to pass as a mobile number.
        const bool email = id.contains(QLatin1Char('@'));
        const bool valid = email ? login::isEmail(id) : login::isIndianMobile(login::digitsOf(id));
        if (!valid) {
            error_ = QStringLiteral("Enter your email or 10-digit mobile number.");
            co_return;
        }
        target = email ? id : login::digitsOf(id);
        request.id = target;
    }
    if (!store_) co_return;
    QPointer<QuelStore> store = store_;
    const CodeSent sent = co_await store->sendCode(request);
    if (!self) co_return;
    // Kept for verifyNow, so that changing a field afterwards does not alter whom the code is
    // checked for.
    codeTarget_ = target;
    if (sent.error) {
        error_ = sent.error;
        co_return;
    }
    // Digits from an earlier code are cleared before the code step shows.
    code_.clear();
    emit fieldsChanged();
    step_ = Step::code;
    info_ = QStringLiteral("A 6-digit code was sent to ") + sent.to.value_or(QString()) +
            QStringLiteral(". It works for 10 minutes.");
}

QCoro::Task<void> LoginScreenState::verifyNow() {
    QPointer<LoginScreenState> self(this);
    const QString typed = trimmedText(code_);
    if (!login::isCode(typed)) {
        error_ = QStringLiteral("Enter the 6-digit code from the email.");
        co_return;
    }
    if (!store_) co_return;
    QPointer<QuelStore> store = store_;
    const std::optional<QString> result = co_await store->verifyCode(codeTarget_, code_);
    if (!self) co_return;
    // step_ stays as it is either way, so after an error the user is still on the code step and
    // can try again.
    error_ = result;
}

void LoginScreenState::switchMode() {
    if (busy_ || step_ != Step::details) return;
    create_ = !create_;
    error_.reset();
    info_.reset();
    // The Gmail address typed for a new account is carried over, but not over a sign-in id already
    // entered.
    if (!create_ && trimmedText(signInId_).isEmpty()) {
        signInId_ = trimmedText(gmail_);
        emit fieldsChanged();
    }
    emit stateChanged();
}

void LoginScreenState::back() {
    // Not while busy: sendNow or verifyNow would otherwise finish into a step the user has left.
    if (busy_ || step_ != Step::code) return;
    step_ = Step::details;
    error_.reset();
    info_.reset();
    emit stateChanged();
}

} // namespace quel
