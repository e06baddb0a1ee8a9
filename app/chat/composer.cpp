/*
 * Decides what the chat page's input row shows and turns its presses into sent text or a voice
 * clip. The getters read the store's view of the open chat, the hasText_ flag and the recorder
 * afresh, and the signals changed and recordChanged tell the bindings to do so. A press goes to
 * send or to runStart, whose recording ends in runEnd, by hand or from tick. begin has to set the
 * page first, because runStart gives up without one.
 */
#include "chat/composer.h"

#include "chat/previews.h"
#include "core/store.h"
#include "facilities/gst_audio.h"
#include "ui/blocks.h"
#include "ui/ui_helpers.h"

namespace quel {

// Minutes are not folded into hours: 65 gives 1:05 and 3600 gives 60:00. A negative count shows as
// 0:00.
QString mmss(int secs) {
    if (secs < 0) secs = 0;
    return QStringLiteral("%1:%2").arg(secs / 60).arg(secs % 60, 2, 10, QLatin1Char('0'));
}

ComposerState::RecorderFactory &ComposerState::recorderFactory() {
    static RecorderFactory make = [] { return std::unique_ptr<AudioRecorder>(std::make_unique<GstRecorder>()); };
    return make;
}

ComposerState::ComposerState(QObject *parent) : QObject(parent) {
    // A write to chatId emits only sourceChanged, so it is passed on here; otherwise the bar and
    // the button would keep showing the previous chat.
    connect(this, &ComposerState::sourceChanged, this, &ComposerState::changed);
    recTimer_.setInterval(tickMs);
    connect(&recTimer_, &QTimer::timeout, this, &ComposerState::tick);
}

ComposerState::~ComposerState() { end(); }

QObject *ComposerState::storeObject() const { return store_.data(); }

void ComposerState::setStore(QObject *store) {
    auto *s = qobject_cast<QuelStore *>(store);
    if (s == store_) return;
    disconnect(storeLink_);
    store_ = s;
    if (store_) storeLink_ = connect(store_, &QuelStore::changed, this, &ComposerState::changed);
    emit sourceChanged();
    emit changed();
}

// Null unless the store has this very chat open, so the getters fall back to their empty values
// while another chat is in view.
const ChatView *ComposerState::view() const {
    if (!store_ || !store_->view || chatId_.isEmpty() || store_->view->chat != chatId_) return nullptr;
    return &*store_->view;
}

bool ComposerState::ready() const {
    const ChatView *v = view();
    return v && !v->loading;
}

bool ComposerState::editing() const {
    const ChatView *v = view();
    return v && v->editing.has_value();
}

bool ComposerState::hasBar() const {
    const ChatView *v = view();
    return v && (v->editing || v->replyTo);
}

QString ComposerState::barTitle() const {
    const ChatView *v = view();
    if (!v) return {};
    if (v->editing) return QStringLiteral("Edit message");
    if (!v->replyTo) return {};
    if (store_->mine(*v->replyTo)) return QStringLiteral("You");
    const QJsonValue person = v->people().value(v->replyTo->from);
    if (!person.isObject()) return {};
    return capital(person.toObject().value(QStringLiteral("name")).toString());
}

QString ComposerState::barLine() const {
    const ChatView *v = view();
    if (!v) return {};
    const std::optional<Msg> &m = v->editing ? v->editing : v->replyTo;
    return m ? lineOf(*m, store_->userId, v->people()) : QString();
}

QColor ComposerState::barColor() const {
    const ChatView *v = view();
    if (!v || v->editing || !v->replyTo) return QColor(0x00, 0xa8, 0x84);
    return colorOf(v->replyTo->from);
}

QString ComposerState::action() const {
    if (editing()) return QStringLiteral("check");
    return hasText_ ? QStringLiteral("send") : QStringLiteral("mic");
}

bool ComposerState::actionEnabled() const { return ready() && (hasText_ || !editing()); }

QString ComposerState::recTime() const { return mmss(recorder_ ? recorder_->secs() : 0); }

QList<int> ComposerState::recWave() const {
    if (!recorder_ || !recording_) return waveOf({});
    // The newest 40 samples, so the wave moves with the voice.
    const QList<double> &all = recorder_->levels();
    const QList<double> last = all.size() > 40 ? all.mid(all.size() - 40) : all;
    if (last.isEmpty()) return QList<int>(40, 4);
    QList<int> bars;
    bars.reserve(40);
    // Missing samples are padded in front, so the voice comes in from the right: 10 samples follow
    // 30 bars of 4.
    for (int i = 0; i < 40 - last.size(); ++i) bars.append(4);
    // A level of 0 gives 4, 0.5 gives 17 and 1 gives 30.
    for (double l : last) bars.append(int(std::lround(l * 26 + 4)));
    return bars;
}

void ComposerState::begin(QQuickItem *page) { page_ = page; }

namespace {
// Cancels a recorder that nobody owns any more and deletes it once its device is closed.
QCoro::Task<void> dropRecorder(QPointer<VoiceRecorder> recorder) {
    if (!recorder) co_return;
    co_await recorder->cancel();
    if (recorder) recorder->deleteLater();
}
} // namespace

void ComposerState::end() {
    // Cleared before anything else, so a runStart or runEnd still waiting finds no page and sends
    // nothing.
    page_ = nullptr;
    recTimer_.stop();
    recording_ = false;
    // A recording under way goes with the page; nothing is sent.
    if (recorder_) {
        recorder_->disconnect(this);
        // As a child it would be deleted with the composer, in the middle of the cancel that
        // dropRecorder waits for.
        recorder_->setParent(nullptr);
        dropRecorder(recorder_);
        recorder_ = nullptr;
    }
}

void ComposerState::note(const QString &text) {
    if (page_) toast(page_, text);
}

// Spaces before pos are skipped, then the character before them decides: in "ok. a" the a counts,
// in "e.g" the g does not, because no space follows the dot.
bool ComposerState::startsSentence(const QString &text, int pos) {
    if (pos < 0 || pos >= text.size() || !text.at(pos).isLower()) return false;
    int i = pos - 1;
    bool space = false;
    while (i >= 0 && text.at(i) == QLatin1Char(' ')) {
        space = true;
        --i;
    }
    // The start of the text and of a line begin a sentence.
    if (i < 0 || text.at(i) == QLatin1Char('\n')) return true;
    const QChar c = text.at(i);
    return space && (c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?'));
}

void ComposerState::edited(const QString &text) {
    const bool now = !text.trimmed().isEmpty();
    if (now && store_) store_->typingNow();
    // changed goes out when the field turns blank or stops being blank, not at every key; the
    // store hears of typing each time.
    if (now == hasText_) return;
    hasText_ = now;
    emit changed();
}

bool ComposerState::press(const QString &text) {
    if (!actionEnabled()) return false;
    // hasText_ decides here, not the text passed in, so edited or setText must have run for the
    // current text.
    if (hasText_) return send(text);
    if (!editing()) recStart();
    return false;
}

bool ComposerState::send(const QString &text) {
    if (!store_) return false;
    const std::optional<QString> error = store_->sendText(text);
    if (error) {
        note(*error);
        return false;
    }
    hasText_ = false;
    emit changed();
    emit sent();
    return true;
}

void ComposerState::closeBar() {
    if (!store_) return;
    // Read before cancelBar, which may end the edit. Closing an edit empties the field; closing a
    // reply keeps the draft.
    const bool wasEdit = editing();
    store_->cancelBar();
    if (wasEdit) {
        hasText_ = false;
        emit textCleared();
        emit changed();
    }
}

void ComposerState::setText(const QString &text) {
    hasText_ = !text.trimmed().isEmpty();
    emit textSet(text);
    emit changed();
}

void ComposerState::recStart() { runStart(); }
void ComposerState::recEnd(bool send) { runEnd(send); }

QCoro::Task<void> ComposerState::runStart() {
    // starting_ covers the wait for start, when recording_ is still false; without it a second
    // press would start the recorder twice.
    if (recording_ || starting_) co_return;
    if (!recorder_) {
        recorder_ = new VoiceRecorder(recorderFactory()(), recorderClock ? recorderClock : SystemClock::instance(), this);
        connect(recorder_, &VoiceRecorder::levelsChanged, this, &ComposerState::recordChanged);
    }
    starting_ = true;
    QPointer<ComposerState> self(this);
    QPointer<VoiceRecorder> recorder = recorder_;
    const std::optional<QString> error = co_await recorder->start();
    if (!self) co_return;
    starting_ = false;
    if (!page_) {
        if (recorder) co_await recorder->cancel();
        co_return;
    }
    if (error) {
        note(*error);
        co_return;
    }
    recording_ = true;
    recTimer_.setInterval(tickMs);
    recTimer_.start();
    emit recordChanged();
}

void ComposerState::tick() {
    if (!page_ || !recording_) return;
    // At 600 seconds the clip is sent as if the user had ended it; runEnd stops the timer, so this
    // happens once.
    if (recorder_ && recorder_->secs() >= kMaxSecs) {
        recEnd(true);
        return;
    }
    emit recordChanged();
}

QCoro::Task<void> ComposerState::runEnd(bool send) {
    recTimer_.stop();
    if (!recording_) co_return;
    // Cleared before the first wait, so a second call ends at the check above and the clip is not
    // sent twice.
    recording_ = false;
    emit recordChanged();
    QPointer<ComposerState> self(this);
    QPointer<VoiceRecorder> recorder = recorder_;
    if (!recorder) co_return;
    if (!send) {
        co_await recorder->cancel();
        co_return;
    }
    const RecordingResult result = co_await recorder->stop();
    if (!self || !page_) co_return;
    if (!result.clip) {
        note(result.failed ? kRecordFailed : kTooShort);
        co_return;
    }
    if (!store_) co_return;
    const std::optional<QString> error = store_->sendVoice(result.clip->bytes, result.clip->seconds, result.clip->wave);
    if (error) {
        note(*error);
        co_return;
    }
    emit sent();
}

} // namespace quel
