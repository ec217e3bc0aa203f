#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// A std::vector used as a stack: the top is the last element. A stack never holds nothing:
// pushing a null pointer (or an empty optional) leaves it as it is.
namespace NSMutableArray {

// Elements that can be null themselves (pointers): their stack answers a null one for "none".
template <class T>
concept NullableElement = requires(const T& element)
{
    {
        element == nullptr
        } -> std::convertible_to<bool>;
    T(nullptr);
};

// What popObject and peekObject answer: the element, or none on an empty stack.
template <class T>
using StackTop = std::conditional_t<NullableElement<T>, T, std::optional<T>>;

template <class T>
void pushObject(std::vector<T>& array, std::type_identity_t<T> object)
{
    if constexpr (NullableElement<T>) {
        if (object == nullptr)
            return;
    }
    array.push_back(std::move(object));
}

template <class T>
void pushObject(std::vector<T>& array, const std::optional<T>& object)
{
    if (object)
        pushObject(array, *object);
}

// Pushes each element in order (the last one ends on top); nothing for none.
template <class T>
void pushObjects(std::vector<T>& array, std::type_identity_t<const std::vector<T>*> objects)
{
    if (!objects)
        return;
    for (const T& object : *objects)
        pushObject(array, object);
}

template <class T>
void pushObjects(std::vector<T>& array, const std::vector<T>& objects)
{
    pushObjects(array, &objects);
}

// Removes and answers the top; none when empty.
template <class T>
StackTop<T> popObject(std::vector<T>& array)
{
    if (array.empty())
        return StackTop<T>{};
    T top = std::move(array.back());
    array.pop_back();
    return top;
}

// The top without removing it; none when empty.
template <class T>
StackTop<T> peekObject(const std::vector<T>& array)
{
    if (array.empty())
        return StackTop<T>{};
    return array.back();
}

} // namespace NSMutableArray
