#pragma once

#include <compare>
#include <cstddef>
#include <functional>

namespace ui {

// The place of an item in a section of a list, as collection views number their items.
struct IndexPath {
    long section = 0;
    long item = 0;

    static constexpr IndexPath forItem(long item, long section) { return {section, item}; }
    constexpr auto operator<=>(const IndexPath&) const = default;
};

} // namespace ui

template <>
struct std::hash<ui::IndexPath> {
    std::size_t operator()(const ui::IndexPath& path) const noexcept
    {
        return std::hash<long>()(path.section) * 1000003u ^ std::hash<long>()(path.item);
    }
};
