#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// A std::vector used as a stack: the top is the last element.
namespace NSMutableArray {

template <class T>
void push(std::vector<T>& array, std::type_identity_t<T> element)
{
    array.push_back(std::move(element));
}

// Removes and answers the top; none when empty.
template <class T>
std::optional<T> pop(std::vector<T>& array)
{
    if (array.empty())
        return std::nullopt;
    T top = std::move(array.back());
    array.pop_back();
    return top;
}

// The top without removing it; none when empty.
template <class T>
std::optional<T> peek(const std::vector<T>& array)
{
    if (array.empty())
        return std::nullopt;
    return array.back();
}

} // namespace NSMutableArray
