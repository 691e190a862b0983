#include "platform/SharedInstance.h"

#include <algorithm>
#include <vector>

namespace orvo {
namespace {

// In the order the instances were made.
std::vector<SharedInstanceBase*>& madeInstances() {
    static std::vector<SharedInstanceBase*> list;
    return list;
}

}  // namespace

void SharedInstanceBase::made() {
    madeInstances().push_back(this);
}

void SharedInstanceBase::dropped() {
    auto& list = madeInstances();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void SharedInstanceBase::resetAllForTesting() {
    // Dropping one instance may make or drop another, so the list is read
    // afresh each time.
    auto& list = madeInstances();
    while (!list.empty())
        list.back()->drop();
}

}  // namespace orvo
