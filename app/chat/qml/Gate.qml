import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// The sign-in gate: one page for the store's phase, cross-faded on change.
Item {
    id: gate
    objectName: "gate"

    required property QtObject store
    property real textScale: 1
    readonly property string pageKey: gateState.pageKey
    readonly property Item page: stack.currentItem

    GateState {
        id: gateState
        store: gate.store
        onPageChanged: gate.showPage(false)
    }

    Component {
        id: homePage
        HomeScreen { store: gate.store; textScale: gate.textScale }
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

    function showPage(first) {
        const c = componentFor(gateState.page)
        if (first)
            stack.push(c, {}, StackView.Immediate)
        else
            stack.replace(c)
    }

    Component.onCompleted: showPage(true)
}
