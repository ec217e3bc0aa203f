/*
 * Reads and writes the application clipboard through Qt, converting between UTF-8 and QString; no
 * text is kept here, so each read asks the clipboard again.
 */
#include "UIPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace ui {

Pasteboard& Pasteboard::general()
{
    static Pasteboard pasteboard;
    return pasteboard;
}

std::optional<std::string> Pasteboard::string() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    // Contents without a text form, such as a bare image, count as none.
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text().toStdString();
}

void Pasteboard::setString(const std::string& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(text));
}

} // namespace ui
