import QtQuick

// One tab of the home page: fades and rises in when it becomes current; once
// faded out it is kept but neither painted nor reachable.
Item {
    id: tabPage
    property bool active: false
    property real fade: 0
    default property alias content: holder.data

    enabled: active
    visible: active || fade > 0
    opacity: fade
    layer.enabled: fade > 0 && fade < 1

    NumberAnimation on fade {
        id: fadeIn
        running: false
        to: 1
        duration: 170
        easing.type: Easing.OutCubic
    }
    NumberAnimation on fade {
        id: fadeOut
        running: false
        to: 0
        duration: 170
        easing.type: Easing.InCubic
    }
    onActiveChanged: run()
    Component.onCompleted: run()
    function run() {
        fadeIn.stop(); fadeOut.stop()
        if (active) fadeIn.start(); else fadeOut.start()
    }

    Item {
        id: holder
        width: parent.width
        height: parent.height
        y: (1 - tabPage.fade) * 0.025 * parent.height
    }
}
