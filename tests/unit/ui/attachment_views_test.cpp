// What the attachment views rely on in C++: their derived texts, which images
// the viewer pages through, decoding attachment pictures for QML, and the
// hand-over of picked files.
#include "attachments/AttachmentFormatting.h"
#include "attachments/AttachmentHelper.h"
#include "attachments/AttachmentImageIndex.h"
#include "attachments/AttachmentImageProvider.h"
#include "listmodels/PendingAttachmentListModel.h"
#include "attachments/PickedFiles.h"
#include "support/DemoControllerEnvironment.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

using namespace quorvel;

namespace {

// The data and thumbnail are marker strings, not pictures, so a test can tell which field served a
// lookup. withData set to false stands for a picture whose data is gone.
Attachment image(const QString& id, bool withData, bool withThumbnail = true)
{
    Attachment a;
    a.id = id;
    a.type = AttachmentType::image;
    a.fileName = id + QStringLiteral(".jpg");
    if (withData)
        a.base64 = QStringLiteral("data-") + id;
    if (withThumbnail)
        a.thumbnailBase64 = QStringLiteral("thumb-") + id;
    a.processingState = AttachmentProcessingState::completed;
    return a;
}

Attachment document(const QString& id)
{
    Attachment a;
    a.id = id;
    a.type = AttachmentType::document;
    a.fileName = id + QStringLiteral(".txt");
    a.textContent = QStringLiteral("text");
    return a;
}

Message messageWith(QList<Attachment> attachments)
{
    Message m;
    m.attachments = std::move(attachments);
    return m;
}

// Quality 95 keeps the colours close enough to pass the red and blue thresholds below.
QByteArray jpeg(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 95);
    return bytes;
}

// A picture whose left half is red and right half blue.
QImage halves(int width, int height)
{
    // Blue is filled everywhere, then columns below width / 2 are painted red. For a width of 400,
    // columns 0 to 199 are red.
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            picture.setPixel(x, y, qRgb(255, 0, 0));
    return picture;
}

// The JPEG with an orientation tag saying "turn a quarter clockwise to
// show", as cameras write it.
QByteArray withOrientation6(const QByteArray& jpegBytes)
{
    const QByteArray exif = QByteArray::fromHex("FFE10022"                  // APP1, 34 bytes
                                                "457869660000"              // "Exif\0\0"
                                                "4D4D002A00000008"          // big-endian TIFF, IFD at 8
                                                "0001"                      // one entry
                                                "011200030000000100060000"  // Orientation = 6
                                                "00000000");                // no next IFD
    // The segment is spliced in after the first two bytes, the JPEG start-of-image marker, so it
    // comes before every other segment.
    return jpegBytes.left(2) + exif + jpegBytes.mid(2);
}

bool isRedish(QRgb c)
{
    // These loose thresholds allow for the colour drift that JPEG compression causes.
    return qRed(c) > 180 && qBlue(c) < 80;
}

bool isBlueish(QRgb c)
{
    return qBlue(c) > 180 && qRed(c) < 80;
}

}  // namespace

