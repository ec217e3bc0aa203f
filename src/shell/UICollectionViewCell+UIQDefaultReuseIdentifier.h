#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

// The default reuse identifier of a cell class: the class's own name.
namespace UICollectionViewCell {

template <typename Cell>
std::string defaultReuseIdentifier()
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(typeid(Cell).name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : typeid(Cell).name();
    // The class's own name, without the namespaces around it.
    auto colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

} // namespace UICollectionViewCell
