/*
 * Runs a share as a chain of asynchronous steps: the alert's answer leads to the save, the save's
 * result to the link guard, and the guard's answer to the opening of the upload page. Cancelling
 * at the alert finishes the activity directly, without the notification; from `send` on, success
 * and failure both end in `report`. The alert holds the activity weakly, the later steps hold it
 * strongly until they have answered.
 */
#include "ZEQShareToVirurOvuzActivity.h"

#include "ZEQLinkOutGuard.h"
#include "ZEQLocalization.h"
#include "ZEQNotificationCenter.h"
#include "ZEQQueue.h"
#include "ZEQRecordingAlert.h"
#include "ZEQUserDefaults.h"
#include "ZEQWebBrowser.h"

std::shared_ptr<ZEQShareToVirurOvuzActivity> ZEQShareToVirurOvuzActivity::create()
{
    return std::shared_ptr<ZEQShareToVirurOvuzActivity>(new ZEQShareToVirurOvuzActivity());
}

ZEQShareToVirurOvuzActivity::ZEQShareToVirurOvuzActivity()
    : openURL(ZEQOpenWebURL)
{
}

std::string ZEQShareToVirurOvuzActivity::uploadPageURL()
{
    std::string site = ZEQUserDefaults::standardUserDefaults().stringForKey(kSiteURLDefaultsKey);
    if (site.empty())
        site = kDefaultSiteURL;
    // Trailing slashes go, so that the join has exactly one: a stored "site//" gives
    // "site/upload".
    while (!site.empty() && site.back() == '/')
        site.pop_back();
    return site + "/upload";
}

std::string ZEQShareToVirurOvuzActivity::activityTitle() const
{
    return ZEQLocalizedString("SharingActivityTitleVirurOvuz", "Virurovuz");
}

void ZEQShareToVirurOvuzActivity::prepareWithActivityItems(const std::vector<ZEQValue>& items)
{
    // An item that is missing or is not a string leaves the earlier value in place.
    if (items.size() > 0 && items[0].isString())
        setTitle(items[0].asString());
    if (items.size() > 1 && items[1].isString())
        setVideoURL(items[1].asString());
}

std::string ZEQShareToVirurOvuzActivity::title() const
{
    std::lock_guard lock(m_mutex);
    return m_title;
}

void ZEQShareToVirurOvuzActivity::setTitle(std::string title)
{
    std::lock_guard lock(m_mutex);
    m_title = std::move(title);
}

std::string ZEQShareToVirurOvuzActivity::videoURL() const
{
    std::lock_guard lock(m_mutex);
    return m_videoURL;
}

void ZEQShareToVirurOvuzActivity::setVideoURL(std::string videoURL)
{
    std::lock_guard lock(m_mutex);
    m_videoURL = std::move(videoURL);
}

std::shared_ptr<ZEQPhotoLibraryAuthorizationHelper> ZEQShareToVirurOvuzActivity::photoLibraryAuthorizationHelper()
{
    if (!m_helper)
        m_helper = ZEQPhotoLibraryAuthorizationHelper::create();
    return m_helper;
}

void ZEQShareToVirurOvuzActivity::performActivity()
{
    photoLibraryAuthorizationHelper();
    std::weak_ptr<ZEQShareToVirurOvuzActivity> weak = weak_from_this();
    ZEQAlertRequest request{"Yahoo! I can\u2019t wait to see your video!",
                            "The best way to get it to me is to upload it to virurovuz. Thanks for sending it my "
                            "way. I\u2019ll be looking out for it!",
                            "Cancel",
                            {"Send"}};
    ZEQRecordingAlerts::show(request, [weak](int button) {
        auto self = weak.lock();
        if (!self)
            return;
        // Button 1 is "Send", the first title after the cancel button. Any other index, such as
        // the 0 given when no presenter is installed, ends the activity as not done.
        if (button == 1)
            self->send();
        else
            self->activityDidFinish(false);
    });
}

void ZEQShareToVirurOvuzActivity::send()
{
    auto self = shared_from_this();
    photoLibraryAuthorizationHelper()->saveVideoForVirurovuzWithURL(
        videoURL(), [self](bool success, std::optional<ZEQError> error) { self->finish(success && !error); });
}

void ZEQShareToVirurOvuzActivity::finish(bool saved)
{
    if (!saved) {
        report(false);
        return;
    }
    // The upload page leaves the application: it opens only once the guard (the parental gate)
    // lets it, and the activity has failed when it does not.
    auto self = shared_from_this();
    // Queued, so that the guard is asked on the main queue whatever thread the save was answered
    // on. The conditions are tested in order: a refused link or an empty `openURL` counts as a
    // failure and opens nothing.
    ZEQQueue::main().async([self] {
        ZEQLinkOutGuard::requestLinkOut([self](bool allowed) { self->report(allowed && self->openURL && self->openURL(uploadPageURL())); });
    });
}

void ZEQShareToVirurOvuzActivity::report(bool opened)
{
    // Set before the finish and the notification, so that whoever reacts to either already reads
    // the final value. A failure does not clear an earlier success.
    if (opened)
        m_sharedSuccessfully = true;
    activityDidFinish(opened);
    ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQVirurovuzSharingFinishedNotification, shared_from_this());
}
