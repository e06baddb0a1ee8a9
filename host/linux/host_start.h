#pragma once
// What the Linux host does around the engine: one instance per user, the corvante
// link scheme, the facilities in their fixed order and the window following the
// desktop's colour scheme.
#include <QStringList>

#include <memory>

class QWindow;

namespace quel {

class Engine;
class SingleInstance;
class DesktopTheme;

class HostStart {
public:
    HostStart();
    ~HostStart();

    // First thing in main. False when another instance runs: the arguments were
    // handed to it and the program ends with 0 without touching anything else.
    // True for the first instance, which has then registered the link scheme.
    bool claimInstance(int argc, char **argv);

    // Once the application object and the (hidden) main window exist: answer later
    // starts by raising the window, and follow the desktop's colour scheme.
    void windowMade(QWindow *window);

private:
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<DesktopTheme> theme_;
};

// The program's own file, through any links.
QString programPath();

// Registers the facilities this platform has, in the fixed order.
void registerPlatformFacilities(Engine &engine);

} // namespace quel
