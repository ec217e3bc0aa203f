#pragma once

#include "UIIndexPath.h"

#include <map>
#include <unordered_map>
#include <vector>

// Index-path maps of a list (the list's elements as the items of one section).
namespace NSArray {

// Index path (element's index, section) to element.
template <typename T>
std::map<ui::IndexPath, T> dictionaryWithIndexPathsAndObjectsForSection(const std::vector<T>& array, long section)
{
    std::map<ui::IndexPath, T> result;
    for (std::size_t i = 0; i < array.size(); ++i)
        result.emplace(ui::IndexPath::forItem(static_cast<long>(i), section), array[i]);
    return result;
}

// Element to its index path in the section (a later equal element wins).
template <typename T>
std::unordered_map<T, ui::IndexPath> mapTableWithObjectsAndIndexPathsForSection(const std::vector<T>& array, long section)
{
    std::unordered_map<T, ui::IndexPath> result;
    for (std::size_t i = 0; i < array.size(); ++i)
        result[array[i]] = ui::IndexPath::forItem(static_cast<long>(i), section);
    return result;
}

} // namespace NSArray
