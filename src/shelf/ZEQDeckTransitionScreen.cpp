/*
 * Holds the one installed reader and hands screens to it; until one is installed, every screen
 * reads as none.
 */
#include "ZEQDeckTransitionScreen.h"

namespace {
ZEQDeckTransitionScreen::Reader& reader()
{
    // Allocated once and never freed, so it stays usable while other statics are destroyed at
    // exit.
    static auto* installed = new ZEQDeckTransitionScreen::Reader();
    return *installed;
}
} // namespace

void ZEQDeckTransitionScreen::setReader(Reader newReader)
{
    reader() = std::move(newReader);
}

std::optional<ZEQDeckTransitionScreen> ZEQDeckTransitionScreen::read(ui::ViewController& screen)
{
    return reader() ? reader()(screen) : std::nullopt;
}
