import QtQuick
import QtQuick.Controls.Basic
import Quorvel

// The one-line reasoning status above an answer; tapping it opens the
// thoughts. It says how long the model thought once that is known, otherwise
// the running summary or "Thinking" (with dots and a sweeping shimmer while
// the reasoning streams). The reasoning text itself is not shown here.
PressableButton {
    id: root

    property string thinkingText
    property bool isDarkMode: false
    property bool isStreaming: false
    // Seconds as a number, or undefined/null while unknown.
    property var generationTimeSeconds
    // Empty: no summary.
    property string thinkingSummary

    // "thoughtFor", "summary", "streaming" or "idle".
    readonly property string statusCase: ThinkingStatus.statusCase(generationTimeSeconds, isStreaming,
                                                                   thinkingSummary)
    readonly property string statusText: statusCase === "thoughtFor"
                                         ? ThinkingStatus.thoughtForText(generationTimeSeconds)
                                         : statusCase === "summary" ? thinkingSummary : "Thinking"

    signal tapped

    // Pressing shows no highlight: there is no background to change.
    padding: 0
    topPadding: 8
    bottomPadding: 8
    // Whether the thoughts it opens are showing.
    property bool isExpanded: false

    focusPolicy: Qt.TabFocus
    implicitHeight: topPadding + bottomPadding + Math.max(status.height, chevron.implicitHeight)
    Accessible.role: Accessible.Button
    Accessible.name: "Reasoning: " + MessageText.plainLine(statusText)
    Accessible.description: isExpanded ? "Expanded" : "Collapsed"
    Keys.onReturnPressed: clicked()

    FocusRing {}

    onClicked: tapped()

    contentItem: Item {
        // The room the status may take; each status is as wide as its text
        // up to that, so the shimmer sweeps over the text, not the empty row.
        Item {
            id: statusArea
            width: Math.max(0, parent.width - chevron.width - 8)
        }

        Loader {
            id: status
            objectName: "thinkingStatus"
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: root.statusCase === "thoughtFor" ? thoughtForLabel
                           : root.statusCase === "summary" ? summaryLabel
                           : root.statusCase === "streaming" ? thinkingRow : thinkingLabel
        }

        Symbol {
            id: chevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.right"
            size: 12
            font.weight: Font.Medium
            color: Theme.primary(root.isDarkMode, 0.4)
        }
    }

    Component {
        id: thoughtForLabel
        Text {
            width: Math.min(implicitWidth, statusArea.width)
            text: root.statusText
            elide: Text.ElideRight
            font.pixelSize: Theme.subheadlineSize
            color: Theme.primary(root.isDarkMode, root.isDarkMode ? 0.7 : 0.6)
        }
    }

    Component {
        id: summaryLabel
        Text {
            id: summary
            width: Math.min(implicitWidth, statusArea.width)
            // One line: line breaks read as spaces. (An eliding copy limited
            // by maximumLineCount draws nothing inside the shimmer's clipped
            // slices on Qt 6.4, so neither text uses it.)
            text: MessageText.plainLine(root.statusText).replace(/\s*[\r\n]+\s*/g, " ")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.subheadlineSize
            color: Theme.primary(root.isDarkMode, root.isDarkMode ? 1 : 0.8)

            TextPulseAnimation {
                objectName: "shimmer"
                anchors.fill: parent
                source: Text {
                    text: summary.text
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: summary.font
                    color: "white"
                }
            }
        }
    }

    Component {
        id: thinkingRow
        Item {
            implicitWidth: row.implicitWidth
            implicitHeight: row.implicitHeight

            Row {
                id: row
                spacing: 4

                Text {
                    id: thinkingText
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.statusText
                    font.pixelSize: 16
                    color: Theme.primary(root.isDarkMode, root.isDarkMode ? 1 : 0.8)
                }
                InlineLoadingDotsView {
                    id: dots
                    anchors.verticalCenter: parent.verticalCenter
                    isDarkMode: root.isDarkMode
                }
            }

            TextPulseAnimation {
                objectName: "shimmer"
                anchors.fill: parent
                source: Item {
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: thinkingText.text
                        font: thinkingText.font
                        color: "white"
                    }
                    InlineLoadingDotsView {
                        x: dots.x
                        anchors.verticalCenter: parent.verticalCenter
                        isDarkMode: true
                    }
                }
            }
        }
    }

    Component {
        id: thinkingLabel
        Text {
            width: Math.min(implicitWidth, statusArea.width)
            text: root.statusText
            elide: Text.ElideRight
            font.pixelSize: 16
            color: Theme.primary(root.isDarkMode, root.isDarkMode ? 1 : 0.8)
        }
    }
}
