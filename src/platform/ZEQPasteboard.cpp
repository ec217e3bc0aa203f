/*
 * Reads and writes plain text on the desktop clipboard through Qt, looking the clipboard up afresh
 * on each call.
 */
#include "ZEQPasteboard.h"

#include "ZEQLog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace ZEQPasteboard {

void setString(const std::string& text)
{
    // The cast gives null without an application object or with a console-only QCoreApplication;
    // the clipboard needs a QGuiApplication.
    QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard) {
        ZEQLog("There is no clipboard to copy to.");
        return;
    }
    clipboard->setText(QString::fromStdString(text));
}

std::optional<std::string> string()
{
    QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard)
        return std::nullopt;
    const QMimeData* data = clipboard->mimeData();
    // This tells a clipboard holding, say, only an image from one holding text.
    if (!data || !data->hasText())
        return std::nullopt;
    return clipboard->text().toStdString();
}

} // namespace ZEQPasteboard
