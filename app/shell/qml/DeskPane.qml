import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// The desk layout's right-hand pane: the open chat inside a navigator of its own,
// so the chat's sub-pages open here; Escape steps back inside it.
FocusScope {
    id: pane
    objectName: "deskPane"
    property var screen: ({})
    property QtObject navigator: null
    property real textScale: 1
    clip: true

    DeskPaneState {
        navigator: pane.navigator
        stack: paneStack
    }

    StackView {
        id: paneStack
        objectName: "deskPaneStack"
        anchors.fill: parent
        focus: true

        function pushPage(url, properties) {
            const props = properties || {}
            const page = paneStack.push(url, props)
            if (page && page.textScale !== undefined)
                page.textScale = Qt.binding(function() { return pane.textScale })
            return page
        }
        function replacePage(url, properties) {
            const page = paneStack.replace(url, properties || {})
            return page
        }
        function popTop() {
            if (paneStack.depth > 1) paneStack.pop()
        }
        function popToFirst() {
            if (paneStack.depth > 1) paneStack.pop(paneStack.get(0), StackView.Immediate)
        }
    }

    Component.onCompleted: {
        const props = {}
        for (const k in pane.screen) if (k !== "key") props[k] = pane.screen[k]
        props.textScale = pane.textScale
        paneStack.push("qrc:/quel/qml/ChatScreen.qml", props, StackView.Immediate)
    }
}
