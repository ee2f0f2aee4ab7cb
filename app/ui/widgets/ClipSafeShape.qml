import QtQuick
import QtQuick.Shapes

// A path shape that stays inside its clipping parents on Qt Quick's software scene graph too.
// There (Qt 6.4) a shape wholly outside an ancestor's clip is handed an empty clip region, which
// it takes for "no clip": it paints itself unclipped, in a region the renderer never repaints, so
// the picture stays on screen (a collapsed column's ring over the viewer). Through a layer the
// shape paints into its own image, which the renderer clips like any other image. The software
// scene graph draws no layer at a device pixel ratio other than 1, so there the shape is drawn
// directly (and may show that fault). The GPU scene graph clips shapes correctly.
Shape {
    layer.enabled: GraphicsInfo.api === GraphicsInfo.Software && Screen.devicePixelRatio === 1
}
