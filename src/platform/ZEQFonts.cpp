/*
 * Registers font files with Qt and remembers, by path, the id needed to remove each one and the
 * family name it gave. One mutex guards this table and is held across the Qt calls, so two threads
 * cannot load the same path twice.
 */
#include "ZEQFonts.h"

#include "ZEQAppEnvironment.h"
#include "ZEQLog.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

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

// Allocated once and never deleted, so it remains usable while other statics are destroyed at
// exit.
Registry& registry()
{
    static auto* r = new Registry();
    return *r;
}

} // namespace

std::optional<std::string> registerFontFile(const std::string& path)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // A repeated registration answers from the table and is not counted: a single unregister
    // removes the font however often it was registered.
    if (auto it = r.byPath.find(path); it != r.byPath.end())
        return it->second.family;
    int fontId = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    QStringList families = fontId >= 0 ? QFontDatabase::applicationFontFamilies(fontId) : QStringList();
    if (families.isEmpty()) {
        // Qt may accept a file yet report no family; its id is released here because the table
        // will not hold it.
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
    // Copied out before the erase, which invalidates the iterator. The entry goes even if Qt then
    // refuses the removal, so a later registration loads the file afresh.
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

bool registerApplicationFonts()
{
    std::string folder = ZEQAppEnvironment::shared().resourcesPath() + "/Fonts";
    std::error_code error;
    bool any = false;
    // With the error code given, a folder that cannot be opened yields an empty range instead of
    // an exception, and `any` stays false.
    for (const auto& item : fs::directory_iterator(folder, error)) {
        auto extension = item.path().extension().string();
        // The registration stands left of the `||` so that it runs for every font file, even after
        // one has succeeded.
        if (extension == ".ttf" || extension == ".otf")
            any = registerFontFile(item.path().string()).has_value() || any;
    }
    if (!any) {
        ZEQLog("No font could be registered from " + folder + "; text falls back to the system's fonts.");
        return false;
    }
    // The default font is set only when the running application is a GUI one; with no application,
    // or a console one, the cast gives null.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setFont(QFont(kApplicationFontFamily));
    return true;
}

} // namespace ZEQFonts
