#include "ScriptEngineWatch.h"

#include <dlfcn.h>

#include <atomic>

// JavaScriptCore's entry points are declared here with opaque types: its own
// headers for them are not installed, and the calls are only handed on.
namespace {

std::atomic<int> made{0};

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void* JSContextGroupCreate() {
    static const auto real = next<void* (*)()>("JSContextGroupCreate");
    ++made;
    return real();
}

void* JSGlobalContextCreate(void* globalObjectClass) {
    static const auto real = next<void* (*)(void*)>("JSGlobalContextCreate");
    ++made;
    return real(globalObjectClass);
}

void* JSGlobalContextCreateInGroup(void* group, void* globalObjectClass) {
    static const auto real = next<void* (*)(void*, void*)>("JSGlobalContextCreateInGroup");
    ++made;
    return real(group, globalObjectClass);
}

void* jsc_virtual_machine_new() {
    static const auto real = next<void* (*)()>("jsc_virtual_machine_new");
    ++made;
    return real();
}

void* jsc_context_new() {
    static const auto real = next<void* (*)()>("jsc_context_new");
    ++made;
    return real();
}

void* jsc_context_new_with_virtual_machine(void* machine) {
    static const auto real = next<void* (*)(void*)>("jsc_context_new_with_virtual_machine");
    ++made;
    return real(machine);
}

}  // extern "C"

namespace orvo::test {

int scriptEnginesMade() {
    return made.load();
}

}  // namespace orvo::test
