import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The account's CRM plan: a status pill and the plan's facts, or whose CRM team
// the user belongs to. Reloads whenever the app comes back.
Rectangle {
    id: card
    objectName: "crmPlanCard"

    required property QtObject store
    readonly property CrmPlanCardState cardState: st

    implicitHeight: column.implicitHeight + 28
    radius: 16
    color: "#ffffff"
    border.width: 1
    border.color: "#e3e7ea"

    CrmPlanCardState {
        id: st
        store: card.store
    }
    Component.onCompleted: st.begin()

    component Line: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: "Inter"
        font.pixelSize: 13
        color: "#3b4a54"
    }

    ColumnLayout {
        id: column
        x: 14; y: 14
        width: parent.width - 28
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Text {
                Layout.fillWidth: true
                text: "Your CRM plan"
                textFormat: Text.PlainText
                font.family: "Poppins"
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: "#111b21"
            }
            Rectangle {
                objectName: "crmPill"
                property string text: st.pill
                visible: st.loaded
                radius: 11
                color: Qt.rgba(st.pillColor.r, st.pillColor.g, st.pillColor.b, 0.13)
                implicitWidth: pill.implicitWidth + 20
                implicitHeight: pill.implicitHeight + 8
                Text {
                    id: pill
                    anchors.centerIn: parent
                    text: st.pill
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: st.pillColor
                }
            }
        }

        ProgressBar {
            objectName: "crmLoading"
            Layout.fillWidth: true
            visible: !st.loaded && st.error === ""
            indeterminate: true
        }
        RowLayout {
            Layout.fillWidth: true
            visible: !st.loaded && st.error !== ""
            Line { objectName: "crmError"; text: st.error; color: "#ea0038" }
            TextAction { objectName: "crmRetry"; text: "Try again"; onClicked: st.load() }
        }

        // A member of another account's CRM team.
        ColumnLayout {
            Layout.fillWidth: true
            visible: st.loaded && st.mode === "member"
            spacing: 6
            Fact { objectName: "crmTeamOf"; label: "CRM team of"; value: st.memberName }
            Fact { objectName: "crmJoined"; label: "Joined on"; value: st.joined; visible: st.joined !== "" }
        }
        Line {
            objectName: "crmNone"
            visible: st.loaded && st.mode === "none"
            text: "CRM is not on for this account. Ask for it on Brovenhal (CRM page)."
        }
        Repeater {
            model: st.loaded && st.mode === "facts" ? st.facts : []
            Fact {
                required property var modelData
                objectName: "crmFact"
                label: modelData.label
                value: modelData.value
                valueColor: modelData.color
                link: modelData.link
                onOpened: st.openSite()
            }
        }
    }

    component Fact: RowLayout {
        id: fact
        property string label
        property string value
        property string valueColor: ""
        property bool link: false
        signal opened()
        Layout.fillWidth: true
        spacing: 0
        Text {
            Layout.preferredWidth: 112
            Layout.alignment: Qt.AlignTop
            text: fact.label
            textFormat: Text.PlainText
            font.family: "Inter"
            font.pixelSize: 13
            color: "#667781"
        }
        Text {
            objectName: "crmFactValue"
            Layout.fillWidth: true
            text: fact.value
            textFormat: Text.PlainText
            wrapMode: fact.link ? Text.NoWrap : Text.Wrap
            elide: fact.link ? Text.ElideRight : Text.ElideNone
            maximumLineCount: fact.link ? 1 : 100
            font.family: "Inter"
            font.pixelSize: 13
            font.weight: Font.Bold
            font.underline: fact.link
            color: fact.valueColor !== "" ? fact.valueColor : (fact.link ? "#027eb5" : "#111b21")
            MouseArea {
                anchors.fill: parent
                enabled: fact.link
                cursorShape: fact.link ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: fact.opened()
            }
        }
    }
}
