pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import VornPdf

// Placeholder until the viewer's own stage lands: only the stage background, a circular radial
// gradient that stays dark in both themes.
Item {
    id: stage

    clip: true

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: stage.width / 2
                centerY: stage.height / 2
                focalX: centerX
                focalY: centerY
                centerRadius: Math.sqrt(stage.width * stage.width + stage.height * stage.height) / 2
                GradientStop { position: 0; color: Theme.stageInner }
                GradientStop { position: 0.75; color: Theme.stageOuter }
            }
            startX: 0
            startY: 0
            PathLine { x: stage.width; y: 0 }
            PathLine { x: stage.width; y: stage.height }
            PathLine { x: 0; y: stage.height }
            PathLine { x: 0; y: 0 }
        }
    }
}
