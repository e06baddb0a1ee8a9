import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// One video job of the maker: a failed job with its error, a job that waits or
// works with its progress, or a finished video with its player area and actions.
GlassBox {
    id: card
    objectName: "jobCard"

    property QtObject maker: null
    property string jobId
    property string kind
    property string line
    property int percent
    property string made
    property real ratio: 9 / 16
    property string fileUrl
    property bool posting: false
    property bool postEnabled: true
    property real textScale: 1

    radius: 22
    padding: 14
    tint: kind === "failed" ? ["#f2fff1f3", "#e6ffe1e5"] : []
    implicitHeight: body.implicitHeight + 28

    Column {
        id: body
        width: card.width - 28
        spacing: 10

        // A failed job.
        Item {
            visible: card.kind === "failed"
            width: parent.width
            height: visible ? Math.max(failedText.implicitHeight, 40) : 0
            Text {
                id: failedText
                objectName: "jobError"
                anchors.left: parent.left
                anchors.right: failedDelete.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: card.line
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "Inter"
                font.pixelSize: Math.round(14 * card.textScale)
                color: "#ea0038"
            }
            TextAction {
                id: failedDelete
                objectName: "jobDelete"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "Delete"
                tint: "#ea0038"
                icon.width: 0
                onClicked: card.maker.deleteJob(card.jobId)
            }
        }

        // A job that waits or works.
        Item {
            visible: card.kind === "running"
            width: parent.width
            height: visible ? 24 : 0
            Text {
                objectName: "jobLine"
                anchors.left: parent.left
                anchors.right: pct.left
                anchors.verticalCenter: parent.verticalCenter
                text: card.line
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: "Inter"
                font.weight: Font.DemiBold
                font.pixelSize: Math.round(14 * card.textScale)
                color: "#111b21"
            }
            Text {
                id: pct
                objectName: "jobPercent"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: card.percent + "%"
                textFormat: Text.PlainText
                font.family: "Inter"
                font.weight: Font.Bold
                font.pixelSize: Math.round(14 * card.textScale)
                color: "#00a884"
            }
        }
        Rectangle {
            objectName: "jobBar"
            visible: card.kind === "running"
            width: parent.width
            height: 10
            radius: 5
            color: "#e9edef"
            Rectangle {
                objectName: "jobBarFill"
                width: parent.width * card.percent / 100
                height: parent.height
                radius: 5
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#00a884" }
                    GradientStop { position: 1; color: "#8b5cf6" }
                }
            }
        }
        Text {
            visible: card.kind === "running"
            width: parent.width
            text: "About a minute. You can stay on this page or come back."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Inter"
            font.pixelSize: Math.round(12 * card.textScale)
            color: "#667781"
        }

        // A finished video.
        Text {
            objectName: "jobTitle"
            visible: card.kind === "done"
            width: parent.width
            text: card.line
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Inter"
            font.weight: Font.Bold
            font.pixelSize: Math.round(15 * card.textScale)
            color: "#111b21"
        }
        Text {
            objectName: "jobMade"
            visible: card.kind === "done"
            text: card.made
            textFormat: Text.PlainText
            font.family: "Inter"
            font.pixelSize: Math.round(12.5 * card.textScale)
            color: "#667781"
        }
        JobVideoArea {
            visible: card.kind === "done"
            width: parent.width
            store: card.maker ? card.maker.store : null
            jobId: card.jobId
            fileUrl: card.fileUrl
            ratio: card.ratio
            textScale: card.textScale
        }
        Flow {
            visible: card.kind === "done"
            width: parent.width
            spacing: 8
            FilledButton {
                objectName: "jobPost"
                text: card.posting ? "Posting…" : "Post on POST"
                enabled: card.postEnabled
                textScale: card.textScale
                leftPadding: 16
                rightPadding: 16
                onClicked: card.maker.toPost(card.jobId)
            }
            TextAction {
                objectName: "jobDelete"
                text: "Delete"
                tint: "#ea0038"
                textScale: card.textScale
                onClicked: card.maker.deleteJob(card.jobId)
            }
        }
        Text {
            visible: card.kind === "done"
            width: parent.width
            text: "Ready to share on WhatsApp, Instagram, Facebook & more."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Inter"
            font.pixelSize: Math.round(12 * card.textScale)
            color: "#667781"
        }
    }
}
