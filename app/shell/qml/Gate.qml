import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// The sign-in gate: one page for the store's phase, cross-faded on change.
Item {
    id: gate
    objectName: "gate"

    required property QtObject store
    property QtObject navigator: null
    property real textScale: 1
    readonly property string pageKey: gateState.pageKey
    readonly property Item page: stack.currentItem

    GateState {
        id: gateState
        store: gate.store
        onPageChanged: gate.showPage()
    }

    Component {
        id: homePage
        HomeScreen { store: gate.store; navigator: gate.navigator; textScale: gate.textScale }
    }
    Component {
        id: loginPage
        LoginScreen { store: gate.store; textScale: gate.textScale }
    }
    Component {
        id: phonePage
        AddPhoneScreen { store: gate.store; first: true; textScale: gate.textScale }
    }
    Component {
        id: startPage
        StartScreen { store: gate.store; textScale: gate.textScale }
    }

    StackView {
        id: stack
        objectName: "gateStack"
        anchors.fill: parent
        replaceEnter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 260 }
        }
        replaceExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 260 }
        }
    }

    function componentFor(page) {
        switch (page) {
        case "home": return homePage
        case "login": return loginPage
        case "phone": return phonePage
        default: return startPage
        }
    }

    // The store is set while the gate is still being made, which already reports a
    // page: the first one goes in without a fade, and only once.
    function showPage() {
        const c = componentFor(gateState.page)
        if (stack.depth === 0)
            stack.push(c, {}, StackView.Immediate)
        else
            stack.replace(c)
    }

    Component.onCompleted: if (stack.depth === 0) showPage()
}
