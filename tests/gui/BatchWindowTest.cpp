// The window end to end: batches and a preview on the real decoder, driven by clicks, with scripted
// boxes and a recorded shell; outputs checked with decoders of their own (Qt's readers, libtiff).
#include "ApplicationSettings.h"
#include "ConvertForms.h"
#include "FakeFormServices.h"
#include "TiffImaging.h"
#include "WorkingFiles.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <tiffio.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Sample folder from the build's QUORVANE_SAMPLES_DIR; initTestCase skips every test when any of
// the three samples is absent.
const QString kSamples = QStringLiteral(QUORVANE_SAMPLES_DIR);
const QString kD1 = kSamples + QStringLiteral("/real/nikon-d1.NEF");
const QString kLandscape = kSamples + QStringLiteral("/synthetic/landscape-640x424.NEF");
const QString kPortrait = kSamples + QStringLiteral("/synthetic/portrait-rot90-640x424.NEF");

// What an independent decoder makes of an output file.
struct Decoded {
    QByteArray format;
    QSize size;
    int spread = 0;  // brightest minus darkest grey over a grid of samples: 0 for a blank picture
};

// grey_at takes (x, y) and returns a 0–255 grey; the caller supplies how to read a pixel.
template <typename GreyAt>
int GreySpread(QSize size, GreyAt grey_at)
{
    int darkest = 255;
    int brightest = 0;
    // The step max(1, size/32) samples about 32 points per axis: 640 wide steps by 20, while a
    // picture under 32 pixels is sampled at every pixel.
    for (int y = 0; y < size.height(); y += std::max(1, size.height() / 32)) {
        for (int x = 0; x < size.width(); x += std::max(1, size.width() / 32)) {
            const int grey = grey_at(x, y);
            darkest = std::min(darkest, grey);
            brightest = std::max(brightest, grey);
        }
    }
    // An empty size runs no sample and gives 0 − 255 = −255, so a failed decode cannot pass a
    // "spread > 32" check.
    return brightest - darkest;
}

Decoded DecodeWithLibtiff(const QString& path)
{
    Decoded decoded{"tiff", {}, 0};
    // TIFFClose as deleter closes the file on every return; a failed open leaves the pointer empty
    // and the deleter is not called.
    const std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(QFile::encodeName(path).constData(), "r"), TIFFClose);
    if (!tiff) return decoded;
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    // Width times height is taken in size_t; a zero dimension gives an empty vector and the early
    // return below, with an invalid size.
    std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height);
    // ORIENTATION_TOPLEFT puts row 0 at the top, so pixel (x, y) sits at index y·width + x.
    if (pixels.empty() || !TIFFReadRGBAImageOriented(tiff.get(), width, height, pixels.data(), ORIENTATION_TOPLEFT, 0))
        return decoded;
    decoded.size = QSize(static_cast<int>(width), static_cast<int>(height));
    decoded.spread = GreySpread(decoded.size, [&](int x, int y) {
        const uint32_t p = pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
        return qGray(static_cast<int>(TIFFGetR(p)), static_cast<int>(TIFFGetG(p)), static_cast<int>(TIFFGetB(p)));
    });
    return decoded;
}

Decoded Decode(const QString& path)
{
    // ".tiff" outputs go to libtiff; others go to Qt, which is told to judge the format by content
    // so a mislabelled file fails the format check.
    if (path.endsWith(QLatin1String(".tiff"))) return DecodeWithLibtiff(path);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    return {format, image.size(), GreySpread(image.size(), [&](int x, int y) { return qGray(image.pixel(x, y)); })};
}

// A fresh window on scripted services, shown offscreen, as the program starts it.
struct Window {
    FakeFormServices services;
    std::unique_ptr<TConvertForm> form;

    Window()
    {
        form = std::make_unique<TConvertForm>(services);
        ConvertForm = form.get();
        form->show();
    }
    ~Window() { ConvertForm = nullptr; }

    void AddFiles(const QStringList& files)
    {
        // The answer is queued before the click because the Add handler takes the next queued
        // answer from its dialog.
        services.open_files_answers.push_back(files);
        QTest::mouseClick(form->AddButton, Qt::LeftButton);
    }
    void ClickConvert(const QString& folder, int format_index)
    {
        form->FolderEdit->setText(folder);
        QTest::mouseClick(form->FormatItems->button(format_index), Qt::LeftButton);
        // The checks after this call rely on the click returning only once the batch is over.
        QTest::mouseClick(form->ConvertButton, Qt::LeftButton);
    }
    bool Idle() const
    {
        // Idle means the main controls are enabled again and the title is back to the application
        // title.
        return form->ConvertButton->isEnabled() && form->CloseButton->isEnabled() &&
               form->PreviewButton->isEnabled() && form->FolderEdit->isEnabled() &&
               form->windowTitle() == QLatin1String(kApplicationTitle);
    }
    void ExpectNoWorkingFiles() const
    {
        // The working files are Temp_File, Temp_TIFF, and Temp_File with ".jpg".
        for (const std::string& path : {form->Temp_File, form->Temp_TIFF, ReplaceExtension(form->Temp_File, ".jpg")})
            QVERIFY2(!QFileInfo::exists(QFile::decodeName(path.c_str())), path.c_str());
    }
};

}  // namespace

class BatchWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(kD1) || !QFileInfo::exists(kLandscape) || !QFileInfo::exists(kPortrait))
            QSKIP(qPrintable(QStringLiteral("samples absent: ") + kSamples));
        InstallSilentTiffHandlers();
        ApplyApplicationSettings();
    }

    void ConvertsEveryFormat_data()
    {
        QTest::addColumn<int>("format_index");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("format");
        // Row order follows the radio buttons' indices; the last column is the name Qt's reader
        // reports for each format.
        QTest::newRow("JPEG") << 0 << "jpg" << QByteArray("jpeg");
        QTest::newRow("BMP") << 1 << "bmp" << QByteArray("bmp");
        QTest::newRow("GIF") << 2 << "gif" << QByteArray("gif");
        QTest::newRow("PNG") << 3 << "png" << QByteArray("png");
        QTest::newRow("TIFF") << 4 << "tiff" << QByteArray("tiff");
    }

    void ConvertsEveryFormat()
    {
        QFETCH(int, format_index);
        QFETCH(QString, extension);
        QFETCH(QByteArray, format);
        QTemporaryDir out;
        Window window;
        // Each output is named after its source with the format's extension.
        window.AddFiles({kD1, kLandscape, kPortrait});

        window.ClickConvert(out.path(), format_index);

        QCOMPARE(window.services.errors, QStringList());
        QCOMPARE(window.services.informations, QStringList{QStringLiteral("Successfully convert 3 file(s).")});
        const QString last = out.filePath(QStringLiteral("portrait-rot90-640x424.") + extension);
        // Only the last file converted is opened with the shell.
        QCOMPARE(window.services.opened_urls, std::vector<QUrl>{QUrl::fromLocalFile(last)});
        const struct {
            const char* name;
            QSize size;
        } expected[] = {{"nikon-d1.", {2012, 1324}}, {"landscape-640x424.", {640, 424}}, {"portrait-rot90-640x424.", {424, 640}}};
        for (const auto& output : expected) {
            const Decoded decoded = Decode(out.filePath(QLatin1String(output.name) + extension));
            QCOMPARE(decoded.format, format);
            QCOMPARE(decoded.size, output.size);
            // A spread above 32 rules out a blank or single-colour output.
            QVERIFY2(decoded.spread > 32, output.name);
        }
        // Exactly three files, hidden ones included, so no working file is left in the output
        // folder.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
        QVERIFY(window.Idle());
        window.ExpectNoWorkingFiles();
    }

    void PreviewsTheD1Sample()
    {
        Window window;
        window.AddFiles({kLandscape, kD1});
        // Row 1 is the D1 sample, the second file added.
        window.form->FileListView->selectRow(1);

        QTest::mouseClick(window.form->PreviewButton, Qt::LeftButton);

        QCOMPARE(window.services.errors, QStringList());
        QCOMPARE(window.form->PreviewButton->text(), QStringLiteral("Close"));
        QVERIFY(window.form->PreviewImage->isVisible());
        QVERIFY(!window.form->FileListView->isVisible());
        QVERIFY(!window.form->PreviewImage->pixmap().isNull());
        const QRect list = window.form->FileListView->geometry();
        const QRect image = window.form->PreviewImage->geometry();
        QCOMPARE(image.top(), list.top());
        QCOMPARE(image.height(), list.height());
        // The picture keeps the sample's 2012:1324 ratio at the list's height: with the list 164
        // high, 2012/1324·164 ≈ 249 wide, then centred at (383 − 249)/2 = 67.
        QCOMPARE(image.width(), qRound(2012.0 / 1324.0 * list.height()));
        QCOMPARE(image.left(), (window.form->FileGroupBox->width() - image.width()) / 2);
        QVERIFY(window.form->PreviewButton->isEnabled());
        QVERIFY(!window.form->ConvertButton->isEnabled());
        window.ExpectNoWorkingFiles();

        // The window stays open while the picture is shown, and closes once the list is back.
        QVERIFY(!window.form->close());
        QVERIFY(window.form->isVisible());
        QTest::mouseClick(window.form->PreviewButton, Qt::LeftButton);
        QCOMPARE(window.form->PreviewButton->text(), QStringLiteral("View"));
        QVERIFY(window.form->FileListView->isVisible());
        QVERIFY(!window.form->PreviewImage->isVisible());
        QVERIFY(window.Idle());
        QVERIFY(window.form->close());
    }

    void RefusesToCloseDuringABatch()
    {
        QTemporaryDir out;
        Window window;
        window.AddFiles({kLandscape, kPortrait});
        // A close request at every pump while the batch runs, as a click on the close box would be.
        int attempts = 0;
        int closed = 0;
        QTimer requests;
        connect(&requests, &QTimer::timeout, this, [&] {
            // Requests are counted only while Convert is disabled, that is during the batch.
            if (window.form->ConvertButton->isEnabled()) return;
            ++attempts;
            if (window.form->close()) ++closed;
        });
        requests.start(0);

        window.ClickConvert(out.path(), 0);
        requests.stop();

        QVERIFY(attempts > 0);
        // No request during the batch may be accepted.
        QCOMPARE(closed, 0);
        QVERIFY(window.form->isVisible());
        QCOMPARE(window.services.informations, QStringList{QStringLiteral("Successfully convert 2 file(s).")});
        QVERIFY(window.Idle());
        QVERIFY(window.form->close());
    }
};

// QTEST_MAIN builds the application and runs every private slot; the moc include is needed because
// the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(BatchWindowTest)
#include "BatchWindowTest.moc"
