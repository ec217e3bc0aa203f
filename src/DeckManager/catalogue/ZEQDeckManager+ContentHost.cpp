// The content host's client: its address, and the client the start-up chain makes.

#include "ZEQDeckManager.h"

#include "ZEQAppEnvironment.h"
#include "ZEQHTTPClient.h"
#include "ZEQLog.h"

#include <cstdlib>

std::string ZEQDeckManager::contentHostURL()
{
    const char* configured = std::getenv("BROVIX_CONTENT_HOST");
    if (!configured || !*configured)
        return kDefaultContentHostURL;
    std::string url = configured;
    if (!ZEQIsHTTPURL(url)) {
        ZEQLog(ZEQ_FUNCTION_NAME + " - Error: the content host '" + url + "' is no http or https address; using " + kDefaultContentHostURL);
        return kDefaultContentHostURL;
    }
    if (url.back() != '/')
        url += '/';
    return url;
}

void ZEQDeckManager::setupContentHostClient()
{
    // No download of this process has begun before its client exists: what lies in the
    // temporary folder under a download's name was left by a process that was killed.
    const std::string temporaryFolder = ZEQAppEnvironment::shared().temporaryPath();
    ZEQHTTPClient::removeUnfinishedDownloads(temporaryFolder);
    ZEQWebManager::removeUnfinishedDownloads(temporaryFolder);
    const char* editionFolder = ZEQAppEnvironment::shared().isTamloEdition() ? "tamlo/" : "brovix/";
    m_webManager.set(ZEQWebManager::initWithBaseURL(contentHostURL() + editionFolder));
}
