#pragma once

// A dynamic_cast remembered for the object it was last done on. Its result
// depends only on the object's address and class, so as long as both are the
// same the remembered result is the cast's; a cast across a class tree (to an
// interface a report page implements) costs hundreds of instructions, and
// the run makes such casts for every record.

#include <typeinfo>

#pragma GCC visibility push(default)
namespace ivo {

template <class To>
class TKelCastMemo {
public:
    template <class From>
    To* Cast(From* Object) const
    {
        if (!Object)
            return nullptr;
        const std::type_info* type = &typeid(*Object);
        if (static_cast<const void*>(Object) != FObject || type != FType) {
            FObject = Object;
            FType = type;
            FResult = dynamic_cast<To*>(Object);
        }
        return FResult;
    }

private:
    mutable const void* FObject = nullptr;
    mutable const std::type_info* FType = nullptr;
    mutable To* FResult = nullptr;
};

}  // namespace ivo
#pragma GCC visibility pop
