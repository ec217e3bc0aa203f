#include "UIImagePickerController.h"

#include "UIAlertView.h"
#include "UIScreen.h"
#include "UIWeakCall.h"
#include "ZEQAppEnvironment.h"
#include "ZEQFileIO.h"
#include "ZEQImageDecoding.h"
#include "ZEQLog.h"
#include "ZEQQueue.h"
#include "private/UIScreenHost.h"

#include <QFileDialog>

#include <filesystem>
#include <mutex>

namespace ui {

namespace {

std::mutex g_chooserMutex;
ImagePickerController::FileChooser& g_chooser = *new ImagePickerController::FileChooser();

// The file dialog over the game's window, opened on the folder and showing only PNG and JPEG
// files. It is not modal for the process, so the game keeps drawing while it is open.
void askWithFileDialog(const std::string& folder, std::function<void(std::optional<std::string>)> answer)
{
    auto* dialog = new QFileDialog(detail::screenWidget(false), QStringLiteral("Choose a Photo"), QString::fromStdString(folder),
                                   QStringLiteral("Photos (*.png *.jpg *.jpeg *.PNG *.JPG *.JPEG)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(Qt::WindowModal);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer, answered](const QString& file) {
        *answered = true;
        answer(file.toStdString());
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, answered](int) {
        if (!*answered) {
            *answered = true;
            answer(std::nullopt);
        }
    });
    dialog->open();
}

// Whether a JPEG's data reaches its end-of-image marker. The decoder fills the missing rest of a
// cut-off file with grey and calls it a success; such a file is refused as incomplete instead.
// Within the compressed data a 0xFF byte is always followed by 0x00 or a restart marker, so the
// first 0xFF 0xD9 after the start of the scan is the end marker.
bool isCutOffJPEG(const ZEQData& data)
{
    if (data.size() < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF)
        return false;
    for (std::size_t i = 2; i + 1 < data.size(); ++i) {
        if (data[i] == 0xFF && data[i + 1] == 0xDA) {
            for (std::size_t j = i + 2; j + 1 < data.size(); ++j) {
                if (data[j] == 0xFF && data[j + 1] == 0xD9)
                    return false;
            }
            return true;
        }
    }
    return true;
}

// The largest picture a pick reads: decoded at the size it is used at, a picture may be larger
// than one decoded whole.
std::uint64_t pickedPictureMaximumPixels(const std::optional<ZEQSize>& sizeToFill)
{
    return sizeToFill ? ZEQImageDecoding::kMaximumScaledDecodePixels : ZEQImage::kDefaultMaximumPixels;
}

// The picked file's picture, within the image layer's size limit and turned upright.
ZEQResult<ZEQImage> readPickedFile(const std::string& path, const std::optional<ZEQSize>& sizeToFill)
{
    ZEQResult<ZEQData> data = ZEQFileIO::readFile(path);
    if (!data)
        return data.error();
    if (isCutOffJPEG(data.value()))
        return ZEQError::make(ZEQImageErrorDomain, ZEQImageErrorCodeDamaged, "The JPEG data ends before its picture does.");
    if (sizeToFill)
        return ZEQImageDecoding::decodeToFill(data.value(), *sizeToFill, 1.0, pickedPictureMaximumPixels(sizeToFill));
    return ZEQImage::decode(data.value());
}

} // namespace

void ImagePickerController::setFileChooser(FileChooser chooser)
{
    std::lock_guard lock(g_chooserMutex);
    g_chooser = std::move(chooser);
}

std::shared_ptr<ImagePickerController> ImagePickerController::make()
{
    return std::make_shared<ImagePickerController>();
}

ImagePickerController::ImagePickerController()
{
    // The file dialog stands over the game's window, which keeps showing its screen, dimmed.
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
}

ImagePickerController::~ImagePickerController() = default;

void ImagePickerController::loadView()
{
    // A dim sheet over the screen while the question is open.
    auto root = std::make_shared<View>(Screen::main().bounds());
    root->setBackgroundColor(ZEQColor::fromWhite(0, 0.4));
    setView(root);
}

void ImagePickerController::viewDidAppear(bool)
{
    if (m_asked)
        return;
    m_asked = true;
    chooseFile();
}

void ImagePickerController::chooseFile()
{
    FileChooser chooser;
    {
        std::lock_guard lock(g_chooserMutex);
        chooser = g_chooser;
    }
    if (!chooser)
        chooser = askWithFileDialog;
    std::string album = ZEQAppEnvironment::shared().albumPath();
    std::error_code ignored;
    std::filesystem::create_directories(album, ignored);
    m_choosing = true;
    chooser(album, [weakSelf = weak_from_this()](std::optional<std::string> path) {
        ZEQQueue::main().async(weakCall(
            weakSelf, [path = std::move(path)](ViewController& self) { static_cast<ImagePickerController&>(self).fileChosen(path); }));
    });
}

std::string ImagePickerController::messageForRefusedFile(const std::string& path, const ZEQError& error, std::uint64_t maximumPixels)
{
    const std::string name = "\u201c" + std::filesystem::path(path).filename().string() + "\u201d";
    if (error.domain == ZEQImageErrorDomain) {
        switch (error.code) {
        case ZEQImageErrorCodeUnknownFormat:
            return name + " is not a photo: only PNG and JPEG pictures can be used.";
        case ZEQImageErrorCodeTooLarge:
            return name + " is too large to use: pick a picture of at most " + std::to_string(maximumPixels / 1'000'000) + " megapixels.";
        case ZEQImageErrorCodeDamaged:
            return name + " is damaged or incomplete and cannot be read.";
        default:
            break;
        }
    }
    return name + " could not be read.";
}

void ImagePickerController::fileChosen(std::optional<std::string> path)
{
    if (!path) {
        m_choosing = false;
        if (auto delegate = m_delegate.lock())
            delegate->imagePickerControllerDidCancel(*this);
        return;
    }
    // A big photo takes a while to decode: the main thread goes on drawing meanwhile.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    ZEQQueue::global().async([weakSelf, path = *path, sizeToFill = m_pictureSizeToFill] {
        ZEQResult<ZEQImage> image = readPickedFile(path, sizeToFill);
        std::optional<ZEQError> failure;
        std::string message;
        ImagePickerInfo info;
        if (image) {
            info.originalImage = image.value();
        } else {
            failure = image.error();
            message = messageForRefusedFile(path, image.error(), pickedPictureMaximumPixels(sizeToFill));
        }
        ZEQQueue::main().async([weakSelf, info, failure, message] {
            auto self = std::static_pointer_cast<ImagePickerController>(weakSelf.lock());
            if (!self)
                return;
            self->m_choosing = false;
            auto delegate = self->m_delegate.lock();
            if (failure) {
                ZEQ_LOG_ERROR(message);
                AlertView::showWithTitle("This Picture Cannot Be Used", message, std::string("OK"), {}, nullptr);
                if (delegate)
                    delegate->imagePickerControllerDidCancel(*self);
                return;
            }
            if (delegate)
                delegate->imagePickerControllerDidFinishPickingMediaWithInfo(*self, info);
        });
    });
}

} // namespace ui
