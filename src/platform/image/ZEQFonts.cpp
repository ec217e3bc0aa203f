/*
 * Keeps one process-wide table, guarded by a mutex, from font file paths to Qt's font numbers and
 * family names, so that a path is registered once and can be removed later. At start the resources
 * folder is run through that table, and the default font is then built from the family list. That
 * list depends on a cached answer about the emoji font, which is settled at the first request made
 * while a QGuiApplication exists.
 */
#include "ZEQFonts.h"

#include "ZEQAppEnvironment.h"
#include "ZEQLog.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace ZEQFonts {

namespace {

struct Registration {
    int fontId;
    std::string family;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, Registration> byPath;
};

// Allocated once and never deleted, so calls made while the process shuts down still find a live
// mutex and map.
Registry& registry()
{
    static auto* r = new Registry();
    return *r;
}

} // namespace

std::optional<std::string> registerFontFile(const std::string& path)
{
    auto& r = registry();
    // Held across the Qt calls too, so two threads asking for the same path cannot both register
    // it.
    std::lock_guard lock(r.mutex);
    if (auto it = r.byPath.find(path); it != r.byPath.end())
        return it->second.family;
    int fontId = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    QStringList families = fontId >= 0 ? QFontDatabase::applicationFontFamilies(fontId) : QStringList();
    // A font number without a family cannot be used by name, so the registration is taken back.
    if (families.isEmpty()) {
        if (fontId >= 0)
            QFontDatabase::removeApplicationFont(fontId);
        ZEQLog("The font file " + path + " could not be registered.");
        return std::nullopt;
    }
    std::string family = families.first().toStdString();
    r.byPath.emplace(path, Registration{fontId, family});
    return family;
}

bool unregisterFontFile(const std::string& path)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.byPath.find(path);
    if (it == r.byPath.end())
        return false;
    // Copied first, because erasing invalidates the iterator. The entry goes even when Qt refuses
    // the removal, and the path can then be registered anew.
    int fontId = it->second.fontId;
    r.byPath.erase(it);
    return QFontDatabase::removeApplicationFont(fontId);
}

bool hasFont(const std::string& name)
{
    if (name.empty())
        return false;
    QString family = QString::fromStdString(name);
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        return true;
    // A PostScript name is not a family: ask the font matcher whether it found that exact font.
    QFont font(family);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font.exactMatch();
}

std::vector<std::string> familiesWithFallback(const std::string& family)
{
    // Asked once the font database can answer: the system's fonts do not change while the game runs.
    static std::atomic<int> known{-1};
    // -1 means not asked yet, 0 absent and 1 present. Without a QGuiApplication it stays -1, so
    // only the given family is returned and a later call asks again.
    int hasEmoji = known.load();
    if (hasEmoji < 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        hasEmoji = hasFont(kEmojiFontFamily) ? 1 : 0;
        known.store(hasEmoji);
    }
    std::vector<std::string> families{family};
    if (hasEmoji > 0 && family != kEmojiFontFamily)
        families.emplace_back(kEmojiFontFamily);
    return families;
}

bool registerApplicationFonts()
{
    std::string folder = ZEQAppEnvironment::shared().resourcesPath() + "/Fonts";
    std::error_code error;
    bool any = false;
    // A missing folder sets the error and yields no items, which ends in the logged failure below.
    for (const auto& item : fs::directory_iterator(folder, error)) {
        auto extension = item.path().extension().string();
        // The registration stands before the || so that it runs for each font file, even after one
        // has succeeded.
        if (extension == ".ttf" || extension == ".otf")
            any = registerFontFile(item.path().string()).has_value() || any;
    }
    if (!any) {
        ZEQLog("No font could be registered from " + folder + "; text falls back to the system's fonts.");
        return false;
    }
    if (!hasFont(kEmojiFontFamily))
        ZEQLog(std::string("The colour emoji font \"") + kEmojiFontFamily
               + "\" is not installed (fonts-noto-color-emoji); emoji draw as the system's fonts allow.");
    // Without a GUI application there is no default font to set, but the registrations still count
    // as success.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QFont font;
        QStringList families;
        for (const std::string& family : familiesWithFallback(kApplicationFontFamily))
            families << QString::fromStdString(family);
        font.setFamilies(families);
        QGuiApplication::setFont(font);
    }
    return true;
}

} // namespace ZEQFonts
