#pragma once

#include "UIViewController.h"
#include "ZEQError.h"
#include "ZEQImage.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class ImagePickerController;

// What a pick hands over: the picture as decoded, and the edited picture when the user edited it
// (a null image here: the desktop picker has no editing step).
struct ImagePickerInfo {
    ZEQImage originalImage;
    ZEQImage editedImage;
};

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController& picker, const ImagePickerInfo& info) = 0;
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker) = 0;
};

// The picker of a photo from the saved-photos album: once presented, it asks for a PNG or JPEG
// file in the album folder (a file dialog on the desktop). The chosen file is outside input: it is
// decoded with the image layer's size limit and turned by its orientation tag, off the main
// thread (at the size it is used at, when one is set); a file that is no usable picture is refused with an alert that says why, and the pick
// counts as cancelled. Only the decoded picture is handed on, never the file's path. The delegate
// (held weakly) hears on the main queue; it dismisses the picker itself.
class ImagePickerController : public ViewController {
public:
    // Asks the user for a file in the folder and calls `answer` once on the main queue with its
    // path, or with none when the user cancelled. Tests install one that answers without a dialog.
    using FileChooser = std::function<void(const std::string& folder, std::function<void(std::optional<std::string> path)> answer)>;
    static void setFileChooser(FileChooser chooser); // an empty function restores the file dialog

    static std::shared_ptr<ImagePickerController> make();
    ImagePickerController();
    ~ImagePickerController() override;

    std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    // Kept for the callers that ask for it; the desktop picker never edits.
    bool allowsEditing() const { return m_allowsEditing; }
    void setAllowsEditing(bool allowsEditing) { m_allowsEditing = allowsEditing; }
    // Whether the file question is open (or its picture is being decoded).
    bool isChoosing() const { return m_choosing; }
    // The pixels the picture is used at: when set, it is decoded no larger than needed to cover
    // them (a side of 0 does not bound; see ZEQImageDecoding::decodeToFill), which takes photos far larger
    // than a full-size decode does.
    const std::optional<ZEQSize>& pictureSizeToFill() const { return m_pictureSizeToFill; }
    void setPictureSizeToFill(std::optional<ZEQSize> pixels) { m_pictureSizeToFill = pixels; }

    // The user's text for a picked file that is no usable picture: names the file, not its folder.
    // `maximumPixels` is the size limit the picture was read with.
    static std::string messageForRefusedFile(const std::string& path, const ZEQError& error,
                                             std::uint64_t maximumPixels = ZEQImage::kDefaultMaximumPixels);

    void loadView() override;
    void viewDidAppear(bool animated) override;

private:
    void chooseFile();
    void fileChosen(std::optional<std::string> path);

    std::weak_ptr<ImagePickerControllerDelegate> m_delegate;
    bool m_allowsEditing = false;
    bool m_asked = false;
    bool m_choosing = false;
    std::optional<ZEQSize> m_pictureSizeToFill;
};

} // namespace ui
