// The Da Rud word list stored for a deck, which replaces the deck's cards on a Da Rud device.

#include "ZEQDeck.h"

#include "ZEQAppEnvironment.h"
#include "ZEQDeckFolder.h"
#include "ZEQPropertyList.h"

namespace {

constexpr const char* kOnAirWordsFolder = "OnAirWords";

} // namespace

std::string ZEQDeck::onAirWordsRoot()
{
    return ZEQDeckFolder::appendingPathComponent(ZEQAppEnvironment::shared().applicationSupportPath(), kOnAirWordsFolder);
}

std::string ZEQDeck::onAirWordsPath() const
{
    return onAirWordsRoot() + "/" + deckName();
}

std::optional<std::vector<std::string>> ZEQDeck::brovixOnAirEnglishWords() const
{
    auto value = ZEQPropertyList::readFile(onAirWordsPath());
    if (!value.ok() || !value.value().isArray())
        return std::nullopt;
    std::vector<std::string> words;
    for (const auto& item : value.value().asArray()) {
        if (item.isString())
            words.push_back(item.asString());
    }
    return words;
}
