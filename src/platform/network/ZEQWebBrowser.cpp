/*
 * Parses an address strictly and hands it to the desktop only under an http or https scheme.
 */
#include "ZEQWebBrowser.h"

#include <QDesktopServices>
#include <QUrl>

bool ZEQOpenWebURL(const std::string& url)
{
    QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || (parsed.scheme() != "http" && parsed.scheme() != "https"))
        return false;
    return QDesktopServices::openUrl(parsed);
}