// Sizes below 1024 are shown in bytes, up to 1 MiB in rounded KB, and from there in MB with one
// decimal. For example, 1535 / 1024 = 1.499 rounds to 1 KB, while 1537 gives 1.501, which rounds
// to 2. 1048575 rounds up to 1024 KB, and 5767168 = 5.5 × 1048576. There is no larger unit, so 1
// GiB shows as 1024.0 MB.
TEST(AttachmentFormatting, FileSizesSwitchUnitsAtKibAndMib)
{
    const struct {
        qint64 bytes;
        const char* shown;
    } cases[] = {
        {0, "0 B"},          {1023, "1023 B"},    {1024, "1 KB"},
        {1535, "1 KB"},      {1537, "2 KB"},      {1048575, "1024 KB"},
        {1048576, "1.0 MB"}, {5767168, "5.5 MB"}, {1073741824, "1024.0 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formattedFileSize(c.bytes), QString::fromLatin1(c.shown)) << c.bytes;
}

// Only the text after the last dot counts, and case is ignored. htm is not html, and a name
// without an extension, or an empty name, falls back to doc.text.
TEST(AttachmentFormatting, IconsFollowTheExtensionInAnyCase)
{
    const struct {
        const char* fileName;
        const char* icon;
    } cases[] = {
        {"paper.pdf", "doc.richtext"},
        {"Scan.PDF", "doc.richtext"},
        {"page.html", "globe"},
        {"data.csv", "tablecells"},
        {"NOTES.MD", "text.document"},
        {"notes.md", "text.document"},
        {"README", "doc.text"},
        {"page.htm", "doc.text"},
        {"report.final.pdf", "doc.richtext"},
        {"archive.pdf.zip", "doc.text"},
        {"", "doc.text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(attachmentIconName(QString::fromLatin1(c.fileName)), QString::fromLatin1(c.icon)) << c.fileName;
}

// Of the six attachments, a, b, c and d carry data, while the document and the image named gone do
// not. Four entries come back, and the first is checked to be an address-based entry with no text
// payload.
TEST(AttachmentHelper, ViewerImagesReachTheOverlayByAddressNotAsText)
{
    test::DemoControllerEnvironment env;
    ASSERT_TRUE(env.start());
    auto vm = env.makeController();
    Chat chat;
    chat.id = QStringLiteral("8264999999999_images");
    chat.messages = {messageWith({image("a", true)}),
                     messageWith({image("b", true), document("doc"), image("gone", false)}),
                     messageWith({image("c", true), image("d", true)})};
    vm->selectChat(chat);
    vm->openImageViewerForAttachment("d");
    ASSERT_TRUE(vm->showImageViewer());

    const QVariantList forOverlay = AttachmentHelper::viewerImages(vm.get());
    ASSERT_EQ(forOverlay.size(), 4);
    const QVariantMap first = forOverlay.first().toMap();
    EXPECT_EQ(first.value("id").toString(), "a");
    EXPECT_EQ(first.value("type").toString(), "image");
    EXPECT_TRUE(first.value("hasImageData").toBool());
    EXPECT_FALSE(first.contains("base64"));  // the picture comes by address, not as text
}

// Five keys are expected: m1, m2, p1, p2 and v1. The document has no picture. m2's data is gone,
// so its thumbnail is served in its place. p1 has no thumbnail of its own and takes the one from
// the map, while p2's own thumbnail is used rather than the map's. v1 has no thumbnail and stays
// without one.
TEST(AttachmentImageIndex, ServesImagesOfTheConversationPendingListAndViewer)
{
    Attachment pendingWithout = image("p1", false, false);
    Attachment pendingWith = image("p2", true, true);
    const auto table = AttachmentImageIndex::collect(
        {messageWith({image("m1", true), document("doc"), image("m2", false)})}, {pendingWithout, pendingWith},
        {{"p1", "map-thumb-p1"}, {"p2", "map-thumb-p2"}}, {image("v1", true, false)});

    EXPECT_EQ(QStringList(table.keys()).size(), 5);
    EXPECT_FALSE(table.contains("doc"));
    EXPECT_EQ(table.value("m1").full(), QString("data-m1"));
    EXPECT_EQ(table.value("m2").full(), QString("thumb-m2"));  // data gone: the thumbnail stands in
    EXPECT_EQ(table.value("p1").thumbnailBase64, QString("map-thumb-p1"));
    EXPECT_EQ(table.value("p2").thumbnailBase64, QString("thumb-p2"));
    EXPECT_EQ(table.value("v1").full(), QString("data-v1"));
    EXPECT_FALSE(table.value("v1").thumbnailBase64.has_value());
}

// A 400 x 200 picture with an empty size comes back whole. A width alone keeps the aspect ratio,
// giving 100 x 50. For 80 x 80 the picture is scaled to cover, giving 160 x 80, and the middle 80
// columns (40 to 119) are cut out. Crop x 20 is scaled x 60, which is red, and crop x 60 is scaled
// x 100, which is blue. Rounding at 0.1 clears the corners but leaves the edge middles and the
// centre opaque.
TEST(AttachmentImageDecoding, ScalesToCoverCutsFromTheCentreAndRoundsCorners)
{
    const QString base64 = QString::fromLatin1(jpeg(halves(400, 200)).toBase64());

    const QImage whole = decodeAttachmentImage(base64, QSize());
    EXPECT_EQ(whole.size(), QSize(400, 200));
    EXPECT_EQ(decodeAttachmentImage(base64, QSize(100, 0)).size(), QSize(100, 50));

    const QImage square = decodeAttachmentImage(base64, QSize(80, 80));
    ASSERT_EQ(square.size(), QSize(80, 80));
    // Cut from the middle: both halves show, split at the centre.
    EXPECT_TRUE(isRedish(square.pixel(20, 40)));
    EXPECT_TRUE(isBlueish(square.pixel(60, 40)));

    const QImage rounded = decodeAttachmentImage(base64, QSize(80, 80), 0.1);
    ASSERT_EQ(rounded.size(), QSize(80, 80));
    EXPECT_EQ(qAlpha(rounded.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(rounded.pixel(79, 79)), 0);
    EXPECT_EQ(qAlpha(rounded.pixel(40, 0)), 255);
    EXPECT_EQ(qAlpha(rounded.pixel(40, 40)), 255);

    // Never enlarged: a small picture gives the largest square it holds.
    const QString small = QString::fromLatin1(jpeg(halves(40, 20)).toBase64());
    // Since the picture is never enlarged, a 40 x 20 picture gives the largest square it holds, 20
    // x 20.
    EXPECT_EQ(decodeAttachmentImage(small, QSize(80, 80)).size(), QSize(20, 20));
}

TEST(AttachmentImageDecoding, OrientationTagTurnsThePictureUpright)
{
    // Stored 400 x 200 with red on the left; shown turned a quarter clockwise,
    // it is 200 x 400 with red on top.
    const QString base64 = QString::fromLatin1(withOrientation6(jpeg(halves(400, 200))).toBase64());
    const QImage upright = decodeAttachmentImage(base64, QSize());
    ASSERT_EQ(upright.size(), QSize(200, 400));
    EXPECT_TRUE(isRedish(upright.pixel(100, 50)));
    EXPECT_TRUE(isBlueish(upright.pixel(100, 350)));
    // A height alone follows the upright 200 x 400 shape, giving 50 x 100.
    EXPECT_EQ(decodeAttachmentImage(base64, QSize(0, 100)).size(), QSize(50, 100));
}

TEST(AttachmentImageDecoding, TextThatIsNoPictureGivesNothing)
{
    // An empty string, text that is not Base64, and Base64 of non-image bytes each give a null
    // image.
    for (const QString& text : {QString(), QStringLiteral("not base64 at all!"),
                                QString::fromLatin1(QByteArray("plain words, not an image").toBase64())})
        EXPECT_TRUE(decodeAttachmentImage(text, QSize(80, 80)).isNull()) << text.toStdString();
}

TEST(AttachmentImageProvider, APreparedPhotoIsThereWhenItsRowChanges)
{
    // A fresh controller whose first observer is the pending list: the view
    // of the changed row asks for the thumbnail inside the list's own update.
    test::DemoControllerEnvironment env;
    ASSERT_TRUE(env.start());
    auto vm = env.makeController();
    PendingAttachmentListModel pending;
    pending.setController(vm.get());
    AttachmentImageProvider provider(AttachmentImageIndex::shared());
    QStringList seen;
    // Rows still being processed are skipped. When the completed row is reported, its thumbnail is
    // requested right away, inside the model's own signal. Exactly one entry reading shown must
    // result.
    QObject::connect(&pending, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex&) {
        if (pending.data(from, PendingAttachmentListModel::StateRole).toString() != "completed")
            return;
        const QString id = pending.data(from, PendingAttachmentListModel::IdRole).toString();
        QSize size;
        seen << (provider.requestImage(id + "/thumbnail", &size, QSize(60, 60)).isNull() ? "missing" : "shown");
    });
    vm->addImageAttachment(jpeg(halves(400, 300)), "IMG_0001.jpg");
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isProcessingAttachment(); }));
    EXPECT_EQ(seen, QStringList{"shown"});
}

TEST(AttachmentImageProvider, FollowsTheControllerFromPendingToRemoved)
{
    test::DemoControllerEnvironment env;
    ASSERT_TRUE(env.start());
    auto vm = env.makeController();
    AttachmentImageIndex index;
    index.track(vm.get());
    AttachmentImageProvider provider(index);

    vm->addImageAttachment(jpeg(halves(1600, 800)), "wide.jpg");
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isProcessingAttachment(); }));
    const QString id = vm->pendingAttachments().first().id;
    const QString address = AttachmentHelper::imageAddress(id).toString();
    ASSERT_TRUE(address.startsWith("image://attachment/"));
    const QString providerId = address.mid(QStringLiteral("image://attachment/").size());

    QSize size;
    // The 1600 x 800 photo is served scaled to 768 x 384, with its thumbnail at 300 x 150; both
    // keep the 2:1 ratio, and size reports the full picture's size.
    EXPECT_EQ(provider.requestImage(providerId, &size, QSize()).size(), QSize(768, 384));
    EXPECT_EQ(size, QSize(768, 384));
    EXPECT_EQ(provider.requestImage(providerId + "/thumbnail", &size, QSize()).size(), QSize(300, 150));
    const QImage rounded =
        provider.requestImage(AttachmentHelper::imageAddress(id, true, 0.1).toString().mid(19), &size, QSize(60, 60));
    ASSERT_EQ(rounded.size(), QSize(60, 60));
    EXPECT_EQ(qAlpha(rounded.pixel(0, 0)), 0);
    EXPECT_TRUE(provider.requestImage("no-such-id", &size, QSize()).isNull());

    // Once the attachment is removed from the pending list, the index no longer serves it, and
    // size is left empty.
    vm->removePendingAttachment(id);
    EXPECT_TRUE(provider.requestImage(providerId, &size, QSize()).isNull());
    EXPECT_TRUE(size.isEmpty());

    // A sent picture is served from the conversation; once the controller is
    // gone, nothing is.
    vm->addImageAttachment(jpeg(halves(100, 100)), "sent.jpg");
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isProcessingAttachment(); }));
    const QString sentId = vm->pendingAttachments().first().id;
    vm->sendMessage("look");
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading(); }));
    EXPECT_EQ(provider.requestImage(sentId, &size, QSize()).size(), QSize(100, 100));
    // The index follows the controller, so after it is destroyed not even the sent picture is
    // found.
    vm.reset();
    EXPECT_TRUE(provider.requestImage(sentId, &size, QSize()).isNull());
}

