#pragma once
// Time and randomness come through these two small interfaces so that tests can
// set them instead of sleeping or guessing.
#include <QDateTime>
#include <QRandomGenerator>

namespace quel {

class Clock {
public:
    virtual ~Clock() = default;
    // Epoch milliseconds.
    virtual qint64 nowMs() const = 0;
};

class SystemClock final : public Clock {
public:
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    static SystemClock *instance() {
        static SystemClock clock;
        return &clock;
    }
};

// Ordinary, non-secret randomness. Secrets, ivs and keys never come from here.
class Random {
public:
    virtual ~Random() = default;
    // A number in [0, bound); bound > 0.
    virtual quint32 below(quint32 bound) = 0;
};

class SystemRandom final : public Random {
public:
    quint32 below(quint32 bound) override { return QRandomGenerator::global()->bounded(bound); }
    static SystemRandom *instance() {
        static SystemRandom random;
        return &random;
    }
};

} // namespace quel
