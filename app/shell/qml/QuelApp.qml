import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// The application root: theme, title, text scale and the root page stack. Its
// first page is the sign-in gate.
Page {
    id: app
    objectName: "quelApp"

    required property QtObject store
    required property QtObject navigator
    readonly property alias depth: stack.depth
    readonly property real textScale: appState.textScale

    title: "Quelmo"
    font.family: "Inter"
    font.pixelSize: 14
    palette.window: "#ffffff"
    palette.base: "#ffffff"
    palette.windowText: "#111b21"
    palette.text: "#111b21"
    palette.buttonText: "#008069"
    palette.button: "#e7f6f2"
    palette.highlight: "#008069"
    palette.highlightedText: "#ffffff"
    palette.brightText: "#ffffff"
    palette.dark: "#008069"
    palette.link: "#00a884"
    palette.mid: "#d1d7db"
    background: Rectangle { color: "#ffffff" }

    QuelAppState {
        id: appState
        store: app.store
        navigator: app.navigator
    }

    StackView {
        id: stack
        objectName: "rootStack"
        anchors.fill: parent
        initialItem: Gate {
            store: app.store
            navigator: app.navigator
            textScale: app.textScale
        }
    }

    // Every page pushed here follows the app's text scale.
    function pushPage(url, properties) {
        const page = stack.push(url, properties || {})
        if (page && page.textScale !== undefined)
            page.textScale = Qt.binding(function() { return app.textScale })
        return page
    }

    // Puts a page in the place of the top page (the new-chat page gives way to the chat).
    function replacePage(url, properties) {
        const page = stack.replace(url, properties || {})
        if (page && page.textScale !== undefined)
            page.textScale = Qt.binding(function() { return app.textScale })
        return page
    }

    function popToFirst() {
        if (stack.depth > 1)
            stack.pop(stack.get(0), StackView.Immediate)
    }

    Component.onCompleted: navigator.root = app
}
