#pragma once

#include "host/MFn.h"

#include <memory>

namespace zykhost {
// Anything an MObject can stand for: a node, an attribute, a data object, a
// plug-in. Each host part derives its own records from it.
class HostObject {
public:
    virtual ~HostObject() = default;
    virtual MFn::Type apiType() const = 0;
    // False once the thing is gone (a destroyed node); such an object reads
    // as null.
    virtual bool isAlive() const { return true; }
};
}  // namespace zykhost

// Opaque handle of a host object. Copies share the object; two handles are
// equal when they stand for the same object.
class MObject {
public:
    MObject() = default;
    explicit MObject(std::shared_ptr<zykhost::HostObject> object) : m_object(std::move(object)) {}

    // True for the null object and for a node that has been destroyed.
    bool isNull() const { return !m_object || !m_object->isAlive(); }
    // The type number, in the numbering of the API version of the loaded
    // plug-in (core/ApiNumbering.h).
    MFn::Type apiType() const;
    // True when the type is `type` (in that numbering) or derives from it.
    bool hasFn(MFn::Type type) const;

    // Host side, in the host's own numbering: the type, and the kind test.
    MFn::Type hostType() const { return isNull() ? MFn::kInvalid : m_object->apiType(); }
    bool isHostKind(int type) const { return !isNull() && MFn::isKindOf(m_object->apiType(), type); }

    bool operator==(const MObject& other) const { return m_object == other.m_object; }
    bool operator!=(const MObject& other) const { return m_object != other.m_object; }

    static const MObject kNullObj;

    // Host side: the object behind the handle.
    const std::shared_ptr<zykhost::HostObject>& impl() const { return m_object; }
    template <class T>
    std::shared_ptr<T> as() const
    {
        return std::dynamic_pointer_cast<T>(m_object);
    }

private:
    std::shared_ptr<zykhost::HostObject> m_object;
};
