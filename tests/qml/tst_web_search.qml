import QtQuick
import QtTest
import Quorvel

// The web-search and page-fetch boxes above an answer and the links sheet:
// what they say, which icons they show, when they can be tapped and what a
// tap opens.
Item {
    id: root
    width: 390
    height: 800

    Component {
        id: searchBoxComponent
        WebSearchBox {
            width: 390
        }
    }

    Component {
        id: fetchBoxComponent
        URLFetchBox {
            width: 390
        }
    }

    Component {
        id: sheetRowComponent
        URLFetchSheetRow {
            width: 358
        }
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }

    function sources(count) {
        const out = []
        for (let i = 0; i < count; ++i)
            out.push({ id: "s" + i, title: "Source " + i, url: "https://site" + i + ".example/page" })
        return out
    }

    function fetch(id, url, status) {
        return { id: id, url: url, status: status }
    }

    TestCase {
        name: "WebSearchBox"
        when: windowShown

        function test_header_by_status_data() {
            return [
                { tag: "searching", status: "searching", query: "", summary: "", reason: "", sources: 0,
                  text: "Searching the web...", enabled: false, dots: true, icons: 0, more: "" },
                { tag: "searching with a query", status: "searching", query: "weather in Berlin", summary: "",
                  reason: "", sources: 0, text: "Searching: weather in Berlin", enabled: false, dots: true,
                  icons: 0, more: "" },
                { tag: "the summary wins over the query", status: "searching", query: "weather in Berlin",
                  summary: "Checking forecasts", reason: "", sources: 0, text: "Checking forecasts",
                  enabled: false, dots: true, icons: 0, more: "" },
                { tag: "searching with sources already", status: "searching", query: "", summary: "", reason: "",
                  sources: 2, text: "Searching the web...", enabled: false, dots: true, icons: 0, more: "" },
                { tag: "one source", status: "completed", query: "q", summary: "", reason: "", sources: 1,
                  text: "1 source found", enabled: true, dots: false, icons: 1, more: "" },
                { tag: "two sources", status: "completed", query: "q", summary: "", reason: "", sources: 2,
                  text: "2 sources found", enabled: true, dots: false, icons: 2, more: "" },
                { tag: "six sources", status: "completed", query: "q", summary: "", reason: "", sources: 6,
                  text: "6 sources found", enabled: true, dots: false, icons: 4, more: "+2" },
                { tag: "no sources", status: "completed", query: "q", summary: "", reason: "", sources: 0,
                  text: "Web search completed", enabled: false, dots: false, icons: 0, more: "" },
                { tag: "failed", status: "failed", query: "q", summary: "Stale summary", reason: "", sources: 0,
                  text: "Search failed", enabled: false, dots: false, icons: 0, more: "" },
                { tag: "failed after finding sources", status: "failed", query: "q", summary: "", reason: "",
                  sources: 3, text: "Search failed", enabled: true, dots: false, icons: 0, more: "" },
                { tag: "blocked", status: "blocked", query: "q", summary: "", reason: "", sources: 0,
                  text: "Search blocked", enabled: false, dots: false, icons: 0, more: "" },
                { tag: "blocked with a reason", status: "blocked", query: "q", summary: "", reason: "Not allowed here",
                  sources: 0, text: "Not allowed here", enabled: false, dots: false, icons: 0, more: "" },
            ]
        }

        function test_header_by_status(data) {
            const box = createTemporaryObject(searchBoxComponent, root, {
                status: data.status,
                query: data.query,
                summary: data.summary,
                reason: data.reason,
                sources: sources(data.sources)
            })
            compare(findChild(box, "headline").text, data.text)
            compare(box.enabled, data.enabled)
            compare(findChild(box, "chevron").visible, data.enabled)
            const favicons = findChild(box, "favicons")
            compare(favicons.parent.visible ? favicons.count : 0, data.icons)
            const more = findChild(box, "faviconOverflow")
            compare(more.visible && more.parent.visible ? more.text : "", data.more)
        }

        function test_earlier_icons_lie_above_later_ones() {
            const box = createTemporaryObject(searchBoxComponent, root, { status: "completed", sources: sources(6) })
            const favicons = findChild(box, "favicons")
            for (let i = 0; i < 4; ++i) {
                const icon = favicons.itemAt(i)
                compare(icon.url, "https://site" + i + ".example/page")
                compare(icon.z, 4 - i)
                if (i > 0)
                    verify(icon.x < favicons.itemAt(i - 1).x + icon.width, "icons overlap")
            }
        }

        function test_only_a_search_with_sources_reports_taps() {
            const done = createTemporaryObject(searchBoxComponent, root, { status: "completed", sources: sources(2) })
            const doneTaps = createTemporaryObject(signalSpy, root, { target: done, signalName: "tapped" })
            mouseClick(done)
            compare(doneTaps.count, 1)

            const running = createTemporaryObject(searchBoxComponent, root, { status: "searching", sources: sources(2) })
            const runningTaps = createTemporaryObject(signalSpy, root, { target: running, signalName: "tapped" })
            mouseClick(running)
            compare(runningTaps.count, 0)
        }

        function test_a_long_query_stays_on_one_line() {
            const box = createTemporaryObject(searchBoxComponent, root, {
                status: "searching",
                query: "a query far too long to fit on one line of a phone screen next to the searching dots"
            })
            const headline = findChild(box, "headline")
            verify(headline.truncated)
            // The row places its items when the scene is next polished.
            tryVerify(() => headline.x > 21 && headline.mapToItem(box, headline.width, 0).x <= box.width)
            verify(box.height < 40)
        }
    }

    TestCase {
        name: "URLFetchBox"
        when: windowShown

        function test_header_while_reading_and_after_data() {
            return [
                { tag: "one of three still loading", fetches: [fetch("1", "https://a.example", "completed"),
                                                               fetch("2", "https://b.example", "fetching"),
                                                               fetch("3", "https://c.example", "failed")],
                  text: "Reading 3 links", busy: true, chevron: false, icons: 0, more: "" },
                { tag: "all done", fetches: [fetch("1", "https://a.example", "completed"),
                                             fetch("2", "https://b.example", "completed"),
                                             fetch("3", "https://c.example", "failed")],
                  text: "Read 2 links", busy: false, chevron: true, icons: 2, more: "" },
                { tag: "one read", fetches: [fetch("1", "https://a.example", "completed")],
                  text: "Read 1 link", busy: false, chevron: true, icons: 1, more: "" },
                { tag: "one loading", fetches: [fetch("1", "https://a.example", "fetching")],
                  text: "Reading 1 link", busy: true, chevron: false, icons: 0, more: "" },
                { tag: "five read", fetches: [1, 2, 3, 4, 5].map(i => fetch("" + i, "https://" + i + ".example", "completed")),
                  text: "Read 5 links", busy: false, chevron: true, icons: 4, more: "+1" },
            ]
        }

        function test_header_while_reading_and_after(data) {
            const box = createTemporaryObject(fetchBoxComponent, root, { fetches: data.fetches })
            compare(findChild(box, "headline").text, data.text)
            compare(findChild(box, "activityIndicator").parent.visible, data.busy)
            compare(findChild(box, "chevron").visible, data.chevron)
            verify(box.enabled)
            const favicons = findChild(box, "favicons")
            compare(favicons.parent.visible ? favicons.count : 0, data.icons)
            const more = findChild(box, "faviconOverflow")
            compare(more.visible && more.parent.visible ? more.text : "", data.more)
        }

        function test_the_icons_are_those_of_the_pages_read() {
            const box = createTemporaryObject(fetchBoxComponent, root, {
                fetches: [fetch("1", "https://a.example/x", "failed"), fetch("2", "https://b.example/y", "completed")]
            })
            compare(findChild(box, "favicons").itemAt(0).url, "https://b.example/y")
        }

        function test_no_fetches_cannot_be_tapped() {
            const box = createTemporaryObject(fetchBoxComponent, root, { fetches: [] })
            const taps = createTemporaryObject(signalSpy, root, { target: box, signalName: "tapped" })
            verify(!box.enabled)
            mouseClick(box)
            compare(taps.count, 0)
            box.fetches = [fetch("1", "https://a.example", "fetching")]
            mouseClick(box)
            compare(taps.count, 1)
        }
    }

    TestCase {
        name: "LinksSheet"
        when: windowShown

        function init() {
            testLinks.clear()
        }

        function test_rows_data() {
            return [
                { tag: "read page", fetch: fetch("1", "https://www.example.com/a", "completed"), domain: "example.com",
                  label: "Read", enabled: true, dimmed: false, arrow: true, opens: ["https://www.example.com/a"] },
                { tag: "read over http", fetch: fetch("1", "http://plain.example/a", "completed"), domain: "plain.example",
                  label: "Read", enabled: true, dimmed: false, arrow: true, opens: ["http://plain.example/a"] },
                { tag: "read over ftp", fetch: fetch("1", "ftp://files.example/a", "completed"), domain: "files.example",
                  label: "Read", enabled: true, dimmed: false, arrow: true, opens: [] },
                { tag: "read mail address", fetch: fetch("1", "mailto:someone@example.com", "completed"),
                  domain: "mailto:someone@example.com", label: "Read", enabled: true, dimmed: false, arrow: true, opens: [] },
                { tag: "still loading", fetch: fetch("1", "https://example.com", "fetching"), domain: "example.com",
                  label: "Reading...", enabled: false, dimmed: false, arrow: false, opens: [] },
                { tag: "failed", fetch: fetch("1", "https://example.com", "failed"), domain: "example.com",
                  label: "Failed", enabled: false, dimmed: true, arrow: false, opens: [] },
                { tag: "blocked", fetch: fetch("1", "https://example.com", "blocked"), domain: "example.com",
                  label: "Blocked", enabled: false, dimmed: true, arrow: false, opens: [] },
                { tag: "unparseable", fetch: fetch("1", "not a url", "completed"), domain: "not a url",
                  label: "Read", enabled: true, dimmed: false, arrow: true, opens: [] },
            ]
        }

        function test_rows(data) {
            const row = createTemporaryObject(sheetRowComponent, root, { fetch: data.fetch })
            compare(findChild(row, "domain").text, data.domain)
            compare(findChild(row, "statusLabel").text, data.label)
            compare(row.enabled, data.enabled)
            compare(findChild(row, "favicon").opacity, data.dimmed ? 0.4 : 1.0)
            compare(findChild(row, "opensArrow").visible, data.arrow)
            mouseClick(row)
            compare(testLinks.opened, data.opens)
        }

        function test_status_colours() {
            compare(WebSearchText.fetchStatusColor("failed", false), Theme.withOpacity(Theme.red, 0.7))
            compare(WebSearchText.fetchStatusColor("blocked", true), Theme.withOpacity(Theme.orange, 0.7))
            compare(WebSearchText.fetchStatusColor("completed", true), Theme.primary(true, 0.5))
            compare(WebSearchText.fetchStatusColor("fetching", false), Theme.primary(false, 0.5))
        }

        function test_the_icon_names_the_site() {
            const row = createTemporaryObject(sheetRowComponent, root, {
                fetch: fetch("1", "https://www.example.com/a", "completed")
            })
            const address = findChild(row, "favicon").faviconAddress
            verify(address.endsWith("/ip3/example.com.ico"), address)
            compare(findChild(row, "domain").text, "example.com")
        }
    }
}
