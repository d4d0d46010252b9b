#include "player/ScriptArgumentBag.h"

#include "foundation/io/CBoolAttribute.h"
#include "foundation/io/CFloatAttribute.h"
#include "foundation/io/CIntAttribute.h"
#include "foundation/io/CNumbersAttribute.h"
#include "foundation/io/CUserPointerAttribute.h"

#include <typeinfo>

namespace ulx::script {

namespace {

// Nested native calls each hold a bag; deeper nesting than this is rare.
constexpr u32 kKeptBags = 8;
// A bag whose list grew past this many places is freed instead of kept.
constexpr u32 kKeptPlaces = 16;

// Plain data, so it stays readable after the thread's destructors ran.
struct SKeptBags
{
    CArgumentBag* Bags[kKeptBags] = {};
    u32 Count = 0;
    bool Registered = false;  // the closer below runs at this thread's end
    bool Closed = false;      // it ran: bags released later are destroyed
};

thread_local SKeptBags keptBags;

struct SKeptBagsCloser
{
    ~SKeptBagsCloser()
    {
        CArgumentBag::releaseKeptBags();
        keptBags.Closed = true;
    }
};

// Only the kinds the arguments give, of exactly the classes the bag's own
// appends make, and only when nothing but this bag holds them.
bool isReusable(const io::IAttribute* attribute)
{
    if (attribute->getReferenceCount() != 1 || !attribute->name().empty())
        return false;
    const std::type_info& type = typeid(*attribute);
    return type == typeid(io::CIntAttribute) || type == typeid(io::CFloatAttribute)
        || type == typeid(io::CBoolAttribute) || type == typeid(io::CUserPointerAttribute)
        || type == typeid(io::CVector3DAttribute);
}

} // namespace

CArgumentBag* CArgumentBag::take()
{
    SKeptBags& kept = keptBags;
    if (kept.Count > 0)
        return kept.Bags[--kept.Count];
    if (!kept.Registered && !kept.Closed) {
        static thread_local SKeptBagsCloser closer;
        (void)closer;
        kept.Registered = true;
    }
    return new CArgumentBag();
}

void CArgumentBag::releaseKeptBags()
{
    SKeptBags& kept = keptBags;
    while (kept.Count > 0) {
        CArgumentBag* bag = kept.Bags[--kept.Count];
        bag->~CArgumentBag();
        ::operator delete(bag);
    }
}

void CArgumentBag::operator delete(CArgumentBag* bag, std::destroying_delete_t)
{
    SKeptBags& kept = keptBags;
    // Only the last release keeps it; the kept bag gets back the one
    // reference that take() hands out. Emptying releases the handler's
    // attributes, which may give back other bags: look for room after it.
    if (bag->getReferenceCount() == 0 && kept.Registered && !kept.Closed && kept.Count < kKeptBags
        && bag->emptyForReuse() && kept.Count < kKeptBags) {
        bag->addReference();
        kept.Bags[kept.Count++] = bag;
        return;
    }
    bag->~CArgumentBag();
    ::operator delete(bag);
}

CArgumentBag::~CArgumentBag()
{
    for (u32 i = 0; i < Kept.size(); ++i)
        if (Kept[i])
            Kept[i]->releaseReference();
}

bool CArgumentBag::emptyForReuse()
{
    core::array<io::IAttribute*>& list = attributeList();
    if (list.getCapacity() > kKeptPlaces)
        return false;
    const u32 n = list.size();
    while (Kept.size() < n)
        Kept.append(nullptr);
    for (u32 i = 0; i < n; ++i) {
        io::IAttribute* attribute = list[i];
        if (!isReusable(attribute)) {
            attribute->releaseReference();
            continue;
        }
        // The newer attribute is the likelier kind for the next call.
        if (Kept[i])
            Kept[i]->releaseReference();
        Kept[i] = attribute;
    }
    list.erase(0, n);
    dropNameIndex();
    return true;
}

io::IAttribute* CArgumentBag::reusable(io::EAttributeKind kind)
{
    const u32 place = attributeList().size();
    if (place >= Kept.size())
        return nullptr;
    io::IAttribute* attribute = Kept[place];
    if (!attribute || attribute->kindId() != kind)
        return nullptr;
    Kept[place] = nullptr;
    return attribute;
}

// The assignments below set exactly the value the constructor stores.

void CArgumentBag::addInt(s32 value)
{
    if (io::IAttribute* attribute = reusable(io::EAK_INT)) {
        static_cast<io::CIntAttribute*>(attribute)->io::CIntAttribute::assignInt(value);
        attributeList().append(attribute);
    } else {
        CAttributes::appendInt("", value);
    }
}

void CArgumentBag::addFloat(f32 value)
{
    if (io::IAttribute* attribute = reusable(io::EAK_FLOAT)) {
        static_cast<io::CFloatAttribute*>(attribute)->io::CFloatAttribute::assignFloat(value);
        attributeList().append(attribute);
    } else {
        CAttributes::appendFloat("", value);
    }
}

void CArgumentBag::addBool(bool value)
{
    if (io::IAttribute* attribute = reusable(io::EAK_BOOL)) {
        static_cast<io::CBoolAttribute*>(attribute)->io::CBoolAttribute::assignBool(value);
        attributeList().append(attribute);
    } else {
        CAttributes::appendBool("", value);
    }
}

void CArgumentBag::addUserPointer(void* value)
{
    if (io::IAttribute* attribute = reusable(io::EAK_USER_POINTER)) {
        static_cast<io::CUserPointerAttribute*>(attribute)->io::CUserPointerAttribute::assignUserPointer(value);
        attributeList().append(attribute);
    } else {
        CAttributes::appendUserPointer("", value);
    }
}

void CArgumentBag::addVector3d(const core::vector3df& value)
{
    if (io::IAttribute* attribute = reusable(io::EAK_VECTOR3D)) {
        static_cast<io::CVector3DAttribute*>(attribute)->io::CNumbersAttribute::assignVector3d(value);
        attributeList().append(attribute);
    } else {
        CAttributes::appendVector3d("", value);
    }
}

} // namespace ulx::script
