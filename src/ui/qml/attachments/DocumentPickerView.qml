import QtQuick
import QtQuick.Dialogs
import Quorvel

// The system's file dialog for one document to attach. The picked file is
// copied to a fresh temporary file first, so the copy stays readable and
// picking the same file twice gives two attachments; a file that cannot be
// copied is dropped without a word. Call open() to show it.
FileDialog {
    id: root

    // The copy's path and the picked file's own name, for
    // addDocumentAttachment(path, fileName).
    signal documentPicked(string path, string fileName)
    // The dialog closed, with or without a pick.
    signal dismissed()

    title: "Attach a document"
    fileMode: FileDialog.OpenFile
    nameFilters: AttachmentHelper.documentNameFilters()

    onAccepted: {
        const copy = AttachmentHelper.copyPickedDocument(selectedFile)
        if (copy.path)
            root.documentPicked(copy.path, copy.fileName)
        root.dismissed()
    }
    onRejected: root.dismissed()
}
