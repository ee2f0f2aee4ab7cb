pragma ComponentBehavior: Bound
import QtQuick

// Placeholder: the screen's own component replaces this file.
Item {
}
