pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window

// Placeholder: the screen's own component replaces this file.
Window {
}
