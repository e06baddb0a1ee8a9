#pragma once
// The live line's text form: an incremental parser fed with the answer's bytes as
// they arrive, in chunks of any size. Api::live (live.cpp) drives it.
#include "core/api.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace quel {

class LiveParser {
public:
    // Longest line (and longest data of one event) taken; a longer one fails the
    // stream, so a line that never ends cannot grow without bound.
    static constexpr qsizetype kLineMax = 8 * 1024 * 1024;

    // Takes one chunk and appends every event and ping it completes to `out`.
    // Gives the number of lines it ended. Each line is checked as UTF-8 on its
    // own: a malformed line (or one past kLineMax) throws StreamError, and what
    // the lines before it completed is already in `out`.
    int feed(QByteArrayView chunk, QList<LiveEvent> &out);
    // The body ended: a malformed or cut character in the unended line throws
    // StreamError; an event not ended by an empty line is dropped.
    void finish();

private:
    void line(QByteArrayView text, QList<LiveEvent> &out);
    void take(QByteArrayView part);

    QByteArray pending_;   // bytes of the line not yet ended
    bool afterCR_ = false; // the last line ended with CR: a following LF belongs to it
    bool first_ = true;    // no line ended yet (a byte-order mark may lead)
    // The event being built. The buffers keep their room from one event to the next.
    QByteArray id_;
    QByteArray name_;
    bool named_ = false; // an event line came; else the name is "message"
    QByteArray data_;
    // The last id and name turned into text, so a run of events shares them.
    QByteArray lastName_ = QByteArrayLiteral("message");
    QString lastNameText_ = QStringLiteral("message");
};

// Strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool isUtf8(QByteArrayView bytes);

// An event id that can go back to the service as the Last-Event-ID header:
// visible ASCII and blanks only, at most 1024 characters.
bool headerSafeEventId(const QString &id);

} // namespace quel
