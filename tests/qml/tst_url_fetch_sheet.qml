import QtQuick
import QtTest
import Quorvel

// The links sheet: the fetched pages in order, closed by "Done".
Item {
    id: root
    width: 390
    height: 800

    Component {
        id: sheetComponent
        URLFetchSheetView {}
    }

    function fetch(id, url, status) {
        return { id: id, url: url, status: status }
    }

    TestCase {
        name: "URLFetchSheetView"
        when: windowShown

        function test_the_sheet_lists_the_fetches_in_order_and_closes_on_done() {
            const fetches = [fetch("a", "https://one.example", "completed"), fetch("b", "https://two.example", "failed"),
                             fetch("c", "https://three.example", "fetching")]
            const sheet = createTemporaryObject(sheetComponent, root, { fetches: fetches })
            sheet.open()
            tryCompare(sheet, "opened", true)
            compare(findChild(sheet.contentItem, "sheetTitle").text, "Links")
            const list = findChild(sheet.contentItem, "linksList")
            compare(list.count, 3)
            const labels = []
            for (let i = 0; i < 3; ++i)
                labels.push(findChild(list.itemAtIndex(i), "domain").text)
            compare(labels, ["one.example", "two.example", "three.example"])

            const done = findChild(sheet.contentItem, "sheetToolbarButton")
            compare(done.contentItem.children[0].text, "Done")
            mouseClick(done)
            tryCompare(sheet, "visible", false)
        }
    }
}