TEST(PickedFiles, EachPickIsItsOwnTemporaryCopy)
{
    QTemporaryDir source;
    QTemporaryDir temp;
    const QString path = source.filePath("Notes on things.md");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# Notes\n");
    }

    // Two picks of one file must give different copies in temp. Each copy is named with an
    // uppercase UUID, an underscore and the original name, has the same content, and exactly two
    // files result.
    const auto first = copyPickedDocument(path, temp.path());
    const auto second = copyPickedDocument(path, temp.path());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->path, second->path);
    EXPECT_EQ(first->fileName, "Notes on things.md");
    const QRegularExpression named(
        "^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}_Notes on things\\.md$");
    for (const auto& copy : {*first, *second}) {
        EXPECT_EQ(QFileInfo(copy.path).dir().absolutePath(), QDir(temp.path()).absolutePath());
        EXPECT_TRUE(named.match(QFileInfo(copy.path).fileName()).hasMatch()) << copy.path.toStdString();
        QFile file(copy.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "# Notes\n");
    }
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files).size(), 2);

    const auto viaAddress = AttachmentHelper::copyPickedDocument(QUrl::fromLocalFile(path));
    EXPECT_EQ(viaAddress.value("fileName").toString(), "Notes on things.md");
    // The URL overload returns a map with fileName and path; its copy is deleted so nothing is
    // left behind.
    EXPECT_TRUE(QFile::remove(viaAddress.value("path").toString()));
}

