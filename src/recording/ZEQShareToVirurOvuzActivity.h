#pragma once

#include "ZEQActivity.h"
#include "ZEQPhotoLibraryAuthorizationHelper.h"

#include <memory>
#include <mutex>
#include <string>
#include "ZEQUserDefaultsKeys.h"

inline constexpr const char* ZEQVirurovuzSharingFinishedNotification = "ZEQVirurovuzSharingFinishedNotification";

// The share activity for the video site: after the user agrees, the video is saved to the photo
// album and the site's upload page opens in the browser, once the guard of web links (the
// parental gate) has let it. It ends in exactly one finish report, with success only once the
// upload page was opened, and then posts
// ZEQVirurovuzSharingFinishedNotification with itself as the object.
class ZEQShareToVirurOvuzActivity : public ZEQActivity, public std::enable_shared_from_this<ZEQShareToVirurOvuzActivity> {
public:
    // The video site's address, a user default; its upload page is "<address>/upload".
    static constexpr const char* kSiteURLDefaultsKey = ZEQUserDefaultsKey::VirurovuzSiteURL;
    static constexpr const char* kDefaultSiteURL = "https://www.virurovuz.com";
    static std::string uploadPageURL();

    static std::shared_ptr<ZEQShareToVirurOvuzActivity> create();

    Category activityCategory() const override { return Category::Share; }
    std::string activityTitle() const override;
    // The icon a share sheet would show beside the title. No screen of the game presents a share
    // sheet (the movie paper's "Save" writes to the album folder), so no picture of this name is drawn.
    std::string activityImageName() const override { return "SharingIconZelvi"; }
    // The first item is the title, the second the video's file location.
    void prepareWithActivityItems(const std::vector<ZEQValue>& items) override;
    void performActivity() override;

    std::string title() const;
    void setTitle(std::string title);
    std::string videoURL() const;
    void setVideoURL(std::string videoURL);
    bool sharedSuccesfully() const { return m_sharedSuccessfully; }
    // Made on first use.
    std::shared_ptr<ZEQPhotoLibraryAuthorizationHelper> photoLibraryAuthorizationHelper();

    // How web pages are opened; by default in the user's browser (tests replace it).
    std::function<bool(const std::string& url)> openURL;

private:
    ZEQShareToVirurOvuzActivity();
    void send();
    void finish(bool saved);
    void report(bool opened);

    mutable std::mutex m_mutex; // the title and the video's location are read and set from any thread
    std::string m_title;
    std::string m_videoURL;
    std::shared_ptr<ZEQPhotoLibraryAuthorizationHelper> m_helper;
    bool m_sharedSuccessfully = false;
};
