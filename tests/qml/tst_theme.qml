import QtQuick
import QtTest
import Quorvel

// The palette and symbol table as the views see them.
TestCase {
    name: "Theme"

    function test_selectors_pick_the_member_of_the_mode() {
        compare(Theme.chatBackground(true), Theme.chatBackgroundDark)
        compare(Theme.chatBackground(false), Theme.chatBackgroundLight)
        compare(Theme.userMessageBackground(true), Theme.chatSurfaceDark)
        compare(Theme.userMessageBackground(false), Theme.chatSurfaceLight)
        compare(Theme.userMessageForeground(true), Qt.color("white"))
        compare(Theme.sidebarBackground(false), Qt.color("white"))
        compare(Theme.sheetBackground(true), Theme.hex("161616"))
    }

    function test_shared_members_are_the_same_colour() {
        compare(Theme.backgroundPrimary, Theme.brandDark)
        compare(Theme.sendButtonBackgroundDark, Theme.brandDark)
        compare(Theme.brandDark, Qt.color("#061820"))
        compare(Theme.accentPrimary, Qt.rgba(16 / 255, 185 / 255, 129 / 255, 1))
    }

    function test_symbols_map_to_glyphs() {
        verify(Icons.has("doc.on.doc"))
        verify(!Icons.has("no.such.symbol"))
        compare(Icons.glyph("doc.on.doc").length, 1)
        verify(Icons.glyph("no.such.symbol").length === 1)
    }
}