TEST(PickedFiles, APickThatCannotBeCopiedGivesNothing)
{
    QTemporaryDir temp;
    // Three inputs give no result: a missing file, a folder and an empty path. None of them may
    // leave anything in the target folder.
    EXPECT_FALSE(copyPickedDocument(temp.filePath("missing.pdf"), temp.path()));
    EXPECT_FALSE(copyPickedDocument(temp.path(), temp.path()));  // a folder is no document
    EXPECT_FALSE(copyPickedDocument(QString(), temp.path()));
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(AttachmentHelper::copyPickedDocument(QUrl::fromLocalFile(temp.filePath("missing.pdf"))).isEmpty());
}

TEST(PickedFiles, CameraPhotoIsAJpegNamedForTheAttachment)
{
    QTemporaryDir temp;
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    const auto first = saveCameraPhoto(picture, temp.path());
    const auto second = saveCameraPhoto(picture, temp.path());
    ASSERT_TRUE(first && second);
    // The two saves give different paths but the same file name, so each must sit in a folder of
    // its own.
    EXPECT_NE(*first, *second);
    EXPECT_EQ(QFileInfo(*first).fileName(), "Camera Photo.jpg");
    QImageReader reader(*first);
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage saved = reader.read();
    EXPECT_EQ(saved.size(), QSize(64, 48));
    // The transparent picture is saved as a JPEG that comes out white; a red channel above 240
    // rules out black. A null image saves nothing.
    EXPECT_GT(qRed(saved.pixel(10, 10)), 240);  // transparency became white, not black
    EXPECT_FALSE(saveCameraPhoto(QImage(), temp.path()));
}
