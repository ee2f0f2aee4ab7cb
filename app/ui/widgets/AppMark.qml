pragma ComponentBehavior: Bound

import QtQuick

// The product mark: a spade whose blade is a page with an amber highlighted line, standing in two
// ground bands on a rounded teal tile. Drawn from the same path data as the window icon
// (tools/assets/make_icons.py), so both stay one picture. It does not follow the theme and takes no
// input.
Item {
    id: root

    property real size: 30

    implicitWidth: root.size
    implicitHeight: root.size
    width: root.size
    height: root.size
    Accessible.ignored: true

    // Grid (1, 1, 30, 30): fill or stroke, colour, stroke width as a fraction of `size`.
    readonly property var layers: [
        ["M 0 13.4 C 5 11.8 9 14.6 16 13.4 C 23 12.2 27 12 32 13.4 L 32 32 L 0 32 Z", "fill", "#1d3235", 0],
        ["M 0 23.2 C 6 21.8 10 24.2 16 23.2 C 22 22.2 26 22 32 23.2 L 32 32 L 0 32 Z", "fill", "#122224", 0],
        ["M 16 7 L 16 11.6 M 12.9 7.2 L 19.1 7.2 M 13.6 7.2 C 13.6 4.6 14.6 3.2 16 3.2 C 17.4 3.2 18.4 4.6 18.4 7.2", "stroke", "#f4c152", 0.06],
        ["M 10.2 11.4 L 18.6 11.4 L 21.8 14.6 L 21.8 19.6 C 21.8 23.4 19.1 26.2 16 27.5 C 12.9 26.2 10.2 23.4 10.2 19.6 Z", "blade", "", 0],
        ["M 18.6 11.4 L 18.6 14.6 L 21.8 14.6 Z", "fill", "#9fb6b1", 0],
        ["M 12.8 16.1 L 17.2 16.1 M 12.8 22.5 L 16.4 22.5", "stroke", "#9db1ad", 0.045],
        ["M 12.8 19.3 L 19.2 19.3", "stroke", "rgba(244, 193, 82, 0.349)", 0.14],
        ["M 12.8 19.3 L 19.2 19.3", "stroke", "#f4c152", 0.075]
    ]

    onSizeChanged: canvas.requestPaint()

    Canvas {
        id: canvas

        anchors.fill: parent
        antialiasing: true
        renderStrategy: Canvas.Immediate

        onPaint: {
            const ctx = canvas.getContext("2d");
            const s = root.size;
            const unit = s / 30;
            ctx.reset();
            ctx.clearRect(0, 0, canvas.width, canvas.height);
            if (s <= 0)
                return;
            const r = s * 0.29;
            ctx.beginPath();
            ctx.roundedRect(0, 0, s, s, r, r);
            ctx.fillStyle = "#2b4447";
            ctx.fill();
            ctx.clip();
            ctx.scale(unit, unit);
            ctx.translate(-1, -1);
            ctx.lineCap = "round";
            ctx.lineJoin = "miter";
            ctx.miterLimit = 4;
            for (const [data, how, colour, width] of root.layers) {
                ctx.beginPath();
                ctx.path = data;
                if (how === "blade") {
                    const g = ctx.createLinearGradient(0, 11.4, 0, 27.5);
                    g.addColorStop(0, "#ffffff");
                    g.addColorStop(1, "#d6e2df");
                    ctx.fillStyle = g;
                    ctx.fill();
                } else if (how === "fill") {
                    ctx.fillStyle = colour;
                    ctx.fill();
                } else {
                    ctx.strokeStyle = colour;
                    ctx.lineWidth = width * 30;
                    ctx.stroke();
                }
            }
        }
    }
}
