#pragma once

#include <functional>
#include <memory>
#include <utility>

// Callbacks that hold their object weakly. A screen hands a button, a timer or a notification a
// callback that must not keep the screen alive and must do nothing once the screen is gone:
//
//     button->setAction(ui::weakCall(this, &ZEQDeckViewController::backAction));
//     timer = ZEQTimer::make(1.0, ui::weakCall(this, [](ZEQDeckViewController& self) { self.tick(); }));
//
// The callable takes whatever arguments the caller passes and hands them on after the object.
namespace ui {

// `object` as the shared pointer of its own type. The classes of the view layer share themselves as
// their base (`View`, `ViewController`, ...), so a screen's `shared_from_this()` needs the cast back.
template <class T>
std::shared_ptr<T> sharedFrom(T* object)
{
    return std::static_pointer_cast<T>(object->shared_from_this());
}

template <class T>
std::weak_ptr<T> weakFrom(T* object)
{
    return sharedFrom(object);
}

// A callable that calls `call(object, arguments...)` while the object lives and does nothing after.
// `call` is a member function of the object's class or a function taking the object first.
template <class T, class Call>
auto weakCall(std::weak_ptr<T> object, Call call)
{
    return [object = std::move(object), call = std::move(call)](auto&&... arguments) {
        if (auto strong = object.lock())
            std::invoke(call, *strong, std::forward<decltype(arguments)>(arguments)...);
    };
}

template <class T, class Call>
auto weakCall(const std::shared_ptr<T>& object, Call call)
{
    return weakCall(std::weak_ptr<T>(object), std::move(call));
}

// The object being one of the view layer's shared classes, called from inside its own members.
template <class T, class Call>
auto weakCall(T* object, Call call)
{
    return weakCall(weakFrom(object), std::move(call));
}

} // namespace ui
