#pragma once

#include <cstddef>
#include <optional>
#include <random>
#include <type_traits>
#include <vector>

// Collection helpers over std::vector.
namespace NSArray {

// The first element the predicate accepts.
template <class T, class Predicate>
std::optional<T> find(const std::vector<T>& array, Predicate&& predicate)
{
    for (const auto& element : array)
        if (predicate(element))
            return element;
    return std::nullopt;
}

template <class T, class Predicate>
bool any(const std::vector<T>& array, Predicate&& predicate)
{
    for (const auto& element : array)
        if (predicate(element))
            return true;
    return false;
}

// The elements the predicate accepts, in order.
template <class T, class Predicate>
std::vector<T> filter(const std::vector<T>& array, Predicate&& predicate)
{
    std::vector<T> result;
    for (const auto& element : array)
        if (predicate(element))
            result.push_back(element);
    return result;
}

// The transform's answers, in order.
template <class T, class Transform, class U = std::decay_t<std::invoke_result_t<Transform&, const T&>>>
std::vector<U> map(const std::vector<T>& array, Transform&& transform)
{
    std::vector<U> result;
    result.reserve(array.size());
    for (const auto& element : array)
        result.push_back(transform(element));
    return result;
}

// The transform's answers (std::optional), leaving out the elements it answers none for.
template <class T, class Transform, class U = typename std::decay_t<std::invoke_result_t<Transform&, const T&>>::value_type>
std::vector<U> filterMap(const std::vector<T>& array, Transform&& transform)
{
    std::vector<U> result;
    for (const auto& element : array)
        if (auto answer = transform(element))
            result.push_back(std::move(*answer));
    return result;
}

// An element at a uniformly distributed random index; none for an empty array.
template <class T>
std::optional<T> randomObject(const std::vector<T>& array)
{
    if (array.empty())
        return std::nullopt;
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> index(0, array.size() - 1);
    return array[index(generator)];
}

} // namespace NSArray
