/*
 * Fills a picker with decks and copies the look of the chosen one into the deck given to setDeck.
 * viewDidLoad builds the decks and their titles in one order, so a picker row indexes both.
 * okButton checks the row, the folders and the source's cover, then sends each file through
 * copyFromURL and has the target drop its cached images. The handler of that last step announces
 * the new artwork, reloads the property list and pops the screen. Without a deck set beforehand,
 * OK does nothing.
 */
#include "ZEQDeckSelectorViewController.h"

#include "NSFileCoordinator+NSQCoordinateItem.h"
#include "UIAlertView+UIQButtonContext.h"
#include "UIButton.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "UIStoryboard.h"
#include "UIWeakCall.h"
#include "ZEQDeck.h"
#include "ZEQDeckFolder.h"
#include "ZEQDeckManager.h"
#include "ZEQLog.h"
#include "ZEQNotificationCenter.h"
#include "ZEQShellScreens.h"
#include "ZEQUUID.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Whether the folder sits directly inside the decks folder.
bool isDeckFolder(const std::string& folder, const std::string& decksFolder)
{
    std::error_code error;
    fs::path canonicalFolder = fs::weakly_canonical(folder, error);
    // Tested before the second call, which overwrites the same error code.
    if (error)
        return false;
    fs::path canonicalDecks = fs::weakly_canonical(decksFolder, error);
    // Only a direct child passes: with decks in /d, the folder /d/x/../y resolves to /d/y and is
    // accepted, while /d/x/y has the parent /d/x and is not.
    return !error && canonicalFolder.parent_path() == canonicalDecks && canonicalFolder.filename() != "..";
}

// Whether the file lies inside the folder (after resolving links and dot segments).
bool isInside(const std::optional<std::string>& file, const std::string& folder)
{
    // A missing path counts as outside, and okButton relies on that before it dereferences the
    // target's user contents URL.
    if (!file)
        return false;
    std::error_code error;
    fs::path canonicalFile = fs::weakly_canonical(*file, error);
    if (error)
        return false;
    fs::path canonicalFolder = fs::weakly_canonical(folder, error);
    if (error)
        return false;
    auto relative = canonicalFile.lexically_relative(canonicalFolder);
    // The comparison goes by path components. Against /d/a, the file /d/a/u gives "u" and passes;
    // /d/ab gives "../ab" and the folder itself gives ".", so both fail. An empty result means
    // that no relative path exists.
    return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

} // namespace

std::shared_ptr<ZEQDeckSelectorViewController> ZEQDeckSelectorViewController::make()
{
    return std::make_shared<ZEQDeckSelectorViewController>();
}

void ZEQDeckSelectorViewController::registerScreens()
{
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, kStoryboardIdentifier, [] { return make(); });
}

void ZEQDeckSelectorViewController::loadView()
{
    const ui::Rect bounds = ui::Screen::main().canvasBounds();
    auto root = std::make_shared<ui::View>(bounds);
    root->setBackgroundColor(ZEQColor::white());

    m_deckPickerView = std::make_shared<ui::PickerView>(ui::Rect{0, 60, bounds.width(), 216});
    root->addSubview(m_deckPickerView);

    auto makeButton = [](const std::string& title, ui::Rect frame) {
        auto button = std::make_shared<ui::Button>(frame);
        button->setTitle(title);
        button->setTitleColor(ZEQColor::fromRGBA255(0, 122, 255));
        return button;
    };
    const double buttonTop = 60 + 216 + 30;
    m_cancelButton = makeButton("Cancel", {20, buttonTop, 120, 44});
    // At a width of 320 this button spans 180 to 300, which leaves the same margin of 20 that
    // Cancel has on the left.
    m_okButton = makeButton("OK", {bounds.width() - 140, buttonTop, 120, 44});
    using Self = ZEQDeckSelectorViewController;
    // The screen owns both buttons, so a handler that owned the screen in turn would keep all of
    // them alive in a cycle.
    m_okButton->addTarget(ui::weakCall(this, [](Self& self, ui::Control&) { self.okButton(); }), ui::ControlEventTouchUpInside);
    m_cancelButton->addTarget(ui::weakCall(this, [](Self& self, ui::Control&) { self.cancelButton(); }), ui::ControlEventTouchUpInside);
    root->addSubview(m_cancelButton);
    root->addSubview(m_okButton);
    setView(root);
}

