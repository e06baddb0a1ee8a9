#pragma once
// Whether the computer can reach the network, and when that changes. The store
// follows it to give up a live line opened over a network that is gone (a switch
// of network, a laptop back from sleep) and open a new one at once, instead of
// waiting for the line's idle limit. The system's state comes from Qt's network
// information when a backend for it loads; tests set the state themselves.
#include <QObject>

namespace quel {

class NetWatch : public QObject {
    Q_OBJECT
public:
    enum class Reach { Unknown, Offline, Local, Online };

    explicit NetWatch(QObject *parent = nullptr);

    Reach reach() const { return reach_; }
    // A new state; a change emits changed().
    void set(Reach reach);
    // A change that keeps the state (another network of the same reach, say).
    void moved();
    // Follows the system's network information; false when no backend loads, and
    // then the state stays Unknown.
    bool followSystem();

signals:
    void changed(quel::NetWatch::Reach reach);

private:
    Reach reach_ = Reach::Unknown;
};

} // namespace quel