void ZEQDeckSelectorViewController::viewDidLoad()
{
    auto manager = ZEQDeckManager::sharedManager();
    ZEQDeckArray owned;
    ZEQDeckArray obtainable;
    manager->getOwnedDecks(&owned, &obtainable);
    m_decks = owned;
    m_decks.insert(m_decks.end(), obtainable.begin(), obtainable.end());
    std::vector<std::string> titles;
    for (const auto& deck : m_decks)
        titles.push_back(deck->localizedTitle());
    m_deckTitles = std::move(titles);

    // The picker holds its data source and delegate weakly: they share the screen's lifetime.
    auto self = ui::sharedFrom(this);
    // The aliasing constructor shares the screen's own reference count while pointing at its data
    // source base, so the picker's weak reference lasts as long as the screen.
    m_deckPickerView->setDataSource(std::shared_ptr<ui::PickerViewDataSource>(self, self.get()));
    m_deckPickerView->setDelegate(std::shared_ptr<ui::PickerViewDelegate>(self, self.get()));
    m_deckPickerView->reloadAllComponents();
}

long ZEQDeckSelectorViewController::numberOfComponentsInPickerView(ui::PickerView&)
{
    return 1;
}

long ZEQDeckSelectorViewController::pickerViewNumberOfRowsInComponent(ui::PickerView&, long)
{
    // The titles are unset until viewDidLoad has run; a picker that asks earlier gets no rows.
    return m_deckTitles ? static_cast<long>(m_deckTitles->size()) : 0;
}

std::string ZEQDeckSelectorViewController::pickerViewTitleForRow(ui::PickerView&, long row, long)
{
    // The sign is checked before the cast below, which would turn a negative row into a huge
    // index.
    if (!m_deckTitles || row < 0 || row >= static_cast<long>(m_deckTitles->size()))
        return {};
    return (*m_deckTitles)[static_cast<std::size_t>(row)];
}

void ZEQDeckSelectorViewController::copyFromURL(const std::string& sourceURL, const std::string& targetURL)
{
    const fs::path target(targetURL);
    const std::string folder = target.parent_path().string();
    std::optional<ZEQError> coordinationError;
    // Coordinates the folder rather than the file, since both the temporary and the final file are
    // written in it. The block captures locals by reference, so it has to run before this call
    // returns.
    NSFileCoordinator::coordinateWritingItemAtURL(folder, 0, &coordinationError, [&](const std::string& coordinatedFolder) {
        std::error_code error;
        // Comes before the folder is created, so a missing source leaves no new folder behind.
        if (!fs::is_regular_file(sourceURL, error)) {
            ZEQ_LOG_ERROR("There is no file " + sourceURL + " to copy; " + target.filename().string() + " stays as it was.");
            return;
        }
        fs::create_directories(coordinatedFolder, error);
        // The error code decides, not the return value, which is also false when the folder
        // already exists.
        if (error) {
            ZEQ_LOG_ERROR("Could not create the folder " + coordinatedFolder + ": " + error.message());
            return;
        }
        const fs::path finalPath = fs::path(coordinatedFolder) / target.filename();
        // For Back.png the name is ".Back.png.", a fresh UUID and ".part". Staying in the target's
        // folder keeps the rename on one file system, and the UUID keeps two copies from meeting
        // in one partial file.
        const fs::path partial = fs::path(coordinatedFolder) / ("." + target.filename().string() + "." + ZEQUUIDString() + ".part");
        fs::copy_file(sourceURL, partial, error);
        if (!error)
            fs::rename(partial, finalPath, error);
        // Covers a failed copy as well as a failed rename, since the rename is skipped after a
        // copy error.
        if (error) {
            // A separate code, so that the removal does not overwrite the error logged next.
            std::error_code ignored;
            fs::remove(partial, ignored);
            ZEQ_LOG_ERROR("Could not copy " + sourceURL + " to " + finalPath.string() + ": " + error.message());
        }
    });
    // Holds only the coordinator's own failure; errors inside the block are logged there.
    if (coordinationError)
        ZEQ_LOG_ERROR(*coordinationError);
}

void ZEQDeckSelectorViewController::okButton()
{
    const long row = m_deckPickerView->selectedRowInComponent(0);
    if (!m_deck || row < 0 || row >= static_cast<long>(m_decks.size()))
        return;
    const std::shared_ptr<ZEQDeck> source = m_decks[static_cast<std::size_t>(row)];
    const std::shared_ptr<ZEQDeck> target = m_deck;

    // Only a custom deck's own files are replaced, and only from and into deck folders of the
    // decks folder: the paths below are built from deck identifiers and folder contents.
    const std::string decksFolder = ZEQDeckManager::sharedManager()->decksDirectoryURL();
    const std::string targetFolder = target->presentedItemURL();
    // The source may be a deck of any type; the target must also keep its user contents below its
    // own folder.
    if (target->deckType() != ZEQDeckTypeCustom || !isDeckFolder(targetFolder, decksFolder)
        || !isDeckFolder(source->presentedItemURL(), decksFolder) || !isInside(target->userContentsURL(), targetFolder)) {
        ZEQ_LOG_ERROR("The look of " + source->deckIdentifier() + " is not copied into " + target->deckIdentifier()
                      + ": both must be deck folders in " + decksFolder + " and the target a custom deck.");
        return;
    }

    // A deck that is only listed has none of its artwork on the device yet: copying from it would
    // change nothing, and the picker would close as if it had.
    std::error_code coverError;
    const std::optional<std::string> sourceCover = source->coverImageURL();
    // Only the cover is required. If another source file is missing, copyFromURL logs it, that one
    // target file stays, and the remaining copies still run.
    if (!sourceCover || !fs::is_regular_file(*sourceCover, coverError)) {
        UIAlertView::showAlertViewWithTitle("Not on this device yet",
                                            "\u201c" + source->localizedTitle()
                                                + "\u201d has not been downloaded, so there is no look to copy from it. "
                                                  "Choose another deck.",
                                            "OK");
        return;
    }

    const std::string userContents = *target->userContentsURL();
    const std::optional<std::string> contents = source->contentsURL();
    auto fromSource = [](const std::optional<std::string>& url) { return url.value_or(std::string()); };
    // A target that has no custom cover URL yet gets the default file name in its user contents
    // folder; the base and back images below do likewise.
    copyFromURL(fromSource(source->coverImageURL()), target->customCoverImageURL().value_or(userContents + "/" + ZEQDeckFolder::kCover));
    // The source's cover is used a second time here, so the target's cover and base image start
    // out the same.
    copyFromURL(fromSource(source->coverImageURL()), target->customBaseImageURL().value_or(userContents + "/CoverBase.png"));
    copyFromURL(source->coverThumbnailImageURL(), target->coverThumbnailImageURL());
    copyFromURL(fromSource(source->backImageURL()), target->customBackImageURL().value_or(userContents + "/Back.png"));
    copyFromURL(contents ? ZEQDeckFolder::appendingPathComponent(*contents, "Deck.plist") : std::string(),
                ZEQDeckFolder::appendingPathComponent(userContents, "Deck.plist"));

    // The screen may be gone by the time the handler runs, so it is held weakly. The target is
    // held strongly, because the notifications and the reload need it either way.
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    target->invalidateImageCacheWithCompletionHandler([weakSelf, target](std::optional<ZEQError> error) {
        // An error here is only logged: the files are already in place, so the steps below still
        // run.
        if (error)
            ZEQ_LOG_ERROR(*error);
        // Posted from the handler, not right after the copies, so that observers do not fetch
        // images still cached from the old files.
        ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQDeckCustomCoverImageDidChangeNotification, target);
        ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQDeckCustomBackImageDidChangeNotification, target);
        target->loadDecksPropertyList();
        auto self = weakSelf.lock();
        // A screen that has already left its navigation stack has nothing to pop.
        if (self && self->navigationController())
            self->navigationController()->popViewControllerAnimated(true);
    });
}

// Needs no undo: selecting a row writes nothing, and files change only through okButton.
void ZEQDeckSelectorViewController::cancelButton()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}
